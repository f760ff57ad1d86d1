// A lock that tells whether others hold it too, on each system.
#pragma once

#include <cstdint>
#include <string>

namespace cardstore::platform {

enum class TCompany { Alone, Others, Unknown };

// Holds a shared lock on the file at lockPath (created when missing) from
// construction to destruction, and learns on the way whether another holder
// was there. Each holder is one open of the file, so two holders in one
// process see each other as two processes do. The last holder to leave
// removes the file where the system lets it do so safely.
class TCompanyLock {
public:
    explicit TCompanyLock(const std::string &lockPath);
    ~TCompanyLock();
    TCompanyLock(const TCompanyLock &) = delete;
    TCompanyLock &operator=(const TCompanyLock &) = delete;

    TCompany company() const { return m_company; }

private:
    std::string m_path;
    std::intptr_t m_handle; // a descriptor or a HANDLE; -1 without a lock
    TCompany m_company = TCompany::Unknown;
};

// Holds an exclusive lock on the file at lockPath (created when missing)
// from construction to destruction, on a part of it that the company locks
// never touch: the windows' shared locks do not stand in its way, and two
// holders exclude each other whether they live in one process or in two.
// Waits for another holder a bounded time (held() is then false), and
// takes none where the system gives no lock there. The system drops it with
// the process, however that ends.
class TExclusiveLock {
public:
    explicit TExclusiveLock(const std::string &lockPath);
    ~TExclusiveLock();
    TExclusiveLock(const TExclusiveLock &) = delete;
    TExclusiveLock &operator=(const TExclusiveLock &) = delete;

    bool held() const { return m_handle != -1; }

private:
    std::intptr_t m_handle; // a descriptor or a HANDLE; -1 without a lock
};

} // namespace cardstore::platform
