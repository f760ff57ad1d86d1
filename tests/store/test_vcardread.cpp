/*
 * Checks how vCard bytes become contacts, from a text in memory, from a file on disk and from a
 * card table's own export. The reader hands each finished contact to a callback; the tests copy it
 * or compare it there, and look afterwards at the counts the scan returns. Most cases are rows of
 * a table: the input bytes beside the fields that must come out, compared as a map without empty
 * fields, so a field filled by mistake fails as surely as a missing one. The export test closes
 * the circle with random texts that fill each field to its capacity.
 */
#include "storetest.h"
#include "vcard.h"
#include "vcardread.h"

#include <map>
#include <random>
#include <vector>

using namespace cardstore;
using namespace storetest;
using namespace std::string_literals;

namespace {

using TFields = std::map<TCardField, std::string>;

// What one call of ReadVCards gives: the contacts its callback received, in order, and the counts
// it returned. Keeping both lets a test hold one against the other.
struct TRead {
    std::vector<TContact> contacts;
    TVCardScan scan;
};

// Copies each contact inside the callback, so that the list can still be read once ReadVCards has
// returned.
TRead ReadAll(std::string_view bytes)
{
    TRead read;
    read.scan = ReadVCards(bytes, [&](const TContact &c) { read.contacts.push_back(c); });
    return read;
}

// The fields that are not empty.
TFields FieldsOf(const TContact &contact)
{
    // An empty field gets no key at all. A contact with only a name gives a map of one entry, and
    // comparing two maps then checks the absent fields too.
    TFields fields;
    for (TCardField f : AllFields)
        if (!contact.field(f).empty())
            fields[f] = contact.field(f);
    return fields;
}

// U+FFFD in UTF-8, three bytes. Rows expect it where the input has no character to give, such as
// byte 81 in Windows-1252 or half of a surrogate pair.
const std::string Fffd = "\xEF\xBF\xBD";

// Rows are filled in member order and may stop after the expected fields; the two flags then stay
// false. A row that sets guessed must therefore spell out overflow first.
struct TReadCase {
    const char *name;
    std::string bytes;
    // A field not listed here must come out empty, since the maps are compared whole.
    TFields expected; // of the first contact
    // True when the card has more values than there are fields for them. With numbers 1, 2, 3, 4
    // and a preferred 5, the four fields take 5, 1, 2, 3 and the 4 is left over.
    bool overflow = false;
    bool guessed = false; // letters guessed or replaced
};

// A text as UTF-16 with its byte-order mark, little- or big-endian.
std::string Utf16(std::u16string_view text, bool little)
{
    // The mark is written on each call, so a text joined from two calls must drop the first two
    // bytes of the second, as the lone surrogate row does with substr(2).
    std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : text) {
        // Each 16-bit unit is cut into two bytes: U+00E9 gives E9 00 little-endian and 00 E9
        // big-endian. A character beyond U+FFFF is already two units in the text, and each is
        // written in its turn.
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

// One row per thing real programs write, from RFC 2426 (3.0), RFC 6350 (4.0)
// and the vCard 2.1 standard of the Internet Mail Consortium.
const std::vector<TReadCase> &ReadCases()
{
    // Built on the first call and kept, so the reference returned stays valid. Some literals are
    // split in two after a \x escape: the escape takes every hex digit that follows, and the b of
    // "bastien" after \xE9 would be read as part of the number.
    static const std::vector<TReadCase> cases = {
        {"3.0 every field",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Martin;Hélène;;;\r\nFN:Hélène Martin\r\nORG:Plomberie Martin\r\n"
         "ADR;TYPE=HOME:;;12 rue des Lilas;Orléans;;45000;France\r\nTEL:02 38 11 22 33\r\n"
         "EMAIL;TYPE=INTERNET:helene@exemple.fr\r\nCATEGORIES:Artisans\r\nNOTE:Vient le "
         "mardi\r\nEND:VCARD\r\n",
         {{cfNom, "Martin"},
          {cfPrenom, "Hélène"},
          {cfDesignation, "Plomberie Martin"},
          {cfRue, "12 rue des Lilas"},
          {cfVillePays, "45000 Orléans, France"},
          {cfTel1, "02 38 11 22 33"},
          {cfMail1, "helene@exemple.fr"},
          {cfCategorie, "Artisans"},
          {cfCommentaire, "Vient le mardi"}}},
        {"additional names after the given name",
         "BEGIN:VCARD\nN:Dupont;Jean;Pierre,Marie;M.;\nEND:VCARD\n",
         {{cfNom, "Dupont"}, {cfPrenom, "Jean Pierre Marie"}}},
        {"FN when N names no one",
         "BEGIN:VCARD\nVERSION:4.0\nFN:Cousin Paul\nEND:VCARD\n",
         {{cfNom, "Cousin Paul"}}},
        {"FN that repeats the company is no name",
         "BEGIN:VCARD\nN:;;;;\nFN:ACME\nORG:ACME;Ventes\nEND:VCARD\n",
         {{cfDesignation, "ACME, Ventes"}}},
        {"escapes of 3.0 and 4.0",
         "BEGIN:VCARD\nN:A\\;B;C\\,D;;;\nNOTE:un\\ntrois\\, quatre\\; cinq\\\\six\\Nsept\nEND:VCARD\n",
         {{cfNom, "A;B"}, {cfPrenom, "C,D"}, {cfCommentaire, "un trois, quatre; cinq\\six sept"}}},
        {"folded lines, CR LF and a blank or a tab",
         "BEGIN:VCARD\r\nN:Lon\r\n gue;Ma\r\n\trie;;;\r\nNO\r\n TE:a\r\n  b\r\nEND:VCARD\r\n",
         {{cfNom, "Longue"}, {cfPrenom, "Marie"}, {cfCommentaire, "a b"}}},
        {"LF only, no line end at the end",
         "BEGIN:VCARD\nN:Rey;Léa\nEND:VCARD",
         {{cfNom, "Rey"}, {cfPrenom, "Léa"}}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\nN:Rey;Léa\nEND:VCARD\n",
         {{cfNom, "Rey"}, {cfPrenom, "Léa"}}},
        {"names in any case, groups",
         "begin:vcard\nn:Rey;Léa\nitem1.EMAIL;type=INTERNET:lea@ex.fr\nItem2.Tel:01\nend:vcard\n",
         {{cfNom, "Rey"}, {cfPrenom, "Léa"}, {cfMail1, "lea@ex.fr"}, {cfTel1, "01"}}},
        {"2.1 quoted-printable UTF-8 with soft line breaks",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:S=C3=A9bastien;=\r\nJ=C3="
         "A9r=\r\n=C3=B4me;;;\r\n"
         "END:VCARD\r\n",
         {{cfNom, "Sébastien"}, {cfPrenom, "Jérôme"}}},
        {"2.1 bare quoted-printable, line break in a note",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;QUOTED-PRINTABLE:ligne 1=0D=0Aligne 2\r\nEND:VCARD\r\n",
         {{cfCommentaire, "ligne 1 ligne 2"}}},
        {"2.1 has no lists: a comma is the name's own",
         "BEGIN:VCARD\nVERSION:2.1\nN:Dupont, fils;Jean,Marc\nADR:;;1, rue X;Lyon;;;\nEND:VCARD\n",
         {{cfNom, "Dupont, fils"}, {cfPrenom, "Jean,Marc"}, {cfRue, "1, rue X"}, {cfVillePays, "Lyon"}}},
        {"2.1 ISO-8859-1",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:M\xFCller;Ren\xE9\nEND:VCARD\n",
         {{cfNom, "Müller"}, {cfPrenom, "René"}}},
        {"2.1 Windows-1252 quoted-printable",
         "BEGIN:VCARD\nVERSION:2.1\nNOTE;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:=80 5 =9Cuf "
         "=81\nEND:VCARD\n",
         {{cfCommentaire, "€ 5 œuf " + Fffd}},
         false,
         true},
        {"8-bit text that is not UTF-8 and names no charset is Windows-1252",
         "BEGIN:VCARD\nN:S\xE9"
         "bastien\x9C;Ren\xE9"
         "e\nNOTE:d\xE9j\xE0 vu\nEND:VCARD\n",
         {{cfNom, "Sébastienœ"}, {cfPrenom, "Renée"}, {cfCommentaire, "déjà vu"}},
         false,
         true},
        {"UTF-8 named: bytes that are not UTF-8 become U+FFFD",
         "BEGIN:VCARD\nN;CHARSET=UTF-8:S\xE9"
         "bastien\xC3;\nEND:VCARD\n",
         {{cfNom, "S" + Fffd + "bastien" + Fffd}},
         false,
         true},
        {"valid UTF-8 with no charset is no guess",
         "BEGIN:VCARD\nN:Lévy;Renée\nEND:VCARD\n",
         {{cfNom, "Lévy"}, {cfPrenom, "Renée"}}},
        {"ISO-8859-15 through the system's converter",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-15:L\xE9vy;Ren\xE9"
         "e \xA4 \xBD\nEND:VCARD\n",
         {{cfNom, "Lévy"}, {cfPrenom, "Renée € œ"}}},
        {"MACINTOSH, quoted-printable",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=MACINTOSH;ENCODING=QUOTED-PRINTABLE:L=8Evy;Ren=8Ee\nEND:"
         "VCARD\n",
         {{cfNom, "Lévy"}, {cfPrenom, "Renée"}}},
        {"IBM850",
         "BEGIN:VCARD\nN;CHARSET=IBM850:L\x82vy;Fran\x87ois\nEND:VCARD\n",
         {{cfNom, "Lévy"}, {cfPrenom, "François"}}},
        {"KOI8-R",
         "BEGIN:VCARD\nN;CHARSET=koi8-r:\xE9\xD7\xC1\xCE\xCF\xD7\nEND:VCARD\n",
         {{cfNom, "Иванов"}}},
        {"a charset no system knows: guessed",
         "BEGIN:VCARD\nN;CHARSET=X-PAVIX-NONE:L\xE9vy\nNOTE;CHARSET=\"a//b\":Ren\xE9"
         "e\nEND:VCARD\n",
         {{cfNom, "Lévy"}, {cfCommentaire, "Renée"}},
         false,
         true},
        {"UTF-16 little-endian with its mark",
         Utf16(u"BEGIN:VCARD\r\nVERSION:3.0\r\nN:L\u00e9vy;Ren\u00e9e\r\nNOTE:\U0001F600 ok\r\nEND:VCARD\r\n",
               true),
         {{cfNom, "Lévy"}, {cfPrenom, "Renée"}, {cfCommentaire, "\xF0\x9F\x98\x80 ok"}}},
        {"UTF-16 big-endian, a CHARSET not heeded",
         Utf16(u"BEGIN:VCARD\nN;CHARSET=ISO-8859-1:\u0141\u00f3d\u017a\nEND:VCARD\n", false),
         {{cfNom, "Łódź"}}},
        {"UTF-16 with a lone surrogate: replaced",
         Utf16(u"BEGIN:VCARD\nN:a", true) + std::string("\x00\xD8", 2) +
             Utf16(u"b\nEND:VCARD\n", true).substr(2),
         {{cfNom, "a" + Fffd + "b"}},
         false,
         true},
        // The reader gives every value whole; the placement moves what a
        // field cannot hold (ContactPlacementTest.NoValueIsStoredBroken).
        {"a mail and a number longer than their fields, whole",
         "BEGIN:VCARD\nN:Rey\nEMAIL:marie-francoise.de-la-rochefou@free.fr\nTEL:+33 (0)6 12 34 56 78 poste "
         "12\nEND:VCARD\n",
         {{cfNom, "Rey"},
          {cfMail1, "marie-francoise.de-la-rochefou@free.fr"},
          {cfTel1, "+33 (0)6 12 34 56 78 poste 12"}}},
        {"CR-only line ends, folded",
         "BEGIN:VCARD\rVERSION:3.0\rN:Rey;L\r \xC3\xA9"
         "a\rTEL:01\rEND:VCARD\r",
         {{cfNom, "Rey"}, {cfPrenom, "Léa"}, {cfTel1, "01"}}},
        {"CR-only, quoted-printable soft line break",
         "BEGIN:VCARD\rVERSION:2.1\rNOTE;ENCODING=QUOTED-PRINTABLE:un =\rdeux\rEND:VCARD\r",
         {{cfCommentaire, "un deux"}}},
        {"2.1 bare types, the preferred number first",
         "BEGIN:VCARD\nVERSION:2.1\nTEL;HOME:01\nTEL;CELL;PREF:06\nTEL;WORK:02\nEND:VCARD\n",
         {{cfTel1, "06"}, {cfTel2, "01"}, {cfTel3, "02"}}},
        {"3.0 TYPE=pref and 4.0 PREF=1, quoted values",
         "BEGIN:VCARD\nEMAIL:a@x\nEMAIL;TYPE=\"work,pref\":b@x\nTEL:01\nTEL;PREF=2:02\nTEL;PREF=1:03\nEND:"
         "VCARD\n",
         {{cfMail1, "b@x"}, {cfMail2, "a@x"}, {cfTel1, "03"}, {cfTel2, "02"}, {cfTel3, "01"}}},
        {"4.0 tel: URI",
         "BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri;TYPE=cell:tel:+33-6-12-34-56-78;ext=9\nEND:VCARD\n",
         {{cfTel1, "+33-6-12-34-56-78"}}},
        {"more than four numbers and two mails",
         "BEGIN:VCARD\nTEL:1\nTEL:2\nTEL:3\nTEL:4\nTEL;PREF=1:5\nEMAIL:a\nEMAIL:b\nEMAIL:c\nEND:VCARD\n",
         {{cfTel1, "5"}, {cfTel2, "1"}, {cfTel3, "2"}, {cfTel4, "3"}, {cfMail1, "a"}, {cfMail2, "b"}},
         true},
        {"base64 photo of 2.1 and 3.0 skipped, binary 4.0 data too",
         "BEGIN:VCARD\nVERSION:2.1\nPHOTO;ENCODING=BASE64;JPEG:/9j/4AAQ\n "
         "SkZJRgAB\n\nN:Rey\nNOTE;ENCODING=b:AAAA\n"
         "NOTE;VALUE=binary:BBBB\nEND:VCARD\n",
         {{cfNom, "Rey"}}},
        {"ADR: the first only, post box left out",
         "BEGIN:VCARD\nADR:BP 7;Bât. B;1 rue Haute;Lyon;Rhône;69001;France\nADR:;;2 rue "
         "Basse;Nice;;;\nEND:VCARD\n",
         {{cfRue, "Bât. B, 1 rue Haute"}, {cfVillePays, "69001 Lyon, Rhône, France"}}},
        {"ORG units and CATEGORIES lists joined",
         "BEGIN:VCARD\nORG:ACME;;Ventes\nCATEGORIES:amis,famille\nCATEGORIES:club\nEND:VCARD\n",
         {{cfDesignation, "ACME, Ventes"}, {cfCategorie, "amis, famille, club"}}},
        {"control characters left out",
         "BEGIN:VCARD\nNOTE:a\x01\tb\x7F"
         "c\nEND:VCARD\n",
         {{cfCommentaire, "abc"}}},
        {"other properties left out",
         "BEGIN:VCARD\nN:Rey\nBDAY:2000-01-01\nURL:http://x\nX-FOO;X=\"a:b\":c\nEND:VCARD\n",
         {{cfNom, "Rey"}}},
    };
    return cases;
}

// Each row is read three times. Pieces of one byte part every CR LF, every multi-byte character
// and every UTF-16 unit; pieces of three put the cuts elsewhere.
TEST(VCardReadTest, ReadsWhatRealProgramsWrite)
{
    for (const TReadCase &c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // Whole, and in pieces of one byte: no piece boundary changes what is read.
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{3}}) {
            std::vector<TContact> got;
            // A new reader for each piece size, so nothing is carried over from the pass before.
            TVCardReader reader([&](const TContact &contact) { got.push_back(contact); });
            // The last piece may be shorter, as substr stops at the end: ten bytes in pieces of
            // three are read as 3, 3, 3 and 1.
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                reader.Feed(std::string_view(c.bytes).substr(at, piece));
            // Needed after the last piece: a row may end in END:VCARD without a line end, and only
            // the end of the input tells that this line is whole.
            reader.Finish();
            // ASSERT and not EXPECT, because got[0] below must exist. A failure here ends the
            // test, and the rows after it are not run.
            ASSERT_EQ(got.size(), 1u) << "pieces of " << piece;
            EXPECT_EQ(FieldsOf(got[0]), c.expected) << "pieces of " << piece;
            EXPECT_EQ(got[0].overflow, c.overflow);
            EXPECT_EQ(got[0].guessed, c.guessed);
            EXPECT_EQ(reader.brokenOff(), 0);
        }
    }
}

