#include "files_common.h"
#include "files_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace cardstore::platform {

namespace {

TFaultHook &Hook()
{
    static TFaultHook hook;
    return hook;
}

constexpr char TagAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TagLength = 8;

std::string UniqueTag(unsigned attempt, std::uint64_t processId)
{
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= processId << 32;
    x ^= (attempt + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&x));
    // splitmix64, to spread the bits over the name
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string tag;
    for (std::size_t i = 0; i < TagLength; ++i) {
        tag += TagAlphabet[x % 36];
        x /= 36;
    }
    return tag;
}

// The temporary file cannot be made because of where it would be, while
// the former file itself takes writes: the save goes in place.
//  EACCES, EPERM  the folder lets its files be written but takes no new one
//                 (an administrator's shared folder, a share that allows
//                 changing files only);
//  EROFS          the folder lies on a read-only mount while the file is on
//                 a writable one (a file mounted into it);
//  ENAMETOOLONG   the temporary name is longer than the file's own, and the
//                 folder's path leaves no room for it.
// Anything else (ENOSPC, EDQUOT, EIO, EMFILE...) is the disk or the system
// failing, not the place: a write in place would then risk a torn file for
// nothing, so the save fails.
bool FolderRefusesNewFile(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

// The rename is refused because of where the file is, not because the disk
// failed, so that writing over the file still works:
//  EXDEV          the file and its folder are on different mounts (a file
//                 mounted over another, some union and network folders);
//  EPERM          a folder with the sticky bit and a file of another owner
//                 (only the owner may replace it, any writer may write it),
//                 an append-only folder, network and FUSE folders that allow
//                 no rename;
//  EBUSY          the name is in use by the system (a mount point, a file a
//                 network folder keeps busy while it is open);
//  ENOTSUP, EOPNOTSUPP  a file system that cannot rename over a file;
//  EACCES         a folder that lets a file be added but none removed or
//                 replaced (ACLs on network shares, security modules);
//  EINVAL         what several FUSE and network file systems answer to a
//                 rename they do not support.
// Anything else fails the save, the former file intact: EIO (a failing disk
// would tear a file written in place), ENOSPC and EDQUOT (a full disk, where
// a write in place may fail half-way on a copy-on-write file system), EROFS
// (the file system turned read-only, often after an error: no write will
// work), ENOENT (the file or the new one went away meanwhile: something else
// works in the folder), and whatever is not known here.
bool RenameRefusedHere(int error)
{
    return error == EXDEV || error == EPERM || error == EBUSY || error == ENOTSUP || error == EOPNOTSUPP ||
        error == EACCES || error == EINVAL;
}

} // namespace

TSaveChoice ChooseSaveWay(const TSaveFacts &facts)
{
    if (facts.targetExists) {
        // A read-only file is kept as its user made it; neither way may
        // write it (a rename would replace it without a word).
        if (!facts.targetWritable)
            return {TSaveWay::Fail, TSaveReason::TargetReadOnly};
        // A new file would take one of the names; the others would keep
        // the former cards.
        if (facts.links > 1)
            return {TSaveWay::InPlace, TSaveReason::SeveralLinks};
    }
    if (facts.createError != 0) {
        if (facts.targetExists && FolderRefusesNewFile(facts.createError))
            return {TSaveWay::InPlace, TSaveReason::FolderRefusesFile};
        return {TSaveWay::Fail, facts.targetExists ? TSaveReason::DiskFailed : TSaveReason::CannotCreate};
    }
    // The new file would belong to the saver, or lose the permissions and
    // attributes that its user or an administrator gave the file; its user
    // might then no longer read or save it.
    if (facts.targetExists && !facts.ownerKept)
        return {TSaveWay::InPlace, TSaveReason::OwnerNotKept};
    if (facts.targetExists && !facts.attributesKept)
        return {TSaveWay::InPlace, TSaveReason::AttributesNotKept};
    if (facts.renameError != 0) {
        // Without a former file, the file is then written under its own
        // name at once: a crash can only leave a short new file where
        // there was none.
        if (RenameRefusedHere(facts.renameError))
            return {TSaveWay::InPlace, TSaveReason::RenameRefused};
        return {TSaveWay::Fail, TSaveReason::DiskFailed};
    }
    return {TSaveWay::Replace, TSaveReason::NothingLost};
}

TFileFault FaultOf(int error)
{
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: // a file larger than the system or the user's limit allows
        return ffDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ffProtected;
    case EBUSY:
    case ETXTBSY: return ffInUse;
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
    case ENXIO: // a device or a FIFO without a writer
        return ffNotAFile;
    case EIO: return ffDeviceError;
    case ForeignLinkError: return ffForeignLink;
    default: return ffUnknown;
    }
}

