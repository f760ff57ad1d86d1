// Who else has the card file open. Every window holds a presence lock beside
// its data file for as long as it lives; the lock never keeps anyone from
// reading or saving the file, it only tells a window that starts on the same
// file that another one works on it too. The system drops the lock with the process
// that held it, however that process ends: a crash leaves no stale claim.
#pragma once

#include <memory>
#include <string>

namespace cardstore {

namespace platform {
class TPresenceLock;
class TExclusiveLock;
} // namespace platform

enum class TDataFilePresence {
    Alone,        // no other program held the lock when this one took it
    OtherProgram, // another window on the same file holds it too
    Unknown,      // the lock could not be taken (a folder that takes no file, a
                  // file system without locks): nothing is said
};

class TDataFilePresenceLock {
public:
    // Takes the lock of the data file at path (which need not exist yet).
    explicit TDataFilePresenceLock(const std::string &path);
    ~TDataFilePresenceLock();
    TDataFilePresenceLock(const TDataFilePresenceLock &) = delete;
    TDataFilePresenceLock &operator=(const TDataFilePresenceLock &) = delete;

    // Who held the lock when it was taken.
    TDataFilePresence presence() const;

private:
    std::unique_ptr<platform::TPresenceLock> m_lock;
};

// How a try at the save lock went.
enum class TSaveLockTry {
    Held, // held until the lock is destroyed
    Busy, // another window is saving: try again a little later
    None, // no lock can be had for this file (see TExclusiveLock in the platform)
};

// Held by a save from its comparison of the file to the end of its write,
// so that the two are one step for every other window: of two windows
// saving at once, the second waits, then finds the first one's cards and
// asks. A kernel lock, dropped with the process however it ends: on the lock
// file beside the data file and on the data file itself (far past its end),
// on the latter alone where the lock file cannot be used. It keeps out no
// program that takes no such lock. Nothing here waits: Try() tries once.
class TDataFileSaveLock {
public:
    explicit TDataFileSaveLock(const std::string &path);
    ~TDataFileSaveLock();
    TDataFileSaveLock(const TDataFileSaveLock &) = delete;
    TDataFileSaveLock &operator=(const TDataFileSaveLock &) = delete;

    TSaveLockTry Try();
    bool held() const;

private:
    std::unique_ptr<platform::TExclusiveLock> m_lock;
};

// The lock file of the data file at path: a hidden empty file beside it,
// removed by the last window that leaves.
std::string DataFileLockName(const std::string &path);

} // namespace cardstore