// One input and the three results the scan must report for it.
struct TScanCase {
    const char *name;
    std::string bytes;
    bool sawVCard;
    int contacts;
    // Cards begun but not ended, whether the next BEGIN or the end of the text cuts them short. An
    // END with no BEGIN before it does not count.
    int brokenOff;
};

TEST(VCardReadTest, CountsContactsAndBrokenOnes)
{
    // Ends with a line end, so copies and fragments can be joined before or after it without two
    // lines running together.
    const std::string one = "BEGIN:VCARD\r\nN:A\r\nEND:VCARD\r\n";
    const TScanCase cases[] = {
        {"nothing", "", false, 0, 0},
        {"no vCard", "Nom;Prénom\r\nA;B\r\n", false, 0, 0},
        {"many in one file", one + one + one, true, 3, 0},
        {"the last broken off at the end", one + "BEGIN:VCARD\r\nN:B\r\n", true, 1, 1},
        {"one broken off by the next", "BEGIN:VCARD\r\nN:B\r\n" + one, true, 1, 1},
        {"an END without a BEGIN", "END:VCARD\r\n" + one, true, 1, 0},
    };
    for (const TScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TRead read = ReadAll(c.bytes);
        EXPECT_EQ(read.scan.sawVCard, c.sawVCard);
        EXPECT_EQ(read.scan.contacts, c.contacts);
        EXPECT_EQ(read.scan.brokenOff, c.brokenOff);
        // The callback must run once for each contact counted, so a card broken off is counted but
        // never handed over.
        EXPECT_EQ(static_cast<int>(read.contacts.size()), c.contacts);
    }
}

