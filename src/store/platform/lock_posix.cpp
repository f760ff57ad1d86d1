// The company lock on POSIX systems: an open-file-description lock (flock
// where there is none), which the kernel drops when the descriptor closes,
// the process's end included. The company locks hold byte 0 of the file;
// the exclusive lock of a save holds byte 1.
#include "lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifndef F_OFD_SETLK
#include <sys/file.h>
#endif

namespace cardstore::platform {

namespace {

enum class TTry { Held, Busy, Failed };

constexpr off_t CompanyByte = 0;
constexpr off_t SaveByte = 1;

// One try, without waiting, at byte `at`. Both kinds of lock belong to the
// open file description, not to the process; taking the other kind on a
// description that holds one converts it (at once with open-file-description
// locks).
TTry TryLock(int fd, bool exclusive, off_t at = CompanyByte)
{
    int result;
#ifdef F_OFD_SETLK
    struct flock range { };
    range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    do
        result = fcntl(fd, F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);
#else
    // flock has no parts: the save's lock would meet the windows' shared
    // ones. It takes a process-owned lock on its byte instead, which only
    // keeps other processes out.
    if (at == SaveByte) {
        struct flock range { };
        range.l_type = static_cast<short>(F_WRLCK);
        range.l_whence = SEEK_SET;
        range.l_start = at;
        range.l_len = 1;
        do
            result = fcntl(fd, F_SETLK, &range);
        while (result != 0 && errno == EINTR);
    } else {
        do
            result = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        while (result != 0 && errno == EINTR);
    }
#endif
    if (result == 0)
        return TTry::Held;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? TTry::Busy : TTry::Failed;
}

// The exclusive lock is only ever held for the few steps of a start or a
// leave, so a shared one comes almost at once; a program that would keep it
// (no window does) is not waited for longer than a second.
bool TakeShared(int fd)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        switch (TryLock(fd, false)) {
        case TTry::Held: return true;
        case TTry::Failed: return false;
        case TTry::Busy: break;
        }
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
    return false;
}

// Whether the name still leads to the file open at fd: a window that left
// meanwhile may have removed it.
bool StillNamed(int fd, const std::string &path)
{
    struct stat held { };
    struct stat named { };
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino;
}

// The lock file, made when missing; -1 for a folder that takes no file, a
// lock file that is not ours to write, or a name that is not a regular file.
int OpenLockFile(const std::string &lockPath)
{
    int fd;
    do
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Whoever takes the exclusive lock at once is alone, and turns it into the
// shared lock it keeps; whoever cannot has company. A leaving holder that
// gets the exclusive lock is the last one and removes the file while it
// holds it, so that a start that opened the file just before sees the name
// gone and begins again on a new file.
TCompanyLock::TCompanyLock(const std::string &lockPath)
    : m_path(lockPath)
    , m_handle(-1)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = OpenLockFile(lockPath);
        if (fd < 0)
            return;
        TCompany company = TCompany::Alone;
        bool held = false;
        switch (TryLock(fd, true)) {
        case TTry::Held: held = TakeShared(fd); break;
        case TTry::Busy:
            company = TCompany::Others;
            held = TakeShared(fd);
            break;
        case TTry::Failed: break; // no locks on this file system
        }
        if (!held) {
            close(fd);
            m_company = company == TCompany::Others ? TCompany::Others : TCompany::Unknown;
            return;
        }
        if (StillNamed(fd, lockPath)) {
            m_handle = fd;
            m_company = company;
            return;
        }
        close(fd);
    }
}

TCompanyLock::~TCompanyLock()
{
    if (m_handle < 0)
        return;
    const int fd = static_cast<int>(m_handle);
    if (TryLock(fd, true) == TTry::Held && StillNamed(fd, m_path))
        unlink(m_path.c_str());
    close(fd);
}

// The save's lock is held for one comparison and one write, a few
// milliseconds; one that is not free after two seconds belongs to a program
// stopped in the middle of a save, and the save goes on without it (its
// check still stands).
TExclusiveLock::TExclusiveLock(const std::string &lockPath)
    : m_handle(-1)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = OpenLockFile(lockPath);
        if (fd < 0)
            return;
        bool held = false;
        for (int wait = 0; wait < 2000; ++wait) {
            const TTry tried = TryLock(fd, true, SaveByte);
            if (tried != TTry::Busy) {
                held = tried == TTry::Held;
                break;
            }
            const timespec millisecond{0, 1000000};
            nanosleep(&millisecond, nullptr);
        }
        if (!held) {
            close(fd);
            return;
        }
        // The last window to leave may have removed the file meanwhile: a
        // lock on a file without a name keeps no one out.
        if (StillNamed(fd, lockPath)) {
            m_handle = fd;
            return;
        }
        close(fd);
    }
}

TExclusiveLock::~TExclusiveLock()
{
    if (m_handle >= 0)
        close(static_cast<int>(m_handle));
}

} // namespace cardstore::platform
