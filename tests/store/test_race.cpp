// Two programs saving one data file at the same moment, again and again:
// every save either writes over the cards it last saw or says that the file
// changed elsewhere, never over cards it has not seen. The helper program
// store_save_race does the saving (see there); this test runs two of them
// and then looks at the file, with the lock file as it should be and with
// each kind of lock file that cannot be used. Beside it, a save on a slow
// disk that holds the lock while another program saves, and a creation on a
// slow disk while a card file is moved into place.

#include "cardsession.h"
#include "datafile.h"
#include "datafilelock.h"
#include "storetest.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardstore;
using namespace storetest;

namespace {

constexpr int Rounds = 150;

constexpr uid_t Nobody = 65534;

class RaceTest : public TempFolderTest {
protected:
    // user: run as that user (only root may ask), or as this one (-1).
    pid_t StartSaver(int card, int user = -1) const
    {
        const std::string path = Path(DataFileName);
        const std::string number = std::to_string(card);
        const std::string rounds = std::to_string(Rounds);
        const std::string program = user >= 0 ? Path("store_save_race") : PAVIX_SAVE_RACE;
        const pid_t child = fork();
        if (child == 0) {
            // The helper must not outlive a test that fails on its way.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (user >= 0 && (setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0))
                _exit(126);
            execl(program.c_str(), program.c_str(), path.c_str(), number.c_str(), rounds.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        return child;
    }

    // Two savers, then the file: each program's last round is there.
    void Race(int user = -1)
    {
        const pid_t first = StartSaver(1, user);
        const pid_t second = StartSaver(2, user);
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
};

// A read lock of another program on one byte of a file, held by a child
// process until the test ends.
pid_t HoldReadLock(const std::string &path, off_t at)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int fd = open(path.c_str(), O_RDONLY);
        struct flock range { };
        range.l_type = F_RDLCK;
        range.l_whence = SEEK_SET;
        range.l_start = at;
        range.l_len = 1;
        const char done = fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char done = 'n';
    (void)!read(ready[0], &done, 1);
    close(ready[0]);
    if (done != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void Stop(pid_t child)
{
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

// One byte through a pipe: a child tells the test it reached a point.
struct TSignal {
    int fds[2] = {-1, -1};
    TSignal() { (void)!pipe(fds); }
    ~TSignal()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Give() const
    {
        const char byte = 'x';
        (void)!write(fds[1], &byte, 1);
    }
    void Await() const
    {
        char byte = 0;
        (void)!read(fds[0], &byte, 1);
    }
};

} // namespace

TEST_F(RaceTest, TwoProgramsSavingAtOnceNeverWriteOverUnseenCards)
{
    WriteBytes(Path(DataFileName), std::string(TableSize, '\0'));
    Race();
}

// A lock file that cannot be used leaves the lock on the data file itself:
// two programs saving 150 times each still never write over each other.
// The rows "another user's private file" and "a read-only folder" need a
// second user: root runs the savers as user nobody there.
TEST_F(RaceTest, UnusableLockFileLeavesTheLockOnTheDataFile)
{
    const struct TRow {
        const char *name;
        const char *lockFile; // what stands under ".Pavix.dat.lock"
        bool asNobody;
    } rows[] = {
        {"a folder", "folder", false},
        {"a link", "link", false},
        {"a FIFO", "fifo", false},
        {"another program's read lock on its bytes", "read lock", false},
        {"another user's private file", "private", true},
        {"a read-only folder", "read-only folder", true},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asNobody && geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to start a second user\n", row.name);
            continue;
        }
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::all, fs::perm_options::replace, ignored);
        for (const auto &entry : fs::directory_iterator(folder_))
            fs::remove_all(entry.path());
        const std::string data = Path(DataFileName);
        const std::string lock = DataFileLockName(data);
        WriteBytes(data, std::string(TableSize, '\0'));
        pid_t holder = -1;
        const std::string kind = row.lockFile;
        if (kind == "folder") {
            fs::create_directory(lock);
        } else if (kind == "link") {
            WriteBytes(Path("elsewhere"), "");
            fs::create_symlink(Path("elsewhere"), lock);
        } else if (kind == "fifo") {
            ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
        } else if (kind == "read lock") {
            WriteBytes(lock, "");
            holder = HoldReadLock(lock, 1);
            ASSERT_GT(holder, 0);
        } else if (kind == "private") {
            WriteBytes(lock, "");
            fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        }
        if (row.asNobody) {
            fs::copy_file(PAVIX_SAVE_RACE, Path("store_save_race"));
            ASSERT_EQ(chown(data.c_str(), Nobody, Nobody), 0);
            fs::permissions(data, fs::perms::all, fs::perm_options::replace);
            if (kind == "read-only folder")
                fs::permissions(folder_,
                                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec,
                                fs::perm_options::replace);
        }
        {
            // The savers' own view: a lock can be had.
            TDataFileSaveLock probe(data);
            if (!row.asNobody) {
                EXPECT_EQ(probe.Try(), TSaveLockTry::Held);
            }
        }
        Race(row.asNobody ? static_cast<int>(Nobody) : -1);
        Stop(holder);
        fs::permissions(folder_, fs::perms::all, fs::perm_options::replace, ignored);
    }
}

// Where no lock at all can be had (the lock file unusable, another
// program's read lock on the data file's byte too), the session says so, and
// a save compares the file again right before its rename: another
// program's save that came in between is found and asked about.
TEST_F(RaceTest, WithoutAnyLockTheSaveComparesAgainBeforeTheRename)
{
    const std::string data = Path(DataFileName);
    WriteBytes(data, std::string(TableSize, '\0'));
    fs::create_directory(DataFileLockName(data));
    const pid_t holder = HoldReadLock(data, static_cast<off_t>(std::int64_t{1} << 62));
    ASSERT_GT(holder, 0);
    {
        TCardSession session(data);
        session.StartUp();
        ASSERT_EQ(session.LoadAtStartUp().outcome, slLoaded);
        EXPECT_FALSE(session.SavesCanBeLocked());
        session.StoreField(1, cfNom, "Dupont");
        // Another program saves while this save writes its new file.
        auto other = std::make_unique<TCardTable>();
        SetCardField(other->card(2), cfNom, "Martin");
        const std::string otherBytes = TableBytes(*other);
        platform::SetFaultHook([&](platform::TFileStep step) {
            if (step == platform::TFileStep::Close && ReadBytes(data) != otherBytes)
                WriteBytes(data, otherBytes);
            return 0;
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(session.Save().outcome, svChangedElsewhere);
        platform::SetFaultHook(nullptr);
        EXPECT_TRUE(ReadBytes(data) == otherBytes);
        // Nothing was waited for: without a lock there is none to wait for.
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::milliseconds(TCardSession::LockWaitMilliseconds));
        EXPECT_EQ(session.Save(TIfChanged::WriteOver).outcome, svSaved);
        EXPECT_TRUE(ReadBytes(data) == TableBytes(session.table()));
    }
    Stop(holder);
}

// Program A saves on a slow disk (each flush a second and a half) and holds
// the lock; program B saves meanwhile. B waits, its wait running in short
// slices, then writes nothing and says that another window is saving; once
// A is done, B finds A's cards and asks. Before, B went on without the lock
// after two seconds, and A's rename then put A's file over B's.
TEST_F(RaceTest, SaveThatCannotHaveTheLockWritesNothing)
{
    const std::string data = Path(DataFileName);
    WriteBytes(data, std::string(TableSize, '\0'));
    TCardSession b(data);
    b.StartUp();
    ASSERT_EQ(b.LoadAtStartUp().outcome, slLoaded);

    TSignal holding;
    const pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        TCardSession session(data);
        session.StartUp();
        if (session.LoadAtStartUp().outcome != slLoaded)
            _exit(3);
        session.StoreField(1, cfNom, "A");
        platform::SetFaultHook([](platform::TFileStep step) {
            if (step == platform::TFileStep::Flush)
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return 0;
        });
        const TSaveResult saved = session.Save(TIfChanged::Stop, [&holding] { holding.Give(); });
        _exit(saved.outcome == svSaved ? 0 : 4);
    }
    holding.Await();
    b.StoreField(2, cfNom, "B");
    int slices = 0;
    b.SetLockWait([&slices] { ++slices; });
    const TSaveResult busy = b.Save();
    EXPECT_EQ(busy.outcome, svBusy);
    // The wait ran in slices, each giving the caller its turn.
    EXPECT_GE(slices, 10);
    int status = 0;
    ASSERT_EQ(waitpid(a, &status, 0), a);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto onDisk = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*onDisk, data).outcome, loLoaded);
    EXPECT_EQ(GetCardField(onDisk->card(1), cfNom), "A");
    EXPECT_EQ(GetCardField(onDisk->card(2), cfNom), "");
    // A is done: B's next try finds A's cards.
    EXPECT_EQ(b.Save().outcome, svChangedElsewhere);
}

// Creation on a slow disk (each flush a second) while a synchronising
// program moves a card file into place: the new file never takes the name
// of the file that came; the creation reads that file instead.
TEST_F(RaceTest, CreationNeverWritesOverAFileThatAppears)
{
    const std::string data = Path(DataFileName);
    auto theirs = std::make_unique<TCardTable>();
    SetCardField(theirs->card(5), cfNom, "Synchronisé");
    const std::string theirBytes = TableBytes(*theirs);
    WriteBytes(Path("incoming"), theirBytes);

    TSignal writing;
    const pid_t creator = fork();
    ASSERT_GE(creator, 0);
    if (creator == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        TCardSession session(data);
        session.StartUp();
        if (session.LoadAtStartUp().outcome != slNoDataFile)
            _exit(3);
        platform::SetFaultHook([&writing](platform::TFileStep step) {
            if (step == platform::TFileStep::Flush) {
                writing.Give();
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
            return 0;
        });
        const TCreateResult created = session.CreateDataFile();
        if (created.outcome != coFound)
            _exit(4);
        _exit(created.found.outcome == slLoaded &&
                      GetCardField(session.table().card(5), cfNom) == "Synchronisé"
                  ? 0
                  : 5);
    }
    writing.Await();
    fs::rename(Path("incoming"), data);
    int status = 0;
    ASSERT_EQ(waitpid(creator, &status, 0), creator);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ReadBytes(data) == theirBytes);
    // Nothing of the creation is left beside it (the lock file of the
    // creator, which ended without its destructors, may be).
    for (const std::string &name : Entries())
        EXPECT_TRUE(name == DataFileName || name == ".Pavix.dat.lock") << name;
}
