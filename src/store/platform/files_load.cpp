// The read of a file, written once over the steps that each system takes its
// own way (files_system.h), as the save is in files_save.cpp.
#include "files_common.h"
#include "files_system.h"

#include <vector>

namespace cardstore::platform {

namespace {

// The pieces ReadInPieces hands on: a file of any size is read in bounded
// memory.
constexpr std::size_t PieceSize = std::size_t{1} << 16;

// Opens path for reading only: a file that may be read but not written
// (read-only, another user's, on a read-only medium) still shows its cards,
// and a save then says why it cannot write. Read with the file open;
// OpenFailed with error set; NotAFile, closed again, when what opened is no
// regular file (it may have become a FIFO or a device since the caller
// looked, or been chosen by mistake), which is never read.
TOpenAndRead Open(const std::string &path, TFile &file, int &error)
{
    // Another user's link is not followed for a read either: its cards
    // would be shown, and saved over, as the user's own.
    std::string target;
    if (FindTarget(path, target) == ForeignLinkError) {
        error = ForeignLinkError;
        return TOpenAndRead::OpenFailed;
    }
    error = Step(TFileStep::OpenRead, [&] { return OpenToRead(path, file); });
    if (error != 0)
        return TOpenAndRead::OpenFailed;
    // A file whose facts the system will not give counts as no file.
    TFileFacts facts;
    FactsOf(file, facts);
    if (!facts.regular) {
        file.Reset();
        return TOpenAndRead::NotAFile;
    }
    return TOpenAndRead::Read;
}

} // namespace

TExistence Existence(const std::string &path)
{
    TExistence existence = TExistence::Missing;
    // Something is there that may not be looked at: the open decides.
    return LookAt(path, existence) == 0 ? existence : TExistence::File;
}

TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead,
                         int &error)
{
    bytesRead = 0;
    TFile file;
    const TOpenAndRead opened = Open(path, file, error);
    if (opened == TOpenAndRead::Read)
        error = ReadStep(file, buffer, size, bytesRead);
    return opened;
}

TOpenAndRead ReadInPieces(const std::string &path, const std::function<void(const char *, std::size_t)> &take,
                          int &error)
{
    bool stopped = false;
    return ReadOpenedBytes(
        path,
        [&take](const char *bytes, std::size_t size, std::uint64_t, std::uint64_t) {
            take(bytes, size);
            return true;
        },
        error, stopped);
}

TOpenAndRead ReadOpenedBytes(const std::string &path, const TPieceTake &take, int &error, bool &stopped)
{
    stopped = false;
    TFile file;
    const TOpenAndRead opened = Open(path, file, error);
    if (opened != TOpenAndRead::Read)
        return opened;
    std::uint64_t total = 0;
    const bool sized = SizeOf(file, total) == 0;
    std::uint64_t done = 0;
    std::vector<char> piece(PieceSize);
    for (;;) {
        std::size_t want = piece.size();
        if (sized && total - done < want)
            want = static_cast<std::size_t>(total - done);
        if (sized && want == 0)
            break;
        std::size_t got = 0;
        error = ReadStep(file, piece.data(), want, got);
        if (error != 0)
            break;
        done += got;
        if (got > 0 && !take(piece.data(), got, done, sized ? total : done)) {
            stopped = true;
            break;
        }
        // A piece shorter than asked ends at the file's end.
        if (got < want)
            break;
    }
    return TOpenAndRead::Read;
}

} // namespace cardstore::platform
