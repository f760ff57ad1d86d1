// A save killed at any moment (power cut, crash, kill -9) must leave the data
// file as it was before that save or as that save meant to write it, whole,
// and never a mix; what the killed save leaves beside it must not disturb
// the saves and loads that follow.
//
// The helper program store_save_loop saves two known tables over one file,
// in turn, until it is killed; this test kills it again and again after a
// random delay spread over a few saves, and looks at the file each time.

#include "saveimages.h"
#include "storetest.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardstore;
using namespace storetest;

namespace {

constexpr int Runs = 500;

unsigned Seed()
{
    if (const char *given = std::getenv("PAVIX_CRASH_SEED"))
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return 20240611;
}

class CrashTest : public TempFolderTest {
protected:
    std::string DataPath() const { return Path(DataFileName); }

    // Starts the helper and waits until its first save begins. Returns its
    // process id, or -1.
    pid_t StartSaving() const
    {
        int ready[2];
        if (pipe(ready) != 0)
            return -1;
        const std::string path = DataPath();
        const pid_t child = fork();
        if (child == 0) {
            // The helper must not outlive a test that fails on its way.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(ready[1], STDOUT_FILENO);
            close(ready[0]);
            close(ready[1]);
            execl(PAVIX_SAVE_LOOP, PAVIX_SAVE_LOOP, path.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        char byte = 0;
        ssize_t got;
        do
            got = read(ready[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        close(ready[0]);
        if (child > 0 && got != 1) {
            int status = 0;
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the save loop stopped before it began, status " << status;
            return -1;
        }
        return child;
    }

    // The files beside the data file that killed saves left behind.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names = Entries();
        names.erase(std::remove(names.begin(), names.end(), DataFileName), names.end());
        return names;
    }
};

TEST_F(CrashTest, KilledSaveLeavesTheFormerOrTheNewFileWhole)
{
    const std::string former = TableBytes(*saveimages::Image(0));
    const std::string fresh = TableBytes(*saveimages::Image(1));
    ASSERT_NE(former, fresh);
    ASSERT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));

    // Spread the kills over about three saves, however fast this disk is.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));
    const auto perSave =
        std::chrono::duration_cast<std::chrono::microseconds>((std::chrono::steady_clock::now() - start) / 3);
    const unsigned seed = Seed();
    std::cout << "seed " << seed << " (PAVIX_CRASH_SEED), one save takes about " << perSave.count()
              << " us\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, 3 * perSave.count() + 100);

    // The file before each run, as the helper found it: its first save
    // writes the other image.
    std::string before = former;
    int formerSeen = 0;
    int freshSeen = 0;
    int killsLeavingFiles = 0;
    std::vector<std::string> previousLeftovers;
    for (int run = 0; run < Runs; ++run) {
        const long wait = delay(random);
        const pid_t child = StartSaving();
        ASSERT_GT(child, 0) << "run " << run;
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit code 3 would be a save that failed, with the leftovers of
        // earlier kills beside it.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "run " << run << ": the save loop ended by itself, status " << status;

        const std::string bytes = ReadBytes(DataPath());
        ASSERT_TRUE(bytes == former || bytes == fresh) << "run " << run << " (killed after " << wait
                                                       << " us): " << bytes.size() << " bytes, neither image";
        (bytes == before ? formerSeen : freshSeen) += 1;
        before = bytes;
        auto loaded = std::make_unique<TCardTable>();
        ASSERT_EQ(LoadTable(*loaded, DataPath()), loLoaded) << "run " << run;
        ASSERT_EQ(TableBytes(*loaded), bytes) << "run " << run;

        // The next run saves beside what this kill left; older leftovers go,
        // so that the folder does not fill up with half a gigabyte.
        const std::vector<std::string> leftovers = Leftovers();
        for (const std::string &name : leftovers) {
            ASSERT_EQ(name.rfind(std::string(".") + DataFileName + ".", 0), 0u) << "stray file " << name;
            if (std::find(previousLeftovers.begin(), previousLeftovers.end(), name) !=
                previousLeftovers.end())
                fs::remove(folder_ / name);
        }
        if (leftovers.size() > previousLeftovers.size())
            ++killsLeavingFiles;
        previousLeftovers = Leftovers();
    }
    std::cout << Runs << " kills: the file as before the run " << formerSeen << " times, as the run wrote it "
              << freshSeen << " times; " << killsLeavingFiles << " kills left a file of the save beside it\n";
    // Evidence that the kills fell inside saves and on both sides of the
    // rename, not only between saves.
    EXPECT_GT(formerSeen, 0);
    EXPECT_GT(freshSeen, 0);
    EXPECT_GT(killsLeavingFiles, 0);

    // What the last kill left does not disturb a save and a load.
    const std::vector<std::string> leftovers = Leftovers();
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(7), cfNom, "après la panne");
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    auto loaded = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*loaded, DataPath()), loLoaded);
    EXPECT_EQ(TableBytes(*loaded), TableBytes(*table));
    EXPECT_EQ(Leftovers(), leftovers);
}

} // namespace
