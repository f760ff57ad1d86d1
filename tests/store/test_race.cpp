// Two programs saving one data file at the same moment, again and again:
// every save either writes over the cards it last saw or says that the file
// changed elsewhere, never over cards it has not seen. The helper program
// store_save_race does the saving (see there); this test runs two of them
// and then looks at the file.

#include "datafile.h"
#include "storetest.h"

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardstore;
using namespace storetest;

namespace {

constexpr int Rounds = 150;

class RaceTest : public TempFolderTest {
protected:
    pid_t StartSaver(int card) const
    {
        const std::string path = Path(DataFileName);
        const std::string number = std::to_string(card);
        const std::string rounds = std::to_string(Rounds);
        const pid_t child = fork();
        if (child == 0) {
            // The helper must not outlive a test that fails on its way.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl(PAVIX_SAVE_RACE, PAVIX_SAVE_RACE, path.c_str(), number.c_str(), rounds.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        return child;
    }
};

} // namespace

TEST_F(RaceTest, TwoProgramsSavingAtOnceNeverWriteOverUnseenCards)
{
    WriteBytes(Path(DataFileName), std::string(TableSize, '\0'));
    const pid_t first = StartSaver(1);
    const pid_t second = StartSaver(2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // 4: a program found its card written over by the other one.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    auto table = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*table, Path(DataFileName)).outcome, loLoaded);
    const std::string last = "round " + std::to_string(Rounds);
    EXPECT_EQ(GetCardField(table->card(1), cfNom), last);
    EXPECT_EQ(GetCardField(table->card(2), cfNom), last);
}
