// The data and export files on POSIX systems.
#include "files_common.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/xattr.h>
#endif
#ifndef F_OFD_SETLK
#include <sys/file.h>
#endif

namespace cardstore::platform {

namespace {

bool StepFails(TFileStep step)
{
    const int fault = Fault(step);
    if (fault > 0) {
        errno = fault;
        return true;
    }
    return false;
}

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t ReadAll(int fd, void *buffer, std::size_t size)
{
    char *at = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

int OpenRetrying(const char *name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes a rename in the folder durable.
bool FlushFolder(const std::string &folder)
{
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot flush a folder at all and say so with EINVAL;
    // refusing every save there would help no one.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return flushed;
}

// Writes all of data at offset, whatever the file position.
bool WriteAllAt(int fd, const void *data, std::size_t size, std::size_t offset)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, at, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        offset += static_cast<std::size_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// A file a save makes is locked for as long as the save lives, so that the
// next save can tell a leftover of a killed save (no lock) from the file of
// a save still running. Open-file-description locks, where there are any,
// belong to the descriptor and not to the process: a lock held in this
// process still stops a removal made in this process, and closing another
// descriptor of the same file does not drop it. flock locks behave alike.
enum class TLock { Held, Busy, Unsupported };

TLock Lock(int fd, bool exclusive)
{
#ifdef F_OFD_SETLK
    struct flock range { };
    range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    range.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, F_OFD_SETLK, &range);
    while (result != 0 && errno == EINTR);
#else
    int result;
    do
        result = flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    while (result != 0 && errno == EINTR);
#endif
    if (result == 0)
        return TLock::Held;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EACCES ? TLock::Busy : TLock::Unsupported;
}

// Removes what killed saves of this target left beside it: the temporary
// files and the second names of former files, by their names alone (never
// anything else), and only those that no living save holds locked. A file
// system without locks keeps them all, as nothing can tell them apart
// there.
void RemoveLeftovers(const std::string &folder, const std::string &base)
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
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && Lock(fd, false) == TLock::Held &&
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
bool KeepOwner(int fd, const struct stat &former)
{
    if (StepFails(TFileStep::KeepOwner))
        return false;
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

// The former file's bytes, to be put back should a write in place fail; a
// file larger than this (no data file, a stray export) is written without.
constexpr std::size_t PutBackLimit = std::size_t{64} << 20;

bool ReadFormer(int fd, const struct stat &former, std::string &bytes)
{
    if (former.st_size < 0 || static_cast<std::uint64_t>(former.st_size) > PutBackLimit)
        return false;
    bytes.assign(static_cast<std::size_t>(former.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The write in place: the whole image over the file from its first byte,
// then the cut to its length, then the flush. The file only grows or keeps
// its length until the image is all there, so a crash leaves it at least as
// long as the image whenever it was that long before: cards of the new image
// up to the point reached, cards of the former one after it. On a failure
// the former bytes, when known, are put back.
bool WriteInPlace(int fd, const void *data, std::size_t size, const std::string *former)
{
    const auto putBack = [&] {
        if (former != nullptr && WriteAllAt(fd, former->data(), former->size(), 0) &&
            ftruncate(fd, static_cast<off_t>(former->size())) == 0)
            fsync(fd);
        return false;
    };
    const int writeFault = Fault(TFileStep::WriteInPlace);
    if (writeFault > 0)
        return putBack();
    if (writeFault == ShortWrite) {
        WriteAllAt(fd, data, size / 2, 0);
        return putBack();
    }
    if (!WriteAllAt(fd, data, size, 0))
        return putBack();
    if (StepFails(TFileStep::CutInPlace) || ftruncate(fd, static_cast<off_t>(size)) != 0)
        return putBack();
    if (StepFails(TFileStep::FlushInPlace) || fsync(fd) != 0)
        return putBack();
    return true;
}

// A descriptor closed with its owner, for the paths that give up.
class TDescriptor {
public:
    TDescriptor() = default;
    explicit TDescriptor(int fd)
        : m_fd(fd)
    { }
    ~TDescriptor() { Reset(); }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    // Closes it now and says whether the close went well.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd = -1;
};

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(getpid()); }

// The file that a path stands for once symbolic links are followed, as an
// open would follow them. A link to nothing names the file to create.
// False when the links cannot be read or go round in a loop.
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

TExistence Existence(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TExistence::Missing;
        // Something is there that we may not look at; let the open decide.
        return TExistence::File;
    }
    return S_ISREG(info.st_mode) ? TExistence::File : TExistence::NotAFile;
}

TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead)
{
    bytesRead = 0;
    if (StepFails(TFileStep::OpenRead))
        return TOpenAndRead::OpenFailed;
    // Read and write access: a file that cannot be written back is reported
    // now rather than at the first save. Without waiting: what is there may
    // have become a FIFO since the caller looked, and its open or its read
    // would wait for a writer for ever.
    const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TOpenAndRead::OpenFailed;
    struct stat info { };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return TOpenAndRead::NotAFile;
    }

    const int fault = Fault(TFileStep::Read);
    if (fault <= 0)
        bytesRead = ReadAll(fd, buffer, fault == ShortRead ? size / 2 : size);
    close(fd);
    return TOpenAndRead::Read;
}

namespace {

// A file created under the target's own name, where there was none and no
// rename can be made: the write goes straight into it. Gone again should
// any step fail.
bool CreateInPlace(const std::string &path, const std::string &folder, const void *data, std::size_t size)
{
    if (StepFails(TFileStep::OpenInPlace))
        return false;
    TDescriptor file(
        OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.Get() < 0)
        return false;
    if (!WriteInPlace(file.Get(), data, size, nullptr) || !file.Close() ||
        StepFails(TFileStep::FlushFolder) || !FlushFolder(folder)) {
        file.Reset();
        unlink(path.c_str());
        return false;
    }
    return true;
}

// The write in place over the former file, through the descriptor whose
// links, owner and attributes decided the way: the file written is the one
// that was looked at, whatever the name stands for by now.
bool OverwriteInPlace(TDescriptor &target, bool readable, const struct stat &former, const void *data,
                      std::size_t size)
{
    if (StepFails(TFileStep::OpenInPlace))
        return false;
    std::string formerBytes;
    const bool known = readable && ReadFormer(target.Get(), former, formerBytes);
    if (!WriteInPlace(target.Get(), data, size, known ? &formerBytes : nullptr))
        return false;
    return target.Close();
}

} // namespace

bool ReplaceFileContents(const std::string &name, const void *data, std::size_t size)
{
    // A link stands for the file it names: that file is replaced, in its own
    // folder, and the link stays. Replacing the link itself would leave the
    // file it named with the former cards.
    std::string path;
    if (!FollowLinks(name, path))
        return false;
    // Named, not bound: the lambdas below use them.
    const std::pair<std::string, std::string> split = SplitPath(path);
    const std::string &folder = split.first;
    const std::string &base = split.second;
    if (base.empty())
        return false;

    TSaveFacts facts;
    {
        struct stat named { };
        if (stat(path.c_str(), &named) == 0) {
            if (!S_ISREG(named.st_mode))
                return false; // never put a file in place of a folder or a device
            facts.targetExists = true;
        } else if (errno != ENOENT) {
            return false;
        }
    }

    // Before the target is looked at: the second name that a killed save
    // left on it would count as one of its links.
    RemoveLeftovers(folder, base);

    // The former file is opened for writing (a read-only one must stop the
    // save, since the rename would replace it without a word), and kept
    // open: its links, owner and attributes decide the way, and the write
    // in place goes through this very descriptor. For reading too where it
    // may, so that a failed write in place can put the former bytes back.
    // Without waiting, should a FIFO have taken the file's place.
    TDescriptor target;
    bool readable = false;
    bool targetLocked = false;
    struct stat former { };
    if (facts.targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        target.Reset(OpenRetrying(path.c_str(), O_RDWR | flags));
        readable = target.Get() >= 0;
        if (!readable && errno == EACCES)
            target.Reset(OpenRetrying(path.c_str(), O_WRONLY | flags));
        facts.targetWritable = target.Get() >= 0;
        if (facts.targetWritable) {
            if (fstat(target.Get(), &former) != 0 || !S_ISREG(former.st_mode))
                return false;
            facts.links = static_cast<unsigned long>(former.st_nlink);
            // Held while the former file has a second name of this save's.
            targetLocked = Lock(target.Get(), true) == TLock::Held;
        }
    }
    const auto goOn = [&]() -> std::optional<bool> {
        switch (ChooseSaveWay(facts).way) {
        case TSaveWay::Replace: return std::nullopt;
        case TSaveWay::Fail: return false;
        case TSaveWay::InPlace: break;
        }
        if (!facts.targetExists)
            return CreateInPlace(path, folder, data, size);
        return OverwriteInPlace(target, readable, former, data, size);
    };
    if (const auto done = goOn())
        return *done;

    // The new file, beside the target. Private until it has the former
    // file's owner and mode.
    std::string temp;
    TDescriptor file;
    if (StepFails(TFileStep::CreateTemp)) {
        facts.createError = errno;
    } else {
        const mode_t mode = facts.targetExists ? 0600 : 0666;
        for (unsigned attempt = 0; attempt < NameAttempts && file.Get() < 0; ++attempt) {
            temp = SiblingName(folder, base, attempt, ProcessId(), TempEnding);
            // O_EXCL never follows a link planted under that name.
            file.Reset(OpenRetrying(temp.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
            if (file.Get() < 0) {
                if (errno != EEXIST)
                    break;
                continue;
            }
            // Another save's removal of leftovers may have taken the new
            // file between its creation and the lock: then try another name.
            struct stat made { };
            if (Lock(file.Get(), true) == TLock::Busy || fstat(file.Get(), &made) != 0 || made.st_nlink == 0)
                file.Reset();
            else
                errno = 0;
        }
        if (file.Get() < 0)
            facts.createError = errno != 0 ? errno : EEXIST;
    }
    if (const auto done = goOn())
        return *done;

    const auto abandon = [&] {
        file.Reset();
        unlink(temp.c_str());
    };
    if (facts.targetExists) {
        facts.ownerKept = KeepOwner(file.Get(), former);
        if (facts.ownerKept)
            facts.attributesKept =
                !StepFails(TFileStep::KeepAttributes) && CopyAttributes(target.Get(), file.Get());
        if (!facts.ownerKept || !facts.attributesKept)
            abandon();
        if (const auto done = goOn())
            return *done;
    }

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0) {
        abandon();
        return false;
    }
    if (writeFault == ShortWrite) {
        WriteAll(file.Get(), data, size / 2);
        abandon();
        return false;
    }
    if (!WriteAll(file.Get(), data, size) || StepFails(TFileStep::Flush) || fsync(file.Get()) != 0) {
        abandon();
        return false;
    }

    // close() releases the descriptor even when it reports an error, so it
    // is never retried; an error still means the data may not be there. A
    // second descriptor keeps the lock until the rename is done.
    TDescriptor holding(dup(file.Get()));
    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = file.Close();
    if (closeFault || !closed) {
        abandon();
        return false;
    }

    // A second name for the former file, so that it can be put back if the
    // folder cannot be flushed after the rename. Only while the lock on the
    // former file shows that this save still lives; file systems without
    // hard links or locks go on without it.
    std::string backup;
    if (facts.targetExists && targetLocked) {
        for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
            backup = SiblingName(folder, base, attempt, ProcessId(), BackupEnding);
            if (link(path.c_str(), backup.c_str()) == 0)
                break;
            const bool clash = errno == EEXIST;
            backup.clear();
            if (!clash)
                break;
        }
    }

    if (StepFails(TFileStep::Rename) || rename(temp.c_str(), path.c_str()) != 0) {
        facts.renameError = errno;
        if (!backup.empty())
            unlink(backup.c_str());
        abandon();
        return goOn().value_or(false);
    }
    holding.Reset();

    if (StepFails(TFileStep::FlushFolder) || !FlushFolder(folder)) {
        if (!backup.empty())
            rename(backup.c_str(), path.c_str());
        else if (!facts.targetExists)
            unlink(path.c_str());
        return false;
    }
    if (!backup.empty())
        unlink(backup.c_str());
    return true;
}

} // namespace cardstore::platform
