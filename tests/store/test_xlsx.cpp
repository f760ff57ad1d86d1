/*
 * Checks the xlsx export, from the text of one cell up to the file on disk. The first two tests
 * need no folder: they compare strings given by XlsxCellText and read XlsxHeaders at positions
 * worked out from the field. The XlsxTest cases export a small table into the test's own folder,
 * then look at the bytes written, at the folder's entries and, for the faults, at whether the
 * former file still holds its text. TTempFolderMoved must outlive the exports it is meant for, as
 * its destructor puts the environment back.
 */
#include "storetest.h"
#include "xlsxexport.h"

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace cardstore;
using namespace storetest;

namespace {

// The system's folder for temporary files, where the writer's scratch
// folder goes, moved for one test.
class TTempFolderMoved {
public:
    explicit TTempFolderMoved(const std::string &path)
    {
        // getenv gives null for an unset variable, and m_former then stays empty. The value is
        // copied because a later setenv may invalidate the pointer.
        if (const char *former = std::getenv(Name))
            m_former = former;
        Set(path.c_str());
    }
    // An empty m_former stands for "was not set", so the variable is removed rather than set to an
    // empty text.
    ~TTempFolderMoved() { Set(m_former.empty() ? nullptr : m_former.c_str()); }

private:
#ifdef _WIN32
    static constexpr const char *Name = "TMP";
    // The system calls and the C runtime keep separate copies of the environment, so both are
    // changed. A null value deletes the variable: SetEnvironmentVariableA takes null for that,
    // _putenv_s an empty string.
    static void Set(const char *value)
    {
        SetEnvironmentVariableA("TMP", value);
        SetEnvironmentVariableA("TEMP", value);
        _putenv_s("TMP", value ? value : "");
    }
#else
    static constexpr const char *Name = "TMPDIR";
    // The 1 makes setenv replace a value already there.
    static void Set(const char *value) { value ? setenv(Name, value, 1) : unsetenv(Name); }
#endif
    std::string m_former;
};

class XlsxTest : public TempFolderTest {
protected:
    std::string XlsxPath() const { return Path(XlsxFileName); }
    // Card 1 has a number with a leading zero, card 5 a text that looks like a formula, and the
    // cards between them are left as constructed.
    std::unique_ptr<TCardTable> Cards() const
    {
        auto table = std::make_unique<TCardTable>();
        SetCardField(table->card(1), cfNom, "Dupont");
        SetCardField(table->card(1), cfTel1, "0612345678");
        SetCardField(table->card(5), cfCommentaire, "=1+1");
        return table;
    }
};

// A zip archive whole: its first entry's header, and its end record last.
bool IsWholeZip(const std::string &bytes)
{
    // The end record takes 22 bytes when the archive has no comment, so in a file of 1000 bytes
    // its signature must start at 978; a cut file fails this. The size test comes first and keeps
    // the subtraction from wrapping.
    return bytes.size() > 100 && bytes.compare(0, 4, "PK\x03\x04") == 0 &&
        bytes.rfind("PK\x05\x06") == bytes.size() - 22;
}

} // namespace

