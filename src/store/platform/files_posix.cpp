// The data and export files on POSIX systems.
#include "files_common.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool ReplaceFileContents(const std::string &name, const void *data, std::size_t size)
{
    // A link stands for the file it names: that file is replaced, in its own
    // folder, and the link stays. Replacing the link itself would leave the
    // file it named with the former cards.
    std::string path;
    if (!FollowLinks(name, path))
        return false;
    const auto [folder, base] = SplitPath(path);
    if (base.empty())
        return false;

    struct stat former { };
    bool targetExists = false;
    if (stat(path.c_str(), &former) == 0) {
        if (!S_ISREG(former.st_mode))
            return false; // never put a file in place of a folder or a device
        targetExists = true;
    } else if (errno != ENOENT) {
        return false;
    }

    // The rename would replace a read-only file without a word; the user
    // made it read-only to keep it, so the save must fail instead.
    if (targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        // Without waiting, should a FIFO have taken the file's place.
        const int probe = OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            return false;
        close(probe);
    }

    if (StepFails(TFileStep::CreateTemp))
        return false;
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < NameAttempts && fd < 0; ++attempt) {
        temp = SiblingName(folder, base, attempt, ProcessId(), ".tmp");
        // O_EXCL never follows a link planted under that name.
        fd =
            OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // The new file takes the place of the old one, so it keeps its
    // permissions; failing to copy them is no reason to lose the save.
    if (targetExists)
        (void)fchmod(fd, former.st_mode & 07777);

    const auto abandon = [&](int open) {
        if (open >= 0)
            close(open);
        unlink(temp.c_str());
        return false;
    };

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0) {
        errno = writeFault;
        return abandon(fd);
    }
    if (writeFault == ShortWrite) {
        WriteAll(fd, data, size / 2);
        errno = ENOSPC;
        return abandon(fd);
    }
    if (!WriteAll(fd, data, size))
        return abandon(fd);

    if (StepFails(TFileStep::Flush) || fsync(fd) != 0)
        return abandon(fd);

    // close() releases the descriptor even when it reports an error, so it
    // is never retried; an error still means the data may not be there.
    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = close(fd) == 0;
    if (closeFault || !closed)
        return abandon(-1);

    // A second name for the former file, so that it can be put back if the
    // folder cannot be flushed after the rename. File systems without hard
    // links go on without it.
    std::string backup;
    if (targetExists) {
        for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
            backup = SiblingName(folder, base, attempt, ProcessId(), ".old");
            if (link(path.c_str(), backup.c_str()) == 0)
                break;
            const bool clash = errno == EEXIST;
            backup.clear();
            if (!clash)
                break;
        }
    }

    if (StepFails(TFileStep::Rename) || rename(temp.c_str(), path.c_str()) != 0) {
        if (!backup.empty())
            unlink(backup.c_str());
        return abandon(-1);
    }

    if (StepFails(TFileStep::FlushFolder) || !FlushFolder(folder)) {
        if (!backup.empty())
            rename(backup.c_str(), path.c_str());
        else if (!targetExists)
            unlink(path.c_str());
        return false;
    }
    if (!backup.empty())
        unlink(backup.c_str());
    return true;
}

} // namespace cardstore::platform
