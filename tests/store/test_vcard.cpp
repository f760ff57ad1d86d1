/*
 * Checks the vCard text made from a table of cards, and its export to a file, against lines
 * written out by hand. Cases() pairs the fields of one card with the text they must give; VCard()
 * frames the expected lines and WithoutUids() takes the identifiers out of the real text so that
 * the two can be compared. ExpectWellFormed() holds any text to the line rules, including one from
 * a table filled at random. The export tests compare the file with VCardText() and make writes
 * fail through the platform's fault hook. Identifiers are tested apart, for shape, uniqueness and
 * stability.
 */
#include "storetest.h"
#include "vcard.h"

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>

using namespace cardstore;
using namespace storetest;
using namespace std::string_literals;

namespace {

// Together with "ADR:;;" and the semicolon after it, this street fills 57 of the 75 bytes of a
// line.
const std::string R50(50, 'r');
// One-byte letters that bring the next character to a chosen column: after the 57 bytes of the
// street, T(17) leaves a single byte free.
std::string T(std::size_t n) { return std::string(n, 't'); }
std::string Commas(std::size_t n) { return std::string(n, ','); }
// What Commas(n) becomes in the output, two bytes for each comma: 35 of them take 70 bytes, which
// fill a line exactly after "NOTE:".
std::string EscapedCommas(std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += "\\,";
    return text;
}

// The replacement character U+FFFD in UTF-8, three bytes. A character cut short but valid so far
// gives one of them, as for F0 9F 98; bytes that can begin nothing give one each, as for C0 AF.
const std::string Fffd = "\xEF\xBF\xBD";

// The text with its UID lines left out: each card's UID is tested on its own.
std::string WithoutUids(const std::string &text)
{
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        // A last line without CR LF is kept up to the end of the text, so the comparison still
        // sees that its line end is missing.
        end = end == std::string::npos ? text.size() : end + 2;
        // Compared at the start of a line only, so "UID:" inside a note stays. Dropping one line
        // is enough: "UID:", the prefix and the UUID take 49 bytes and are not folded.
        if (text.compare(at, 4, "UID:") != 0)
            kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

// One vCard: its content lines between BEGIN and END, each physical line
// written out (a folded line as its pieces, continuations with their blank).
std::string VCard(std::initializer_list<std::string> lines)
{
    // No UID line is written here, so the result can only be compared with text that went through
    // WithoutUids().
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text + "END:VCARD\r\n";
}

// One card and the whole text it must give. The fields not listed stay empty.
struct TVCardCase {
    const char *name;
    // Set in this order, each as raw bytes, which may be invalid UTF-8 on purpose.
    std::vector<std::pair<TCardField, std::string>> fields;
    std::string expected;
};

// The table also fixes how types are chosen. A surname or first name with more than blanks makes
// address and numbers HOME; failing that, a designation makes them WORK; with neither, the address
// has no type and a number is VOICE. A French mobile is CELL in each of these.
const std::vector<TVCardCase> &Cases()
{
    // A fold never splits a character or an escape. After 57 + 17 = 74 bytes, a two-byte "é" would
    // reach 76 and moves whole to the next line; after 73 it ends at 75 and stays. An emoji takes
    // four bytes: it stays after 71 (57 + 14) and moves after 73.
    static const std::vector<TVCardCase> cases = {
        {"every field",
         {{cfDesignation, "Plomberie Martin"},
          {cfCommentaire, "Vient le mardi"},
          {cfCategorie, "Artisans"},
          {cfNom, "Martin"},
          {cfPrenom, "Hélène"},
          {cfRue, "12 rue des Lilas"},
          {cfVillePays, "45000 Orléans France"},
          {cfTel1, "02 38 11 22 33"},
          {cfTel2, "06 12 34 56 78"},
          {cfTel3, "01"},
          {cfTel4, "02"},
          {cfMail1, "helene@exemple.fr"},
          {cfMail2, "h.martin@exemple.fr"}},
         VCard({"N:Martin;Hélène;;;", "FN:Hélène Martin", "ORG:Plomberie Martin",
                "ADR;TYPE=HOME:;;12 rue des Lilas;45000 Orléans France;;;",
                "TEL;TYPE=HOME,VOICE:02 38 11 22 33", "TEL;TYPE=CELL:06 12 34 56 78",
                "TEL;TYPE=HOME,VOICE:01", "TEL;TYPE=HOME,VOICE:02", "EMAIL;TYPE=INTERNET:helene@exemple.fr",
                "EMAIL;TYPE=INTERNET:h.martin@exemple.fr", "CATEGORIES:Artisans", "NOTE:Vient le mardi"})},
        {"only a first name", {{cfPrenom, "Paul"}}, VCard({"N:;Paul;;;", "FN:Paul"})},
        {"only a surname", {{cfNom, "Dubois"}}, VCard({"N:Dubois;;;;", "FN:Dubois"})},
        {"only a telephone",
         {{cfTel3, "06 12 34 56 78"}},
         VCard({"N:;;;;", "FN:06 12 34 56 78", "TEL;TYPE=CELL:06 12 34 56 78"})},
        {"the designation names a card without a name",
         {{cfDesignation, "Mairie"}, {cfMail1, "mairie@exemple.fr"}, {cfCommentaire, "Accueil"}},
         VCard(
             {"N:;;;;", "FN:Mairie", "ORG:Mairie", "EMAIL;TYPE=INTERNET:mairie@exemple.fr", "NOTE:Accueil"})},
        {"a firm's address is its place of work",
         {{cfDesignation, "Mairie"}, {cfRue, "1 place Neuve"}},
         VCard({"N:;;;;", "FN:Mairie", "ORG:Mairie", "ADR;TYPE=WORK:;;1 place Neuve;;;;"})},
        {"a person's numbers are their home's, mobiles apart",
         {{cfPrenom, "Paul"},
          {cfTel1, "01 23 45 67 89"},
          {cfTel2, "07 12 34 56 78"},
          {cfTel4, "+44 20 7946 0958"}},
         VCard({"N:;Paul;;;", "FN:Paul", "TEL;TYPE=HOME,VOICE:01 23 45 67 89", "TEL;TYPE=CELL:07 12 34 56 78",
                "TEL;TYPE=HOME,VOICE:+44 20 7946 0958"})},
        {"a surname alone makes the numbers home ones",
         {{cfNom, "Dubois"}, {cfDesignation, "Mairie"}, {cfTel3, "02 38 11 22 33"}},
         VCard({"N:Dubois;;;;", "FN:Dubois", "ORG:Mairie", "TEL;TYPE=HOME,VOICE:02 38 11 22 33"})},
        {"a firm's numbers are its place of work's, mobiles apart",
         {{cfDesignation, "Mairie"}, {cfTel1, "02 38 11 22 33"}, {cfTel2, "06 12 34 56 78"}},
         VCard({"N:;;;;", "FN:Mairie", "ORG:Mairie", "TEL;TYPE=WORK,VOICE:02 38 11 22 33",
                "TEL;TYPE=CELL:06 12 34 56 78"})},
        {"names of blanks name no one: the firm's numbers",
         {{cfNom, "  "}, {cfDesignation, "Mairie"}, {cfTel1, "02 38 11 22 33"}},
         VCard({"N:  ;;;;", "FN:Mairie", "ORG:Mairie", "TEL;TYPE=WORK,VOICE:02 38 11 22 33"})},
        {"neither a name nor a firm: a voice number only",
         {{cfCategorie, "Urgences"}, {cfTel1, "15"}},
         VCard({"N:;;;;", "FN:Urgences", "TEL;TYPE=VOICE:15", "CATEGORIES:Urgences"})},
        {"only a town", {{cfVillePays, "Lyon"}}, VCard({"N:;;;;", "FN:Lyon", "ADR:;;;Lyon;;;"})},
        {"only a street",
         {{cfRue, "1 rue Neuve"}},
         VCard({"N:;;;;", "FN:1 rue Neuve", "ADR:;;1 rue Neuve;;;;"})},
        {"only a category and a second mail",
         {{cfCategorie, "Amis"}, {cfMail2, "a@b.fr"}},
         VCard({"N:;;;;", "FN:Amis", "EMAIL;TYPE=INTERNET:a@b.fr", "CATEGORIES:Amis"})},
        {"blanks around the names stay in N, not in FN",
         {{cfNom, " Dupont "}, {cfPrenom, "  Anne"}},
         VCard({"N: Dupont ;  Anne;;;", "FN:Anne Dupont"})},
        {"a name of blanks gives way to the first field with more",
         {{cfNom, "   "}, {cfCommentaire, " Voir Lyon "}},
         VCard({"N:   ;;;;", "FN:Voir Lyon", "NOTE: Voir Lyon "})},
        {"a card of blanks alone", {{cfRue, "  "}}, VCard({"N:;;;;", "FN:  ", "ADR:;;  ;;;;"})},
        {"backslash, comma and semicolon",
         {{cfDesignation, "A\\B; C, D"},
          {cfNom, "O'Neil;Smith"},
          {cfPrenom, "Jean,Luc"},
          {cfRue, "3, rue X; bât. B"},
          {cfVillePays, "Paris\\France"},
          {cfTel1, "+33 (0)1;2"},
          {cfMail1, "a,b@c.fr"},
          {cfCategorie, "Amis, famille"},
          {cfCommentaire, "un; deux, trois\\"}},
         VCard({"N:O'Neil\\;Smith;Jean\\,Luc;;;", "FN:Jean\\,Luc O'Neil\\;Smith", "ORG:A\\\\B\\; C\\, D",
                "ADR;TYPE=HOME:;;3\\, rue X\\; bât. B;Paris\\\\France;;;", "TEL;TYPE=HOME,VOICE:+33 (0)1\\;2",
                "EMAIL;TYPE=INTERNET:a\\,b@c.fr", "CATEGORIES:Amis\\, famille",
                "NOTE:un\\; deux\\, trois\\\\"})},
        {"line breaks",
         {{cfCommentaire, "a\rb\nc\r\n\r\nd\n\re"}, {cfRue, "\r\nRue\r"}},
         VCard({"N:;;;;", "FN:a\\nb\\nc\\n\\nd\\n\\ne", "ADR:;;\\nRue\\n;;;;",
                "NOTE:a\\nb\\nc\\n\\nd\\n\\ne"})},
        {"control characters",
         {{cfCommentaire,
           "a\x01"
           "b\tc\x7F\x1B"
           "d\0e"s}},
         VCard({"N:;;;;", "FN:a" + Fffd + "b\tc" + Fffd + Fffd + "d" + Fffd + "e",
                "NOTE:a" + Fffd + "b\tc" + Fffd + Fffd + "d" + Fffd + "e"})},
        {"invalid bytes",
         {{cfNom, "caf\xE9"},
          {cfPrenom, "x\xC3"},
          {cfRue, "\xED\xA0\x80"},
          {cfVillePays, "\xF0\x9F\x98"},
          {cfTel1, "\xFF\xFE"},
          {cfMail1,
           "a\x80"
           "b"},
          {cfCategorie, "\xC0\xAF"},
          {cfCommentaire, "é\xE2\x82"}},
         VCard({"N:caf" + Fffd + ";x" + Fffd + ";;;", "FN:x" + Fffd + " caf" + Fffd,
                "ADR;TYPE=HOME:;;" + Fffd + Fffd + Fffd + ";" + Fffd + ";;;",
                "TEL;TYPE=HOME,VOICE:" + Fffd + Fffd, "EMAIL;TYPE=INTERNET:a" + Fffd + "b",
                "CATEGORIES:" + Fffd + Fffd, "NOTE:é" + Fffd})},
        {"a surname cut inside its last letter",
         {{cfNom, std::string(29, 'x') + "\xC3"}},
         VCard({"N:" + std::string(29, 'x') + Fffd + ";;;;", "FN:" + std::string(29, 'x') + Fffd})},
        // "ADR:;;", a 50-byte street and ";" take 57 bytes: the town meets
        // the fold after 18 more.
        {"75 bytes, then the fold",
         {{cfRue, R50}, {cfVillePays, T(18)}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(18), " ;;;"})},
        {"an accented letter on the fold",
         {{cfRue, R50}, {cfVillePays, T(17) + "éxyz"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(17), " éxyz;;;"})},
        {"an accented letter just before the fold",
         {{cfRue, R50}, {cfVillePays, T(16) + "éxyz"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(16) + "é", " xyz;;;"})},
        {"a euro sign on the fold",
         {{cfRue, R50}, {cfVillePays, T(16) + "€z"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(16), " €z;;;"})},
        {"an emoji on the fold",
         {{cfRue, R50}, {cfVillePays, T(16) + "😀z"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(16), " 😀z;;;"})},
        {"an emoji that ends the line",
         {{cfRue, R50}, {cfVillePays, T(14) + "😀z"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(14) + "😀", " z;;;"})},
        {"an escape on the fold",
         {{cfRue, R50}, {cfVillePays, T(17) + ",z"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(17), " \\,z;;;"})},
        {"a replaced byte on the fold",
         {{cfRue, R50}, {cfVillePays, T(16) + "\xE9z"}},
         VCard({"N:;;;;", "FN:" + R50, "ADR:;;" + R50 + ";" + T(16), " " + Fffd + "z;;;"})},
        {"75 bytes of escapes are one line",
         {{cfCommentaire, Commas(35)}},
         VCard({"N:;;;;", "FN:" + EscapedCommas(35), "NOTE:" + EscapedCommas(35)})},
        {"one byte more folds",
         {{cfCommentaire, Commas(35) + "x"}},
         VCard({"N:;;;;", "FN:" + EscapedCommas(35) + "x", "NOTE:" + EscapedCommas(35), " x"})},
        // 210 bytes: the continuations fold at 75 bytes too, their blank
        // counted.
        {"continuation lines fold too",
         {{cfRue, Commas(50)}, {cfVillePays, Commas(50)}},
         VCard({"N:;;;;", "FN:" + EscapedCommas(36), " " + EscapedCommas(14), "ADR:;;" + EscapedCommas(34),
                " " + EscapedCommas(16) + ";" + EscapedCommas(20), " " + EscapedCommas(30) + ";;;"})},
        {"emoji across two lines",
         {{cfRue, "😀😀😀😀😀😀😀😀😀😀😀😀ab"}, {cfVillePays, "😀😀😀😀😀😀😀😀😀😀😀😀cd"}},
         VCard({"N:;;;;", "FN:😀😀😀😀😀😀😀😀😀😀😀😀ab", "ADR:;;😀😀😀😀😀😀😀😀😀😀😀😀ab;😀😀😀😀", " 😀😀😀😀😀😀😀😀cd;;;"})},
        {"the longest names need no fold",
         {{cfNom, std::string(30, 'n')}, {cfPrenom, std::string(24, 'p') + "éèà"}},
         VCard({"N:" + std::string(30, 'n') + ";" + std::string(24, 'p') + "éèà;;;",
                "FN:" + std::string(24, 'p') + "éèà " + std::string(30, 'n')})},
        {"a long escaped name folds",
         {{cfNom, Commas(30)}, {cfPrenom, Commas(30)}},
         VCard({"N:" + EscapedCommas(30) + ";" + EscapedCommas(6), " " + EscapedCommas(24) + ";;;",
                "FN:" + EscapedCommas(30) + " " + EscapedCommas(5), " " + EscapedCommas(25)})},
    };
    return cases;
}

// Well-formed UTF-8 as its definition's table gives it, written out here
// rather than taken from the store.
bool IsWholeUtf8(const std::string &line)
{
    // Plain char may be signed, and 0xC3 would then be negative and miss the ranges below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    std::size_t at = 0;
    while (at < line.size()) {
        // Stray following bytes (80 to BF), C0, C1 and F5 upwards match no branch below and make
        // the line invalid.
        const unsigned char lead = byte(at);
        std::size_t following = 0;
        // The range for the first following byte alone. It is narrowed after E0 and F0 to refuse
        // forms longer than needed, after ED to refuse surrogates, and after F4 to stop at
        // U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80)
            following = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            following = 1;
        else if (lead == 0xE0)
            following = 2, low = 0xA0;
        else if (lead == 0xED)
            following = 2, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            following = 2;
        else if (lead == 0xF0)
            following = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            following = 3;
        else if (lead == 0xF4)
            following = 3, high = 0x8F;
        else
            return false;
        for (std::size_t k = 1; k <= following; ++k) {
            // Running out of bytes is a failure too: that is how a character split by a fold is
            // caught, since each line is passed in by itself.
            if (at + k >= line.size() || byte(at + k) < low || byte(at + k) > high)
                return false;
            // From the second following byte on, the full range applies again, whatever the lead
            // was.
            low = 0x80;
            high = 0xBF;
        }
        at += following + 1;
    }
    return true;
}

// What every text must be, whatever the cards: CR LF after every line, no
// line above 75 bytes, no character split between two lines.
void ExpectWellFormed(const std::string &text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // This has to stop the function: with npos, end + 2 would wrap round to 1 and the walk
        // would start over near the beginning.
        ASSERT_NE(end, std::string::npos) << "no CR LF after the last line";
        const std::string line = text.substr(at, end - at);
        // The 75 bytes leave out the CR LF but count the blank that opens a continuation line.
        EXPECT_LE(line.size(), 75u) << line;
        // The search above stops at the pair, so this finds a CR or LF standing alone inside a
        // line.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // Checked line by line rather than on the whole text, where a character cut by a fold
        // would not be told apart from other damage.
        EXPECT_TRUE(IsWholeUtf8(line)) << line;
        at = end + 2;
    }
}

