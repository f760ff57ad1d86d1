/*
 * Both locks are built on the one lock file name derived from the data file's path, so every
 * window on the same path meets at the same file. Their platform answers are translated into the
 * store's own enums.
 */
#include "datafilelock.h"

#include "files_common.h"
#include "lock.h"

namespace cardstore {

std::string DataFileLockName(const std::string &path)
{
    const auto [folder, base] = platform::SplitPath(path);
    // Folder "d" and base "x.dat" give "d/.x.dat.lock".
    return folder + "/." + base + ".lock";
}

TDataFilePresenceLock::TDataFilePresenceLock(const std::string &path)
    : m_lock(std::make_unique<platform::TPresenceLock>(DataFileLockName(path)))
{ }

// Defined here, where the platform lock is a complete type, as the unique_ptr needs to delete it.
TDataFilePresenceLock::~TDataFilePresenceLock() = default;

TDataFilePresence TDataFilePresenceLock::presence() const
{
    switch (m_lock->presence()) {
    case platform::TPresence::Alone: return TDataFilePresence::Alone;
    case platform::TPresence::Others: return TDataFilePresence::OtherProgram;
    case platform::TPresence::Unknown: break;
    }
    return TDataFilePresence::Unknown;
}

TDataFileSaveLock::TDataFileSaveLock(const std::string &path)
    : m_lock(std::make_unique<platform::TExclusiveLock>(DataFileLockName(path), path))
{ }

TSaveLockTry TDataFileSaveLock::Try()
{
    switch (m_lock->Try()) {
    case platform::TLockTry::Held: return TSaveLockTry::Held;
    case platform::TLockTry::Busy: return TSaveLockTry::Busy;
    case platform::TLockTry::None: break;
    }
    return TSaveLockTry::None;
}

TDataFileSaveLock::~TDataFileSaveLock() = default;

bool TDataFileSaveLock::held() const { return m_lock->held(); }

} // namespace cardstore
