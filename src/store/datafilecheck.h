// Whether the data file still holds what this program last read from it or
// wrote to it: before each save, so that a save never writes over cards
// that another window or program saved meanwhile without the user knowing.
#pragma once

#include "card.h"
#include "filefault.h"

#include <string>

namespace cardstore {

// What the data file held when it was last read or written here: no file at
// all, or its first bytes (the whole table's worth at most). Bytes after the
// table's length never hold cards and a save cuts them off: they are not
// kept, and a file that only differs there holds the same cards.
struct TDiskImage {
    bool exists = false;
    std::string bytes;
};

// The image of a table just written or loaded whole.
TDiskImage TableImage(const TCardTable &table);
// What the file at path holds now, read as for a comparison; nothing when
// it cannot be read.
TDiskImage ReadDiskImage(const std::string &path);

enum TDiskCheck {
    dcSame,       // the file holds the image byte for byte (or is still absent)
    dcChanged,    // it holds other bytes, or came where there was none
    dcMissing,    // it is gone: a save simply writes it again
    dcUnreadable, // something else than a file stands there (a folder, a device): the save
                  // goes ahead and reports its own failure, which never writes over it
    dcReadFailed, // the file is there but could not be read whole (its open or a read failed):
                  // its bytes were not seen, and a save stops
};

// Compares the file at path with the image, byte for byte. now := what the
// file holds (its first TableSize bytes, read whole; empty when it is
// missing or cannot be read), for a save to keep in the backup. fault :=
// why a file that is there could not be read (dcReadFailed).
TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path, std::string &now,
                         TFileFault &fault);
TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path);

} // namespace cardstore
