// A save killed at any moment (power cut, crash, kill -9) must leave the data
// file as it was before that save or as that save meant to write it, whole,
// and never a mix; what the killed save leaves beside it must not disturb
// the saves and loads that follow, and goes at the next save. A save that
// writes in place (here: a file with a second name) cannot promise that
// much: killed, it must leave a file of the whole length that loads, each
// byte from the one table or the other.
//
// The helper program store_save_loop saves two known tables over one file,
// in turn, until it is killed; this test kills it again and again after a
// random delay spread over a few saves, and looks at the file each time.

#include "datafile.h"
#include "datafilelock.h"
#include "saveimages.h"
#include "storetest.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

#include <sys/prctl.h>
#include <sys/stat.h>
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
        const char *mode = m_throughSession ? "session" : nullptr;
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
            execl(PAVIX_SAVE_LOOP, PAVIX_SAVE_LOOP, path.c_str(), mode, static_cast<char *>(nullptr));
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

    // Starts the helper, kills it after wait microseconds and checks that
    // it was still saving then.
    void KillAfter(long wait, int run) const
    {
        const pid_t child = StartSaving();
        ASSERT_GT(child, 0) << "run " << run;
        std::this_thread::sleep_for(std::chrono::microseconds(wait));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Exit code 3 would be a save that failed.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "run " << run << ": the save loop ended by itself, status " << status;
    }

    // How long one save takes, from a few.
    std::chrono::microseconds PerSave() const
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));
        return std::chrono::duration_cast<std::chrono::microseconds>(
            (std::chrono::steady_clock::now() - start) / 3);
    }

    // The files beside the data file that killed saves left behind.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names = Entries();
        names.erase(std::remove(names.begin(), names.end(), DataFileName), names.end());
        return names;
    }

    // Kills the helper Runs times, each time after a random delay spread over
    // about `saves` saves, however fast this disk is, and hands `look` the
    // run, the delay and the data file as the kill left it. Stops at the
    // first fatal failure, in the helper or in `look`; the seed and the time
    // of one save (`what`) are printed, to replay the runs.
    void KillRuns(int saves, const char *what,
                  const std::function<void(int run, long wait, const std::string &bytes)> &look) const
    {
        const auto perSave = PerSave();
        const unsigned seed = Seed();
        std::cout << "seed " << seed << " (PAVIX_CRASH_SEED), " << what << " takes about " << perSave.count()
                  << " us\n";
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> delay(0, saves * perSave.count() + 100);
        for (int run = 0; run < Runs; ++run) {
            if (m_beforeRun)
                m_beforeRun(run);
            const long wait = delay(random);
            KillAfter(wait, run);
            if (HasFatalFailure())
                return;
            look(run, wait, ReadBytes(DataPath()));
            if (HasFatalFailure())
                return;
        }
    }

    // The helper saves through a card session (lock, comparison, backup).
    bool m_throughSession = false;
    // Before each run, after the kill was looked at.
    std::function<void(int run)> m_beforeRun;
};

TEST_F(CrashTest, KilledSaveLeavesTheFormerOrTheNewFileWhole)
{
    const std::string former = TableBytes(*saveimages::Image(0));
    const std::string fresh = TableBytes(*saveimages::Image(1));
    ASSERT_NE(former, fresh);
    ASSERT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));

    // The file before each run, as the helper found it: its first save
    // writes the other image.
    std::string before = former;
    int formerSeen = 0;
    int freshSeen = 0;
    int killsLeavingFiles = 0;
    std::size_t mostLeftovers = 0;
    std::vector<std::string> seen;
    // Spread over about three saves, the kills straddle the rename.
    KillRuns(3, "one save", [&](int run, long wait, const std::string &bytes) {
        ASSERT_TRUE(bytes == former || bytes == fresh) << "run " << run << " (killed after " << wait
                                                       << " us): " << bytes.size() << " bytes, neither image";
        (bytes == before ? formerSeen : freshSeen) += 1;
        before = bytes;
        auto loaded = std::make_unique<TCardTable>();
        ASSERT_EQ(LoadTable(*loaded, DataPath()).outcome, loLoaded) << "run " << run;
        ASSERT_EQ(TableBytes(*loaded), bytes) << "run " << run;

        // What the kills leave are the saves' own files alone, and the next
        // save removes them: they never pile up.
        const std::vector<std::string> leftovers = Leftovers();
        bool newFile = false;
        for (const std::string &name : leftovers) {
            ASSERT_EQ(name.rfind(std::string(".") + DataFileName + ".", 0), 0u) << "stray file " << name;
            if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
                seen.push_back(name);
                newFile = true;
            }
        }
        killsLeavingFiles += newFile ? 1 : 0;
        mostLeftovers = std::max(mostLeftovers, leftovers.size());
        ASSERT_LE(leftovers.size(), 10u) << "run " << run << ": leftovers pile up";
    });
    if (HasFatalFailure())
        return;
    std::cout << Runs << " kills: the file as before the run " << formerSeen << " times, as the run wrote it "
              << freshSeen << " times; " << killsLeavingFiles
              << " kills left a file of the save beside it, at most " << mostLeftovers << " files at once\n";
    // Evidence that the kills fell inside saves and on both sides of the
    // rename, not only between saves.
    EXPECT_GT(formerSeen, 0);
    EXPECT_GT(freshSeen, 0);
    EXPECT_GT(killsLeavingFiles, 0);

    // What the last kill left does not disturb a save and a load, and goes
    // with that save.
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(7), cfNom, "après la panne");
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    auto loaded = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*loaded, DataPath()).outcome, loLoaded);
    EXPECT_EQ(TableBytes(*loaded), TableBytes(*table));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// The same kills while the file has a second name, so that every save
