// The data file: the table's image on disk, its load and its save, and the
// backup beside it.
#pragma once

#include "card.h"
#include "filefault.h"

#include <cstddef>
#include <string>

namespace cardstore {

inline constexpr const char *DataFileName = "Pavix.dat";

enum TLoadOutcome { loNotFound, loOpenFailed, loReadFailed, loLoaded };

// The end of a load: the outcome, and why the file could not be read whole.
struct TLoadResult {
    TLoadOutcome outcome = loNotFound;
    TFileFault fault = ffNone;
    // The bytes read into the table from its start: the image of what the
    // file held, as this very read saw it.
    std::size_t bytesRead = 0;
};

// True when a regular file (or a link to one) stands at path, or something
// there may not be looked at: what LoadTable would try to read. A folder, a
// FIFO or a device of that name, or nothing, gives false.
bool DataFileExists(const std::string &path);

// Reads the first TableSize bytes of the file into the table (see the
// outcomes), and says why a file that is there was not read whole. The file
// is opened for reading only: one that may not be written loads all the same.
TLoadResult LoadTable(TCardTable &table, const std::string &path);
// Replaces the file with the table's image through a temporary file in the
// same folder; the former file stays whole on any failure, which says why.
TFileResult SaveTable(const TCardTable &table, const std::string &path);

// --- Backup of the data file ----------------------------------------------------
inline constexpr const char *BackupFileName = "Pavix.bak";

// The backup beside the data file at path: the same folder, the name's
// ending ".bak" in place of its own ("Pavix.dat" gives "Pavix.bak").
std::string BackupFileOf(const std::string &dataPath);

// The file called name in the data file's folder, the folder kept as written
// ("Pavix.dat" alone gives name alone): where every file Pavix keeps beside
// its cards goes.
std::string FileBesideDataFile(const std::string &dataPath, const std::string &name);

} // namespace cardstore