// The limit and the result are in bytes. "abé" has four, é taking two: a limit of 3 would cut the
// é, so 2 is the answer, while 4 takes it all. The emoji needs four bytes after the "a", so a
// limit of 4 leaves only the "a".
TEST(VCardReadTest, FitsBetweenWholeCharacters)
{
    EXPECT_EQ(FitWholeCharacters("abc", 5), 3u);
    EXPECT_EQ(FitWholeCharacters("abé", 3), 2u);
    EXPECT_EQ(FitWholeCharacters("abé", 4), 4u);
    EXPECT_EQ(FitWholeCharacters("a\xF0\x9F\x98\x80", 4), 1u);
}

// Text that takes every way the export escapes or folds: accents, an emoji,
// commas, semicolons, backslashes, blanks at either end, colons.
std::string Filling(std::mt19937 &draw, std::size_t capacity)
{
    // Each piece is whole UTF-8 and is added whole or not at all, so the text never ends inside a
    // character. "e\xCC\x81" is an e followed by a combining accent, two code points that must
    // come back as they were.
    static const std::vector<std::string> pieces = {
        "a", "Z", " ", ",", ";", "\\", ":", "é", "ç", "€", "\xF0\x9F\x98\x80", "e\xCC\x81", "7", "=", "\""};
    std::string text;
    for (;;) {
        const std::string &piece = pieces[draw() % pieces.size()];
        // The first piece that does not fit ends the drawing, even if a shorter one would still
        // fit.
        if (text.size() + piece.size() > capacity)
            break;
        text += piece;
    }
    // One-byte letters fill what is left, so the result has exactly capacity bytes. With a
    // capacity of 10 and 8 bytes written, a four-byte emoji is refused and two x follow.
    while (text.size() < capacity)
        text += 'x';
    return text;
}

