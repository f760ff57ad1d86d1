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

} // namespace cardstore::platform