// Puts the export under its default name in the test's temporary folder.
class VCardTest : public TempFolderTest {
protected:
    std::string VcfPath() const { return Path(VCardFileName); }
};

TEST_F(VCardTest, OneCardAmongEmptyOnes)
{
    for (const TVCardCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new table for each case, so no field is left over from the one before. It is large,
        // 999 cards, and lives on the heap.
        auto table = std::make_unique<TCardTable>();
        for (const auto &[field, text] : c.fields) {
            SetCardField(table->card(500), field, text);
            // A text too long for its field would be cut, and the comparison further down would
            // then fail for a misleading reason; this stops at the cause.
            ASSERT_EQ(GetCardField(table->card(500), field), text) << "does not fit its field";
        }
        // A copy to show that making the text changes nothing in the table, not even in bytes that
        // no field shows.
        const auto before = std::make_unique<TCardTable>(*table);
        const std::string text = VCardText(*table);
        EXPECT_EQ(WithoutUids(text), c.expected);
        ExpectWellFormed(text);
        EXPECT_EQ(TableBytes(*table), TableBytes(*before));
    }
}

TEST_F(VCardTest, EmptyCardsAreLeftOutAndCardOrderKept)
{
    auto table = std::make_unique<TCardTable>();
    // No cards, no text: there is no header around the vCards.
    EXPECT_EQ(VCardText(*table), "");

    SetCardField(table->card(1), cfTel1, "1");
    SetCardField(table->card(2), cfNom, "x");
    EmptyCard(table->card(2)); // its bytes stay, its length is 0
    // The names run against the order of the cards, so a text sorted by name would put A first and
    // fail.
    SetCardField(table->card(500), cfNom, "B");
    SetCardField(table->card(999), cfNom, "A");
    EXPECT_EQ(WithoutUids(VCardText(*table)),
              VCard({"N:;;;;", "FN:1", "TEL;TYPE=VOICE:1"}) + VCard({"N:B;;;;", "FN:B"}) +
                  VCard({"N:A;;;;", "FN:A"}));
}