// Pavix's own export read back into an empty table gives every card field for
// field: its mapping loses nothing of a card's 13 fields.
TEST(VCardReadTest, ExportReadsBackFieldForField)
{
    auto table = std::make_unique<TCardTable>();
    // A fixed seed, and a generator whose sequence the C++ standard fixes: each run draws the same
    // texts, and a failure can be repeated.
    std::mt19937 draw(30);
    for (int n = 1; n <= CardCount; ++n)
        for (TCardField f : AllFields)
            SetCardField(table->card(n), f, Filling(draw, static_cast<std::size_t>(FieldCapacity(f))));
    // Cards without a name: their FN repeats another field, which names no one.
    EmptyCard(table->card(5));
    SetCardField(table->card(5), cfDesignation, "Garage du Port");
    EmptyCard(table->card(6));
    // The blanks at both ends belong to the value and must come back too, while the name must stay
    // empty.
    SetCardField(table->card(6), cfTel1, " 01 02 ");

    const std::string exported = VCardText(*table);
    // Contacts are matched to cards by position: the nth one read is compared with card n, counted
    // from 1. The export must therefore write the cards in order and skip none.
    int n = 0;
    const TVCardScan scan = ReadVCards(exported, [&](const TContact &contact) {
        ++n;
        for (TCardField f : AllFields)
            EXPECT_EQ(contact.field(f), FieldText(table->card(n), f)) << "card " << n << " field " << f;
        EXPECT_FALSE(contact.overflow);
    });
    // Without this count, an export that lost its last cards would pass, as the comparisons run
    // only for contacts that were read.
    EXPECT_EQ(scan.contacts, CardCount);
    EXPECT_EQ(scan.brokenOff, 0);
}

