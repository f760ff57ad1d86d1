#include "cardstore.h"
#include "platform.h"

namespace cardstore {

TLoadOutcome LoadTable(TCardTable &table, const std::string &path)
{
    // A folder of that name counts as no data file: the user is then offered
    // to create one, which fails harmlessly.
    if (platform::Existence(path) != platform::TExistence::File)
        return loNotFound;

    // Read straight into the table: a short file leaves the cards it does
    // not reach as they were.
    std::size_t bytesRead = 0;
    if (!platform::OpenAndRead(path, table.data(), TableSize, bytesRead))
        return loOpenFailed;
    return bytesRead < TableSize ? loReadFailed : loLoaded;
}

bool SaveTable(const TCardTable &table, const std::string &path)
{
    return platform::ReplaceFileContents(path, table.data(), TableSize);
}

} // namespace cardstore