TEST(XlsxCellTextTest, ValidTextAndWhatSpreadsheetsWouldMisread)
{
    // Invalid UTF-8, NUL, U+FFFE and U+FFFF are expected as U+FFFD (EF BF BD). A typed "_x0041_"
    // would be read by a spreadsheet as "A", so its first underscore is itself escaped as
    // "_x005F_"; this needs a small x, four hexadecimal digits and the closing underscore.
    // Literals are split after "\x80" and the like because a following "b" would count as another
    // digit of the escape.
    struct TCase {
        const char *name;
        std::string field;
        std::string cell;
    } cases[] = {
        {"plain", "Dupont", "Dupont"},
        {"accents", "Éloïse Œuvre €", "Éloïse Œuvre €"},
        {"formula stays as typed", "=1+1", "=1+1"},
        {"leading zeros", "0612345678", "0612345678"},
        {"control characters stay for the writer to escape", "a\tb\rc\x01", "a\tb\rc\x01"},
        {"NUL", std::string("a\0b", 3),
         "a\xEF\xBF\xBD"
         "b"},
        {"cut character", "caf\xC3", "caf\xEF\xBF\xBD"},
        {"Latin-1 byte", "caf\xE9s", "caf\xEF\xBF\xBDs"},
        {"lone continuation",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"U+FFFE", "a\xEF\xBF\xBE", "a\xEF\xBF\xBD"},
        {"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBD"},
        {"U+FFFD stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"four bytes", "x😀y", "x😀y"},
        {"an escape as typed", "_x0041_", "_x005F_x0041_"},
        {"two escapes", "_x00e9__x000D_", "_x005F_x00e9__x005F_x000D_"},
        {"after text", "réf_x1234_fin", "réf_x005F_x1234_fin"},
        {"not hexadecimal", "_x00G1_", "_x00G1_"},
        {"too short", "_x041_", "_x041_"},
        {"capital X", "_X0041_", "_X0041_"},
        {"unclosed", "_x0041", "_x0041"},
        {"underscores", "__init__", "__init__"},
        {"empty", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XlsxCellText(c.field), c.cell) << c.name;
}

TEST(XlsxHeadersTest, CardNumberThenTheFieldsAsLabelled)
{
    EXPECT_STREQ(XlsxHeaders[0], "Fiche");
    // Column 0 is the card number, so a field's header stands one place after its FieldIndex.
    EXPECT_STREQ(XlsxHeaders[FieldIndex(cfDesignation) + 1], "Désignation");
    EXPECT_STREQ(XlsxHeaders[FieldIndex(cfVillePays) + 1], "Ville & Pays");
    EXPECT_STREQ(XlsxHeaders[FieldIndex(cfTel1) + 1], "Téléphone 1");
    EXPECT_STREQ(XlsxHeaders[FieldIndex(cfMail2) + 1], "Mail 2");
}

// The workbook is put in place by the exports' safe write, and the writer's
// own files go with its scratch folder: nothing is left beside the file or
// in the folder for temporary files.
TEST_F(XlsxTest, WritesAWholeWorkbookAndLeavesNothingElse)
{
    fs::create_directory(folder_ / "tmp");
    const TTempFolderMoved moved(Path("tmp"));
    // The second round exports over the workbook left by the first, so replacing an existing file
    // is covered too.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "no card" : "cards");
        const auto table = empty ? std::make_unique<TCardTable>() : Cards();
        std::string bytes;
        ASSERT_TRUE(XlsxWorkbook(*table, bytes));
        EXPECT_TRUE(IsWholeZip(bytes));
        ASSERT_TRUE(ExportXlsx(*table, XlsxPath()));
        EXPECT_TRUE(IsWholeZip(ReadBytes(XlsxPath())));
        EXPECT_EQ(Entries(), (std::vector<std::string>{XlsxFileName, "tmp"}));
        EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
    }
}

TEST_F(XlsxTest, FailedWriteKeepsTheFormerFileAndTheNextExportWrites)
{
    WriteBytes(XlsxPath(), "ancien");
    const auto table = Cards();
    int writes = 0;
    // The hook returns an errno value to make a step fail and 0 to let it go on. Steps other than
    // the two writes are neither counted nor failed.
    platform::SetFaultHook([&writes](platform::TFileStep step) {
        if (step != platform::TFileStep::Write && step != platform::TFileStep::WriteInPlace)
            return 0;
        // Only the first write fails. The hook can therefore stay in place for the second export,
        // whose writes count from 2 and pass.
        return ++writes == 1 ? ENOSPC : 0;
    });
    EXPECT_EQ(ExportXlsx(*table, XlsxPath()).fault, ffDiskFull);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(ReadBytes(XlsxPath()), "ancien");
    EXPECT_EQ(Entries(), std::vector<std::string>{XlsxFileName});

    EXPECT_TRUE(ExportXlsx(*table, XlsxPath()));
    EXPECT_TRUE(IsWholeZip(ReadBytes(XlsxPath())));
    EXPECT_EQ(Entries(), std::vector<std::string>{XlsxFileName});
}

// No scratch folder can be made (the folder for temporary files is gone):
// the export fails and touches nothing.
TEST_F(XlsxTest, NoScratchFolderFailsAndKeepsTheFormerFile)
{
    WriteBytes(XlsxPath(), "ancien");
    const TTempFolderMoved moved(Path("missing"));
    const auto table = Cards();
    EXPECT_FALSE(ExportXlsx(*table, XlsxPath()));
    EXPECT_EQ(ReadBytes(XlsxPath()), "ancien");
    // The single entry also shows that the export did not create the missing folder.
    EXPECT_EQ(Entries(), std::vector<std::string>{XlsxFileName});
}

TEST_F(XlsxTest, ReadOnlyFileForRealIsNotReplaced)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    WriteBytes(XlsxPath(), "kept");
    // On POSIX a file's mode does not prevent a rename over it, only the folder's does, so the
    // refusal has to come from the export looking at the file.
    MakeReadOnly(XlsxPath());
    EXPECT_FALSE(ExportXlsx(*Cards(), XlsxPath()));
    EXPECT_EQ(ReadBytes(XlsxPath()), "kept");
}
