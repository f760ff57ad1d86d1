// The comparison made before each save: does "Pavix.dat" still hold, byte
// for byte, what this program last read from it or wrote to it? Bytes after
// a table's length hold no cards; anything else that differs is a change.

#include "cardsession.h"
#include "datafile.h"
#include "datafilecheck.h"
#include "storetest.h"

#include <cerrno>

using namespace cardstore;
using namespace storetest;
using platform::TFileStep;

namespace {

std::unique_ptr<TCardTable> Cards()
{
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Dupont");
    SetCardField(table->card(2), cfTel1, "01 23 45 67 89");
    SetCardField(table->card(999), cfMail2, "fin@exemple.fr");
    return table;
}

const char *Name(TDiskCheck check)
{
    switch (check) {
    case dcSame: return "same";
    case dcChanged: return "changed";
    case dcMissing: return "missing";
    case dcUnreadable: return "unreadable";
    case dcReadFailed: return "read failed";
    }
    return "?";
}

struct TRow {
    const char *name;
    const char *image; // what the program last read or wrote: "table", "none", "short" (a short load)
    const char *file;  // what is there now
    TFileStep faultAt;
    int fault; // 0, an errno, or platform::ShortRead
    const char *expected;
};

const TRow Rows[] = {
    {"same bytes", "table", "table", TFileStep::Read, 0, "same"},
    {"rewritten with the same bytes", "table", "table rewritten", TFileStep::Read, 0, "same"},
    {"a card changed", "table", "card changed", TFileStep::Read, 0, "changed"},
    {"a byte after a text changed", "table", "byte after a text", TFileStep::Read, 0, "changed"},
    {"the last byte changed", "table", "last byte changed", TFileStep::Read, 0, "changed"},
    {"shorter by one byte", "table", "shorter", TFileStep::Read, 0, "changed"},
    {"empty", "table", "empty", TFileStep::Read, 0, "changed"},
    {"longer, same cards", "table", "longer", TFileStep::Read, 0, "same"},
    {"deleted", "table", "missing", TFileStep::Read, 0, "missing"},
    {"still no file", "none", "missing", TFileStep::Read, 0, "same"},
    {"a file where there was none", "none", "table", TFileStep::Read, 0, "changed"},
    {"an empty file where there was none", "none", "empty", TFileStep::Read, 0, "changed"},
    {"a short file as loaded", "short", "short", TFileStep::Read, 0, "same"},
    {"a short file made whole", "short", "table", TFileStep::Read, 0, "changed"},
    {"a folder in its place", "table", "folder", TFileStep::Read, 0, "unreadable"},
    // Bytes not seen are never taken for a change, nor for no file.
    {"cannot be opened", "table", "table", TFileStep::OpenRead, EACCES, "read failed"},
    {"held by another program", "table", "table", TFileStep::OpenRead, EBUSY, "read failed"},
    {"an input/output error at the open", "table", "table", TFileStep::OpenRead, EIO, "read failed"},
    {"a read that fails part-way", "table", "table", TFileStep::Read, platform::ReadFailsPartWay,
     "read failed"},
    {"a read that falls short", "table", "table", TFileStep::Read, platform::ShortRead, "changed"},
};

class CheckTest
    : public TempFolderTest
    , public ::testing::WithParamInterface<TRow> {
protected:
    std::string DataPath() const { return Path(DataFileName); }
};

} // namespace