TEST_F(VCardTest, FullTableIsWellFormed)
{
    auto table = std::make_unique<TCardTable>();
    // Pieces that stress the writer: characters of one to four bytes, the signs that need an
    // escape, a line break, a blank and a lead byte with nothing to follow it.
    const char *const pieces[] = {"é", "€", "😀", ",", ";", "\\", "\r\n", "a", " ", "\xC3", "字"};
    // The seed is fixed and the generator's sequence is laid down by the standard, so each run
    // tests the same table.
    std::mt19937 draw(24);
    for (int n = 1; n <= CardCount; ++n) {
        for (int f = 1; f <= FieldCount; ++f) {
            std::string text;
            // The last piece may go past the capacity, which is counted in bytes. The field then
            // cuts it, at times in the middle of a character, and that is one more case for the
            // writer.
            while (text.size() < static_cast<std::size_t>(FieldCapacity(f)))
                text += pieces[draw() % std::size(pieces)];
            SetCardField(table->card(n), static_cast<TCardField>(f), text);
        }
    }
    const std::string text = VCardText(*table);
    ExpectWellFormed(text);
    std::size_t cards = 0;
    // None of the pieces can spell this line, so each match is the start of a card.
    for (std::size_t at = text.find("BEGIN:VCARD\r\n"); at != std::string::npos;
         at = text.find("BEGIN:VCARD\r\n", at + 1))
        ++cards;
    // Each of the 999 cards has text in it, so none may be left out.
    EXPECT_EQ(cards, 999u);
}

