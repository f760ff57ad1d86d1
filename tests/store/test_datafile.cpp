#include "cardsearch.h"
#include "datafile.h"
#include "export.h"
#include "storetest.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

using namespace cardstore;
using namespace storetest;
using platform::TFileStep;

namespace {

std::unique_ptr<TCardTable> FilledTable(std::uint8_t value)
{
    auto table = std::make_unique<TCardTable>();
    std::memset(table->data(), value, TableSize);
    return table;
}

// A few cards with text in every field, the rest empty.
std::unique_ptr<TCardTable> SampleTable()
{
    auto table = std::make_unique<TCardTable>();
    for (int n : {1, 2, 42, 998, 999})
        for (const auto &f : Layout)
            SetCardField(table->card(n), f.field, "n" + std::to_string(n) + "f" + std::to_string(f.field));
    return table;
}

// Bytes that never equal the table's filler 0xA5, so a partial read shows.
std::string FileImage(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 128);
    return bytes;
}

class DataFileTest : public TempFolderTest {
protected:
    std::string DataPath() const { return Path(DataFileName); }
};

TEST_F(DataFileTest, EveryFieldLandsAtItsPlaceInTheFile)
{
    const int cards[] = {1, 2, 500, 999};
    // Short texts of varied lengths, then texts that fill every field.
    for (bool full : {false, true}) {
        auto table = std::make_unique<TCardTable>();
        std::string expected(TableSize, '\0');
        for (int n : cards) {
            for (const auto &f : Layout) {
                std::string text = full
                    ? std::string(static_cast<std::size_t>(f.capacity), static_cast<char>('A' + f.field))
                    : "c" + std::to_string(n) + "/" + std::to_string(f.field);
                SetCardField(table->card(n), f.field, text);
                const std::size_t at = static_cast<std::size_t>((n - 1) * 443 + f.lengthAt);
                expected[at] = static_cast<char>(text.size());
                expected.replace(at + 1, text.size(), text);
            }
        }
        ASSERT_TRUE(SaveTable(*table, DataPath()));
        const std::string file = ReadBytes(DataPath());
        ASSERT_EQ(file.size(), 442557u);
        for (std::size_t i = 0; i < file.size(); ++i)
            ASSERT_EQ(file[i], expected[i])
                << "byte " << i << " card " << i / 443 + 1 << " offset " << i % 443;
    }
}

TEST_F(DataFileTest, FreshTableSavesAsZeros)
{
    auto table = std::make_unique<TCardTable>();
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    EXPECT_EQ(ReadBytes(DataPath()), std::string(442557, '\0'));
    EXPECT_EQ(Entries(), std::vector<std::string>{DataFileName});
}

TEST_F(DataFileTest, SaveThenLoadGivesTheTableBackByteForByte)
{
    // Any bytes at all, damaged length bytes included: the file is an image.
    auto saved = std::make_unique<TCardTable>();
    std::mt19937 random(1234);
    for (std::size_t i = 0; i < TableSize; ++i)
        saved->data()[i] = static_cast<std::uint8_t>(random());
    ASSERT_TRUE(SaveTable(*saved, DataPath()));
    EXPECT_EQ(ReadBytes(DataPath()), TableBytes(*saved));

    auto loaded = FilledTable(0xA5);
    EXPECT_EQ(LoadTable(*loaded, DataPath()).outcome, loLoaded);
    EXPECT_EQ(TableBytes(*loaded), TableBytes(*saved));
}

