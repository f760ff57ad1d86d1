// The scratch folder on Windows: a new folder in the user's own folder for
// temporary files (which other users may not enter), named by the folder's
// short form so that the C library's fopen, which takes the ANSI code page,
// reaches it whatever letters the user's name holds.
#include "scratch.h"
#include "win32_wide.h"

#include <cerrno>
#include <string>
#include <vector>

namespace cardstore::platform {

namespace {

// The path in the ANSI code page, or "" when one of its letters has no
// place there.
std::string Ansi(const std::wstring &wide)
{
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost)
        return {};
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                        length, nullptr, &lost);
    return lost ? std::string() : ansi;
}

} // namespace

TScratchFolder::TScratchFolder()
{
    wchar_t base[MAX_PATH + 1];
    const DWORD size = GetTempPathW(MAX_PATH + 1, base);
    if (size == 0 || size > MAX_PATH) {
        m_error = ENOENT;
        return;
    }
    std::wstring folder;
    for (unsigned attempt = 0;; ++attempt) {
        folder = std::wstring(base, size) + L"pavix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount() + attempt);
        if (CreateDirectoryW(folder.c_str(), nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
            m_error = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EACCES;
            return;
        }
    }
    std::vector<wchar_t> shortForm(folder.size() + MAX_PATH + 1);
    const DWORD shortSize =
        GetShortPathNameW(folder.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
    m_path = shortSize > 0 && shortSize < shortForm.size() ? Ansi(std::wstring(shortForm.data(), shortSize))
                                                           : Ansi(folder);
    if (m_path.empty()) {
        RemoveDirectoryW(folder.c_str());
        m_error = EILSEQ;
        return;
    }
    while (!m_path.empty() && (m_path.back() == '\\' || m_path.back() == '/'))
        m_path.pop_back();
}

TScratchFolder::~TScratchFolder()
{
    if (m_path.empty())
        return;
    const std::wstring folder = [&] {
        const int length =
            MultiByteToWideChar(CP_ACP, 0, m_path.data(), static_cast<int>(m_path.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
        if (length > 0)
            MultiByteToWideChar(CP_ACP, 0, m_path.data(), static_cast<int>(m_path.size()), wide.data(),
                                length);
        return wide;
    }();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace cardstore::platform