TEST_F(VCardTest, ExportWritesTheTextWithoutAMark)
{
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(7), cfVillePays, "Liège");
    SetCardField(table->card(8), cfNom, "Émile");
    // The old file is far longer than the new text; if the export did not cut or replace it, the
    // rest would follow the two cards.
    WriteBytes(VcfPath(), std::string(50000, 'j'));
    ASSERT_TRUE(ExportVCard(*table, VcfPath()));
    const std::string written = ReadBytes(VcfPath());
    EXPECT_EQ(WithoutUids(written),
              VCard({"N:;;;;", "FN:Liège", "ADR:;;;Liège;;;"}) + VCard({"N:Émile;;;;", "FN:Émile"}));
    // Byte for byte the text itself, so no byte order mark stands in front of it.
    EXPECT_EQ(written, VCardText(*table));
    // The folder holds the export alone: no temporary file is left beside it.
    EXPECT_EQ(Entries(), std::vector<std::string>{VCardFileName});
}

TEST_F(VCardTest, EmptyTableGivesAnEmptyFile)
{
    auto table = std::make_unique<TCardTable>();
    ASSERT_TRUE(ExportVCard(*table, VcfPath()));
    // An empty table still creates the file, with zero bytes, and counts as a success.
    EXPECT_EQ(ReadBytes(VcfPath()), "");
}

