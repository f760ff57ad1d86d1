// Everything that differs between Windows and the other systems: the ANSI
// code page and the files on disk. The rest of the store is portable.
#pragma once

#include "filefault.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cardstore::platform {

// UTF-8 text to the system's ANSI code page (Windows-1252 outside Windows,
// with best-fit letters and '?' for what has none; invalid UTF-8 gives '?').
std::string Utf8ToAnsi(std::string_view utf8);

// The same conversion for many texts in a row: setting the converter up
// costs far more than converting a short field, so it is done once, on the
// first text that needs it.
class TAnsiEncoder {
public:
    TAnsiEncoder();
    ~TAnsiEncoder();
    TAnsiEncoder(const TAnsiEncoder &) = delete;
    TAnsiEncoder &operator=(const TAnsiEncoder &) = delete;

    std::string Convert(std::string_view utf8);
    // Convert, appended to out without a text of its own.
    void Append(std::string_view utf8, std::string &out);

private:
    // Text that is not all ASCII, in the system's own way.
    void AppendConverted(std::string_view utf8, std::string &out);

    class TConverter;
    std::unique_ptr<TConverter> m_converter;
};

enum class TFileStep {
    OpenTarget,     // open an existing target for writing (a read-only one fails)
    CreateTemp,     // create the temporary file beside the target
    KeepOwner,      // give the temporary file the former file's owner, group and mode
    KeepAttributes, // copy the former file's extended attributes (its ACL among them)
    Write,          // write the image (a short write counts as a failure)
    Flush,          // flush the temporary file to disk
    Close,          // close it
    Rename,         // rename it over the target
    FlushFolder,    // flush the folder so the rename itself is on disk
    OpenInPlace,    // the write in place begins: the former file without cutting it, or a
                    // file created under the target's own name when there was none
    WriteInPlace,   // write the image over the file from its first byte (ShortWrite applies)
    CutInPlace,     // cut the file to the image's length
    FlushInPlace,   // flush the file to disk
    OpenRead,       // a load: open the existing file for reading
    Read,           // a load: the one read of the whole, or of one piece (ShortRead and
                    // ReadFailsPartWay apply)
};

// How a save puts its bytes on disk.
enum class TSaveWay {
    Replace, // a new file beside the target, renamed over it: a crash leaves either file whole
    InPlace, // the new bytes over the former ones: a crash may leave cards of both
    Fail,    // neither: the save fails and leaves the former file as it was
};

// Why a save took its way, or why it failed.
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
    TargetNotAFile,    // a folder or a device stands under the name, or links lead nowhere
    ForeignLink,       // a link on the way belongs to another user (see FindTarget)
    NameTaken,         // a new file was asked for, and the name was taken first
    Stopped,           // the last check before the rename (or the write in place) stopped it
};

// How a save ended: the way its bytes went to disk (Fail when they did not),
// why, and for a failure the errno of the step that failed (0 when the system
// gave none).
struct TSaveReport {
    TSaveWay way = TSaveWay::Fail;
    TSaveReason reason = TSaveReason::DiskFailed;
    int error = 0;

    bool Saved() const { return way != TSaveWay::Fail; }
};

// What binds one write beyond the way it takes.
struct TWriteRules {
    // A new file only: it is put under its name only while no file has it
    // (a hard link, or a rename that never replaces), so that a file put
    // there meanwhile is never written over (NameTaken).
    bool mustBeNew = false;
    // A file of our own making that no one else edits (the backup): a second
    // hard link does not send it in place, the name alone is replaced and a
    // kill leaves one whole file or the other.
    bool replaceOnly = false;
    // The permission bits the file may have at most (-1: no bound): those of
    // the card file beside it.
    int modeLimit = -1;
    // Run right before the rename, or before a write in place begins: an
    // errno stops the save there (Stopped), nothing written over.
    std::function<int()> lastCheck;
};

// Puts size bytes of data in the file at path, in one of two ways (see
// ChooseSaveWay in files_common.h). Normally a replace: temporary file in the
// same folder, write, flush, close, rename, flush the folder; a crash leaves
// the former file or the new one, whole. Where a replace would lose
// something (other names of the file, its owner, its attributes) or cannot
// be made there (a folder that takes no new file, a rename the file system
// refuses), a write in place: the image over the former bytes from the
// start, then the cut to its length, then the flush. An existing target that
// cannot be opened for writing fails either way. On failure the former file
// is left as it was (a write in place that fails puts the former bytes back
// as long as the disk takes them) and no temporary file is left. Temporary
// files that earlier saves of the same target left behind, and that no
// living save holds, are removed first.
//
// rules, where given, bind the write further (see TWriteRules).
struct TWriteRules;
TSaveReport ReplaceFileContents(const std::string &path, const void *data, std::size_t size,
                                const TWriteRules &rules);