class VCardFileTest : public TempFolderTest { };

TEST_F(VCardFileTest, ReadsAFileInPieces)
{
    const fs::path path = folder_ / "contacts.vcf";
    std::string bytes;
    // Each card is a little over 350 bytes, mostly photo data to be skipped, and the whole is
    // about 700 KB. The growing number changes the length of the cards, so they do not all lie at
    // even distances in the file.
    for (int i = 0; i < 2000; ++i)
        bytes += "BEGIN:VCARD\r\nN:Nom" + std::to_string(i) +
            ";\r\nPHOTO;ENCODING=b:" + std::string(300, 'Q') + "\r\nEND:VCARD\r\n";
    WriteBytes(path, bytes);
    int count = 0;
    const TVCardFileScan read = ReadVCardFile(path.string(), [&](const TContact &contact) {
        // Compared before count goes up, so the first contact must be Nom0. A card lost, doubled
        // or out of order shows at its place and not just in the total.
        EXPECT_EQ(contact.field(cfNom), "Nom" + std::to_string(count));
        ++count;
    });
    EXPECT_EQ(read.fault, ffNone);
    EXPECT_EQ(read.scan.contacts, 2000);

    // A path that does not exist and a folder give the same fault.
    EXPECT_EQ(ReadVCardFile(Path("absent.vcf"), [](const TContact &) {}).fault, ffNotAFile);
    EXPECT_EQ(ReadVCardFile(folder_.string(), [](const TContact &) {}).fault, ffNotAFile);
}

} // namespace