TEST_F(VCardTest, FailedWriteKeepsTheFormerFileAndTheNextExportWrites)
{
    WriteBytes(VcfPath(), "ancien");
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Dupont");
    int writes = 0;
    // Both ways of writing are counted, into a new file and in place, and the first write of
    // either kind fails for want of space.
    platform::SetFaultHook([&writes](platform::TFileStep step) {
        if (step != platform::TFileStep::Write && step != platform::TFileStep::WriteInPlace)
            return 0;
        return ++writes == 1 ? ENOSPC : 0;
    });
    EXPECT_FALSE(ExportVCard(*table, VcfPath()));
    // One write and no more: after the failure the export must not try again by writing over the
    // old file, which could destroy it.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(ReadBytes(VcfPath()), "ancien");
    EXPECT_EQ(Entries(), std::vector<std::string>{VCardFileName});

    // The hook is still set, but its count is past 1 by now, so it lets each step through.
    EXPECT_TRUE(ExportVCard(*table, VcfPath()));
    EXPECT_EQ(ReadBytes(VcfPath()), VCardText(*table));
    EXPECT_EQ(Entries(), std::vector<std::string>{VCardFileName});
}

TEST_F(VCardTest, ReadOnlyFileForRealIsNotReplaced)
{
    // Root can write to a file whatever its mode, so the refusal expected below would not happen.
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; the fault-hook tests cover this case";
    WriteBytes(VcfPath(), "kept");
    MakeReadOnly(VcfPath());
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Dupont");
    // On POSIX systems a rename asks for rights on the folder, not on the file it replaces, so a
    // read-only file could be lost that way. The export has to refuse by itself.
    EXPECT_FALSE(ExportVCard(*table, VcfPath()));
    EXPECT_EQ(ReadBytes(VcfPath()), "kept");
    EXPECT_EQ(Entries(), std::vector<std::string>{VCardFileName});
}

