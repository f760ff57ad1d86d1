#include "datafile.h"

#include "platform.h"

namespace cardstore {

bool DataFileExists(const std::string &path)
{
    return platform::Existence(path) == platform::TExistence::File;
}

TLoadResult LoadTable(TCardTable &table, const std::string &path)
{
    // Only a regular file (or a link to one) is a data file. A folder, a FIFO
    // or a device of that name counts as none and is never read: the user
    // is then offered to create the file, which fails harmlessly.
    if (!DataFileExists(path))
        return {loNotFound, ffNone};

    // Read straight into the table: a short file leaves the cards it does
    // not reach as they were.
    std::size_t bytesRead = 0;
    int error = 0;
    switch (platform::OpenAndRead(path, table.data(), TableSize, bytesRead, error)) {
    case platform::TOpenAndRead::NotAFile: return {loNotFound, ffNone};
    case platform::TOpenAndRead::OpenFailed: return {loOpenFailed, platform::FaultOf(error)};
    case platform::TOpenAndRead::Read: break;
    }
    if (bytesRead < TableSize)
        return {loReadFailed, error != 0 ? platform::FaultOf(error) : ffTooShort, bytesRead};
    return {loLoaded, ffNone, bytesRead};
}

TFileResult SaveTable(const TCardTable &table, const std::string &path)
{
    return platform::SaveFile(path, {reinterpret_cast<const char *>(table.data()), TableSize});
}

std::string BackupFileOf(const std::string &dataPath)
{
    // The folder is kept as written, separators included.
    const std::size_t slash = platform::LastPathSeparator(dataPath);
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = dataPath.rfind('.');
    const bool ending = dot != std::string::npos && dot > nameAt;
    return dataPath.substr(0, ending ? dot : dataPath.size()) + ".bak";
}

std::string FileBesideDataFile(const std::string &dataPath, const std::string &name)
{
    const std::size_t slash = platform::LastPathSeparator(dataPath);
    return slash == std::string::npos ? name : dataPath.substr(0, slash + 1) + name;
}

} // namespace cardstore