TSaveReport ReplaceFileContents(const std::string &path, const void *data, std::size_t size);

// What a failure tells the user: the kind of fault behind an errno (0 gives
// ffUnknown), and behind a save's end (ffNone when it saved).
TFileFault FaultOf(int error);
TFileFault FaultOf(const TSaveReport &report);

// The safe write of every file that Pavix writes beside its card file (the
// exports and the backup; the data file itself goes through it too): the
// replace or the write in place above, links followed only where their
// owner may be trusted (see FindTarget), and for any file but the card file
// itself the permission bits of a card file beside it at most (see
// AddCardFile). With the end the store's callers are told: ffNone, or why
// the file could not be written (ffForeignLink for a link of another user).
TFileResult SaveFile(const std::string &path, std::string_view bytes);
TFileResult SaveFile(const std::string &path, std::string_view bytes, TWriteRules rules);

// The card files open in this process (a session adds its own for its
// life). A file that SaveFile writes in the folder of one of them takes no
// permission bit that the card file lacks: a private card file keeps its
// backup and its exports private.
void AddCardFile(const std::string &path);
void RemoveCardFile(const std::string &path);
// The permission bits a file written at path may have at most: those of the
// card file in its folder, or -1 (none there, path is that card file, or a
// system without such bits).
int ModeLimitFor(const std::string &path);

// Removes the file at path (not a folder); 0 or the errno.
int RemoveFile(const std::string &path);

// The error a link of another user gives (on the way to a file to write or
// to read): it is followed only when it belongs to the user running Pavix
// or to the owner of the folder that holds it, as the kernel's own rule for
// shared folders says. No system uses this number for an errno.
constexpr int ForeignLinkError = 0x7F00;

// Where the last folder separator of a path stands, npos for none: '/' on
// every system, '\\' too on Windows.
std::size_t LastPathSeparator(std::string_view path);

// What stands under the name, links followed: nothing, a regular file (or
// something there that may not be looked at, which the open then decides
// on), or something else than a file (a folder, a FIFO, a device).
enum class TExistence { Missing, File, NotAFile };
TExistence Existence(const std::string &path);

// Opens an existing file for reading, without ever waiting, and reads up to
// size bytes from its start in one read. OpenFailed when the open fails,
// with error set to why; NotAFile when what opened is no regular file (a
// FIFO or a device put in its place), which is then not read; otherwise
// Read, with bytesRead set (it may be short, error then telling why when the
// system said).
enum class TOpenAndRead { Read, OpenFailed, NotAFile };
TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead,
                         int &error);

// Opens an existing file for reading as OpenAndRead does and hands its bytes
// to take, from the start, in pieces of at most 64 KiB, until its end: a file
// of any size is read in bounded memory. Read when the file was read to its
// end; otherwise as OpenAndRead, a read that failed half-way giving Read with
// error set (the pieces before it were taken).
TOpenAndRead ReadInPieces(const std::string &path, const std::function<void(const char *, std::size_t)> &take,
                          int &error);

// ReadInPieces of only the bytes the file held when it was opened: a file
// that grows while it is read (a log, a download, a program still writing
// it) ends where it ended then. take is told each piece with how many bytes
// were read so far and of how many; answering false stops the read (stopped
// is then set, and the result is Read).
using TPieceTake = std::function<bool(const char *, std::size_t, std::uint64_t done, std::uint64_t total)>;
TOpenAndRead ReadOpenedBytes(const std::string &path, const TPieceTake &take, int &error, bool &stopped);

// Test seam: when set, the hook runs before each step and a positive errno
// makes that step fail as the system would; ShortWrite makes Write or
// WriteInPlace write only part of the data and fail as on a full disk;
// ShortRead makes Read return only part, as from a file that ends there;
// ReadFailsPartWay makes Read return part and then fail with an
// input/output error, as a failing disk or a dropped network folder does.
constexpr int ShortWrite = -1;
constexpr int ShortRead = -2;
constexpr int ReadFailsPartWay = -3;
using TFaultHook = std::function<int(TFileStep)>;
void SetFaultHook(TFaultHook hook);

} // namespace cardstore::platform