TEST_F(VCardTest, DefaultNameIsInTheCurrentFolder)
{
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process. It is set back before the first check, so
    // that a failure cannot leave later tests in the wrong place.
    fs::current_path(folder_);
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Dupont");
    const bool exported = static_cast<bool>(ExportVCard(*table));
    fs::current_path(previous);
    EXPECT_TRUE(exported);
    // The name is spelled out rather than taken from the constant, so a change to the default
    // would be noticed.
    EXPECT_EQ(Entries(), std::vector<std::string>{"Pavix.vcf"});
    EXPECT_EQ(WithoutUids(ReadBytes(folder_ / "Pavix.vcf")), VCard({"N:Dupont;;;;", "FN:Dupont"}));
}

// Each card's UID, in card order.
std::vector<std::string> Uids(const TCardTable &table)
{
    std::vector<std::string> uids;
    const std::string text = VCardText(table);
    // The line break in the search keeps to line starts. The value begins 6 bytes further, past CR
    // LF and "UID:", and ends at the next line break: found at 30, with the next break at 81, it
    // is the 45 bytes from 36 on.
    for (std::size_t at = text.find("\r\nUID:"); at != std::string::npos; at = text.find("\r\nUID:", at + 1))
        uids.push_back(text.substr(at + 6, text.find("\r\n", at + 2) - at - 6));
    return uids;
}

