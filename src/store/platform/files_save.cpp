// The save of a file, written once over the steps that each system takes
// its own way (files_system.h): the replace through a temporary file, and
// the write in place where a replace would lose something or cannot be made.
#include "files_common.h"
#include "files_system.h"

#include <cerrno>
#include <optional>

namespace cardstore::platform {

namespace {

TSaveReport Failed(TSaveReason reason, int error) { return {TSaveWay::Fail, reason, error}; }

// The former file's bytes, to be put back should a write in place fail; a
// file larger than this (no data file, a stray export) is written without.
constexpr std::uint64_t PutBackLimit = std::uint64_t{64} << 20;

bool ReadFormer(const TFile &file, std::string &bytes)
{
    std::uint64_t size = 0;
    if (SizeOf(file, size) != 0 || size > PutBackLimit)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return ReadAt(file, bytes.data(), bytes.size(), 0) == 0;
}

// The write in place: the whole image over the file from its first byte,
// then the cut to its length, then the flush. The file only grows or keeps
// its length until the image is all there, so a crash leaves it at least as
// long as the image whenever it was that long before: cards of the new image
// up to the point reached, cards of the former one after it. On a failure
// the former bytes, when known, are put back. 0 or the error.
int WriteInPlace(const TFile &file, const void *data, std::size_t size, const std::string *former)
{
    const auto putBack = [&](int error) {
        if (former != nullptr && WriteAt(file, former->data(), former->size(), 0) == 0 &&
            Cut(file, former->size()) == 0)
            FlushFile(file);
        return error;
    };
    if (const int error = WriteStep(TFileStep::WriteInPlace, file, data, size))
        return putBack(error);
    if (const int error = Step(TFileStep::CutInPlace, [&] { return Cut(file, size); }))
        return putBack(error);
    if (const int error = Step(TFileStep::FlushInPlace, [&] { return FlushFile(file); }))
        return putBack(error);
    return 0;
}

} // namespace

TSaveReport ReplaceFileContents(const std::string &name, const void *data, std::size_t size,
                                const TWriteRules &rules)
{
    std::string path;
    if (const int error = FindTarget(name, path))
        return Failed(error == ForeignLinkError ? TSaveReason::ForeignLink : TSaveReason::TargetNotAFile,
                      error);
    // Named, not bound: the lambdas below use them.
    const std::pair<std::string, std::string> split = SplitPath(path);
    const std::string &folder = split.first;
    const std::string &base = split.second;
    if (base.empty())
        return Failed(TSaveReason::TargetNotAFile, EISDIR);

    TSaveFacts facts;
    {
        TExistence existence = TExistence::Missing;
        if (const int error = LookAt(path, existence))
            return Failed(TSaveReason::TargetNotAFile, error);
        // Never put a file in place of a folder or a device.
        if (existence == TExistence::NotAFile)
            return Failed(TSaveReason::TargetNotAFile, 0);
        facts.targetExists = existence == TExistence::File;
    }
    if (rules.mustBeNew && facts.targetExists)
        return Failed(TSaveReason::NameTaken, EEXIST);
    const bool limitMode = rules.modeLimit >= 0;
    const unsigned modeLimit = limitMode ? static_cast<unsigned>(rules.modeLimit) & 0777u : 0777u;
    const auto lastCheck = [&]() -> std::optional<TSaveReport> {
        if (!rules.lastCheck)
            return std::nullopt;
        if (const int error = rules.lastCheck())
            return Failed(TSaveReason::Stopped, error);
        return std::nullopt;
    };

    // Before the target is looked at: the second name that a killed save
    // left on it would count as one of its links.
    RemoveLeftovers(folder, base);

    // The former file is opened for writing (a read-only one must stop the
    // save, since the rename would replace it without a word), and, where the
    // system allows it, kept open: its links decide the way, and the write in
    // place goes through this very handle. For reading too where it may, so
    // that a failed write in place can put the former bytes back.
    TFile target;
    bool readable = false;
    bool targetLocked = false;
    int targetError = 0;
    TFileFacts former;
    if (facts.targetExists) {
        targetError = Step(TFileStep::OpenTarget, [&] { return OpenTarget(path, target, readable); });
        facts.targetWritable = targetError == 0;
        if (facts.targetWritable) {
            if (const int error = FactsOf(target, former))
                return Failed(TSaveReason::TargetNotAFile, error);
            if (!former.regular)
                return Failed(TSaveReason::TargetNotAFile, 0);
            // A file of our own making keeps no name but this one that
            // matters: another name is left with the former bytes.
            facts.links = rules.replaceOnly ? 1 : former.links;
            if (TargetMayStayOpen())
                // Held while the former file has a second name of this save's.
                targetLocked = LockForSave(target);
            else
                target.Reset();
        }
    }

    // The write in place, once the facts send the save there: over the former
    // file, through the handle that was looked at (or one opened again on the
    // very same file), or, where there was none, into a file created under
    // the target's own name, gone again should any step fail.
    const auto writeInPlace = [&](TSaveReason reason) -> TSaveReport {
        const bool create = !facts.targetExists;
        const bool reopen = facts.targetExists && !target.IsOpen();
        if (auto stopped = lastCheck())
            return *stopped;
        TFile made;
        if (const int error = Step(TFileStep::OpenInPlace, [&] {
                // Never over a file that came meanwhile: the creation is
                // exclusive.
                if (create)
                    return CreateNew(path, limitMode, false, made);
                return reopen ? OpenTarget(path, target, readable) : 0;
            }))
            return Failed(create && error == EEXIST && rules.mustBeNew ? TSaveReason::NameTaken : reason,
                          error);
        if (create) {
            if (limitMode)
                SetMode(made, modeLimit);
            int error = WriteInPlace(made, data, size, nullptr);
            if (error == 0)
                error = made.Close();
            if (error == 0)
                error =
                    Step(TFileStep::FlushFolder, [&] { return RenameIsDurable() ? 0 : FlushFolder(folder); });
            if (error != 0) {
                made.Reset();
                RemoveName(path);
                return Failed(reason, error);
            }
            return {TSaveWay::InPlace, reason, 0};
        }
        if (reopen) {
            TFileFacts now;
            if (const int error = FactsOf(target, now))
                return Failed(reason, error);
            if (!now.regular || now.volume != former.volume || now.index != former.index)
                return Failed(reason, 0); // another file took the name meanwhile
        }
        // Never wider than the card file beside it. Another user's file
        // keeps its mode: only its owner may change it.
        if (limitMode && (former.mode & 0777u & ~modeLimit) != 0)
            SetMode(target, former.mode & 0777u & modeLimit);
        std::string formerBytes;
        const bool known = readable && ReadFormer(target, formerBytes);
        int error = WriteInPlace(target, data, size, known ? &formerBytes : nullptr);
        const int closeError = target.Close();
        if (error == 0)
            error = closeError;
        if (error != 0)
            return Failed(reason, error);
        return {TSaveWay::InPlace, reason, 0};
    };
    // The way to go on with the facts so far: nothing while it is the
    // replace, otherwise the end of the save.
    const auto goOn = [&](int error) -> std::optional<TSaveReport> {
        const TSaveChoice choice = ChooseSaveWay(facts);
        switch (choice.way) {
        case TSaveWay::Replace: return std::nullopt;
        case TSaveWay::Fail: return Failed(choice.reason, error);
        case TSaveWay::InPlace: break;
        }
        return writeInPlace(choice.reason);
    };
    if (auto done = goOn(targetError))
        return *done;

    // The new file, beside the target. Private until it has the former
    // file's owner and mode.
    std::string temp;
    TFile file;
    facts.createError = Step(TFileStep::CreateTemp, [&] {
        int error = EEXIST;
        for (unsigned attempt = 0; attempt < NameAttempts && error == EEXIST; ++attempt) {
            temp = SiblingName(folder, base, attempt, ProcessId(), TempEnding);
            error = CreateNew(temp, facts.targetExists || limitMode, true, file);
        }
        return error;
    });
    if (auto done = goOn(facts.createError))
        return *done;

    const auto abandon = [&] {
        file.Reset();
        RemoveName(temp);
    };
    if (facts.targetExists) {
        int error = Step(TFileStep::KeepOwner, [&] { return KeepOwner(file, target); });
        facts.ownerKept = error == 0;
        if (facts.ownerKept) {
            error = Step(TFileStep::KeepAttributes, [&] { return KeepAttributes(target, file); });
            facts.attributesKept = error == 0;
        }
        if (!facts.ownerKept || !facts.attributesKept)
            abandon();
        if (auto done = goOn(error))
            return *done;
        if (limitMode && (former.mode & 0777u & ~modeLimit) != 0)
            SetMode(file, former.mode & 0777u & modeLimit);
    } else if (limitMode) {
        SetMode(file, modeLimit);
    }

    int error = WriteStep(TFileStep::Write, file, data, size);
    if (error == 0)
        error = Step(TFileStep::Flush, [&] { return FlushFile(file); });
    if (error != 0) {
        abandon();
        return Failed(TSaveReason::DiskFailed, error);
    }

    // A close that reports an error is never retried: the data may not be
    // there. A second handle keeps the lock until the rename is done.
    TFile holding;
    HoldLock(file, holding);
    error = Step(TFileStep::Close, [&] { return file.Close(); });
    if (error != 0) {
        abandon();
        return Failed(TSaveReason::DiskFailed, error);
    }

    // A second name for the former file, so that it can be put back if the
    // folder cannot be flushed after the rename. Only while the lock on the
    // former file shows that this save still lives; file systems without
    // hard links or locks go on without it.
    std::string backup;
    if (facts.targetExists && targetLocked) {
        for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
            backup = SiblingName(folder, base, attempt, ProcessId(), BackupEnding);
            const int linkError = AddName(path, backup);
            if (linkError == 0)
                break;
            backup.clear();
            if (linkError != EEXIST)
                break;
        }
    }

