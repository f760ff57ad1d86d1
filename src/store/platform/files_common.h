// What the file code shares on every system: the test seam, the names of
// the files it makes beside a target, and the choice of how to save.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>
#include <utility>

namespace cardstore::platform {

// What the test hook wants from this step: 0 to run it as usual, an errno to
// fail it, or ShortWrite / ShortRead.
int Fault(TFileStep step);

// Folder and file name of a path; a bare name lives in the current folder.
std::pair<std::string, std::string> SplitPath(const std::string &path);

// folder/.base.XXXXXXXX<ending>: a name for a file of our own beside the
// target that no one else is likely to use; creation is exclusive anyway, so
// a clash only costs a retry, up to NameAttempts.
std::string SiblingName(const std::string &folder, const std::string &base, unsigned attempt,
                        std::uint64_t processId, const char *ending);
constexpr unsigned NameAttempts = 100;

// Whether a bare file name is one that SiblingName gives for base and
// ending. Only such names are ever removed as leftovers of a save.
bool IsSiblingName(const std::string &name, const std::string &base, const char *ending);

// The endings of the files a save makes beside its target: the new file
// before its rename, and the second name the former file keeps meanwhile.
constexpr const char *TempEnding = ".tmp";
constexpr const char *BackupEnding = ".old";

// How a save puts its bytes on disk.
enum class TSaveWay {
    Replace, // a new file beside the target, renamed over it: a crash leaves either file whole
    InPlace, // the new bytes over the former ones: a crash may leave cards of both
    Fail,    // neither: the save fails and leaves the former file as it was
};

enum class TSaveReason {
    NothingLost,       // replacing the file keeps all it had
    TargetReadOnly,    // the file does not open for writing: its user keeps it as it is
    SeveralLinks,      // a new file would take only one of the file's names
    FolderRefusesFile, // the folder takes no new file, though the file itself takes writes
    CannotCreate,      // no new file can be made, and there is no former file to write over
    OwnerNotKept,      // the new file could not take the former's owner, group or mode
    AttributesNotKept, // the new file could not take the former's extended attributes or ACL
    RenameRefused,     // the file system refuses a rename there; the disk is sound
    DiskFailed,        // the disk failed, filled up or turned read-only: writing on is no help
};

// What the save has learnt so far of the target and of its own steps. The
// disk code fills it in as it goes and asks again after each fact.
struct TSaveFacts {
    bool targetExists = false;
    bool targetWritable = true; // an existing target opened for writing
    unsigned long links = 1;    // the existing target's hard links
    int createError = 0;        // the temporary file's creation: 0, or the errno it failed with
    bool ownerKept = true;      // the temporary file took the former's owner, group and mode
    bool attributesKept = true; // ... and its extended attributes
    int renameError = 0;        // the rename: 0, or the errno it failed with
};

struct TSaveChoice {
    TSaveWay way;
    TSaveReason reason;
};

// The way to go on, given the facts so far: Replace while nothing speaks
// against it. Pure, so that a table of cases checks it without a disk.
TSaveChoice ChooseSaveWay(const TSaveFacts &facts);

} // namespace cardstore::platform