// "urn:uuid:" and a UUID of version 8 (made by the program, RFC 9562) with
// the RFC 4122 variant: xxxxxxxx-xxxx-8xxx-[89ab]xxx-xxxxxxxxxxxx, lower-case hex.
bool IsUuidUrn(const std::string &uid)
{
    const std::string prefix = "urn:uuid:";
    // Here x stands for a lower-case hexadecimal digit and v for one of 8, 9, a or b; the hyphens
    // and the 8 must match as they are.
    const std::string shape = "xxxxxxxx-xxxx-8xxx-vxxx-xxxxxxxxxxxx";
    // The length comes first: prefix and shape make 45 characters, and the loop below indexes the
    // text without checking again.
    if (uid.size() != prefix.size() + shape.size() || uid.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = uid[prefix.size() + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        const bool fits = shape[i] == 'x' ? hex
            : shape[i] == 'v'             ? (c == '8' || c == '9' || c == 'a' || c == 'b')
                                          : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

TEST_F(VCardTest, EveryCardHasAUidThatStaysWithItsNames)
{
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Dupont");
    SetCardField(table->card(1), cfPrenom, "Jean");
    // The names alone would give both cards the same UID, so the writer has to tell the second one
    // apart.
    SetCardField(table->card(2), cfNom, "Dupont"); // the same names twice
    SetCardField(table->card(2), cfPrenom, "Jean");
    SetCardField(table->card(3), cfDesignation, "Mairie");
    // Cards 4 and 5 have neither name nor designation and still need a UID each.
    SetCardField(table->card(4), cfTel1, "01");
    SetCardField(table->card(5), cfTel1, "02");
    const std::vector<std::string> uids = Uids(*table);
    ASSERT_EQ(uids.size(), 5u);
    for (const std::string &uid : uids)
        EXPECT_TRUE(IsUuidUrn(uid)) << uid;
    // Unique in the file.
    EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size());

    // Stable while the names stay: other fields, and moves of other cards, change nothing.
    SetCardField(table->card(1), cfTel1, "06 12 34 56 78");
    // A telephone has been added to card 1 and a street to card 3, both outside the names, so the
    // whole list must come out as before.
    SetCardField(table->card(3), cfRue, "1 place Neuve");
    EXPECT_EQ(Uids(*table), uids);
    SwapCards(*table, 3, 4);
    // The UID follows the card and not its number: those of cards 3 and 4 change places and the
    // rest stay put.
    EXPECT_EQ(Uids(*table), (std::vector<std::string>{uids[0], uids[1], uids[3], uids[2], uids[4]}));
    // Swapped back, so that positions in the list match the saved UIDs again for the last two
    // checks.
    SwapCards(*table, 3, 4);
    // A new name gives a new UID.
    SetCardField(table->card(1), cfPrenom, "Jeanne");
    // Only the first name of card 1 changes, and that is enough for a new UID; card 3 keeps its
    // own.
    EXPECT_NE(Uids(*table)[0], uids[0]);
    EXPECT_EQ(Uids(*table)[2], uids[2]);
}

struct TNumberCase {
    const char *number;
    // True expects the type CELL, false expects VOICE.
    bool mobile;
};

TEST_F(VCardTest, FrenchMobilesAreCellOthersVoice)
{
    // A mobile has ten digits starting with 06 or 07, where +33 or 0033 may stand for the first 0.
    // Blanks, dots, hyphens and slashes do not count. A digit too few or too many, a "(0)", text
    // after the number or 33 without its plus sign all make it an ordinary number.
    const TNumberCase cases[] = {
        {"06 12 34 56 78", true},        {"0712345678", true},         {"06.12.34.56.78", true},
        {"07-12-34-56-78", true},        {"+33 6 12 34 56 78", true},  {"+337 12 34 56 78", true},
        {"0033 6 12 34 56 78", true},    {"0033712345678", true},      {" 06/12/34/56/78 ", true},
        {"01 23 45 67 89", false},       {"09 12 34 56 78", false},    {"06 12 34 56", false},
        {"06 12 34 56 78 9", false},     {"+33 1 23 45 67 89", false}, {"+44 7700 900123", false},
        {"+33 (0)6 12 34 56 78", false}, {"06 12 34 56 78 p2", false}, {"3306 12 34 56 78", false},
    };
    for (const TNumberCase &c : cases) {
        SCOPED_TRACE(c.number);
        auto table = std::make_unique<TCardTable>();
        // The card has no name and no designation, so an ordinary number is plain VOICE, without
        // HOME or WORK.
        SetCardField(table->card(1), cfTel2, c.number);
        const std::string text = VCardText(*table);
        // The number must be written as it was typed, with its separators and outer blanks; they
        // are ignored only for choosing the type.
        EXPECT_NE(text.find(std::string(c.mobile ? "\r\nTEL;TYPE=CELL:" : "\r\nTEL;TYPE=VOICE:") + c.number +
                            "\r\n"),
                  std::string::npos)
            << text;
    }
}

} // namespace