TEST_P(CheckTest, ComparesTheFileWithTheImage)
{
    const TRow &row = GetParam();
    const std::string table = TableBytes(*Cards());
    const std::string image = row.image == std::string("table") ? table
        : row.image == std::string("short")                     ? table.substr(0, 443)
                                                                : std::string();

    const std::string file = row.file;
    std::string bytes = table;
    if (file == "card changed")
        bytes[CardSize + 298] = '9'; // card 2, Tel1: "91 23 45 67 89"
    else if (file == "byte after a text")
        bytes[134 + 20] = '\x01';
    else if (file == "last byte changed")
        bytes.back() = '\x01';
    else if (file == "shorter")
        bytes.pop_back();
    else if (file == "empty")
        bytes.clear();
    else if (file == "longer")
        bytes += std::string(10, '\x07');
    else if (file == "short")
        bytes = table.substr(0, 443);
    if (file == "folder")
        fs::create_directory(DataPath());
    else if (file != "missing")
        WriteBytes(DataPath(), bytes);
    if (file == "table rewritten") {
        fs::remove(DataPath());
        WriteBytes(DataPath(), table);
    }

    TDiskImage held;
    held.exists = row.image != std::string("none");
    held.bytes = image;
    const TFileStep faultAt = row.faultAt;
    const int fault = row.fault;
    platform::SetFaultHook([faultAt, fault](TFileStep step) { return step == faultAt ? fault : 0; });
    EXPECT_STREQ(Name(CheckDataFile(held, DataPath())), row.expected);
    platform::SetFaultHook(nullptr);
    // Looking changes nothing.
    if (file == "folder")
        EXPECT_TRUE(fs::is_directory(DataPath()));
    else if (file == "missing")
        EXPECT_FALSE(fs::exists(DataPath()));
    else if (file == "table rewritten")
        EXPECT_EQ(ReadBytes(DataPath()), table);
    else
        EXPECT_EQ(ReadBytes(DataPath()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckTest, ::testing::ValuesIn(Rows), [](const auto &row) {
    std::string name;
    for (const char *c = row.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// What a save writes is the image the next check expects, and what a load
// reads whole is too; a short file is taken as it is.
TEST_F(CheckTest, ImagesOfASaveAndOfALoad)
{
    auto table = Cards();
    ASSERT_TRUE(SaveTable(*table, DataPath()));
    EXPECT_EQ(CheckDataFile(TableImage(*table), DataPath()), dcSame);

    auto loaded = std::make_unique<TCardTable>();
    ASSERT_EQ(LoadTable(*loaded, DataPath()).outcome, loLoaded);
    EXPECT_EQ(CheckDataFile(TableImage(*loaded), DataPath()), dcSame);
    EXPECT_EQ(ReadDiskImage(DataPath()).bytes, TableBytes(*table));

    WriteBytes(DataPath(), "court");
    const TDiskImage shortImage = ReadDiskImage(DataPath());
    EXPECT_TRUE(shortImage.exists);
    EXPECT_EQ(shortImage.bytes, "court");
    EXPECT_EQ(CheckDataFile(shortImage, DataPath()), dcSame);

    fs::remove(DataPath());
    const TDiskImage none = ReadDiskImage(DataPath());
    EXPECT_FALSE(none.exists);
    EXPECT_EQ(CheckDataFile(none, DataPath()), dcSame);
}

// The session keeps the image of each start, creation and save, and its
// save compares the file with it: each start, then another program's save,
// then this session's own.
TEST_F(CheckTest, SessionKeepsTheImageOfWhatItReadOrWrote)
{
    const std::string whole = TableBytes(*Cards());
    const struct TCase {
        const char *name;
        const char *before; // "whole", "short", "none" (the creation accepted), "declined", "unopenable"
        TDiskCheck atStart; // the check right after the start
    } cases[] = {
        {"a whole file", "whole", dcSame},
        {"a short file", "short", dcSame},
        {"the file created", "none", dcSame},
        {"no file, its creation declined", "declined", dcSame},
        {"a file that cannot be opened", "unopenable", dcChanged},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        fs::remove(DataPath(), error);
        const std::string before = c.before == std::string("short") ? whole.substr(0, 1000) : whole;
        if (c.before == std::string("whole") || c.before == std::string("short") ||
            c.before == std::string("unopenable"))
            WriteBytes(DataPath(), before);

        TCardSession s(DataPath());
        s.StartUp();
        if (c.before == std::string("unopenable"))
            platform::SetFaultHook([](TFileStep step) { return step == TFileStep::OpenRead ? EACCES : 0; });
        s.LoadAtStartUp();
        platform::SetFaultHook(nullptr);
        if (c.before == std::string("none")) {
            ASSERT_EQ(s.CreateDataFile().outcome, coCreated);
        }
        EXPECT_EQ(CheckDataFile(s.diskImage(), DataPath()), c.atStart);

        // Another program saves other cards.
        auto other = Cards();
        SetCardField(other->card(4), cfNom, "Autre");
        WriteBytes(DataPath(), TableBytes(*other));
        EXPECT_EQ(CheckDataFile(s.diskImage(), DataPath()), dcChanged);
        // Saves are refused after a file that could not be opened: nothing
        // is written, nothing asked.
        const bool refused = c.before == std::string("unopenable");
        EXPECT_EQ(s.Save().outcome, refused ? svRefused : svChangedElsewhere);

        // A save that fails keeps the image: the difference stays.
        platform::SetFaultHook([](TFileStep) { return EIO; });
        EXPECT_NE(s.Save(TIfChanged::WriteOver).outcome, svSaved);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(CheckDataFile(s.diskImage(), DataPath()), dcChanged);

        // Written over (the user said so): the file is this session's again.
        if (!refused) {
            EXPECT_EQ(s.Save(TIfChanged::WriteOver).outcome, svSaved);
            EXPECT_EQ(CheckDataFile(s.diskImage(), DataPath()), dcSame);
            EXPECT_EQ(s.diskImage().bytes, TableBytes(s.table()));
            fs::remove(DataPath());
            EXPECT_EQ(CheckDataFile(s.diskImage(), DataPath()), dcMissing);
        }
    }
}