// writes in place. A kill then leaves the file at its whole length (it only
// ever grows until the image is all there), loading as a whole card file,
// each byte the one of the former or of the new image; the second name
// stays the same file.
TEST_F(CrashTest, KilledSaveInPlaceLeavesAWholeLengthFile)
{
    const std::string images[] = {TableBytes(*saveimages::Image(0)), TableBytes(*saveimages::Image(1))};
    ASSERT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));
    const std::string second = Path("Pavix-second-name.dat");
    ASSERT_EQ(link(DataPath().c_str(), second.c_str()), 0);
    struct stat file { };
    ASSERT_EQ(stat(DataPath().c_str(), &file), 0);

    int whole[2] = {0, 0};
    int mixed = 0;
    // Nothing to straddle but the write itself: the kills are spread over
    // about one save.
    KillRuns(1, "one save in place", [&](int run, long wait, const std::string &bytes) {
        ASSERT_EQ(bytes.size(), TableSize) << "run " << run << " (killed after " << wait << " us)";
        std::size_t odd = 0;
        while (odd < TableSize && (bytes[odd] == images[0][odd] || bytes[odd] == images[1][odd]))
            ++odd;
        ASSERT_EQ(odd, TableSize) << "run " << run << ": byte " << odd << " is of neither image";
        if (bytes == images[0] || bytes == images[1])
            ++whole[bytes == images[0] ? 0 : 1];
        else
            ++mixed;
        auto loaded = std::make_unique<TCardTable>();
        ASSERT_EQ(LoadTable(*loaded, DataPath()).outcome, loLoaded) << "run " << run;

        struct stat now { };
        struct stat other { };
        ASSERT_EQ(stat(DataPath().c_str(), &now), 0);
        ASSERT_EQ(stat(second.c_str(), &other), 0);
        ASSERT_EQ(now.st_ino, file.st_ino) << "run " << run;
        ASSERT_EQ(other.st_ino, file.st_ino) << "run " << run;
        ASSERT_EQ(now.st_nlink, 2u) << "run " << run;
        ASSERT_EQ(Leftovers(), std::vector<std::string>{"Pavix-second-name.dat"}) << "run " << run;
    });
    if (HasFatalFailure())
        return;
    std::cout << Runs << " kills in place: the one image whole " << whole[0] << " times, the other "
              << whole[1] << " times, a mix of both " << mixed << " times\n";
    EXPECT_GT(whole[0], 0);
    EXPECT_GT(whole[1], 0);
}

// The kills again, the helper saving as a window does: through the save
// lock (on the lock file in even runs, on the data file itself in odd ones,
// where a folder stands in the lock file's place), the comparison and the
// backup, which has a second name at the start of every run. After each
// kill the data file is one image whole, the backup is one image whole
// (never a mix of two saves: it is replaced, not written in place, however
// many names it has), the second name of the backup keeps a whole image,
// and the killed save's lock is gone with it.
TEST_F(CrashTest, KilledSessionSaveLeavesWholeFileAndBackup)
{
    const std::string images[] = {TableBytes(*saveimages::Image(0)), TableBytes(*saveimages::Image(1))};
    ASSERT_TRUE(SaveTable(*saveimages::Image(0), DataPath()));
    const std::string backup = Path(BackupFileName);
    const std::string second = Path("Pavix-second-name.bak");
    const std::string lockFile = Path(".Pavix.dat.lock");
    m_throughSession = true;
    m_beforeRun = [&](int run) {
        std::error_code ignored;
        fs::remove(second, ignored);
        if (fs::exists(backup))
            fs::create_hard_link(backup, second);
        fs::remove_all(lockFile, ignored);
        if (run % 2 == 1)
            fs::create_directory(lockFile);
    };
    const auto whole = [&](const std::string &bytes) { return bytes == images[0] || bytes == images[1]; };
    int backups = 0;
    KillRuns(6, "one save", [&](int run, long wait, const std::string &bytes) {
        ASSERT_TRUE(whole(bytes)) << "run " << run << " (killed after " << wait << " us): " << bytes.size()
                                  << " bytes, neither image";
        if (fs::exists(backup)) {
            ++backups;
            ASSERT_TRUE(whole(ReadBytes(backup))) << "run " << run << ": the backup is no whole image";
        }
        if (fs::exists(second)) {
            ASSERT_TRUE(whole(ReadBytes(second))) << "run " << run << ": the backup's other name";
        }
        TDataFileSaveLock lock(DataPath());
        ASSERT_EQ(lock.Try(), TSaveLockTry::Held) << "run " << run << ": the killed save's lock stayed";
    });
    if (HasFatalFailure())
        return;
    std::cout << Runs << " kills through the session: the backup there and whole after " << backups
              << " of them\n";
    EXPECT_GT(backups, 0);
}

} // namespace