    if (auto stopped = lastCheck()) {
        if (!backup.empty())
            RemoveName(backup);
        abandon();
        return *stopped;
    }

    // Where the rename itself reaches the disk, the folder's flush is its
    // part: its failure comes first and leaves the former file in place.
    bool flushFailed = false;
    error = Step(TFileStep::Rename, [&] {
        if (RenameIsDurable()) {
            if (const int flushError = Step(TFileStep::FlushFolder, [&] { return FlushFolder(folder); })) {
                flushFailed = true;
                return flushError;
            }
        }
        return rules.mustBeNew ? RenameNew(temp, path) : RenameOver(temp, path);
    });
    if (flushFailed) {
        abandon();
        return Failed(TSaveReason::DiskFailed, error);
    }
    if (error == EEXIST && rules.mustBeNew) {
        abandon();
        return Failed(TSaveReason::NameTaken, error);
    }
    if (error != 0) {
        facts.renameError = error;
        if (!backup.empty())
            RemoveName(backup);
        abandon();
        if (auto done = goOn(error))
            return *done;
        return Failed(TSaveReason::DiskFailed, error);
    }
    holding.Reset();

    if (!RenameIsDurable()) {
        error = Step(TFileStep::FlushFolder, [&] { return FlushFolder(folder); });
        if (error != 0) {
            if (!backup.empty())
                RenameOver(backup, path);
            else if (!facts.targetExists)
                RemoveName(path);
            return Failed(TSaveReason::DiskFailed, error);
        }
    }
    if (!backup.empty())
        RemoveName(backup);
    return {TSaveWay::Replace, TSaveReason::NothingLost, 0};
}

} // namespace cardstore::platform
