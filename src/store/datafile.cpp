#include "cardstore.h"
#include "platform.h"

namespace cardstore {

bool DataFileExists(const std::string &path)
{
    return platform::Existence(path) == platform::TExistence::File;
}

TLoadOutcome LoadTable(TCardTable &table, const std::string &path)
{
    // Only a regular file (or a link to one) is a data file. A folder, a FIFO
    // or a device of that name counts as none and is never read: the user
    // is then offered to create the file, which fails harmlessly.
    if (!DataFileExists(path))
        return loNotFound;

    // Read straight into the table: a short file leaves the cards it does
    // not reach as they were.
    std::size_t bytesRead = 0;
    switch (platform::OpenAndRead(path, table.data(), TableSize, bytesRead)) {
    case platform::TOpenAndRead::NotAFile: return loNotFound;
    case platform::TOpenAndRead::OpenFailed: return loOpenFailed;
    case platform::TOpenAndRead::Read: break;
    }
    return bytesRead < TableSize ? loReadFailed : loLoaded;
}

bool SaveTable(const TCardTable &table, const std::string &path)
{
    return platform::ReplaceFileContents(path, table.data(), TableSize);
}

} // namespace cardstore
