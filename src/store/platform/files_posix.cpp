// The data and export files on POSIX systems.
#include "files_common.h"
#include "files_system.h"
#include "lock_posix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace cardstore::platform {

namespace {

int OpenRetrying(const char *name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The error of the call that just failed; EIO where it set none (a write
// that took nothing, a file that ended early).
int LastError() { return errno != 0 ? errno : EIO; }

int Descriptor(const TFile &file) { return static_cast<int>(file.Get()); }

// A file a save makes is locked for as long as the save lives, so that the
// next save can tell a leftover of a killed save (no lock) from the file of
// a save still running. Open-file-description locks, where there are any,
// belong to the descriptor and not to the process: a lock held in this
// process still stops a removal made in this process, and closing another
// descriptor of the same file does not drop it. flock locks behave alike.
// The lock holds every byte up to the one where a save's lock sits on the
// data file (lock.h): the former file keeps both.
TLockTry Lock(int fd, bool exclusive)
{
    return TryLockBytes(fd, exclusive, 0, static_cast<off_t>(DataFileLockByte));
}

// Removes what killed saves of this target left beside it: the temporary
// files and the second names of former files, by their names alone (never
// anything else), and only those that no living save holds locked. A file
// system without locks keeps them all, as nothing can tell them apart
// there.
void RemoveLeftoversOf(const std::string &folder, const std::string &base)
{
    std::vector<std::string> names;
    if (DIR *listing = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (IsSiblingName(name, base, TempEnding) || IsSiblingName(name, base, BackupEnding))
                names.push_back(name);
        }
        closedir(listing);
    }
    for (const std::string &name : names) {
        const std::string leftover = folder + "/" + name;
        const int fd =
            OpenRetrying(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held { };
        struct stat named { };
        // The name must still be the file that the lock was taken on.
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && Lock(fd, false) == TLockTry::Held &&
            lstat(leftover.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            unlink(leftover.c_str());
        close(fd);
    }
}

#ifdef __linux__
// The names of a file's extended attributes. A file system without them
// has none to lose.
bool AttributeNames(int fd, std::vector<std::string> &names)
{
    names.clear();
    std::string list;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t length = flistxattr(fd, nullptr, 0);
        if (length < 0)
            return errno == ENOTSUP || errno == EOPNOTSUPP;
        list.assign(static_cast<std::size_t>(length), '\0');
        const ssize_t got = length > 0 ? flistxattr(fd, list.data(), list.size()) : 0;
        if (got < 0 && errno == ERANGE)
            continue; // an attribute came meanwhile
        if (got < 0)
            return false;
        list.resize(static_cast<std::size_t>(got));
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find('\0', at), list.size());
            if (end > at)
                names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    return false;
}

// Gives the file open at to the extended attributes of the file open at
// from, and those alone: access control lists (system.posix_acl_access),
// security labels and what the user set. An attribute the new file got from
// its folder (a default ACL) but the former file lacked is removed.
bool CopyAttributes(int from, int to)
{
    std::vector<std::string> names;
    if (!AttributeNames(from, names))
        return false;
    for (const std::string &name : names) {
        std::string value;
        ssize_t got = -1;
        for (int attempt = 0; attempt < 5 && got < 0; ++attempt) {
            const ssize_t length = fgetxattr(from, name.c_str(), nullptr, 0);
            if (length < 0)
                return false;
            value.assign(static_cast<std::size_t>(length), '\0');
            got = fgetxattr(from, name.c_str(), value.data(), value.size());
            if (got < 0 && errno != ERANGE)
                return false;
        }
        if (got < 0)
            return false;
        if (fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    std::vector<std::string> own;
    if (!AttributeNames(to, own))
        return false;
    for (const std::string &name : own)
        if (std::find(names.begin(), names.end(), name) == names.end() && fremovexattr(to, name.c_str()) != 0)
            return false;
    return true;
}
#else
// No extended attributes that this code knows how to copy.
bool CopyAttributes(int, int) { return true; }
#endif

// Gives the new file the owner, group and mode of the former one, where
// they differ: root keeps another user's file theirs; anyone else can only
// give a group of their own, and a file system without owners (FAT) shows
// the same ones on both files already. chown comes first, since it clears
// the set-user-ID bits that the mode then puts back.
bool KeepOwnerOf(int fd, const struct stat &former)
{
    struct stat made { };
    if (fstat(fd, &made) != 0)
        return false;
    if ((made.st_uid != former.st_uid || made.st_gid != former.st_gid) &&
        fchown(fd, former.st_uid, former.st_gid) != 0)
        return false;
    if (fstat(fd, &made) != 0)
        return false;
    return (made.st_mode & 07777) == (former.st_mode & 07777) || fchmod(fd, former.st_mode & 07777) == 0;
}

// Whether a link may be followed: it is the user's own, or the owner of
// its folder made it (or let it be). Another user's link in a folder that
// others may write into could lead a save or an export, root's above all,
// to replace any file it names.
bool Trusted(const std::string &link, const struct stat &info)
{
    if (info.st_uid == geteuid())
        return true;
    struct stat folder { };
    return stat(SplitPath(link).first.c_str(), &folder) == 0 && folder.st_uid == info.st_uid;
}

// The file that a path stands for once symbolic links are followed, as an
// open would follow them. A link to nothing names the file to create.
// False when the links cannot be read or go round in a loop, and for a link
// that may not be followed (errno ForeignLinkError).
bool FollowLinks(std::string path, std::string &file)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info { };
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // No link (a file, nothing, or nothing we may look at): the
            // steps of the replace decide.
            file = path;
            return true;
        }
        if (!Trusted(path, info)) {
            errno = ForeignLinkError;
            return false;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return false;
        target.resize(static_cast<std::size_t>(length));
        // A relative link is relative to the folder that holds it.
        path = target[0] == '/' ? target : SplitPath(path).first + "/" + target;
    }
    errno = ELOOP;
    return false;
}

} // namespace

// --- The steps of a load and a save -------------------------------------------

void TFile::Reset(std::intptr_t handle)
{
    if (m_handle != NoHandle)
        close(static_cast<int>(m_handle));
    m_handle = handle;
}

int TFile::Close()
{
    const int fd = static_cast<int>(m_handle);
    m_handle = NoHandle;
    return close(fd) == 0 ? 0 : LastError();
}

int FindTarget(const std::string &name, std::string &path)
{
    errno = 0;
    return FollowLinks(name, path) ? 0 : LastError();
}

int LookAt(const std::string &path, TExistence &existence)
{
    struct stat named { };
    if (stat(path.c_str(), &named) == 0) {
        existence = S_ISREG(named.st_mode) ? TExistence::File : TExistence::NotAFile;
        return 0;
    }
    if (errno != ENOENT && errno != ENOTDIR)
        return LastError();
    existence = TExistence::Missing;
    return 0;
}

void RemoveLeftovers(const std::string &folder, const std::string &base) { RemoveLeftoversOf(folder, base); }

int OpenToRead(const std::string &path, TFile &file)
{
    file.Reset(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return file.IsOpen() ? 0 : LastError();
}

int ReadSome(const TFile &file, void *buffer, std::size_t size, std::size_t &got)
{
    ssize_t result;
    do
        result = read(Descriptor(file), buffer, size);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        return LastError();
    got = static_cast<std::size_t>(result);
    return 0;
}

int OpenTarget(const std::string &path, TFile &file, bool &readable)
{
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // The links were followed already, under their owners' rule: one that
    // appeared since is not.
    file.Reset(OpenRetrying(path.c_str(), O_RDWR | O_NOFOLLOW | flags));
    readable = file.IsOpen();
    if (!readable && errno == EACCES)
        file.Reset(OpenRetrying(path.c_str(), O_WRONLY | O_NOFOLLOW | flags));
    return file.IsOpen() ? 0 : LastError();
}

int FactsOf(const TFile &file, TFileFacts &facts)
{
    struct stat info { };
    if (fstat(Descriptor(file), &info) != 0)
        return LastError();
    facts.regular = S_ISREG(info.st_mode);
    facts.links = static_cast<unsigned long>(info.st_nlink);
    facts.volume = static_cast<std::uint64_t>(info.st_dev);
    facts.index = static_cast<std::uint64_t>(info.st_ino);
    facts.mode = static_cast<unsigned>(info.st_mode & 07777);
    return 0;
}

int ModeOf(const std::string &path, unsigned &mode)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return LastError();
    mode = static_cast<unsigned>(info.st_mode & 07777);
    return 0;
}

int SetMode(const TFile &file, unsigned mode)
{
    return fchmod(Descriptor(file), static_cast<mode_t>(mode)) == 0 ? 0 : LastError();
}

bool LockForSave(const TFile &file) { return Lock(Descriptor(file), true) == TLockTry::Held; }

bool TargetMayStayOpen() { return true; }

int CreateNew(const std::string &path, bool privateMode, bool lock, TFile &file)
{
    // O_EXCL never follows a link planted under that name.
    file.Reset(OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                            privateMode ? 0600 : 0666));
    if (!file.IsOpen())
        return LastError();
    if (!lock)
        return 0;
    // Another save's removal of leftovers may have taken the new file between
    // its creation and the lock: then another name is tried.
    struct stat made { };
    if (Lock(Descriptor(file), true) == TLockTry::Busy || fstat(Descriptor(file), &made) != 0 ||
        made.st_nlink == 0) {
        file.Reset();
        return EEXIST;
    }
    return 0;
}

void HoldLock(const TFile &file, TFile &holder) { holder.Reset(dup(Descriptor(file))); }

int KeepOwner(const TFile &made, const TFile &former)
{
    struct stat info { };
    errno = 0;
    if (fstat(Descriptor(former), &info) != 0 || !KeepOwnerOf(Descriptor(made), info))
        return LastError();
    return 0;
}

int KeepAttributes(const TFile &former, const TFile &made)
{
    errno = 0;
    return CopyAttributes(Descriptor(former), Descriptor(made)) ? 0 : LastError();
}

int SizeOf(const TFile &file, std::uint64_t &size)
{
    struct stat info { };
    if (fstat(Descriptor(file), &info) != 0)
        return LastError();
    if (info.st_size < 0)
        return EIO;
    size = static_cast<std::uint64_t>(info.st_size);
    return 0;
}

int WriteAt(const TFile &file, const void *data, std::size_t size, std::uint64_t offset)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        errno = 0;
        const ssize_t written = pwrite(Descriptor(file), at, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return LastError();
        at += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int ReadAt(const TFile &file, void *buffer, std::size_t size, std::uint64_t offset)
{
    char *at = static_cast<char *>(buffer);
    while (size > 0) {
        errno = 0;
        const ssize_t got = pread(Descriptor(file), at, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return LastError();
        at += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return 0;
}

int Cut(const TFile &file, std::uint64_t size)
{
    return ftruncate(Descriptor(file), static_cast<off_t>(size)) == 0 ? 0 : LastError();
}

int FlushFile(const TFile &file) { return fsync(Descriptor(file)) == 0 ? 0 : LastError(); }

int RemoveName(const std::string &path) { return unlink(path.c_str()) == 0 ? 0 : LastError(); }

int AddName(const std::string &path, const std::string &second)
{
    return link(path.c_str(), second.c_str()) == 0 ? 0 : LastError();
}

int RenameOver(const std::string &from, const std::string &to)
{
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : LastError();
}

int RenameNew(const std::string &from, const std::string &to)
{
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    const int error = LastError();
    if (error == EEXIST)
        return error;
#ifdef RENAME_NOREPLACE
    // A folder without hard links (FAT, some network folders).
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return LastError();
#else
    return error;
#endif
}

bool RenameIsDurable() { return false; }

// Makes a rename in the folder durable.
int FlushFolder(const std::string &folder)
{
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return LastError();
    // Some file systems cannot flush a folder at all and say so with EINVAL;
    // refusing every save there would help no one.
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : LastError();
    close(fd);
    return error;
}

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(getpid()); }

std::size_t LastPathSeparator(std::string_view path) { return path.rfind('/'); }

} // namespace cardstore::platform