TEST_F(DataFileTest, LoadOutcomes)
{
    // Only a regular file, or a link to one, is a data file. Anything else
    // counts as none, and is not even opened: opening a FIFO would wait for
    // a writer that never comes.
    enum class TSetup {
        Nothing,
        Folder,
        File,
#ifndef _WIN32 // no FIFOs on Windows; links: see the table
        Fifo,
        LinkToFile,
        LinkToNothing,
        LinkToFolder,
#endif
    };
    struct TCase {
        const char *name;
        TSetup setup;
        std::size_t fileSize;
        TLoadOutcome outcome;
    } cases[] = {
        {"missing", TSetup::Nothing, 0, loNotFound},
        {"folder", TSetup::Folder, 0, loNotFound},
        {"0 bytes", TSetup::File, 0, loReadFailed},
        {"1 byte", TSetup::File, 1, loReadFailed},
        {"one card", TSetup::File, 443, loReadFailed},
        {"one byte short", TSetup::File, TableSize - 1, loReadFailed},
        {"exact", TSetup::File, TableSize, loLoaded},
        {"one byte more", TSetup::File, TableSize + 1, loLoaded},
        {"1 MB", TSetup::File, 1 << 20, loLoaded},
#ifndef _WIN32 // MinGW's std::filesystem makes no symbolic links, and Wine 8 only pretends to
        {"FIFO", TSetup::Fifo, 0, loNotFound},
        {"link to a whole file", TSetup::LinkToFile, TableSize, loLoaded},
        {"link to a short file", TSetup::LinkToFile, 443, loReadFailed},
        {"link to nothing", TSetup::LinkToNothing, 0, loNotFound},
        {"link to a folder", TSetup::LinkToFolder, 0, loNotFound},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &name : Entries())
            fs::remove_all(folder_ / name);
        const std::string image = FileImage(c.fileSize);
        switch (c.setup) {
        case TSetup::Nothing: break;
        case TSetup::Folder: fs::create_directory(DataPath()); break;
        case TSetup::File: WriteBytes(DataPath(), image); break;
#ifndef _WIN32
        case TSetup::Fifo: ASSERT_EQ(mkfifo(DataPath().c_str(), 0644), 0); break;
        case TSetup::LinkToFile:
            WriteBytes(Path("cards.bin"), image);
            fs::create_symlink("cards.bin", DataPath());
            break;
        case TSetup::LinkToNothing: fs::create_symlink("gone.bin", DataPath()); break;
        case TSetup::LinkToFolder:
            fs::create_directory(Path("sub"));
            fs::create_symlink("sub", DataPath());
            break;
#endif
        }
        const auto before = FolderState();

        auto table = FilledTable(0xA5);
#ifndef _WIN32
        alarm(20); // a load that waits on the FIFO ends the test here
#endif
        EXPECT_EQ(LoadTable(*table, DataPath()).outcome, c.outcome);
#ifndef _WIN32
        alarm(0);
#endif

        // The bytes that came overwrite the start of the table; the rest of
        // it is as it was.
        const bool read = c.outcome == loLoaded || c.outcome == loReadFailed;
        const std::size_t came = read ? std::min(c.fileSize, TableSize) : 0;
        std::string expected(TableSize, '\xA5');
        expected.replace(0, came, image.substr(0, came));
        EXPECT_EQ(TableBytes(*table), expected);

        // Loading changes nothing on disk and creates nothing.
        EXPECT_EQ(FolderState(), before);
    }
}

TEST_F(DataFileTest, LoadFailuresThroughTheFaultHook)
{
    struct TCase {
        TFileStep step;
        int fault;
        TLoadOutcome outcome;
        bool partRead;
        TFileFault why;
    } cases[] = {
        // A file that may not be read, or that another program holds.
        {TFileStep::OpenRead, EACCES, loOpenFailed, false, ffProtected},
        {TFileStep::OpenRead, EBUSY, loOpenFailed, false, ffInUse},
        {TFileStep::OpenRead, EROFS, loOpenFailed, false, ffProtected},
        {TFileStep::OpenRead, ENOENT, loOpenFailed, false, ffNotAFile},
        {TFileStep::Read, EIO, loReadFailed, false, ffDeviceError},
        {TFileStep::Read, platform::ShortRead, loReadFailed, true, ffTooShort},
    };
    const std::string image = FileImage(TableSize);
    WriteBytes(DataPath(), image);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(StepName(c.step)) + " " + std::to_string(c.fault));
        bool reached = false;
        platform::SetFaultHook([&](TFileStep step) {
            if (step != c.step)
                return 0;
            reached = true;
            return c.fault;
        });
        auto table = FilledTable(0xA5);
        const TLoadResult read = LoadTable(*table, DataPath());
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.fault, c.why);
        platform::SetFaultHook(nullptr);
        EXPECT_TRUE(reached);

        const std::string bytes = TableBytes(*table);
        std::size_t came = 0;
        while (came < TableSize && bytes[came] == image[came])
            ++came;
        if (c.partRead) {
            EXPECT_GT(came, 0u);
            EXPECT_LT(came, TableSize);
        } else {
            EXPECT_EQ(came, 0u);
        }
        EXPECT_EQ(bytes.substr(came), std::string(TableSize - came, '\xA5'));
        EXPECT_EQ(ReadBytes(DataPath()), image);
    }
}

