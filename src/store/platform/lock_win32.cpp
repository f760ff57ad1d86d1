// The presence lock on Windows: byte-range locks (LockFileEx) on a hidden
// file beside the card file, which the system drops when the handle closes,
// the process's end included. Byte 0 is a gate, held exclusively for the few
// steps of a start or a leave; byte 1 is held shared by every window for its
// whole life. Windows cannot turn an exclusive lock into a shared one, so
// the gate makes the test and the taking one step for the others. Byte 2 is
// held exclusively by a save across its check and its write.
#include "lock.h"
#include "win32_wide.h"

namespace cardstore::platform {

namespace {

constexpr DWORD GateByte = 0;
constexpr DWORD PresenceByte = 1;
constexpr DWORD SaveByte = 2;

bool TryLock(HANDLE file, DWORD at, bool exclusive)
{
    OVERLAPPED range{};
    range.Offset = at;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(file, flags, 0, 1, 0, &range) != 0;
}

void Unlock(HANDLE file, DWORD at)
{
    OVERLAPPED range{};
    range.Offset = at;
    UnlockFileEx(file, 0, 1, 0, &range);
}

// The gate is held only for a few calls at a time; a program that would
// keep it (no window does) is not waited for longer than a second.
bool TakeGate(HANDLE file)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (TryLock(file, GateByte, true))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING)
            return false;
        Sleep(1);
    }
    return false;
}

} // namespace

// The file stays when the last window leaves: a handle of a window that is
// starting may be open on it, and Windows gives no safe way to tell.
TPresenceLock::TPresenceLock(const std::string &lockPath)
    : m_path(lockPath)
    , m_handle(-1)
{
    HANDLE file = CreateFileW(Wide(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (!TakeGate(file)) {
        CloseHandle(file);
        return;
    }
    TPresence presence = TPresence::Others;
    if (TryLock(file, PresenceByte, true)) {
        presence = TPresence::Alone;
        Unlock(file, PresenceByte);
    }
    const bool held = TryLock(file, PresenceByte, false);
    Unlock(file, GateByte);
    if (!held) {
        CloseHandle(file);
        return;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    m_presence = presence;
}

TPresenceLock::~TPresenceLock()
{
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

// Held for one comparison and one write. A lock file that cannot be opened
// gives no lock at all here: Windows keeps a file another program has open
// from being replaced, so the data file's own bytes cannot hold it.
TExclusiveLock::TExclusiveLock(const std::string &lockPath, const std::string &dataPath)
    : m_lockPath(lockPath)
    , m_dataPath(dataPath)
{ }

TLockTry TExclusiveLock::Try()
{
    if (held())
        return TLockTry::Held;
    HANDLE file = CreateFileW(Wide(m_lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return TLockTry::None;
    if (TryLock(file, SaveByte, true)) {
        m_handle = reinterpret_cast<std::intptr_t>(file);
        return TLockTry::Held;
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? TLockTry::Busy : TLockTry::None;
}

TExclusiveLock::~TExclusiveLock()
{
    if (m_handle == -1)
        return;
    const auto file = reinterpret_cast<HANDLE>(m_handle);
    Unlock(file, SaveByte);
    CloseHandle(file);
}

} // namespace cardstore::platform
