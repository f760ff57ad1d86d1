// What the store's loads, saves and exports answer when a file could not be
// read or written.
#pragma once

namespace cardstore {

// Why a file could not be read or written, as far as the system told.
enum TFileFault {
    ffNone,        // nothing failed
    ffDiskFull,    // no room left on the disk, or in the user's share of it
    ffProtected,   // the file or its folder may not be written (or read): read-only, another
                   // user's, on a read-only medium
    ffInUse,       // another program holds the file
    ffNotAFile,    // the file or its folder is missing, or something else than a file stands
                   // under its name (a folder, a device)
    ffTooShort,    // the file ends before a whole card file (a load)
    ffDeviceError, // the disk or the network folder failed (an input/output error)
    ffForeignLink, // a link of another user stands under the name: it is not followed
    ffUnknown,     // the system gave another reason or none
};

// The end of a write: what failed, if anything. Tested as a bool, true when
// the file was written.
struct TFileResult {
    TFileFault fault = ffNone;

    explicit operator bool() const { return fault == ffNone; }
};

} // namespace cardstore