#ifndef _WIN32 // no FIFOs on Windows
// The name is looked at before the open; should a FIFO take the file's place
// in between, the load must neither wait on it nor read it.
TEST_F(DataFileTest, FileTurningIntoAFifoIsNeverWaitedOn)
{
    WriteBytes(DataPath(), FileImage(TableSize));
    platform::SetFaultHook([&](TFileStep step) {
        if (step == TFileStep::OpenRead) {
            fs::remove(DataPath());
            mkfifo(DataPath().c_str(), 0644);
        }
        return 0;
    });
    auto table = FilledTable(0xA5);
    alarm(20); // a load that waits on the FIFO ends the test here
    EXPECT_EQ(LoadTable(*table, DataPath()).outcome, loNotFound);
    alarm(0);
    EXPECT_EQ(TableBytes(*table), std::string(TableSize, '\xA5'));
    EXPECT_TRUE(fs::is_fifo(DataPath()));
}
#endif

// Root may write any file, so real file modes only stop other users. On
// Windows this is the read-only attribute, which binds everyone. A file that
// may be read but not written shows its cards; a save then says why it
// cannot write, and leaves the file as it is.
TEST_F(DataFileTest, ReadOnlyFileForRealLoadsAndFailsToSave)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    const std::string image = FileImage(TableSize);
    WriteBytes(DataPath(), image);
    MakeReadOnly(DataPath());

    auto table = FilledTable(0xA5);
    const TLoadResult read = LoadTable(*table, DataPath());
    EXPECT_EQ(read.outcome, loLoaded);
    EXPECT_EQ(read.fault, ffNone);
    EXPECT_EQ(TableBytes(*table), image);

    SetCardField(table->card(1), cfNom, "changed");
    const TFileResult saved = SaveTable(*table, DataPath());
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.fault, ffProtected);
    EXPECT_EQ(ReadBytes(DataPath()), image);
    EXPECT_EQ(Entries(), std::vector<std::string>{DataFileName});
}

#ifndef _WIN32 // Windows lets everyone read a file it may see
// A file that may not even be read (mode 000): not loaded, and why.
TEST_F(DataFileTest, UnreadableFileForRealFailsToLoadAndSaysWhy)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    const std::string image = FileImage(TableSize);
    WriteBytes(DataPath(), image);
    ASSERT_EQ(chmod(DataPath().c_str(), 0), 0);

    auto table = FilledTable(0xA5);
    const TLoadResult read = LoadTable(*table, DataPath());
    EXPECT_EQ(read.outcome, loOpenFailed);
    EXPECT_EQ(read.fault, ffProtected);
    EXPECT_EQ(TableBytes(*table), std::string(TableSize, '\xA5'));
    ASSERT_EQ(chmod(DataPath().c_str(), 0644), 0);
    EXPECT_EQ(ReadBytes(DataPath()), image);
}
#endif

#ifdef _WIN32 // POSIX has no mandatory share modes: a second writer goes unnoticed there
// Another program that has the file open for writing (share modes allow it
// no second writer): the load fails to open it and the save leaves it alone.
TEST_F(DataFileTest, FileHeldOpenForWritingElsewhereFailsToLoadAndToSave)
{
    const std::string image = FileImage(TableSize);
    WriteBytes(DataPath(), image);
    const HANDLE other = CreateFileW(fs::path(DataPath()).wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    auto table = FilledTable(0xA5);
    EXPECT_EQ(LoadTable(*table, DataPath()).outcome, loOpenFailed);
    EXPECT_EQ(TableBytes(*table), std::string(TableSize, '\xA5'));
    EXPECT_FALSE(SaveTable(*table, DataPath()));
    // Both say why.
    EXPECT_EQ(LoadTable(*table, DataPath()).fault, ffInUse);
    EXPECT_EQ(SaveTable(*table, DataPath()).fault, ffInUse);
    CloseHandle(other);

    EXPECT_EQ(ReadBytes(DataPath()), image);
    EXPECT_EQ(Entries(), std::vector<std::string>{DataFileName});
    // Once the other program lets go, both work again.
    EXPECT_EQ(LoadTable(*table, DataPath()).outcome, loLoaded);
    EXPECT_TRUE(SaveTable(*table, DataPath()));
}
#endif

#ifndef _WIN32 // Windows ignores a folder's read-only attribute when files are made in it
// A folder that takes no new file, with a data file the user may write: the
// save writes over the file in place (see also test_saveway.cpp).
TEST_F(DataFileTest, ReadOnlyFolderForRealSavesInPlace)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    WriteBytes(DataPath(), "former");
    ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);
    auto table = SampleTable();
    EXPECT_TRUE(SaveTable(*table, DataPath()));
    ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
    EXPECT_EQ(ReadBytes(DataPath()), TableBytes(*table));
    EXPECT_EQ(Entries(), std::vector<std::string>{DataFileName});
}
#endif

