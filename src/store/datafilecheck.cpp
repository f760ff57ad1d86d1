#include "datafilecheck.h"

#include "platform.h"

#include <cstring>

namespace cardstore {

namespace {

enum class TRead { Read, Missing, NotAFile, Failed };

// Reads the file's first TableSize bytes (fewer when it is shorter) into
// bytes, the way the load reads it, through the same fault seam. Failed,
// with fault set, when it could not be opened or its read failed on the way:
// bytes then holds nothing, never part of a file.
TRead ReadHead(const std::string &path, std::string &bytes, TFileFault &fault)
{
    fault = ffNone;
    switch (platform::Existence(path)) {
    case platform::TExistence::Missing: return TRead::Missing;
    case platform::TExistence::NotAFile: return TRead::NotAFile;
    case platform::TExistence::File: break;
    }
    bytes.resize(TableSize);
    std::size_t got = 0;
    int error = 0;
    switch (platform::OpenAndRead(path, bytes.data(), TableSize, got, error)) {
    case platform::TOpenAndRead::NotAFile: bytes.clear(); return TRead::NotAFile;
    case platform::TOpenAndRead::OpenFailed:
        bytes.clear();
        fault = error != 0 ? platform::FaultOf(error) : ffUnknown;
        return TRead::Failed;
    case platform::TOpenAndRead::Read: break;
    }
    if (error != 0) {
        bytes.clear();
        fault = platform::FaultOf(error);
        return TRead::Failed;
    }
    bytes.resize(got);
    return TRead::Read;
}

} // namespace

TDiskImage TableImage(const TCardTable &table)
{
    return {true, std::string(reinterpret_cast<const char *>(table.data()), TableSize)};
}

TDiskImage ReadDiskImage(const std::string &path)
{
    TDiskImage image;
    TFileFault fault = ffNone;
    image.exists = ReadHead(path, image.bytes, fault) == TRead::Read;
    if (!image.exists)
        image.bytes.clear();
    return image;
}

TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path)
{
    std::string now;
    TFileFault fault = ffNone;
    return CheckDataFile(image, path, now, fault);
}

TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path, std::string &now,
                         TFileFault &fault)
{
    now.clear();
    switch (ReadHead(path, now, fault)) {
    case TRead::Missing: return image.exists ? dcMissing : dcSame;
    // A folder or a device stands there: nothing is written over it anyway,
    // and the save says so.
    case TRead::NotAFile: now.clear(); return dcUnreadable;
    // The file is there and its bytes were not seen: never written over.
    case TRead::Failed: return dcReadFailed;
    case TRead::Read: break;
    }
    if (!image.exists)
        return dcChanged;
    return now.size() == image.bytes.size() && std::memcmp(now.data(), image.bytes.data(), now.size()) == 0
        ? dcSame
        : dcChanged;
}

} // namespace cardstore
