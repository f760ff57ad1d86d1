// What the file code shares on every system: the test seam, the names of
// the files it makes beside a target, and the choice of how to save.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace cardstore::platform {

class TFile;

// --- The test seam ------------------------------------------------------------
// Every step of a load or a save that the test hook may fail goes through
// one of these three: the hook is asked once for the step, which then runs
// unless the hook fails it. Nothing else asks the hook.

// run() unless the hook fails the step: the hook's errno, or what run
// returns (0 or an errno).
int Step(TFileStep step, const std::function<int()> &run);
// All of size bytes of data at the file's start (WriteAt): 0 or the errno.
// ShortWrite writes half of them and fails as a full disk does.
int WriteStep(TFileStep step, const TFile &file, const void *data, std::size_t size);
// Up to size bytes from where the file stands, as many reads as it takes,
// fewer only at its end: got := how many; 0, or the errno of the read that
// failed (the bytes before it are in buffer). The step TFileStep::Read:
// ShortRead stops half-way as a file that ends there; ReadFailsPartWay
// reads half and fails with an input/output error.
int ReadStep(const TFile &file, void *buffer, std::size_t size, std::size_t &got);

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
