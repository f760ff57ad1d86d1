// The data and export files on Windows.
#include "files_common.h"
#include "files_system.h"
#include "win32_wide.h"

#include <cerrno>

namespace cardstore::platform {

namespace {

// ReadFile and WriteFile count in DWORDs; keep each call well inside that.
constexpr std::size_t ChunkSize = std::size_t{1} << 30;

// The errno that the choice of the way and the report of a failure know for
// what Windows answered.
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
    // Another program holds the file. Not EBUSY, which a rename refused
    // there means elsewhere: this is no reason to write in place.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ETXTBSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    // Anything else counts as the disk failing: the save stops there.
    default: return EIO;
    }
}

int LastError() { return ErrnoOf(GetLastError()); }

HANDLE Handle(const TFile &file) { return reinterpret_cast<HANDLE>(file.Get()); }

std::intptr_t Held(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? TFile::NoHandle : reinterpret_cast<std::intptr_t>(handle);
}

} // namespace

// --- The steps of a load and a save -------------------------------------------

void TFile::Reset(std::intptr_t handle)
{
    if (m_handle != NoHandle)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = handle;
}

int TFile::Close()
{
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    m_handle = NoHandle;
    return CloseHandle(handle) ? 0 : LastError();
}

// Windows' symbolic links need rights that a user seldom has; the name is
// taken as it is.
int FindTarget(const std::string &name, std::string &path)
{
    path = name;
    return 0;
}

int LookAt(const std::string &path, TExistence &existence)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        existence = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TExistence::NotAFile : TExistence::File;
        return 0;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME)
        return ErrnoOf(error);
    existence = TExistence::Missing;
    return 0;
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

// Shared for reading only: a file that another program is writing does not
// open, and while it is read no one else may write it.
int OpenToRead(const std::string &path, TFile &file)
{
    file.Reset(Held(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)));
    return file.IsOpen() ? 0 : LastError();
}

int ReadSome(const TFile &file, void *buffer, std::size_t size, std::size_t &got)
{
    DWORD done = 0;
    if (!ReadFile(Handle(file), buffer, static_cast<DWORD>(size < ChunkSize ? size : ChunkSize), &done,
                  nullptr))
        return LastError();
    got = done;
    return 0;
}

// Without sharing: a file held by another program stops the save (the move
// below would not notice it in every case).
int OpenTarget(const std::string &path, TFile &file, bool &readable)
{
    const std::wstring target = Wide(path);
    file.Reset(Held(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)));
    readable = file.IsOpen();
    if (!readable && GetLastError() == ERROR_ACCESS_DENIED)
        file.Reset(Held(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)));
    return file.IsOpen() ? 0 : LastError();
}

int FactsOf(const TFile &file, TFileFacts &facts)
{
    facts.regular = GetFileType(Handle(file)) == FILE_TYPE_DISK;
    if (!facts.regular)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(Handle(file), &info))
        return LastError();
    facts.links = info.nNumberOfLinks;
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return 0;
}

// A save's own files are open without sharing while it lives; that is what
// keeps them from the removal of leftovers.
bool LockForSave(const TFile &) { return false; }

// The move cannot replace a file held open.
bool TargetMayStayOpen() { return false; }

int CreateNew(const std::string &path, bool, bool, TFile &file)
{
    // CREATE_NEW fails on anything already there, links included.
    file.Reset(Held(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr)));
    return file.IsOpen() ? 0 : LastError();
}

// An open handle would stop the move.
void HoldLock(const TFile &, TFile &holder) { holder.Reset(); }

// Owner, ACL and attributes: the new file takes those its folder gives.
int KeepOwner(const TFile &, const TFile &) { return 0; }
int KeepAttributes(const TFile &, const TFile &) { return 0; }

int SizeOf(const TFile &file, std::uint64_t &size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(Handle(file), &length))
        return LastError();
    if (length.QuadPart < 0)
        return EIO;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

namespace {

bool MoveTo(const TFile &file, std::uint64_t offset)
{
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) != 0;
}

} // namespace

int WriteAt(const TFile &file, const void *data, std::size_t size, std::uint64_t offset)
{
    if (!MoveTo(file, offset))
        return LastError();
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < ChunkSize ? size : ChunkSize);
        DWORD written = 0;
        if (!WriteFile(Handle(file), at, chunk, &written, nullptr))
            return LastError();
        if (written != chunk)
            return ENOSPC;
        at += written;
        size -= written;
    }
    return 0;
}

int ReadAt(const TFile &file, void *buffer, std::size_t size, std::uint64_t offset)
{
    if (!MoveTo(file, offset))
        return LastError();
    char *at = static_cast<char *>(buffer);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(Handle(file), at, static_cast<DWORD>(size < ChunkSize ? size : ChunkSize), &got,
                      nullptr))
            return LastError();
        if (got == 0)
            return EIO;
        at += got;
        size -= got;
    }
    return 0;
}

int Cut(const TFile &file, std::uint64_t size)
{
    return MoveTo(file, size) && SetEndOfFile(Handle(file)) ? 0 : LastError();
}

int FlushFile(const TFile &file) { return FlushFileBuffers(Handle(file)) ? 0 : LastError(); }

int RemoveName(const std::string &path) { return DeleteFileW(Wide(path).c_str()) ? 0 : LastError(); }

// Second names for the former file are not made here.
int AddName(const std::string &, const std::string &) { return ENOTSUP; }

int RenameOver(const std::string &from, const std::string &to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
        ? 0
        : LastError();
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on a name that is taken.
int RenameNew(const std::string &from, const std::string &to)
{
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastError();
}

// The file's rights are its folder's ACL: nothing to read or set here.
int ModeOf(const std::string &, unsigned &) { return ENOTSUP; }

int SetMode(const TFile &, unsigned) { return 0; }

// The write-through move returns only once the new name is on disk.
bool RenameIsDurable() { return true; }

int FlushFolder(const std::string &) { return 0; }

std::uint64_t ProcessId() { return GetCurrentProcessId(); }

std::size_t LastPathSeparator(std::string_view path) { return path.find_last_of("/\\"); }

} // namespace cardstore::platform
