// The small steps of a load and of a save that each system takes its own
// way. The load (files_load.cpp) and the save (files_save.cpp) are written
// once over them; files_posix.cpp and files_win32.cpp define them. Every step that can fail returns 0 or the
// errno that says why (Windows' errors are given as the errno that means the
// same), so that the choice of the way and the report of a failure read the
// same numbers on every system.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cardstore::platform {

// A file open for a save: a descriptor or a handle, closed with its owner.
class TFile {
public:
    static constexpr std::intptr_t NoHandle = -1;

    TFile() = default;
    explicit TFile(std::intptr_t handle)
        : m_handle(handle)
    { }
    ~TFile() { Reset(); }
    TFile(const TFile &) = delete;
    TFile &operator=(const TFile &) = delete;

    bool IsOpen() const { return m_handle != NoHandle; }
    std::intptr_t Get() const { return m_handle; }
    // Closes the file held, without a word, and holds this one.
    void Reset(std::intptr_t handle = NoHandle);
    // Closes it now: 0, or the error the close reported (the file is closed
    // all the same, and the data may not be there).
    int Close();

private:
    std::intptr_t m_handle = NoHandle;
};

// What the system tells of an open file.
struct TFileFacts {
    bool regular = false;     // a file on disk, not a FIFO, a device or a folder; false when the
                              // system could not tell
    unsigned long links = 1;  // its names
    std::uint64_t volume = 0; // with index: the same numbers, the same file
    std::uint64_t index = 0;
    unsigned mode = 0; // its permission bits, where the system has them (0 elsewhere)
};

// --- Names -----------------------------------------------------------------

// The file that a save's (or a load's) name stands for. Where the system
// has symbolic links, a link stands for the file it names, which is saved
// in its own folder while the link stays; a link to nothing names the file
// to create. A link is followed only when it belongs to the user running
// Pavix or to the owner of the folder that holds it (the rule the kernel
// applies in shared sticky folders, applied everywhere, since the links are
// followed here and not by the kernel): any other gives ForeignLinkError.
int FindTarget(const std::string &name, std::string &path);
// The permission bits of the file at path, links followed.
int ModeOf(const std::string &path, unsigned &mode);
// What stands under the name, links followed: 0 with Missing (nothing, or
// no folder on the way), File (a regular file) or NotAFile (a folder, a
// FIFO, a device), or the error that keeps from looking.
int LookAt(const std::string &path, TExistence &existence);
// Removes what killed saves of this target left beside it (see
// SiblingName), and nothing that a living save still holds.
void RemoveLeftovers(const std::string &folder, const std::string &base);

// --- Files -------------------------------------------------------------------

// Opens an existing file for reading only, without ever waiting (a FIFO put
// in its place would wait for a writer for ever).
int OpenToRead(const std::string &path, TFile &file);
// One read of up to size bytes from where the file stands: got := how many,
// 0 at its end.
int ReadSome(const TFile &file, void *buffer, std::size_t size, std::size_t &got);

// Opens the existing target for writing without cutting it, and for reading
// too where that is allowed; without waiting, should a FIFO stand there.
int OpenTarget(const std::string &path, TFile &file, bool &readable);
int FactsOf(const TFile &file, TFileFacts &facts);
// Locks the file for as long as this save keeps it open, so that the next
// save can tell a leftover of a killed save from a file still in use. False
// where nothing is locked.
bool LockForSave(const TFile &file);
// Whether the target may stay open while the new file is renamed over it;
// where it may not, it is opened again for a write in place.
bool TargetMayStayOpen();
// Creates a new file at path for writing, never over anything already
// there (links included): EEXIST asks for another name. privateMode: only
// its owner may read it until it takes the former file's mode. lock: held
// as LockForSave says, from the first moment.
int CreateNew(const std::string &path, bool privateMode, bool lock, TFile &file);
// A second handle that keeps the file's lock after the file is closed (none
// where there is no lock, or where an open handle would stop the rename).
void HoldLock(const TFile &file, TFile &holder);
// Gives the new file the owner, group and mode of the former one.
int KeepOwner(const TFile &made, const TFile &former);
// Gives the new file the extended attributes (ACL included) of the former.
int KeepAttributes(const TFile &former, const TFile &made);
int SizeOf(const TFile &file, std::uint64_t &size);
// All of size bytes at offset, or the error.
int WriteAt(const TFile &file, const void *data, std::size_t size, std::uint64_t offset);
// size bytes from offset; a file that ends first is an error (EIO).
int ReadAt(const TFile &file, void *buffer, std::size_t size, std::uint64_t offset);
int Cut(const TFile &file, std::uint64_t size);
int FlushFile(const TFile &file);

// --- Folder entries -------------------------------------------------------------

int RemoveName(const std::string &path);
// A second name for the file at path (a hard link); an error where there
// are none.
int AddName(const std::string &path, const std::string &second);
// Renames from over to, replacing it.
int RenameOver(const std::string &from, const std::string &to);
// Gives the file at from the name to only while no file has it (EEXIST
// otherwise, and from is left as it is); from is gone afterwards. A hard
// link, or where the folder has none a rename that never replaces.
int RenameNew(const std::string &from, const std::string &to);
// Sets the file's permission bits (nothing where the system has none).
int SetMode(const TFile &file, unsigned mode);
// Whether RenameOver returns only once the new name is on disk, so that the
// folder needs no flush after it.
bool RenameIsDurable();
int FlushFolder(const std::string &folder);

std::uint64_t ProcessId();

} // namespace cardstore::platform
