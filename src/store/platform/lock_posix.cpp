// The presence lock on POSIX systems: an open-file-description lock (flock
// where there is none), which the kernel drops when the descriptor closes,
// the process's end included. The presence locks hold byte 0 of the file;
// the exclusive lock of a save holds byte 1.
#include "lock_posix.h"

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

constexpr off_t PresenceByte = 0;
constexpr off_t SaveByte = 1;
// On the data file: far past any card file's end.
constexpr off_t DataFileByte = static_cast<off_t>(DataFileLockByte);

// One try at one byte: the presence locks' (byte 0), a save's (byte 1, so
// that flock's whole-file locks of the presence never meet it), or the
// data file's.
TLockTry TryLock(int fd, bool exclusive, off_t at = PresenceByte)
{
    return TryLockBytes(fd, exclusive, at, 1);
}

// Whether the lock that stands in the way of an exclusive one at byte `at`
// is a read lock. A save only ever takes write locks there, so a read lock
// is another program's (another user may take one on any file it may
// read), and waiting for it would be waiting for ever.
bool HeldForReading(int fd, off_t at)
{
    struct flock range { };
    range.l_type = static_cast<short>(F_WRLCK);
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
#ifdef F_OFD_GETLK
    if (fcntl(fd, F_OFD_GETLK, &range) != 0)
        return false;
#else
    if (fcntl(fd, F_GETLK, &range) != 0)
        return false;
#endif
    return range.l_type == F_RDLCK;
}

// The exclusive lock is only ever held for the few steps of a start or a
// leave, so a shared one comes almost at once; a program that would keep it
// (no window does) is not waited for longer than a second.
bool TakeShared(int fd)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        switch (TryLock(fd, false)) {
        case TLockTry::Held: return true;
        case TLockTry::None: return false;
        case TLockTry::Busy: break;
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

TLockTry TryLockBytes(int fd, bool exclusive, off_t start, off_t length)
{
    int result;
#ifdef F_OFD_SETLK
    struct flock range { };
    range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    do
        result = fcntl(fd, F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);
#else
    if (start != 0) {
        struct flock range { };
        range.l_type = static_cast<short>(F_WRLCK);
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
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
        return TLockTry::Held;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? TLockTry::Busy : TLockTry::None;
}

// Whoever takes the exclusive lock at once is alone, and turns it into the
// shared lock it keeps; whoever cannot is not alone. A leaving holder that
// gets the exclusive lock is the last one and removes the file while it
// holds it, so that a start that opened the file just before sees the name
// gone and begins again on a new file.
TPresenceLock::TPresenceLock(const std::string &lockPath)
    : m_path(lockPath)
    , m_handle(-1)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = OpenLockFile(lockPath);
        if (fd < 0)
            return;
        TPresence presence = TPresence::Alone;
        bool held = false;
        switch (TryLock(fd, true)) {
        case TLockTry::Held: held = TakeShared(fd); break;
        case TLockTry::Busy:
            presence = TPresence::Others;
            held = TakeShared(fd);
            break;
        case TLockTry::None: break; // no locks on this file system
        }
        if (!held) {
            close(fd);
            m_presence = presence == TPresence::Others ? TPresence::Others : TPresence::Unknown;
            return;
        }
        if (StillNamed(fd, lockPath)) {
            m_handle = fd;
            m_presence = presence;
            return;
        }
        close(fd);
    }
}

TPresenceLock::~TPresenceLock()
{
    if (m_handle < 0)
        return;
    const int fd = static_cast<int>(m_handle);
    if (TryLock(fd, true) == TLockTry::Held && StillNamed(fd, m_path))
        unlink(m_path.c_str());
    close(fd);
}

namespace {

// A try at the save's byte of the open fd: Held, fd kept in held, when the
// lock is ours and stillNamed() says the name still leads to fd; Busy when
// another save holds it or the name has moved on; None when the system
// gives no lock or another user holds a read lock there (no save ever takes
// one, so it is not a save that holds it). fd is closed unless held.
template<typename TStillNamed>
TLockTry TakeSaveByte(int fd, off_t byte, int &held, TStillNamed stillNamed)
{
    switch (TryLock(fd, true, byte)) {
    case TLockTry::Held:
        if (stillNamed()) {
            held = fd;
            return TLockTry::Held;
        }
        close(fd);
        return TLockTry::Busy;
    case TLockTry::None: close(fd); return TLockTry::None;
    case TLockTry::Busy: break;
    }
    const bool foreign = HeldForReading(fd, byte);
    close(fd);
    return foreign ? TLockTry::None : TLockTry::Busy;
}

// A try at the save's byte of the lock file; None too when the file cannot
// serve (it cannot be opened as a regular file of our own).
TLockTry TryOnLockFile(const std::string &lockPath, int &held)
{
    const int fd = OpenLockFile(lockPath);
    if (fd < 0)
        return TLockTry::None;
    // The last window to leave may have removed the file meanwhile: a lock
    // on a file without a name keeps no one out.
    return TakeSaveByte(fd, SaveByte, held, [&] { return StillNamed(fd, lockPath); });
}

// The same on the data file itself, on a byte far past its end. The name
// must still lead to the file locked: a save that replaced it meanwhile
// leaves its lock on a file that has no name any more.
TLockTry TryOnDataFile(const std::string &dataPath, int &held)
{
    int fd;
    do
        fd = open(dataPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return TLockTry::None;
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return TLockTry::None;
    }
    return TakeSaveByte(fd, DataFileByte, held, [&] {
        struct stat named { };
        return stat(dataPath.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino;
    });
}

} // namespace

TExclusiveLock::TExclusiveLock(const std::string &lockPath, const std::string &dataPath)
    : m_lockPath(lockPath)
    , m_dataPath(dataPath)
{ }

TLockTry TExclusiveLock::Try()
{
    if (held())
        return TLockTry::Held;
    int onLockFile = -1;
    const TLockTry lockFile = TryOnLockFile(m_lockPath, onLockFile);
    if (lockFile == TLockTry::Busy)
        return TLockTry::Busy;
    int onDataFile = -1;
    const TLockTry dataFile = TryOnDataFile(m_dataPath, onDataFile);
    if (dataFile == TLockTry::Busy) {
        if (onLockFile >= 0)
            close(onLockFile);
        return TLockTry::Busy;
    }
    m_handle = onLockFile;
    m_dataHandle = onDataFile;
    return held() ? TLockTry::Held : TLockTry::None;
}

TExclusiveLock::~TExclusiveLock()
{
    if (m_handle >= 0)
        close(static_cast<int>(m_handle));
    if (m_dataHandle >= 0)
        close(static_cast<int>(m_dataHandle));
}

} // namespace cardstore::platform
