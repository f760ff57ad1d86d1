// A lock that tells whether others hold it too, on each system.
#pragma once

#include <cstdint>
#include <string>

namespace cardstore::platform {

enum class TPresence { Alone, Others, Unknown };

// Holds a shared lock on the file at lockPath (created when missing) from
// construction to destruction, and learns on the way whether another holder
// was there. Each holder is one open of the file, so two holders in one
// process see each other as two processes do. The last holder to leave
// removes the file where the system lets it do so safely.
class TPresenceLock {
public:
    explicit TPresenceLock(const std::string &lockPath);
    ~TPresenceLock();
    TPresenceLock(const TPresenceLock &) = delete;
    TPresenceLock &operator=(const TPresenceLock &) = delete;

    TPresence presence() const { return m_presence; }

private:
    std::string m_path;
    std::intptr_t m_handle; // a descriptor or a HANDLE; -1 without a lock
    TPresence m_presence = TPresence::Unknown;
};

// Where a save's lock sits on the data file itself: far past the end of any
// card file. The locks that tell a living save's own files from a killed
// one's (files_posix.cpp) hold the bytes before it, never this one.
constexpr std::int64_t DataFileLockByte = std::int64_t{1} << 62;

// The outcome of one try at a save's lock.
enum class TLockTry {
    Held, // this save holds it until the lock is destroyed
    Busy, // another save holds it now: try again a little later
    None, // no lock can be had here (see TExclusiveLock)
};

// The exclusive lock of a save, from its comparison to the end of its
// write: two holders exclude each other whether they live in one process or
// in two. It sits on a part of the lock file at lockPath (created when
// missing) that the presence locks never touch. Where that file cannot be
// used (a folder, a link, a FIFO or another user's file under its name, a
// folder that takes no new file, another user's read locks on its bytes),
// the lock sits on the data file itself, on a byte far past its end (and
// there too where the lock file serves, so that a window that can use the
// lock file and one that cannot still exclude each other): no read or write of the cards meets it, a write in
// place keeps it, and a save that renamed a new file over the name leaves the next holder to find the name on
// another file and lock that one. The system drops it with the process, however that ends. Nothing is waited
// for: the caller tries again in short slices, its event loop running.
class TExclusiveLock {
public:
    TExclusiveLock(const std::string &lockPath, const std::string &dataPath);
    ~TExclusiveLock();
    TExclusiveLock(const TExclusiveLock &) = delete;
    TExclusiveLock &operator=(const TExclusiveLock &) = delete;

    // One try without waiting; once Held, it stays held.
    TLockTry Try();
    bool held() const { return m_handle != -1 || m_dataHandle != -1; }

private:
    std::string m_lockPath;
    std::string m_dataPath;
    std::intptr_t m_handle = -1;     // on the lock file: a descriptor or a HANDLE; -1 without
    std::intptr_t m_dataHandle = -1; // on the data file, likewise
};

} // namespace cardstore::platform
