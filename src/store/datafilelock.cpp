#include "datafilelock.h"

#include "files_common.h"
#include "lock.h"

namespace cardstore {

std::string DataFileLockName(const std::string &path)
{
    const auto [folder, base] = platform::SplitPath(path);
    return folder + "/." + base + ".lock";
}

TDataFileLock::TDataFileLock(const std::string &path)
    : m_lock(std::make_unique<platform::TCompanyLock>(DataFileLockName(path)))
{ }

TDataFileLock::~TDataFileLock() = default;

TFileCompany TDataFileLock::company() const
{
    switch (m_lock->company()) {
    case platform::TCompany::Alone: return TFileCompany::Alone;
    case platform::TCompany::Others: return TFileCompany::OtherProgram;
    case platform::TCompany::Unknown: break;
    }
    return TFileCompany::Unknown;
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
