#include "export.h"
#include "storetest.h"

#include <algorithm>
#include <memory>

#ifndef _WIN32
#include <locale.h>
#endif

using namespace cardstore;
using namespace storetest;

namespace {

const std::string EmptyLine = ";;;;;;;;;;;;\r\n";

std::vector<std::string> Lines(const std::string &csv)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < csv.size()) {
        const std::size_t end = csv.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(csv.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> Columns(const std::string &line)
{
    std::vector<std::string> columns(1);
    for (char c : line) {
        if (c == ';')
            columns.emplace_back();
        else
            columns.back() += c;
    }
    return columns;
}

class ExportTest : public TempFolderTest {
protected:
    std::string CsvPath() const { return Path(ExportFileName); }
};

TEST_F(ExportTest, EmptyTableGives999LinesOfSemicolons)
{
    auto table = std::make_unique<TCardTable>();
    std::string expected;
    for (int n = 0; n < 999; ++n)
        expected += EmptyLine;
    ASSERT_EQ(expected.size(), 13986u);
    EXPECT_EQ(CsvText(*table), expected);

    ASSERT_TRUE(ExportCsv(*table, CsvPath()));
    EXPECT_EQ(ReadBytes(CsvPath()), expected);
    EXPECT_EQ(Entries(), std::vector<std::string>{ExportFileName});
}

TEST_F(ExportTest, FieldsInRecordOrderOneLinePerCard)
{
    auto table = std::make_unique<TCardTable>();
    for (int f = 1; f <= FieldCount; ++f)
        SetCardField(table->card(2), static_cast<TCardField>(f), "f" + std::to_string(f));
    SetCardField(table->card(3), cfNom, "Dupont");
    SetCardField(table->card(999), cfMail2, "x@y.fr");
    SetCardField(table->card(500), cfRue, "1;2");
    SetCardField(table->card(501), cfRue, "dit \"le\";x");
    SetCardField(table->card(502), cfRue, "a\"b\"");
    SetCardField(table->card(503), cfRue, "\"x\" y");

    const std::vector<std::string> lines = Lines(CsvText(*table));
    ASSERT_EQ(lines.size(), 999u);
    EXPECT_EQ(lines[1], "f1;f2;f3;f4;f5;f6;f7;f8;f9;f10;f11;f12;f13");
    // A surname alone is the fourth column.
    EXPECT_EQ(lines[2], ";;;Dupont;;;;;;;;;");
    const std::vector<std::string> surnameColumns = Columns(lines[2]);
    ASSERT_EQ(surnameColumns.size(), 13u);
    EXPECT_EQ(surnameColumns[3], "Dupont");
    EXPECT_EQ(lines[998], ";;;;;;;;;;;;x@y.fr");
    // A field that holds a ';', or starts with a quote, is quoted, its own
    // quotes doubled; a quote further in a field without ';' stays as it is.
    EXPECT_EQ(lines[499], ";;;;;\"1;2\";;;;;;;");
    EXPECT_EQ(lines[500], ";;;;;\"dit \"\"le\"\";x\";;;;;;;");
    EXPECT_EQ(lines[501], ";;;;;a\"b\";;;;;;;");
    EXPECT_EQ(lines[502], ";;;;;\"\"\"x\"\" y\";;;;;;;");
    for (int n : {1, 4, 498, 504, 998})
        EXPECT_EQ(lines[static_cast<std::size_t>(n - 1)], ";;;;;;;;;;;;") << "card " << n;
}

// What glibc's iconv gives for Windows-1252 with transliteration, and
// Windows' own best fit in code page 1252 (run under Wine), and what becomes
// of bytes that are not UTF-8.
struct TConversion {
    const char *name;
    std::string utf8;
    std::string ansi;
};

const TConversion Conversions[] = {
    {"e acute", "é", "\xE9"},
    {"euro", "€", "\x80"},
    {"oe", "œ", "\x9C"},
    {"OE", "Œuvre", "\x8Cuvre"},
    {"word", "Café crème", "Caf\xE9 cr\xE8me"},
    {"a macron", "ā", "a"},
    {"o double acute", "ő", "o"},
    {"no best fit", "字", "?"},
    {"four-byte character", "x😀y", "x?y"},
    {"cut after the first byte", "\xC3", "?"},
    {"cut euro after two bytes", "ab\xE2\x82", "ab?"},
    {"cut four-byte after three", "\xF0\x9F\x98", "?"},
    {"valid then cut", "é\xC3", "\xE9?"},
    {"lone continuation",
     "a\x80"
     "b",
     "a?b"},
    {"Latin-1 byte", "caf\xE9s", "caf?s"},
    {"byte 255", "\xFF\xFF", "??"},
    {"overlong slash", "\xC0\xAF", "??"},
    {"surrogate", "\xED\xA0\x80", "???"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
    {"ascii", "plain, text", "plain, text"},
};

TEST_F(ExportTest, CodePageConversion)
{
    for (const auto &c : Conversions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::Utf8ToAnsi(c.utf8), c.ansi);

        auto table = std::make_unique<TCardTable>();
        SetCardField(table->card(1), cfDesignation, c.utf8);
        SetCardField(table->card(1), cfMail2, c.utf8);
        const std::vector<std::string> lines = Lines(CsvText(*table));
        ASSERT_EQ(lines.size(), 999u);
        EXPECT_EQ(lines[0], c.ansi + ";;;;;;;;;;;;" + c.ansi);
    }
}

// Each field is converted on its own: a character cut by the capacity ends
// in '?' and does not swallow the separator or the next field.
TEST_F(ExportTest, CutCharacterAtTheEndOfAFieldBecomesAQuestionMark)
{
    auto table = std::make_unique<TCardTable>();
    const std::string letters29(29, 'x');
    SetCardField(table->card(1), cfNom, letters29 + "é");
    SetCardField(table->card(1), cfPrenom, "Éric");
    SetCardField(table->card(1), cfMail1, std::string(29, 'm') + "€");
    EXPECT_EQ(Lines(CsvText(*table))[0],
              ";;;" + letters29 + "?;\xC9ric;;;;;;;" + std::string(29, 'm') + "?;");
}

// A field holding line breaks (a file written elsewhere, or damaged) still
// gives one line per card: each CR and each LF is one blank, and nothing
// else changes.
TEST_F(ExportTest, LineBreaksInAFieldAreBlanks)
{
    struct TCase {
        const char *name;
        std::string field;
        std::string written;
    } cases[] = {
        {"CR", "a\rb", "a b"},
        {"LF", "a\nb", "a b"},
        {"CR LF", "Ligne un\r\nLigne deux", "Ligne un  Ligne deux"},
        {"LF CR", "a\n\rb", "a  b"},
        // A leading CR is one of the starts that a spreadsheet may read as a
        // formula: the field is guarded even though the CR becomes a blank.
        {"at both ends", "\r\nmot\n", "'  mot "},
        {"only breaks", "\r\n\r", "'   "},
        {"LF first", "\nmot", " mot"},
        {"other control characters stay", "a\tb,c\x01", "a\tb,c\x01"},
        {"with an accent", "\xC3\xA9\n\xC3\xA0", "\xE9 \xE0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<TCardTable>();
        SetCardField(table->card(1), cfDesignation, c.field);
        SetCardField(table->card(500), cfVillePays, c.field);
        SetCardField(table->card(999), cfMail2, c.field);
        SetCardField(table->card(999), cfNom, "Fin");
        const std::string csv = CsvText(*table);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 999);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\r'), 999);
        const std::vector<std::string> lines = Lines(csv);
        ASSERT_EQ(lines.size(), 999u);
        EXPECT_EQ(lines[0], c.written + ";;;;;;;;;;;;");
        EXPECT_EQ(lines[499], ";;;;;;" + c.written + ";;;;;;");
        EXPECT_EQ(lines[998], ";;;Fin;;;;;;;;;" + c.written);
        EXPECT_EQ(lines[1] + "\r\n", EmptyLine);
        // The table is only read.
        EXPECT_EQ(GetCardField(table->card(1), cfDesignation), c.field);
    }
}

// What a spreadsheet would run as a formula is written after an apostrophe;
// a telephone number as typed, and every other field, byte for byte.
TEST_F(ExportTest, FormulaStartsAreGuardedTelephoneNumbersAreNot)
{
    struct TCase {
        const char *field;
        const char *written;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"-2-3", "-2-3"}, // a telephone number's characters only
        {"-2*3", "'-2*3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\r=1", "' =1"},
        {"=", "'="},
        {"-", "'-"},
        {"+", "'+"},
        {"--", "'--"},
        {"+33 6 12 34 56 78", "+33 6 12 34 56 78"},
        {"+33 (0)6 12.34.56/78", "+33 (0)6 12.34.56/78"},
        {"-06-12-34", "-06-12-34"},
        {"++33 6", "'++33 6"},
        {"+33 6 12 poste 4", "'+33 6 12 poste 4"},
        {"+33\t6", "'+33\t6"},
        {"=1;2", "\"'=1;2\""}, // guarded, then quoted for its ';'
        {"=\"a\"", "'=\"a\""}, // the quote is no longer first
        {"'=1", "''=1"},       // so that reading takes off one only
        {"''+x", "'''+x"},
        {"'+33 6 12", "'+33 6 12"}, // an apostrophe before a number stays alone
        {"'", "'"},
        {"'texte", "'texte"},
        {"0612345678", "0612345678"},
        {"00", "00"},
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"\"=1\"", "\"\"\"=1\"\"\""},
        {"=\xC3\x89toile", "'=\xC9toile"},
        {"@", "'@"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto table = std::make_unique<TCardTable>();
        SetCardField(table->card(7), cfTel1, c.field);
        SetCardField(table->card(7), cfCommentaire, c.field);
        const std::vector<std::string> lines = Lines(CsvText(*table));
        ASSERT_EQ(lines.size(), 999u);
        EXPECT_EQ(lines[6], std::string(";") + c.written + ";;;;;;" + c.written + ";;;;;");
        // A reader takes the apostrophe off where the rest needs the guard,
        // and nowhere else: every field comes back as it was.
        const std::string written =
            NeedsFormulaGuard(c.field) ? FormulaGuard + std::string(c.field) : c.field;
        const bool takenOff = !written.empty() && written.front() == FormulaGuard &&
            NeedsFormulaGuard(std::string_view(written).substr(1));
        EXPECT_EQ(takenOff ? written.substr(1) : written, c.field);
    }
}

TEST_F(ExportTest, TelephoneText)
{
    for (const char *number : {"0", "06 12 34 56 78", "+33 6 12", "(0)1.23/45-67", "+0"})
        EXPECT_TRUE(IsTelephoneText(number)) << number;
    for (const char *other : {"", "+", " - ", "6+1", "06 12 x", "+33\t6", "06,12", "++3", "\xD9\xA3"})
        EXPECT_FALSE(IsTelephoneText(other)) << other;
}

#ifndef _WIN32 // C locales; Windows converts with the system's code page, never the C runtime's locale
// The result does not hang on the caller's locale, and the caller's locale
// is as it was afterwards.
TEST_F(ExportTest, ConversionIgnoresAndKeepsTheCallersLocale)
{
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(platform::Utf8ToAnsi("āő"), "ao");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");

    // A locale set for this thread alone stays in place too.
    const locale_t own = newlocale(LC_ALL_MASK, "POSIX", static_cast<locale_t>(0));
    ASSERT_NE(own, static_cast<locale_t>(0));
    const locale_t before = uselocale(own);
    platform::TAnsiEncoder encoder;
    EXPECT_EQ(encoder.Convert("ā"), "a");
    EXPECT_EQ(encoder.Convert("é"), "\xE9");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), own);
    uselocale(before);
    freelocale(own);
}
#endif

