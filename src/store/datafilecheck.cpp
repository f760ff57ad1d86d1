#include "datafilecheck.h"

#include "platform.h"

#include <cstring>

namespace cardstore {

namespace {

enum class TRead { Read, Missing, Unreadable };

// Reads the file's first TableSize bytes (fewer when it is shorter) into
// bytes, the way the load reads it, through the same fault seam.
TRead ReadHead(const std::string &path, std::string &bytes)
{
    switch (platform::Existence(path)) {
    case platform::TExistence::Missing: return TRead::Missing;
    case platform::TExistence::NotAFile: return TRead::Unreadable;
    case platform::TExistence::File: break;
    }
    bytes.resize(TableSize);
    std::size_t got = 0;
    int error = 0;
    if (platform::OpenAndRead(path, bytes.data(), TableSize, got, error) != platform::TOpenAndRead::Read)
        return TRead::Unreadable;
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
    image.exists = ReadHead(path, image.bytes) == TRead::Read;
    if (!image.exists)
        image.bytes.clear();
    return image;
}

TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path)
{
    std::string now;
    return CheckDataFile(image, path, now);
}

TDiskCheck CheckDataFile(const TDiskImage &image, const std::string &path, std::string &now)
{
    now.clear();
    switch (ReadHead(path, now)) {
    case TRead::Missing: return image.exists ? dcMissing : dcSame;
    // A file that cannot be read cannot be compared. That alone is no
    // reason to keep the cards from the disk: the save tries, and says so
    // when it cannot write either.
    case TRead::Unreadable: now.clear(); return dcUnreadable;
    case TRead::Read: break;
    }
    if (!image.exists)
        return dcChanged;
    return now.size() == image.bytes.size() && std::memcmp(now.data(), image.bytes.data(), now.size()) == 0
        ? dcSame
        : dcChanged;
}

} // namespace cardstore
