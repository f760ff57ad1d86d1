// The data and export files on Windows.
#include "files_common.h"
#include "win32_wide.h"

namespace cardstore::platform {

namespace {

bool StepFails(TFileStep step) { return Fault(step) > 0; }

// ReadFile and WriteFile count in DWORDs; keep each call well inside that.
constexpr std::size_t ChunkSize = std::size_t{1} << 30;

bool WriteAll(HANDLE file, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < ChunkSize ? size : ChunkSize);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written != chunk)
            return false;
        at += written;
        size -= written;
    }
    return true;
}

std::uint64_t ProcessId() { return GetCurrentProcessId(); }

} // namespace

TExistence Existence(const std::string &path)
{
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return TExistence::Missing;
        // Something is there that we may not look at; let the open decide.
        return TExistence::File;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TExistence::NotAFile : TExistence::File;
}

TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead)
{
    bytesRead = 0;
    if (StepFails(TFileStep::OpenRead))
        return TOpenAndRead::OpenFailed;
    // Read and write access, so that a read-only file or one that another
    // program writes to counts as not openable, as the data file must be
    // writable for the later saves.
    const std::wstring name = Wide(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return TOpenAndRead::OpenFailed;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return TOpenAndRead::NotAFile;
    }

    const int fault = Fault(TFileStep::Read);
    if (fault <= 0) {
        const std::size_t wanted = fault == ShortRead ? size / 2 : size;
        char *at = static_cast<char *>(buffer);
        while (bytesRead < wanted) {
            const std::size_t left = wanted - bytesRead;
            const DWORD chunk = static_cast<DWORD>(left < ChunkSize ? left : ChunkSize);
            DWORD got = 0;
            if (!ReadFile(file, at + bytesRead, chunk, &got, nullptr) || got == 0)
                break;
            bytesRead += got;
        }
    }
    CloseHandle(file);
    return TOpenAndRead::Read;
}

bool ReplaceFileContents(const std::string &path, const void *data, std::size_t size)
{
    const auto [folder, base] = SplitPath(path);
    if (base.empty())
        return false;
    const std::wstring target = Wide(path);

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;

    // The rename below would not notice a file that is read-only or held
    // open by another program in every case; such a file must stop the save.
    if (targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(probe);
    }

    if (StepFails(TFileStep::CreateTemp))
        return false;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < NameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = Wide(SiblingName(folder, base, attempt, ProcessId(), ".tmp"));
        // CREATE_NEW fails on anything already there, links included.
        file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;

    const auto abandon = [&](HANDLE open) {
        if (open != INVALID_HANDLE_VALUE)
            CloseHandle(open);
        DeleteFileW(temp.c_str());
        return false;
    };

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0)
        return abandon(file);
    if (writeFault == ShortWrite) {
        WriteAll(file, data, size / 2);
        return abandon(file);
    }
    if (!WriteAll(file, data, size))
        return abandon(file);

    if (StepFails(TFileStep::Flush) || !FlushFileBuffers(file))
        return abandon(file);

    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = CloseHandle(file) != 0;
    if (closeFault || !closed)
        return abandon(INVALID_HANDLE_VALUE);

    // The write-through move returns only once the new name is on disk, so
    // the folder needs no flush of its own; its step is checked beforehand
    // so that a refusal still leaves the former file in place.
    if (StepFails(TFileStep::Rename) || StepFails(TFileStep::FlushFolder))
        return abandon(INVALID_HANDLE_VALUE);
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return abandon(INVALID_HANDLE_VALUE);
    return true;
}

} // namespace cardstore::platform