TEST_F(ExportTest, LongerFormerFileIsReplacedWhole)
{
    WriteBytes(CsvPath(), std::string(50000, 'j'));
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(7), cfVillePays, "Liège");
    ASSERT_TRUE(ExportCsv(*table, CsvPath()));
    const std::string written = ReadBytes(CsvPath());
    EXPECT_EQ(written, CsvText(*table));
    EXPECT_EQ(written.size(), 13986u + 5u); // "Liège" in one byte a letter
    EXPECT_EQ(Entries(), std::vector<std::string>{ExportFileName});
}

TEST_F(ExportTest, ReadOnlyFileForRealIsNotReplaced)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    WriteBytes(CsvPath(), "kept");
    MakeReadOnly(CsvPath());
    auto table = std::make_unique<TCardTable>();
    EXPECT_FALSE(ExportCsv(*table, CsvPath()));
    EXPECT_EQ(ReadBytes(CsvPath()), "kept");
    EXPECT_EQ(Entries(), std::vector<std::string>{ExportFileName});
}

TEST_F(ExportTest, DefaultNameIsInTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    auto table = std::make_unique<TCardTable>();
    const bool exported = static_cast<bool>(ExportCsv(*table));
    fs::current_path(previous);
    EXPECT_TRUE(exported);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Pavix.csv"});
    EXPECT_EQ(fs::file_size(folder_ / "Pavix.csv"), 13986u);
}

} // namespace