TFileFault FaultOf(const TSaveReport &report)
{
    if (report.Saved())
        return ffNone;
    if (report.reason == TSaveReason::ForeignLink)
        return ffForeignLink;
    if (report.error != 0)
        return FaultOf(report.error);
    switch (report.reason) {
    case TSaveReason::TargetReadOnly: return ffProtected;
    case TSaveReason::TargetNotAFile: return ffNotAFile;
    default: return ffUnknown;
    }
}

TSaveReport ReplaceFileContents(const std::string &path, const void *data, std::size_t size)
{
    return ReplaceFileContents(path, data, size, TWriteRules{});
}

TFileResult SaveFile(const std::string &path, std::string_view bytes) { return SaveFile(path, bytes, {}); }

TFileResult SaveFile(const std::string &path, std::string_view bytes, TWriteRules rules)
{
    if (rules.modeLimit < 0)
        rules.modeLimit = ModeLimitFor(path);
    return {FaultOf(ReplaceFileContents(path, bytes.data(), bytes.size(), rules))};
}

namespace {

// The card files of the sessions alive in this process; a few at most.
struct TCardFiles {
    std::mutex lock;
    std::vector<std::string> paths;
};

TCardFiles &CardFiles()
{
    static TCardFiles files;
    return files;
}

} // namespace

void AddCardFile(const std::string &path)
{
    TCardFiles &files = CardFiles();
    const std::lock_guard<std::mutex> guard(files.lock);
    files.paths.push_back(path);
}

void RemoveCardFile(const std::string &path)
{
    TCardFiles &files = CardFiles();
    const std::lock_guard<std::mutex> guard(files.lock);
    const auto found = std::find(files.paths.begin(), files.paths.end(), path);
    if (found != files.paths.end())
        files.paths.erase(found);
}

int ModeLimitFor(const std::string &path)
{
    const std::string folder = SplitPath(path).first;
    std::string card;
    {
        TCardFiles &files = CardFiles();
        const std::lock_guard<std::mutex> guard(files.lock);
        for (const std::string &candidate : files.paths) {
            if (candidate == path)
                return -1;
            if (card.empty() && SplitPath(candidate).first == folder)
                card = candidate;
        }
    }
    unsigned mode = 0;
    if (card.empty() || ModeOf(card, mode) != 0)
        return -1;
    // The user's own reading and writing of the file are always kept: they
    // give no one else anything.
    return static_cast<int>((mode & 0777) | 0600);
}

int RemoveFile(const std::string &path) { return RemoveName(path); }

namespace {

// What the test hook wants from this step: 0 to run it as usual, an errno to
// fail it, or one of the short reads and writes.
int Fault(TFileStep step)
{
    const TFaultHook &hook = Hook();
    return hook ? hook(step) : 0;
}

} // namespace

int Step(TFileStep step, const std::function<int()> &run)
{
    const int fault = Fault(step);
    return fault > 0 ? fault : run();
}

int WriteStep(TFileStep step, const TFile &file, const void *data, std::size_t size)
{
    const int fault = Fault(step);
    if (fault > 0)
        return fault;
    if (fault == ShortWrite) {
        WriteAt(file, data, size / 2, 0);
        return ENOSPC;
    }
    return WriteAt(file, data, size, 0);
}

int ReadStep(const TFile &file, void *buffer, std::size_t size, std::size_t &got)
{
    got = 0;
    const int fault = Fault(TFileStep::Read);
    if (fault > 0)
        return fault;
    const std::size_t wanted = fault == ShortRead || fault == ReadFailsPartWay ? size / 2 : size;
    char *at = static_cast<char *>(buffer);
    while (got < wanted) {
        std::size_t some = 0;
        if (const int error = ReadSome(file, at + got, wanted - got, some))
            return error;
        if (some == 0)
            break;
        got += some;
    }
    return fault == ReadFailsPartWay ? EIO : 0;
}

void SetFaultHook(TFaultHook hook) { Hook() = std::move(hook); }

std::pair<std::string, std::string> SplitPath(const std::string &path)
{
    const std::size_t slash = LastPathSeparator(path);
    if (slash == std::string::npos)
        return {".", path};
    if (slash == 0)
        return {path.substr(0, 1), path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string SiblingName(const std::string &folder, const std::string &base, unsigned attempt,
                        std::uint64_t processId, const char *ending)
{
    return folder + "/." + base + "." + UniqueTag(attempt, processId) + ending;
}

bool IsSiblingName(const std::string &name, const std::string &base, const char *ending)
{
    const std::string prefix = "." + base + ".";
    const std::size_t endingLength = std::strlen(ending);
    if (name.size() != prefix.size() + TagLength + endingLength ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(prefix.size() + TagLength, endingLength, ending) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + TagLength; ++i)
        if (std::strchr(TagAlphabet, name[i]) == nullptr || name[i] == '\0')
            return false;
    return true;
}

} // namespace cardstore::platform
