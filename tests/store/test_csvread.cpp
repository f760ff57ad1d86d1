// The syntax of CSV files: encodings, separators, quoting, line breaks, the
// bounds of a row, and the same rows whatever pieces the bytes come in.
#include "csvread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cardstore;

namespace {

std::vector<TCsvRow> Rows(std::string_view bytes, TCsvScan *scan = nullptr)
{
    std::vector<TCsvRow> rows;
    const TCsvScan read = ReadCsv(bytes, [&](TCsvRow &row) { rows.push_back(row); });
    if (scan)
        *scan = read;
    return rows;
}

std::string Utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

struct TCase {
    const char *name;
    std::string bytes;
    TCsvEncoding encoding;
    char separator;
    std::vector<TCsvRow> rows;
};

const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> cases = {
        {"SemicolonsWin",
         "Nom;Prénom\r\nDupont;Jean\r\n",
         TCsvEncoding::Utf8,
         ';',
         {{"Nom", "Prénom"}, {"Dupont", "Jean"}}},
        {"CommasWin", "a,b,c\nd,e,f\n", TCsvEncoding::Utf8, ',', {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"TabsWin", "a\tb\nc\td", TCsvEncoding::Utf8, '\t', {{"a", "b"}, {"c", "d"}}},
        // A comma inside the cells of a ";" file: the count that holds on most rows wins.
        {"MostConsistentCountWins",
         "Nom;Rue\nDupont;1, rue Haute\nMartin;2 rue Basse\nDurand;3, place, Neuve\n",
         TCsvEncoding::Utf8,
         ';',
         {{"Nom", "Rue"},
          {"Dupont", "1, rue Haute"},
          {"Martin", "2 rue Basse"},
          {"Durand", "3, place, Neuve"}}},
        {"SepLineObeyed", "sep=,\r\na;b,c\r\n", TCsvEncoding::Utf8, ',', {{"a;b", "c"}}},
        {"QuotedSeparatorsAndQuotes",
         "a;\"b;c\";\"dit \"\"Jo\"\"\"\n",
         TCsvEncoding::Utf8,
         ';',
         {{"a", "b;c", "dit \"Jo\""}}},
        {"LineBreaksInQuotesAreOneBlank",
         "\"1 rue\r\nHaute\";\"x\ny\";\"p\rq\";\"two\n\nbreaks\"\n",
         TCsvEncoding::Utf8,
         ';',
         {{"1 rue Haute", "x y", "p q", "two  breaks"}}},
        {"QuoteInsidePlainCellIsALetter", "a\"b;c\n", TCsvEncoding::Utf8, ';', {{"a\"b", "c"}}},
        {"AfterClosingQuoteJoins", "\"ab\"c;d\n", TCsvEncoding::Utf8, ';', {{"abc", "d"}}},
        {"EmptyLinesGiveNoRow",
         "a;b\n\n\r\nc;d\n;\n",
         TCsvEncoding::Utf8,
         ';',
         {{"a", "b"}, {"c", "d"}, {"", ""}}},
        {"LastLineWithoutEnd", "a;b\nc;\"d", TCsvEncoding::Utf8, ';', {{"a", "b"}, {"c", "d"}}},
        {"LeadingZerosAndPlusStay",
         "0612;+33 1;007\n0612;+33 1;007",
         TCsvEncoding::Utf8,
         ';',
         {{"0612", "+33 1", "007"}, {"0612", "+33 1", "007"}}},
        {"Utf8Bom",
         "\xEF\xBB\xBFNom;Ville\nLévy;Sète\n",
         TCsvEncoding::Utf8Bom,
         ';',
         {{"Nom", "Ville"}, {"Lévy", "Sète"}}},
        {"Windows1252",
         "Nom;Ville\nL\xE9vy;S\xE8te \x80\n",
         TCsvEncoding::Windows1252,
         ';',
         {{"Nom", "Ville"}, {"Lévy", "Sète €"}}},
        {"Windows1252UndefinedByteReplaced",
         "a;\x81\nb;c\n",
         TCsvEncoding::Windows1252,
         ';',
         {{"a", "\xEF\xBF\xBD"}, {"b", "c"}}},
        {"Utf16Le",
         Utf16(u"Nom,Ville\r\nL\u00e9vy,S\u00e8te\r\n\U0001F600,x\r\n", false),
         TCsvEncoding::Utf16Le,
         ',',
         {{"Nom", "Ville"}, {"Lévy", "Sète"}, {"\xF0\x9F\x98\x80", "x"}}},
        {"Utf16Be", Utf16(u"a\tb\nc\td\n", true), TCsvEncoding::Utf16Be, '\t', {{"a", "b"}, {"c", "d"}}},
    };
    return cases;
}

void PrintTo(const TCase &c, std::ostream *out) { *out << c.name; }

class CsvSyntax : public ::testing::TestWithParam<TCase> { };

TEST_P(CsvSyntax, ReadsAsWritten)
{
    const TCase &c = GetParam();
    TCsvScan scan;
    EXPECT_EQ(Rows(c.bytes, &scan), c.rows);
    EXPECT_EQ(scan.dialect.encoding, c.encoding);
    EXPECT_EQ(scan.dialect.separator, c.separator);
}

// The same rows whatever the size of the pieces: a letter, a CRLF or a
// UTF-16 pair cut between two pieces.
TEST_P(CsvSyntax, SameRowsInAnyPieces)
{
    const TCase &c = GetParam();
    const TCsvDialect dialect = SniffCsv(c.bytes);
    for (std::size_t piece : {1, 2, 3, 5}) {
        TCsvSniffer sniffer;
        for (std::size_t at = 0; at < c.bytes.size(); at += piece)
            sniffer.Feed(std::string_view(c.bytes).substr(at, piece));
        const TCsvDialect pieced = sniffer.Finish();
        EXPECT_EQ(pieced.encoding, dialect.encoding);
        EXPECT_EQ(pieced.separator, dialect.separator);
        std::vector<TCsvRow> rows;
        TCsvParser parser(dialect, [&](TCsvRow &row) { rows.push_back(row); });
        for (std::size_t at = 0; at < c.bytes.size(); at += piece)
            parser.Feed(std::string_view(c.bytes).substr(at, piece));
        parser.Finish();
        EXPECT_EQ(rows, c.rows) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CsvSyntax, ::testing::ValuesIn(Cases()),
                         [](const auto &param) { return std::string(param.param.name); });

// A cell past its bound, and a row past its columns, are cut and said so;
// the rows after them are read as ever.
TEST(CsvBounds, LongCellsAndManyColumnsAreCut)
{
    std::string bytes = "a;" + std::string(MaxCsvCellBytes + 100, 'x') + "é\n";
    for (std::size_t i = 0; i < MaxCsvColumns + 10; ++i)
        bytes += "c;";
    bytes += "\nb;c\n";
    TCsvScan scan;
    const std::vector<TCsvRow> rows = Rows(bytes, &scan);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], std::string(MaxCsvCellBytes, 'x'));
    EXPECT_EQ(rows[1].size(), MaxCsvColumns);
    EXPECT_EQ(rows[2], (TCsvRow{"b", "c"}));
    EXPECT_EQ(scan.cutRows, 2);
}

// A quote never closed runs to the end of the file: one row, cut at its
// bound, and nothing held beyond it.
TEST(CsvBounds, QuoteNeverClosed)
{
    const std::string bytes = "a;\"b\n" + std::string(3 * MaxCsvCellBytes, 'y');
    TCsvScan scan;
    const std::vector<TCsvRow> rows = Rows(bytes, &scan);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].size(), MaxCsvCellBytes);
    EXPECT_EQ(scan.cutRows, 1);
}

// A letter cut by the bound is left out whole.
TEST(CsvBounds, CutBetweenWholeLetters)
{
    const std::string bytes = std::string(MaxCsvCellBytes - 1, 'x') + "éé;b\n";
    const std::vector<TCsvRow> rows = Rows(bytes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], std::string(MaxCsvCellBytes - 1, 'x'));
}

} // namespace
