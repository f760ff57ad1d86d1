// The data and export files on Windows.
#include "files_common.h"
#include "win32_wide.h"

#include <cerrno>
#include <optional>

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

// Writes all of data at offset.
bool WriteAllAt(HANDLE file, const void *data, std::size_t size, std::size_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteAll(file, data, size);
}

bool CutAt(HANDLE file, std::size_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// The errno that the choice of the way knows for what Windows answered.
int ErrnoOf(DWORD error)
{
    switch (error) {
    // A folder or a share that takes no new file, a move that may not
    // replace the file there.
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    // The file and the new one on different volumes (a mounted folder).
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    // Anything else counts as the disk failing: the save stops there.
    default: return EIO;
    }
}

// Removes the temporary files that killed saves of this target left beside
// it, by their names alone. The file of a save still running is open
// without sharing, so that the removal fails on it.
void RemoveLeftovers(const std::string &folder, const std::string &base)
{
    WIN32_FIND_DATAW found;
    const std::wstring pattern = Wide(folder + "/." + base + ".*");
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = Narrow(found.cFileName);
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsSiblingName(name, base, TempEnding))
            DeleteFileW(Wide(folder + "/" + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The former file's bytes, to be put back should a write in place fail; a
// file larger than this is written without.
constexpr std::size_t PutBackLimit = std::size_t{64} << 20;

bool ReadFormer(HANDLE file, std::string &bytes)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > PutBackLimit)
        return false;
    bytes.assign(static_cast<std::size_t>(size.QuadPart), '\0');
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(left < ChunkSize ? left : ChunkSize),
                      &got, nullptr) ||
            got == 0)
            return false;
        done += got;
    }
    return true;
}

// The write in place: the whole image from the first byte, then the cut,
// then the flush; the former bytes, when known, put back on a failure.
bool WriteInPlace(HANDLE file, const void *data, std::size_t size, const std::string *former)
{
    const auto putBack = [&] {
        if (former != nullptr && WriteAllAt(file, former->data(), former->size(), 0) &&
            CutAt(file, former->size()))
            FlushFileBuffers(file);
        return false;
    };
    const int writeFault = Fault(TFileStep::WriteInPlace);
    if (writeFault > 0)
        return putBack();
    if (writeFault == ShortWrite) {
        WriteAllAt(file, data, size / 2, 0);
        return putBack();
    }
    if (!WriteAllAt(file, data, size, 0))
        return putBack();
    if (StepFails(TFileStep::CutInPlace) || !CutAt(file, size))
        return putBack();
    if (StepFails(TFileStep::FlushInPlace) || !FlushFileBuffers(file))
        return putBack();
    return true;
}

// Opens an existing target for writing, and for reading where it may,
// without sharing: a file held by another program stops the save.
HANDLE OpenTarget(const std::wstring &target, bool &readable)
{
    HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    readable = file != INVALID_HANDLE_VALUE;
    if (!readable && GetLastError() == ERROR_ACCESS_DENIED)
        file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return file;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION &a, const BY_HANDLE_FILE_INFORMATION &b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
        a.nFileIndexLow == b.nFileIndexLow;
}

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

    TSaveFacts facts;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    facts.targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (facts.targetExists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;

    RemoveLeftovers(folder, base);

    // The rename below would not notice a file that is read-only or held
    // open by another program in every case; such a file must stop the save.
    // Its links decide the way. It is closed again, since the move cannot
    // replace a file held open; the write in place opens it once more and
    // checks that it is still the same file.
    BY_HANDLE_FILE_INFORMATION former{};
    if (facts.targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        bool readable = false;
        HANDLE probe = OpenTarget(target, readable);
        facts.targetWritable = probe != INVALID_HANDLE_VALUE;
        if (facts.targetWritable) {
            const bool known =
                GetFileType(probe) == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &former);
            CloseHandle(probe);
            if (!known)
                return false;
            facts.links = former.nNumberOfLinks;
        }
    }
    const auto goOn = [&]() -> std::optional<bool> {
        switch (ChooseSaveWay(facts).way) {
        case TSaveWay::Replace: return std::nullopt;
        case TSaveWay::Fail: return false;
        case TSaveWay::InPlace: break;
        }
        if (StepFails(TFileStep::OpenInPlace))
            return false;
        if (!facts.targetExists) {
            // Nothing to write over: the file is made under its own name.
            HANDLE made = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (made == INVALID_HANDLE_VALUE)
                return false;
            const bool written = WriteInPlace(made, data, size, nullptr);
            // The new name needs no flush of the folder of its own (see the
            // move below); its step is checked all the same.
            if (CloseHandle(made) && written && !StepFails(TFileStep::FlushFolder))
                return true;
            DeleteFileW(target.c_str());
            return false;
        }
        bool readable = false;
        HANDLE file = OpenTarget(target, readable);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION now{};
        std::string formerBytes;
        const bool same = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &now) &&
            SameFile(now, former);
        const bool known = same && readable && ReadFormer(file, formerBytes);
        const bool written = same && WriteInPlace(file, data, size, known ? &formerBytes : nullptr);
        return CloseHandle(file) && written;
    };
    if (const auto done = goOn())
        return *done;

    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (const int fault = Fault(TFileStep::CreateTemp); fault > 0) {
        facts.createError = fault;
    } else {
        for (unsigned attempt = 0; attempt < NameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
            temp = Wide(SiblingName(folder, base, attempt, ProcessId(), TempEnding));
            // CREATE_NEW fails on anything already there, links included.
            file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                facts.createError = ErrnoOf(GetLastError());
                if (facts.createError != EEXIST)
                    break;
            } else {
                facts.createError = 0;
            }
        }
    }
    if (const auto done = goOn())
        return *done;

    // Owner, ACL and attributes: the new file takes those its folder gives.
    // The steps are run for the seam, so that a refusal still writes in
    // place as it does elsewhere.
    const auto abandon = [&](HANDLE open) {
        if (open != INVALID_HANDLE_VALUE)
            CloseHandle(open);
        DeleteFileW(temp.c_str());
    };
    if (facts.targetExists) {
        facts.ownerKept = !StepFails(TFileStep::KeepOwner);
        facts.attributesKept = facts.ownerKept && !StepFails(TFileStep::KeepAttributes);
        if (!facts.ownerKept || !facts.attributesKept) {
            abandon(file);
            file = INVALID_HANDLE_VALUE;
        }
        if (const auto done = goOn())
            return *done;
    }

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0) {
        abandon(file);
        return false;
    }
    if (writeFault == ShortWrite) {
        WriteAll(file, data, size / 2);
        abandon(file);
        return false;
    }
    if (!WriteAll(file, data, size) || StepFails(TFileStep::Flush) || !FlushFileBuffers(file)) {
        abandon(file);
        return false;
    }

    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = CloseHandle(file) != 0;
    if (closeFault || !closed) {
        abandon(INVALID_HANDLE_VALUE);
        return false;
    }

    // The write-through move returns only once the new name is on disk, so
    // the folder needs no flush of its own; its step is checked beforehand
    // so that a refusal still leaves the former file in place.
    if (const int fault = Fault(TFileStep::Rename); fault > 0) {
        facts.renameError = fault;
    } else if (StepFails(TFileStep::FlushFolder)) {
        abandon(INVALID_HANDLE_VALUE);
        return false;
    } else if (!MoveFileExW(temp.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        facts.renameError = ErrnoOf(GetLastError());
    }
    if (facts.renameError != 0) {
        abandon(INVALID_HANDLE_VALUE);
        return goOn().value_or(false);
    }
    return true;
}

} // namespace cardstore::platform
