// The lock beside the card file, which only tells: a window that starts on a
// file that another window has open learns so; windows on files in other
// folders never see each other; the lock goes with its holder, however the
// holder ends, and never keeps anyone from reading or saving the file.

#include "datafile.h"
#include "datafilelock.h"
#include "storetest.h"

#include <memory>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace cardstore;
using namespace storetest;

namespace {

const char *Name(TDataFilePresence presence)
{
    switch (presence) {
    case TDataFilePresence::Alone: return "alone";
    case TDataFilePresence::OtherProgram: return "other program";
    case TDataFilePresence::Unknown: return "unknown";
    }
    return "?";
}

// One step of a row: window `window` starts in folder `folder` and must
// learn `expected`, or (expected empty) that window leaves.
struct TStep {
    int window;
    int folder;
    const char *expected;
};

struct TRow {
    const char *name;
    std::vector<TStep> steps;
};

const TRow Rows[] = {
    {"one window", {{0, 0, "alone"}}},
    {"a second in the same folder", {{0, 0, "alone"}, {1, 0, "other program"}}},
    {"a third in the same folder", {{0, 0, "alone"}, {1, 0, "other program"}, {2, 0, "other program"}}},
    {"two folders", {{0, 0, "alone"}, {1, 1, "alone"}, {2, 1, "other program"}, {3, 0, "other program"}}},
    {"the first leaves, the second stays",
     {{0, 0, "alone"}, {1, 0, "other program"}, {0, 0, nullptr}, {2, 0, "other program"}}},
    {"the second leaves, the first stays",
     {{0, 0, "alone"}, {1, 0, "other program"}, {1, 0, nullptr}, {2, 0, "other program"}}},
    {"all leave",
     {{0, 0, "alone"}, {1, 0, "other program"}, {0, 0, nullptr}, {1, 0, nullptr}, {2, 0, "alone"}}},
    {"one leaves, in the other folder",
     {{0, 0, "alone"}, {1, 1, "alone"}, {1, 1, nullptr}, {2, 0, "other program"}, {3, 1, "alone"}}},
};

class LockTest : public TempFolderTest {
protected:
    std::string DataIn(int folder) const
    {
        const fs::path sub = folder_ / ("folder" + std::to_string(folder));
        fs::create_directories(sub);
        return (sub / DataFileName).string();
    }
};

class LockRowTest
    : public LockTest
    , public ::testing::WithParamInterface<TRow> { };

} // namespace

// Each holder is one open of the lock file, so windows of one process see
// each other as those of two processes do.
TEST_P(LockRowTest, WindowsLearnWhoElseIsThere)
{
    std::vector<std::unique_ptr<TDataFilePresenceLock>> windows(4);
    int at = 0;
    for (const TStep &step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(at++));
        if (!step.expected) {
            windows[step.window].reset();
            continue;
        }
        windows[step.window] = std::make_unique<TDataFilePresenceLock>(DataIn(step.folder));
        EXPECT_STREQ(Name(windows[step.window]->presence()), step.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LockRowTest, ::testing::ValuesIn(Rows), [](const auto &row) {
    std::string name;
    for (const char *c = row.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// While two windows hold the lock, the card file loads and saves as ever.
TEST_F(LockTest, NeverStopsALoadOrASave)
{
    const std::string path = Path(DataFileName);
    TDataFilePresenceLock first(path);
    TDataFilePresenceLock second(path);
    ASSERT_EQ(second.presence(), TDataFilePresence::OtherProgram);

    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(7), cfNom, "Verrou");
    ASSERT_TRUE(SaveTable(*table, path));
    auto loaded = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*loaded, path).outcome, loLoaded);
    EXPECT_EQ(TableBytes(*loaded), TableBytes(*table));
    SetCardField(table->card(8), cfNom, "Encore");
    ASSERT_TRUE(SaveTable(*table, path));
    EXPECT_EQ(ReadBytes(path), TableBytes(*table));
}

// The lock file is hidden beside the card file and named after it.
TEST_F(LockTest, LockFileBesideTheCardFile)
{
    const std::string path = Path(DataFileName);
    EXPECT_EQ(fs::path(DataFileLockName(path)), folder_ / ".Pavix.dat.lock");
    EXPECT_EQ(DataFileLockName(DataFileName), "./.Pavix.dat.lock");
    TDataFilePresenceLock held(path);
    EXPECT_EQ(held.presence(), TDataFilePresence::Alone);
    EXPECT_EQ(Entries(), std::vector<std::string>{".Pavix.dat.lock"});
}

#ifndef _WIN32
// The last window to leave takes the lock file with it; on Windows it stays,
// hidden, as no window can tell there that another is not just opening it.
TEST_F(LockTest, LastWindowRemovesTheLockFile)
{
    const std::string path = Path(DataFileName);
    auto first = std::make_unique<TDataFilePresenceLock>(path);
    auto second = std::make_unique<TDataFilePresenceLock>(path);
    first.reset();
    EXPECT_EQ(Entries(), std::vector<std::string>{".Pavix.dat.lock"});
    second.reset();
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// A window in another process, then that process killed as a crash ends
// it: its lock goes with it, though its lock file stays.
TEST_F(LockTest, KilledWindowLeavesNoClaim)
{
    const std::string path = Path(DataFileName);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        TDataFilePresenceLock held(path);
        const char presence = held.presence() == TDataFilePresence::Alone ? 'a' : 'x';
        if (write(ready[1], &presence, 1) != 1)
            _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char presence = 0;
    ASSERT_EQ(read(ready[0], &presence, 1), 1);
    close(ready[0]);
    EXPECT_EQ(presence, 'a');

    {
        TDataFilePresenceLock second(path);
        EXPECT_EQ(second.presence(), TDataFilePresence::OtherProgram);
    }
    // The other process is still there: the file stays for it.
    EXPECT_EQ(Entries(), std::vector<std::string>{".Pavix.dat.lock"});
    {
        TDataFilePresenceLock again(path);
        EXPECT_EQ(again.presence(), TDataFilePresence::OtherProgram);
    }

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Entries(), std::vector<std::string>{".Pavix.dat.lock"});
    TDataFilePresenceLock after(path);
    EXPECT_EQ(after.presence(), TDataFilePresence::Alone);
}

// A folder that takes no new file: no lock, nothing said, and the window
// works on as ever.
TEST_F(LockTest, ReadOnlyFolderForRealTakesNoLock)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes";
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    TDataFilePresenceLock first(Path(DataFileName));
    TDataFilePresenceLock second(Path(DataFileName));
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    EXPECT_EQ(first.presence(), TDataFilePresence::Unknown);
    EXPECT_EQ(second.presence(), TDataFilePresence::Unknown);
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}
#endif