TEST_F(DataFileTest, LongerFormerFileIsCutToTheImage)
{
    WriteBytes(DataPath(), FileImage(TableSize + 12345));
    auto table = SampleTable();
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    EXPECT_EQ(fs::file_size(DataPath()), 442557u);
    EXPECT_EQ(ReadBytes(DataPath()), TableBytes(*table));
}

TEST_F(DataFileTest, FolderOfThatNameIsNeverReplaced)
{
    fs::create_directory(DataPath());
    auto table = SampleTable();
    EXPECT_FALSE(SaveTable(*table, DataPath()));
    EXPECT_TRUE(fs::is_directory(DataPath()));
    EXPECT_EQ(Entries(), std::vector<std::string>{DataFileName});
}

#ifndef _WIN32 // POSIX modes; a read-only Windows file is never saved over (above)
TEST_F(DataFileTest, SaveKeepsTheFormerFilesPermissions)
{
    WriteBytes(DataPath(), "old");
    ASSERT_EQ(chmod(DataPath().c_str(), 0640), 0);
    auto table = SampleTable();
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    struct stat info { };
    ASSERT_EQ(stat(DataPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}
#endif

TEST_F(DataFileTest, BareNameIsInTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    auto saved = SampleTable();
    const bool savedOk = static_cast<bool>(SaveTable(*saved, DataFileName));
    auto loaded = FilledTable(0xA5);
    const TLoadOutcome outcome = LoadTable(*loaded, DataFileName).outcome;
    fs::current_path(previous);

    EXPECT_TRUE(savedOk);
    EXPECT_EQ(outcome, loLoaded);
    EXPECT_EQ(TableBytes(*loaded), TableBytes(*saved));
    EXPECT_EQ(Entries(), std::vector<std::string>{"Pavix.dat"});
}

// A file of nothing but 0xFF has every length byte at 255: it loads, and
// every reader stays inside its fields.
TEST_F(DataFileTest, DamagedFileIsReadWithinItsFields)
{
    const std::string damaged(TableSize, '\xFF');
    WriteBytes(DataPath(), damaged);
    auto table = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*table, DataPath()).outcome, loLoaded);

    const TCardCounts counts = CountCards(*table);
    EXPECT_EQ(counts.used, 999);
    for (int n : {1, 500, 999}) {
        for (const auto &f : Layout)
            EXPECT_EQ(GetCardField(table->card(n), f.field),
                      std::string(static_cast<std::size_t>(f.capacity), '\xFF'));
        EXPECT_EQ(CardListLine(table->card(n)), std::string(30, '\xFF') + " " + std::string(30, '\xFF'));
    }

    // Each 0xFF is an invalid byte of its own and becomes '?'.
    std::string line;
    for (const auto &f : Layout) {
        if (f.field != cfDesignation)
            line += ';';
        line += std::string(static_cast<std::size_t>(f.capacity), '?');
    }
    line += "\r\n";
    std::string csv;
    for (int n = 1; n <= CardCount; ++n)
        csv += line;
    EXPECT_EQ(CsvText(*table), csv);

    int examined = 0;
    const TSearchResult miss = SearchCards(*table, "zz", 0, [&] { ++examined; });
    EXPECT_FALSE(miss.hit);
    EXPECT_EQ(examined, 1000);
    const TSearchResult hit = SearchCards(*table, std::string(30, '\xFF'), 0);
    EXPECT_TRUE(hit.hit);
    EXPECT_EQ(hit.card, 1);
    EXPECT_EQ(hit.field, 1);
    // No field holds more than 50 bytes, whatever its length byte says.
    EXPECT_FALSE(SearchCards(*table, std::string(51, '\xFF'), 0).hit);

    // Nothing is corrected until a field is written.
    EXPECT_EQ(TableBytes(*table), damaged);
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    EXPECT_EQ(ReadBytes(DataPath()), damaged);
}

} // namespace
