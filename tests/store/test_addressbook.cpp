// The online address book's store side: the vCards sent (unmapped lines
// kept byte for byte, cut values never written back), "Pavix.carnet" and
// the journal (round trips, damaged files refused), and the session: links
// through the commands and undo/redo, restarts without doubles or stale
// cards, conflicts each way with each answer, deletions with consent and
// their thresholds, 412, the undo of the last sync.

#include "addressbook.h"
#include "addressbookfile.h"
#include "addressbookplan.h"
#include "addressbookvcard.h"
#include "booktest.h"
#include "cardsession.h"
#include "datafile.h"
#include "storetest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace cardstore;
using namespace booktest;
using storetest::MakeCard;
using storetest::ReadBytes;
using storetest::TableBytes;
using storetest::WriteBytes;
namespace fs = std::filesystem;

// The carnet and its journal are named after the data file and stay in its folder: the ".dat"
// ending gives way to ".carnet" for one and "-carnet.journal" for the other.
TEST(BookFiles, BesideTheDataFile)
{
    EXPECT_EQ(BookFileOf("Pavix.dat"), "Pavix.carnet");
    EXPECT_EQ(BookJournalOf("/home/jean/fiches/Pavix.dat"), "/home/jean/fiches/Pavix-carnet.journal");
    // The path is what remains of the URL without scheme, host and port. It must end in one slash:
    // here it is added, while on the next line "/anne/b/?x" loses its query and its own slash is
    // not doubled.
    EXPECT_EQ(BookPathOf("https://dav.example:8443/dav/anne/contacts"), "/dav/anne/contacts/");
    EXPECT_EQ(BookPathOf("http://127.0.0.1:5232/anne/b/?x"), "/anne/b/");
}

// Fingerprints are looked up by host and port together, and an unknown server gives an empty
// string rather than an error.
TEST(BookAccount, OneFingerprintPerServer)
{
    TBookAccount account;
    EXPECT_EQ(account.FingerprintOf("dav.example:443"), "");
    account.AcceptFingerprint("dav.example:443", std::string(64, 'a'));
    account.AcceptFingerprint("127.0.0.1:8443", std::string(64, 'b'));
    // The same server a second time replaces its entry instead of adding one: three calls leave
    // two fingerprints, and the other server's is untouched.
    account.AcceptFingerprint("dav.example:443", std::string(64, 'c'));
    EXPECT_EQ(account.fingerprints.size(), 2u);
    EXPECT_EQ(account.FingerprintOf("dav.example:443"), std::string(64, 'c'));
    EXPECT_EQ(account.FingerprintOf("127.0.0.1:8443"), std::string(64, 'b'));
    std::string shown;
    // Builds the form people read: 32 pairs "AB" with a colon before each but the first. Accepted,
    // it must be stored as 64 small hexadecimal digits without colons, so that both spellings
    // compare equal.
    for (int i = 0; i < 32; ++i)
        shown += std::string(i ? ":" : "") + "AB";
    account.AcceptFingerprint("dav.example:443", shown);
    // The replaced string of 32 letters comes out empty, so the expected value is just what the
    // lambda returns: "ab" 32 times, 64 digits.
    EXPECT_EQ(
        account.FingerprintOf("dav.example:443"), std::string(32, 'a').replace(0, 32, "") + [] {
            std::string digits;
            for (int i = 0; i < 32; ++i)
                digits += "ab";
            return digits;
        }());
    // Text that is no fingerprint must leave the accepted one in place; the 64 digits still there
    // show that it neither replaced nor emptied it.
    account.AcceptFingerprint("dav.example:443", "not a fingerprint");
    EXPECT_EQ(account.FingerprintOf("dav.example:443").size(), 64u);
}

// --- The vCards sent ----------------------------------------------------------------------

namespace {

// A telephone's contact: a photo folded over three lines, a birthday, a
// third number, a second address, a URL and a property of its own, in LF
// lines as some servers store them.
const std::string TelephoneVCard =
    "BEGIN:VCARD\n"
    "VERSION:3.0\n"
    "PRODID:-//Telephone//FR\n"
    "UID:tel-42\n"
    "N:Ménard;Paul;;Dr.;\n"
    "FN:Dr. Paul Ménard\n"
    "ORG:Ménard et fils\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBk\n"
    " SEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgN\n"
    " DRgyIRwhMjIyMjIy\n"
    "BDAY:1971-04-23\n"
    "TEL;TYPE=CELL:06 12 34 56 78\n"
    "TEL;TYPE=WORK:01 23 45 67 89\n"
    "item1.TEL;TYPE=HOME:02 98 76 54 32\n"
    "EMAIL;TYPE=INTERNET:paul@menard.fr\n"
    "ADR;TYPE=HOME:;;3 rue des Lilas;Lyon;;;\n"
    "ADR;TYPE=WORK:;;1 quai Perrache;Lyon;;;\n"
    "URL:https://menard.fr\n"
    "X-ANNIVERSAIRE-RAPPEL:oui\n"
    "NOTE:Voisin\n"
    "END:VCARD\n";

// Takes out the first occurrence of the line only, so the text given must be specific enough to
// find the right one. A text that is not found fails the test and returns the input unchanged;
// without that check erase would throw on npos.
std::string Without(std::string text, const std::string &line)
{
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? text : text.erase(at, line.size());
}

// As Without, for the first occurrence only. It builds an expected vCard from the original, so
// every byte outside the replaced piece is compared too.
std::string Replaced(std::string text, const std::string &line, const std::string &by)
{
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? text : text.replace(at, line.size(), by);
}

} // namespace

// Each case changes one field of the card read from the server and compares the whole merged
// vCard, so a lost photo line, a reordered property or a changed line end fails as surely as a
// wrong value.
TEST(ServerVCard, OnlyTheChangedPropertiesAreReplaced)
{
    const TServerCard read = ReadServerCard(TelephoneVCard);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(read.uid, "tel-42");
    EXPECT_EQ(FieldText(read.card, cfNom), "Ménard");
    EXPECT_EQ(FieldText(read.card, cfTel3), "02 98 76 54 32");
    // The agreed card is the base of the merge: a property is written only where the card differs
    // from it. Given the same card twice, the merge has nothing to write and returns the server's
    // text.
    const TCard agreed = read.card;
    // The expected texts fix where a change lands: an existing property is rewritten on its own
    // line with its group and parameters, an emptied one loses its line, and a new one goes just
    // before END:VCARD. A changed given name touches two lines: N keeps "Dr." in its prefix part,
    // while FN is made again from the card alone as "Pierre Ménard".
    struct TCase {
        const char *what;
        TCardField field;
        const char *text;
        std::string expected;
    } cases[] = {
        {"a number", cfTel2, "01 11 22 33 44",
         Replaced(TelephoneVCard, "TEL;TYPE=WORK:01 23 45 67 89\n", "TEL;TYPE=WORK:01 11 22 33 44\n")},
        {"a grouped number keeps its group", cfTel3, "02 00 00 00 00",
         Replaced(TelephoneVCard, "item1.TEL;TYPE=HOME:02 98 76 54 32\n",
                  "item1.TEL;TYPE=HOME:02 00 00 00 00\n")},
        {"an emptied number goes", cfTel1, "", Without(TelephoneVCard, "TEL;TYPE=CELL:06 12 34 56 78\n")},
        {"a new number is a line of its own", cfTel4, "06 99 88 77 66",
         Replaced(TelephoneVCard, "END:VCARD\n", "TEL;TYPE=CELL:06 99 88 77 66\nEND:VCARD\n")},
        {"a mail", cfMail1, "paul@exemple.fr",
         Replaced(TelephoneVCard, "EMAIL;TYPE=INTERNET:paul@menard.fr\n",
                  "EMAIL;TYPE=INTERNET:paul@exemple.fr\n")},
        {"a second mail", cfMail2, "p@m.fr",
         Replaced(TelephoneVCard, "END:VCARD\n", "EMAIL;TYPE=INTERNET:p@m.fr\nEND:VCARD\n")},
        {"the town: the first address only", cfVillePays, "Paris",
         Replaced(TelephoneVCard, "ADR;TYPE=HOME:;;3 rue des Lilas;Lyon;;;\n",
                  "ADR;TYPE=HOME:;;3 rue des Lilas;Paris;;;\n")},
        {"the given name: N keeps its prefix, FN made again", cfPrenom, "Pierre",
         Replaced(Replaced(TelephoneVCard, "N:Ménard;Paul;;Dr.;\n", "N:Ménard;Pierre;;Dr.;\n"),
                  "FN:Dr. Paul Ménard\n", "FN:Pierre Ménard\n")},
        {"the note, escaped", cfCommentaire, "Voisin, 2e étage; code 12",
         Replaced(TelephoneVCard, "NOTE:Voisin\n", "NOTE:Voisin\\, 2e étage\\; code 12\n")},
        {"the firm emptied", cfDesignation, "", Without(TelephoneVCard, "ORG:Ménard et fils\n")},
        {"a category added", cfCategorie, "Amis",
         Replaced(TelephoneVCard, "END:VCARD\n", "CATEGORIES:Amis\nEND:VCARD\n")},
    };
    for (const TCase &c : cases) {
        // Each case starts again from the agreed card, so the changes do not add up from one case
        // to the next.
        TCard card = agreed;
        SetCardField(card, c.field, c.text);
        // The merge lists here the fields where the server's value was kept instead of the card's.
        // An empty list means that the whole change was written.
        std::vector<TCardField> kept;
        const std::string merged = MergeIntoServerVCard(TelephoneVCard, agreed, card, &kept);
        EXPECT_EQ(merged, c.expected) << c.what;
        EXPECT_TRUE(kept.empty()) << c.what;
        // Read back, the card is what Pavix sent (the numbers after an
        // emptied one move up a field).
        if (c.field != cfTel1) {
            // For the emptied first number this would not hold: its line is gone, so "01 23 45 67
            // 89", once the second number, is read into the first field.
            EXPECT_TRUE(SameTexts(ReadServerCard(merged).card, card)) << c.what;
        }
    }
    // Nothing changed: the server's bytes, every one.
    EXPECT_EQ(MergeIntoServerVCard(TelephoneVCard, agreed, agreed), TelephoneVCard);
}

TEST(ServerVCard, FoldedLinesAndCrLfStayAsTheyWere)
{
    // Two kinds of fold are mixed here, a tab and a space. Only the first white space after the
    // line end belongs to the fold: "deux", line end, two spaces, "lignes" reads as "deux lignes"
    // with one space.
    const std::string vcard =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anne Roux\r\nN:Roux;Anne;;;\r\n"
        "X-LONG:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\tbbbb\r\n"
        "TEL;VALUE=uri;TYPE=cell:tel:+33-6-11-22-33-44\r\n"
        "NOTE;LANGUAGE=fr:Une note sur deux\r\n  lignes\r\nEND:VCARD\r\n";
    const TCard agreed = ReadServerCard(vcard).card;
    // The "tel:" of a URI value is not part of the number shown in the card, so the merge has to
    // put it back when it writes a new number, as the next comparison checks.
    EXPECT_EQ(FieldText(agreed, cfTel1), "+33-6-11-22-33-44");
    EXPECT_EQ(FieldText(agreed, cfCommentaire), "Une note sur deux lignes");
    TCard card = agreed;
    SetCardField(card, cfTel1, "+33 6 99 99 99 99");
    EXPECT_EQ(MergeIntoServerVCard(vcard, agreed, card),
              Replaced(vcard, "tel:+33-6-11-22-33-44\r\n", "tel:+33 6 99 99 99 99\r\n"));
    // A new value too long for one line is folded at 75 bytes, in the
    // vCard's own line ends.
    SetCardField(card, cfCommentaire, std::string(50, 'n'));
    // The parameter LANGUAGE=fr must survive the new value. The line is 17 + 50 = 67 bytes, under
    // 75, so it is expected in one piece, and the two lines of the old note give way to it.
    const std::string merged = MergeIntoServerVCard(vcard, agreed, card);
    EXPECT_NE(merged.find("NOTE;LANGUAGE=fr:" + std::string(50, 'n') + "\r\n"), std::string::npos);
    EXPECT_NE(merged.find("\tbbbb\r\n"), std::string::npos);
}

// The mark sits before BEGIN:VCARD and has to be skipped to read the vCard, yet written back in
// front of it. As the vCard has no FN, a changed name also adds one, just before END:VCARD.
TEST(ServerVCard, AByteOrderMarkAndAVCardNotWholeAreKept)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string vcard =
        bom + "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Anne;;;\r\nPHOTO:AAAA\r\nEND:VCARD\r\n";
    const TCard agreed = ReadServerCard(vcard).card;
    TCard card = agreed;
    SetCardField(card, cfPrenom, "Jeanne");
    EXPECT_EQ(MergeIntoServerVCard(vcard, agreed, card),
              bom +
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Jeanne;;;\r\nPHOTO:AAAA\r\nFN:Jeanne "
                  "Roux\r\nEND:VCARD\r\n");
    // Cut before its END:VCARD: nothing of it is written over.
    const std::string cut = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Anne;;;\r\nPHOTO:AAAA\r\n";
    std::vector<TCardField> kept;
    // A refusal to write is reported, not silent: the text comes back as it was and the list names
    // the given name, the one field that differs from the agreed card.
    EXPECT_EQ(MergeIntoServerVCard(cut, agreed, card, &kept), cut);
    EXPECT_EQ(kept, std::vector<TCardField>{cfPrenom});
}

// A card field holds a fixed number of bytes, so a long server value is read cut. Writing that
// shortened text back would destroy the rest on the server, hence the merge must tell a cut value
// from a changed one.
TEST(ServerVCard, ACutValueIsNeverWrittenBack)
{
    const std::string longNote(120, 'x');
    // Over the 30 bytes of the Nom field, as the note of 120 is over the 50 of its own; both are
    // cut when the vCard is read.
    const std::string longName = "Montmorency-Laval-de-Bourbon-Condé";
    const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + longName +
        ";Anne;;;\r\nFN:Anne\r\nNOTE:" + longNote + "\r\nTEL:01 02 03 04 05\r\nEND:VCARD\r\n";
    const TServerCard read = ReadServerCard(vcard);
    ASSERT_EQ(FieldText(read.card, cfCommentaire).size(), 50u);
    const TCard agreed = read.card;
    // Only the second case reports a kept field, because there the user changed the very value
    // that was cut. "Court" is not sent, since it was written by someone who saw 50 of the 120
    // characters. In the other cases the cut fields equal the agreed card, so nothing of the
    // user's is held back.
    struct TCase {
        const char *what;
        TCardField field;
        const char *text;
        std::vector<TCardField> kept;
    } cases[] = {
        {"another field changed: the cut one stays", cfTel1, "01 99 99 99 99", {}},
        {"the cut field itself changed: the server keeps its own", cfCommentaire, "Court", {cfCommentaire}},
        {"the given name beside a cut name", cfPrenom, "Jeanne", {}},
    };
    for (const TCase &c : cases) {
        TCard card = agreed;
        SetCardField(card, c.field, c.text);
        std::vector<TCardField> kept;
        const std::string merged = MergeIntoServerVCard(vcard, agreed, card, &kept);
        EXPECT_EQ(kept, c.kept) << c.what;
        // Looked for in every case, whatever field was changed: the full note and the full name
        // must still be there, not only a text that begins like them.
        EXPECT_NE(merged.find("NOTE:" + longNote + "\r\n"), std::string::npos) << c.what;
        EXPECT_NE(merged.find(longName), std::string::npos) << c.what;
        // A name kept as the server has it: FN is not made from the cut one.
        EXPECT_NE(merged.find("FN:Anne\r\n"), std::string::npos) << c.what;
    }
}

// A new contact has no server text to merge into, so its vCard is made from the card alone and
// must read back as the same card.
TEST(ServerVCard, NewContactIsTheExportWithItsOwnUid)
{
    const TCard card = MakeCard({{cfNom, "Ménard"}, {cfPrenom, "Paul"}, {cfTel1, "06 12 34 56 78"}});
    const std::string uid = NewContactUid();
    EXPECT_NE(uid, NewContactUid());
    EXPECT_EQ(uid.substr(0, 9), "urn:uuid:");
    // The file name on the server comes from the UID: the nine characters of "urn:uuid:" are
    // dropped and ".vcf" is added. Two calls give two UIDs, so two new contacts do not meet on one
    // name.
    EXPECT_EQ(HrefNameOf(uid), uid.substr(9) + ".vcf");
    const std::string vcard = NewContactVCard(card, uid);
    std::string exported;
    AppendCardVCard(card, {}, exported);
    // Compared only up to the UID line, where the two differ by design: the export is given no UID
    // here, while the new contact carries the one passed in.
    EXPECT_EQ(vcard.substr(0, exported.find("UID:")), exported.substr(0, exported.find("UID:")));
    EXPECT_NE(vcard.find("\r\nUID:" + uid + "\r\nEND:VCARD\r\n"), std::string::npos);
    EXPECT_NE(vcard.find("TEL;TYPE=CELL:06 12 34 56 78\r\n"), std::string::npos);
    const TServerCard read = ReadServerCard(vcard);
    EXPECT_TRUE(SameTexts(read.card, card));
    EXPECT_EQ(read.uid, uid);
}

// --- Pavix.carnet and the journal -------------------------------------------------------------

namespace {

// Two links that between them use the different states a carnet can hold. The agreed card has a
// tab, a percent sign, a control byte and a byte that is not valid UTF-8, because tabs separate
// the fields in the file and percent begins an escape.
TBookRecord SampleRecord()
{
    TBookRecord record;
    record.account = Account();
    record.account.AcceptFingerprint("127.0.0.1:8443", std::string(64, 'f'));
    TBookLink link;
    link.uid = "urn:uuid:1";
    link.href = "/anne/contacts/1.vcf";
    link.etag = "\"e1\"";
    link.agreed =
        MakeCard({{cfNom, "Ménard"}, {cfCommentaire, "tab\there, 100% \x01 \xff"}, {cfMail2, "a@b.fr"}});
    link.saved = TSavedPlace::Card;
    link.savedCard = 12;
    // Derived from the agreed card, so that the link describes a data file whose card 12 holds
    // just those texts.
    link.savedCheck = CardCheck(link.agreed);
    link.fileOlder = true;
    record.links.push_back(link);
    // The same variable is filled again for the second link, so what is not set here (the UID, the
    // agreed card, card number 12) carries over from the first. This one stands for a contact
    // whose creation is still pending and has no ETag yet.
    link.href = "/anne/contacts/2.vcf";
    link.saved = TSavedPlace::Left;
    link.fileOlder = false;
    link.pending = true;
    link.etag.clear();
    record.links.push_back(link);
    return record;
}

} // namespace

TEST(BookFile, RoundTrip)
{
    const TBookRecord record = SampleRecord();
    const std::string text = BookFileText(record);
    TBookRecord read;
    ASSERT_EQ(ReadBookText(text, read).state, TBookFileState::Read);
    // Comparing the texts covers each value that is written, but not one that the writer drops:
    // both texts would lack it. The checks that follow therefore look at values in the record
    // itself.
    EXPECT_EQ(BookFileText(read), text);
    ASSERT_EQ(read.links.size(), 2u);
    EXPECT_EQ(FieldText(read.links[0].agreed, cfCommentaire), "tab\there, 100% \x01 \xff");
    EXPECT_TRUE(read.links[0].fileOlder);
    EXPECT_TRUE(read.links[1].pending);
    EXPECT_EQ(read.account.FingerprintOf("127.0.0.1:8443"), std::string(64, 'f'));
    // No password is ever in it: the account has none to give.
    EXPECT_EQ(text.find("mot de passe"), std::string::npos);
}

// A damaged carnet must not be used in part: links read from half a file would make the other
// contacts look new, or their cards deleted.
TEST(BookFile, DamagedIsRefusedWhole)
{
    const std::string good = BookFileText(SampleRecord());
    auto replaced = [&](const std::string &from, const std::string &to) { return Replaced(good, from, to); };
    // A line of 0 means that the number is not checked. The unknown line is expected at 4 because
    // it is put right after the user line, the third. Taking out one tab joins two of the 13
    // agreed fields into one, and 51 letters are one more than the first field holds.
    struct TCase {
        const char *what;
        std::string text;
        int line;
    } cases[] = {
        {"empty", "", 1},
        {"another file", "BEGIN:VCARD\n", 1},
        {"cut short", good.substr(0, good.size() / 2), 0},
        {"no end", Without(good, "fin du carnet\n"), 0},
        {"a last line without its end", good.substr(0, good.size() - 1), 0},
        {"unknown line", replaced("utilisateur anne\n", "utilisateur anne\nmot de passe secret\n"), 4},
        {"bad escape", replaced("100%25", "100%2"), 0},
        {"a card number out of range", replaced("fiche 12 ", "fiche 1000 "), 0},
        {"twelve fields agreed", replaced("\ta@b.fr", "a@b.fr"), 0},
        {"a field too long", replaced("accord \t", "accord " + std::string(51, 'x') + "\t"), 0},
        {"a link without its href", Without(good, "href /anne/contacts/1.vcf\n"), 0},
        {"a field twice", replaced("etag \"e1\"\n", "etag \"e1\"\netag \"e2\"\n"), 0},
        {"bytes after the end", good + "x\n", 0},
        {"a short fingerprint", replaced(std::string(64, 'f'), "ff"), 0},
    };
    for (const TCase &c : cases) {
        // Filled beforehand on purpose: the record must come out empty, which shows that a refusal
        // clears what was there rather than leaving old links to be used.
        TBookRecord read = SampleRecord();
        const TBookFileCheck check = ReadBookText(c.text, read);
        EXPECT_EQ(check.state, TBookFileState::Damaged) << c.what;
        EXPECT_TRUE(read.links.empty() && read.account.bookUrl.empty()) << c.what;
        if (c.line > 0) {
            EXPECT_EQ(check.line, c.line) << c.what;
        }
        // Even where the case fixes no line, the sentence shown to the user must name the same
        // line as the check does.
        EXPECT_NE(
            check.words.find("« Pavix.carnet » est endommagé (ligne " + std::to_string(check.line) + ")"),
            std::string::npos)
            << c.what << ": " << check.words;
    }
}

TEST(Journal, RoundTrip)
{
    TSyncJournal journal;
    journal.when = 1799746205;
    TJournalEntry updated;
    updated.href = "/a/1.vcf";
    updated.existed = true;
    updated.etagBefore = "\"e1\"";
    // The value itself holds a blank line and a line "fin", and the body below a blank line
    // between CRLF ends. They must come back byte for byte, since undoing a sync writes these
    // texts to the server again.
    updated.vcardBefore = TelephoneVCard + "\nfin\n";
    updated.body = "BEGIN:VCARD\r\n\r\nEND:VCARD\r\n";
    updated.done = true;
    updated.etagAfter = "\"e2\"";
    TJournalEntry created;
    created.href = "/a/2.vcf";
    created.body = "x";
    TJournalEntry deleted;
    deleted.href = "/a/3.vcf";
    // Existed with an empty vCard is not the same as not existing: the entry before leaves this
    // flag false because its contact was created by the sync.
    deleted.existed = true;
    deleted.vcardBefore = "";
    deleted.verb = TServerVerb::Delete;
    deleted.done = true;
    journal.entries = {updated, created, deleted};
    const std::string text = JournalText(journal);
    TSyncJournal read;
    ASSERT_EQ(ReadJournalText(text, read).state, TBookFileState::Read);
    EXPECT_EQ(JournalText(read), text);
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[0].vcardBefore, updated.vcardBefore);
    EXPECT_EQ(read.entries[2].verb, TServerVerb::Delete);
    // Cut anywhere, it is refused whole.
    for (std::size_t size : {std::size_t(0), std::size_t(30), text.size() / 2, text.size() - 1}) {
        EXPECT_EQ(ReadJournalText(text.substr(0, size), read).state, TBookFileState::Damaged) << size;
        EXPECT_TRUE(read.entries.empty());
    }
}

// --- The session ------------------------------------------------------------------------

namespace {
// Declared early because tests above their definitions use them; reopening the unnamed namespace
// later in the same source file continues the same namespace.
std::vector<std::string> CardNames(const TCardSession &session);
std::vector<std::string> ContactNames(const TMemoryBook &book);
} // namespace

namespace {

// Plays the program's life against a server in memory. Opening a session again on the same folder
// stands for a restart: what was not saved is gone, while the book member, the server, lives on.
// Googletest makes a new fixture per test, so each starts with an empty book; tests that loop over
// cases empty it themselves.
class BookSessionTest : public storetest::TempFolderTest {
protected:
    // The data file must have its usual name: the tests remove or damage the carnet under
    // BookFileName in this folder and count on the session looking for it there.
    std::string DataPath() const { return Path(DataFileName); }

    // A session on the data file as it is (written first when cards are given).
    std::unique_ptr<TCardSession> Open(const TCardTable *cards = nullptr)
    {
        // Without cards the file stays as the last session left it, which is what makes a restart.
        // With cards it is overwritten, but a carnet already in the folder stays.
        if (cards)
            WriteBytes(DataPath(), TableBytes(*cards));
        auto session = std::make_unique<TCardSession>(DataPath(), Path("Pavix.csv"), Path("Pavix.vcf"));
        session->StartUp();
        EXPECT_EQ(session->LoadAtStartUp().outcome, slLoaded);
        return session;
    }

    std::unique_ptr<TCardSession> OpenWithAccount(const TCardTable &cards)
    {
        auto session = Open(&cards);
        // Fails when the carnet in the folder is damaged, so a test that wants one must use Open
        // instead.
        EXPECT_TRUE(session->SetBookAccount(Account()));
        return session;
    }

    // Cards 1..3: Arnaud, Bernard, Charles.
    static TCardTable ThreeCards()
    {
        TCardTable table;
        const char *names[] = {"Arnaud", "Bernard", "Charles"};
        for (int n = 1; n <= 3; ++n) {
            SetCardField(table.card(n), cfNom, names[n - 1]);
            SetCardField(table.card(n), cfTel1, "01 02 03 04 0" + std::to_string(n));
        }
        return table;
    }

    // The name also serves as UID, so two contacts made here in one book need different names. The
    // extra lines are put straight before END:VCARD and must each bring their own CRLF.
    static std::string VCardOf(const std::string &nom, const std::string &extra = {})
    {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + nom + "\r\nN:" + nom + ";;;;\r\nFN:" + nom + "\r\n" +
            extra + "END:VCARD\r\n";
    }

    // The contact whose card's Nom is nom.
    static std::string HrefOf(const TMemoryBook &book, const std::string &nom)
    {
        // Contacts created by a sync get a random name on the server, so a test can find them only
        // by what they hold. With two of one name the first in href order is returned; with none,
        // an empty string.
        for (const auto &[href, contact] : book.contacts)
            if (FieldText(ReadServerCard(contact.vcard).card, cfNom) == nom)
                return href;
        return {};
    }

    static void AnswerAll(TSyncPlan &plan, TSyncAnswer answer)
    {
        // Only changes still waiting for an answer are touched; those that go ahead by themselves
        // keep theirs. The confirmation is needed as well, because a plan with many deletions
        // sends none on the answers alone.
        for (TSyncChange &change : plan.changes)
            if (change.answer == TSyncAnswer::Ask)
                change.answer = answer;
        plan.deletionsConfirmed = true;
    }

    // Bernard changed on both sides and both kept: the new contact taken by
    // the server, the answers never applied (the program killed).
    static void KeepBothKilled(TCardSession &s, TMemoryBook &b, bool saved)
    {
        s.StoreField(2, cfPrenom, "Jean");
        // Decides what the next session finds on disk: Bernard with "Jean", or the Bernard of
        // before the edit.
        if (saved)
            s.Save();
        const std::string href = HrefOf(b, "Bernard");
        std::string vcard = b.contacts[href].vcard;
        vcard.insert(vcard.find("END:VCARD"), "NOTE:du serveur\r\n");
        // Storing it through Put gives a new ETag, which is how the plan learns that the server's
        // side changed too.
        b.Put(href, vcard);
        TSyncPlan plan = Plan(s, b);
        ASSERT_EQ(Kinds(plan), "Conflict");
        AnswerAll(plan, TSyncAnswer::KeepBoth);
        const std::size_t contacts = b.contacts.size();
        // The server does the work but its results are dropped and ApplySync is not called, which
        // leaves the session as a kill would: operations noted before they were sent, no answers
        // recorded after.
        b.Send(s.StartSync(plan).ops);
        // One more contact, not two: to keep both, Pavix's version is created as a new contact and
        // the server's stays where it is.
        ASSERT_EQ(b.contacts.size(), contacts + 1);
    }

    TMemoryBook book;
};

} // namespace

TEST_F(BookSessionTest, FirstSyncBothWaysThenNothingToDo)
{
    book.Put("/anne/contacts/d.vcf", VCardOf("Durand", "TEL;TYPE=CELL:06 00 00 00 01\r\nPHOTO:AAAA\r\n"));
    auto session = OpenWithAccount(ThreeCards());
    const TSyncRun first = Sync(*session, book);
    EXPECT_EQ(Kinds(first.plan), "Create Create Create New");
    EXPECT_EQ(first.plan.changes[0].words, "Créer sur le serveur : fiche 1, Arnaud");
    EXPECT_EQ(first.plan.changes[3].words, "Lire dans la fiche vide 4 : Durand");
    // Counts what was written to the server: three cards created. Durand was only read, so the
    // book ends at 3 + 1 = 4 contacts, all four linked to a card.
    EXPECT_EQ(first.applied.sent, 3);
    EXPECT_EQ(book.contacts.size(), 4u);
    EXPECT_EQ(FieldText(session->table().card(4), cfTel1), "06 00 00 00 01");
    // One unsaved step of the history.
    EXPECT_TRUE(session->HasUnsavedChanges());
    EXPECT_EQ(session->UndoName(), SyncStepName);
    EXPECT_EQ(session->LinkedCards(), 4);
    const TSyncPlan again = Plan(*session, book);
    EXPECT_EQ(Kinds(again), "");
    // Not the same as the check above: Kinds leaves out the Match changes, so its empty string
    // alone would not show that the list is empty.
    EXPECT_TRUE(again.changes.empty());
    // A plan is applied once: again, it reads nothing twice.
    const TCardTable table = session->table();
    EXPECT_TRUE(session->ApplySync(first.plan, first.start.ops, {}).cards.empty());
    EXPECT_EQ(TableBytes(session->table()), TableBytes(table));
    // Each new contact's vCard is the export's with its own UID.
    const std::string arnaud = book.contacts[HrefOf(book, "Arnaud")].vcard;
    EXPECT_NE(arnaud.find("TEL;TYPE=HOME,VOICE:01 02 03 04 01\r\n"), std::string::npos);
    EXPECT_NE(arnaud.find("UID:urn:uuid:"), std::string::npos);
}

// With no link yet, contents decide. Bernard is the same text on both sides and is linked without
// a question; Arnaud's number is spaced differently, so the user is asked; Charles has no contact
// and is created. That makes 2 + 1 = 3 contacts and no double.
TEST_F(BookSessionTest, ACardAndAContactOfOneNameAreAskedAboutNotDoubled)
{
    // The telephone filled the book first, writing the numbers its way.
    book.Put("/anne/contacts/a.vcf", VCardOf("Arnaud", "TEL:0102030401\r\nBDAY:1970-01-01\r\n"));
    book.Put("/anne/contacts/b.vcf", VCardOf("Bernard", "TEL:01 02 03 04 02\r\n"));
    for (const TSyncAnswer answer : {TSyncAnswer::KeepPavix, TSyncAnswer::TakeServer}) {
        // The second answer must meet unlinked cards as the first did, so the carnet goes and each
        // round works on its own copy of the server.
        fs::remove(Path(BookFileName));
        TMemoryBook server = book;
        auto session = OpenWithAccount(ThreeCards());
        const TSyncRun run = Sync(*session, server, [&](TSyncPlan &plan) { AnswerAll(plan, answer); });
        EXPECT_EQ(Kinds(run.plan), "Conflict Create");
        EXPECT_EQ(run.plan.changes[0].words, "Conflit : fiche 1, Arnaud, différente sur le serveur");
        EXPECT_EQ(server.contacts.size(), 3u);
        EXPECT_EQ(CardNames(*session), ContactNames(server));
        EXPECT_EQ(FieldText(session->table().card(1), cfTel1),
                  answer == TSyncAnswer::KeepPavix ? "01 02 03 04 01" : "0102030401");
        // Holds for both answers: even when Pavix's card wins, it is merged into the server's
        // vCard, and a birthday has no field in the card.
        EXPECT_NE(server.contacts["/anne/contacts/a.vcf"].vcard.find("BDAY:1970-01-01"), std::string::npos);
        EXPECT_EQ(Kinds(Plan(*session, server)), "");
    }
}

namespace {

// An import of one contact, Nom "Zola", as a vCard file would give it.
void ImportZola(TCardSession &session)
{
    // Stands in for a file reader: it hands over one contact through the callback and reports
    // nothing else. Only Nom is set, so the imported card has no number.
    const TContactReader read = [](const TContactTake &take, const TReadProgress &) {
        TContact contact;
        contact.field(cfNom) = "Zola";
        take(contact);
        return TContactRead{};
    };
    session.ImportContacts(read, {}, "vCard");
}

} // namespace

// A link belongs to a card and not to its number. Were it tied to the place, inserting or moving a
// card would pair contacts with the wrong cards, and the next sync would overwrite or delete them.
TEST_F(BookSessionTest, LinksFollowTheCardsThroughEveryCommand)
{
    auto session = OpenWithAccount(ThreeCards());
    Sync(*session, book);
    ASSERT_EQ(book.contacts.size(), 3u);
    const TCardTable before = session->table();
    // Commands that only move cards must plan nothing. A pasted copy is a new card, so pasting
    // over Bernard creates one contact and deletes his. A merge keeps the first card's link
    // (Update) and drops the other's (Delete). A card emptied and then filled by an import does
    // not inherit the old link.
    struct TCase {
        const char *what;
        std::function<void(TCardSession &)> command;
        const char *kinds; // the plan after it
    } cases[] = {
        {"insert", [](TCardSession &s) { s.InsertBlankCard(1); }, ""},
        {"move down twice", [](TCardSession &s) { s.MoveCardDown(1), s.MoveCardDown(2); }, ""},
        {"move up", [](TCardSession &s) { s.MoveCardUp(3); }, ""},
        {"delete an empty card before them", [](TCardSession &s) { s.InsertBlankCard(1), s.DeleteCard(1); },
         ""},
        {"delete", [](TCardSession &s) { s.DeleteCard(2); }, "Delete"},
        {"clear", [](TCardSession &s) { s.ClearCard(2); }, "Delete"},
        {"edit", [](TCardSession &s) { s.StoreField(2, cfPrenom, "Jean"); }, "Update"},
        {"edit after a move", [](TCardSession &s) { s.MoveCardUp(2), s.StoreField(1, cfPrenom, "Jean"); },
         "Update"},
        {"paste over", [](TCardSession &s) { s.CopyCard(1), s.PasteInto(2); }, "Create Delete"},
        {"merge",
         [](TCardSession &s) {
             TCard merged = s.table().card(1);
             SetCardField(merged, cfPrenom, "Anne");
             s.MergeDoubles(1, 3, merged);
         },
         "Update Delete"},
        {"import of a copy goes nowhere", [](TCardSession &s) { ImportZola(s); }, "Create"},
        {"emptied by typing, then filled by an import: a new card",
         [](TCardSession &s) {
             s.StoreField(2, cfNom, "");
             s.StoreField(2, cfTel1, "");
             ImportZola(s);
         },
         "Create Delete"},
        {"delete then put back from the trash",
         [](TCardSession &s) {
             const TCard card = s.table().card(2);
             s.DeleteCard(2);
             s.RestoreFromTrash({card});
         },
         ""},
        {"revert to the saved file after moves",
         [](TCardSession &s) {
             s.Save();
             s.MoveCardDown(1);
             s.StoreField(3, cfPrenom, "x");
             s.RevertTo(TRevertSource::Saved);
         },
         ""},
    };
    for (const TCase &c : cases) {
        c.command(*session);
        EXPECT_EQ(Kinds(Plan(*session, book)), c.kinds) << c.what;
        // Undone, every link is back as it was; redone, the same plan.
        const std::string kinds = Kinds(Plan(*session, book));
        int undone = 0;
        // The count matters for commands that end where they began: inserting a blank card and
        // deleting it leaves the table equal to the start, and without "undone > 0" nothing would
        // be undone. Here it takes two steps, and the same number is redone below.
        while (session->CanUndo() && !(TableBytes(session->table()) == TableBytes(before) && undone > 0)) {
            session->Undo();
            ++undone;
        }
        EXPECT_EQ(Kinds(Plan(*session, book)), "") << c.what << " undone";
        for (int i = 0; i < undone; ++i)
            session->Redo();
        EXPECT_EQ(Kinds(Plan(*session, book)), kinds) << c.what << " redone";
        // Goes back to the starting table for the next case, as the cases share one session; the
        // check after it stops the test if that fails.
        while (session->CanUndo() && TableBytes(session->table()) != TableBytes(before))
            session->Undo();
        ASSERT_EQ(TableBytes(session->table()), TableBytes(before)) << c.what;
    }
}

// Three things can disagree after a restart: the data file, the carnet and the server. Each case
// leaves them in one such state. An edit synced but not saved is the typical danger: the file
// holds the older card, and planning an Update would send it over the newer contact, so the plan
// must be FromServer.
TEST_F(BookSessionTest, RestartsMakeNoDoubleAndSendNoOlderCard)
{
    struct TCase {
        const char *what;
        // Between the first sync and the restart; the second session's plan.
        std::function<void(TCardSession &, TMemoryBook &)> before;
        bool save;
        const char *kinds;
    } cases[] = {
        {"saved after the sync", [](TCardSession &, TMemoryBook &) {}, true, ""},
        {"not saved after the sync", [](TCardSession &, TMemoryBook &) {}, false, ""},
        {"a card edited, synced, not saved: the server's comes back",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(2, cfPrenom, "Jean");
             Sync(s, b);
         },
         false, "FromServer"},
        {"a card edited, synced, saved",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(2, cfPrenom, "Jean");
             Sync(s, b);
         },
         true, ""},
        {"a contact read, not saved: read again",
         [](TCardSession &s, TMemoryBook &b) {
             b.Put("/anne/contacts/z.vcf", VCardOf("Zola"));
             Sync(s, b);
         },
         false, "New"},
        {"a contact read and saved",
         [](TCardSession &s, TMemoryBook &b) {
             b.Put("/anne/contacts/z.vcf", VCardOf("Zola"));
             Sync(s, b);
         },
         true, ""},
        {"a card typed, synced, not saved: read back",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(5, cfNom, "Zola");
             Sync(s, b);
         },
         false, "New"},
        {"a card deleted and saved: its contact deleted with consent",
         [](TCardSession &s, TMemoryBook &) { s.DeleteCard(1); }, true, "Delete"},
        {"a card deleted, not saved: nothing", [](TCardSession &s, TMemoryBook &) { s.DeleteCard(1); }, false,
         ""},
        {"the sync cut short before its answers were kept",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(2, cfPrenom, "Jean");
             s.StoreField(6, cfNom, "Zola");
             s.Save();
             const TSyncPlan plan = Plan(s, b);
             b.Send(s.StartSync(plan).ops); // and the program killed
         },
         false, ""},
        {"the sync cut short before it sent anything",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(6, cfNom, "Zola");
             s.Save();
             s.StartSync(Plan(s, b));
         },
         false, "Create"},
        {"a card typed over a saved one, killed as it was created: the table's comes back",
         [](TCardSession &s, TMemoryBook &b) {
             s.StoreField(6, cfNom, "Zola");
             s.Save();
             s.StoreField(6, cfPrenom, "Emile");
             const TSyncPlan plan = Plan(s, b);
             b.Send(s.StartSync(plan).ops); // and the program killed
         },
         false, "FromServer"},
        {"both changed, both kept, killed as it sent: the server's read, no double",
         [](TCardSession &s, TMemoryBook &b) { KeepBothKilled(s, b, true); }, false, "New"},
        {"both changed not saved, both kept, killed as it sent: the table's comes back",
         [](TCardSession &s, TMemoryBook &b) { KeepBothKilled(s, b, false); }, false, "New FromServer"},
        {"the carnet lost: linked again by content",
         [this](TCardSession &s, TMemoryBook &) {
             s.Save();
             fs::remove(Path(BookFileName));
         },
         false, ""},
    };
    for (const TCase &c : cases) {
        // Server, carnet and journal are all emptied, so that no case starts with links or an
        // interrupted sync left by the one before.
        book = TMemoryBook();
        fs::remove(Path(BookFileName));
        fs::remove(Path(BookJournalFileName));
        {
            auto session = OpenWithAccount(ThreeCards());
            Sync(*session, book);
            // Each case starts from a state where file, carnet and server agree, so the plan after
            // the restart comes from what the case did and nothing else.
            ASSERT_TRUE(session->Save().outcome == svSaved) << c.what;
            c.before(*session, book);
            if (c.save) {
                ASSERT_EQ(session->Save().outcome, svSaved) << c.what;
            }
        }
        // Counted after the first session has gone. The second may add one contact, and only when
        // the plan is a single Create; one more in another case would be a double.
        const std::size_t contacts = book.contacts.size();
        auto session = Open();
        // True after the case that removes the carnet, for the account is kept in it. The user has
        // to give it again, and the links are then found by content.
        if (session->bookAccount().bookUrl.empty()) {
            ASSERT_TRUE(session->SetBookAccount(Account()));
        }
        const TSyncRun again =
            Sync(*session, book, [](TSyncPlan &plan) { AnswerAll(plan, TSyncAnswer::Apply); });
        EXPECT_EQ(Kinds(again.plan), c.kinds) << c.what;
        // No double on either side, and nothing left to do.
        EXPECT_LE(book.contacts.size(), contacts + (std::string(c.kinds) == "Create")) << c.what;
        EXPECT_EQ(Kinds(Plan(*session, book)), "") << c.what;
        // Exactly one card for each contact: 0 would be a contact that was not read, 2 a double.
        for (const auto &[href, contact] : book.contacts) {
            const TCard card = ReadServerCard(contact.vcard).card;
            int copies = 0;
            for (int n = 1; n <= CardCount; ++n)
                copies += SameTexts(session->table().card(n), card);
            EXPECT_EQ(copies, 1) << c.what << ": " << CardListLine(card);
        }
    }
}

namespace {

// The texts of the non-empty cards and of the server's contacts, sorted:
// both sides the same when nothing is left to sync.
std::vector<std::string> CardNames(const TCardSession &session)
{
    // Sorted because cards stand in table order and contacts in href order. Equal lines are not
    // merged, so a double on one side makes the two lists differ.
    std::vector<std::string> names;
    for (int n = 1; n <= CardCount; ++n)
        if (!IsCardEmpty(session.table().card(n)))
            names.push_back(CardListLine(session.table().card(n)));
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ContactNames(const TMemoryBook &book)
{
    std::vector<std::string> names;
    for (const auto &[href, contact] : book.contacts)
        names.push_back(CardListLine(ReadServerCard(contact.vcard).card));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(BookSessionTest, ConflictsEachWayWithEachAnswer)
{
    TCardTable one;
    SetCardField(one.card(1), cfNom, "Arnaud");
    SetCardField(one.card(1), cfPrenom, "Anne");
    // Keeping both when one side was deleted leaves just the surviving version, as the deleted one
    // has no text to keep. Keeping the side that deleted carries the deletion over to the other,
    // hence the two empty lists.
    struct TCase {
        const char *what;
        bool pavixDeletes, serverDeletes;
        TSyncAnswer answer;
        std::vector<std::string> names; // both sides after it
    } cases[] = {
        {"both changed, Pavix's kept", false, false, TSyncAnswer::KeepPavix, {"Arnaud Pavix"}},
        {"both changed, the server's taken", false, false, TSyncAnswer::TakeServer, {"Arnaud Serveur"}},
        {"both changed, both kept", false, false, TSyncAnswer::KeepBoth, {"Arnaud Pavix", "Arnaud Serveur"}},
        {"deleted in Pavix, Pavix's kept", true, false, TSyncAnswer::KeepPavix, {}},
        {"deleted in Pavix, the server's taken", true, false, TSyncAnswer::TakeServer, {"Arnaud Serveur"}},
        {"deleted in Pavix, both kept", true, false, TSyncAnswer::KeepBoth, {"Arnaud Serveur"}},
        {"deleted on the server, Pavix's kept", false, true, TSyncAnswer::KeepPavix, {"Arnaud Pavix"}},
        {"deleted on the server, the server's taken", false, true, TSyncAnswer::TakeServer, {}},
        {"deleted on the server, both kept", false, true, TSyncAnswer::KeepBoth, {"Arnaud Pavix"}},
    };
    for (const TCase &c : cases) {
        book = TMemoryBook();
        fs::remove(Path(BookFileName));
        auto session = OpenWithAccount(one);
        Sync(*session, book);
        const std::string href = HrefOf(book, "Arnaud");
        ASSERT_FALSE(href.empty());
        if (c.pavixDeletes)
            session->DeleteCard(1);
        else
            session->StoreField(1, cfPrenom, "Pavix");
        if (c.serverDeletes) {
            book.contacts.erase(href);
        } else {
            std::string vcard = book.contacts[href].vcard;
            // Replaces the 13 bytes of "N:Arnaud;Anne" and leaves the rest of the line. The
            // birthday added next has no field in the card, so it can show later whether the
            // server's vCard was merged into or overwritten.
            vcard.replace(vcard.find("N:Arnaud;Anne"), 13, "N:Arnaud;Serveur");
            vcard.insert(vcard.find("END:VCARD"), "BDAY:1980-01-02\r\n");
            book.Put(href, vcard);
        }
        // Unanswered, nothing happens, and the conflict is there again.
        const TSyncRun unanswered = Sync(*session, book);
        ASSERT_EQ(Kinds(unanswered.plan), "Conflict") << c.what;
        EXPECT_NE(unanswered.plan.changes[0].words.find("Conflit : "), std::string::npos);
        // A conflict without an answer must send nothing, and must not be recorded as settled
        // either: the plan made after it has to show it again.
        EXPECT_TRUE(unanswered.start.ops.empty()) << c.what;
        EXPECT_EQ(Kinds(Plan(*session, book)), "Conflict") << c.what;

        const TSyncRun answered = Sync(*session, book, [&](TSyncPlan &plan) { AnswerAll(plan, c.answer); });
        // Both lists are compared with the same expected names, so an answer applied on one side
        // only fails here.
        EXPECT_EQ(CardNames(*session), c.names) << c.what;
        EXPECT_EQ(ContactNames(book), c.names) << c.what;
        EXPECT_EQ(Kinds(Plan(*session, book)), "") << c.what;
        // The server's birthday survives Pavix's version.
        if (!c.serverDeletes && c.answer == TSyncAnswer::KeepPavix && !c.pavixDeletes) {
            EXPECT_NE(book.contacts[href].vcard.find("BDAY:1980-01-02\r\n"), std::string::npos) << c.what;
        }
        // Pavix's card taken over went to the trash's list for the next save.
        if (c.answer == TSyncAnswer::TakeServer && !c.pavixDeletes) {
            EXPECT_FALSE(session->leftCards().empty()) << c.what;
        }
    }
}

// The threshold counts deletions on both sides together. In a book of 40, four pass with a simple
// answer and five are asked about again, whether they are 3 + 2 or 0 + 5.
TEST_F(BookSessionTest, DeletionsOnlyWithConsentAndAskedAgainWhenMany)
{
    TCardTable cards;
    for (int n = 1; n <= 40; ++n)
        SetCardField(cards.card(n), cfNom, "Nom " + std::to_string(n));
    auto session = OpenWithAccount(cards);
    Sync(*session, book);
    ASSERT_EQ(book.contacts.size(), 40u);
    struct TCase {
        int inPavix,
            onServer; // cards deleted in Pavix (the first ones), contacts on the server (the last ones)
        bool askAgain;
    } cases[] = {{1, 0, false}, {0, 4, false}, {2, 2, false}, {3, 2, true}, {0, 5, true}};
    for (const TCase &c : cases) {
        // The cards below move up after each deletion, so deleting card 1 repeatedly takes Nom 1,
        // Nom 2, Nom 3 in turn.
        for (int i = 0; i < c.inPavix; ++i)
            session->DeleteCard(1);
        // A copy, so that the contacts removed for one case are there for the next. They are taken
        // from Nom 40 downwards and do not meet the cards deleted from the top.
        TMemoryBook changed = book;
        for (int i = 0; i < c.onServer; ++i)
            changed.contacts.erase(HrefOf(changed, "Nom " + std::to_string(40 - i)));
        TSyncPlan plan = Plan(*session, changed);
        EXPECT_EQ(plan.deletions, c.inPavix + c.onServer);
        EXPECT_EQ(plan.askAgain, c.askAgain) << c.inPavix << " " << c.onServer;
        // Listed, not consented: nothing is deleted.
        EXPECT_TRUE(ServerOps(plan).empty());
        EXPECT_EQ(plan.ToDo(), 0);
        // Answered by hand and not through AnswerAll, which would also confirm the deletions and
        // hide the step in between. With 3 + 2 the plan still sends 0 operations here, and 3 once
        // it is confirmed.
        for (TSyncChange &change : plan.changes)
            change.answer = TSyncAnswer::Apply;
        EXPECT_EQ(ServerOps(plan).size(), c.askAgain ? 0u : static_cast<std::size_t>(c.inPavix));
        plan.deletionsConfirmed = true;
        EXPECT_EQ(ServerOps(plan).size(), static_cast<std::size_t>(c.inPavix));
        EXPECT_EQ(plan.ToDo(), c.inPavix + c.onServer);
        // Undoes the card deletions and stops at the sync's own step; going past it would undo the
        // sync in the table as well.
        while (session->CanUndo() && session->UndoName() != SyncStepName)
            session->Undo();
    }
    // More than ten is asked again in any book.
    for (int i = 0; i < 11; ++i)
        session->DeleteCard(1);
    EXPECT_EQ(Plan(*session, book).deletions, 11);
    EXPECT_TRUE(Plan(*session, book).askAgain);
}

TEST_F(BookSessionTest, ChangedMeanwhileIsAConflictNextTimeNeverALoop)
{
    auto session = OpenWithAccount(ThreeCards());
    Sync(*session, book);
    session->StoreField(1, cfPrenom, "Anne");
    TSyncPlan plan = Plan(*session, book);
    ASSERT_EQ(Kinds(plan), "Update");
    // The telephone writes the contact between the plan and the PUT.
    const std::string href = plan.changes[0].href;
    std::string vcard = book.contacts[href].vcard;
    // The nine bytes "N:Arnaud;" gain "Paul". Put then gives the contact a new ETag, so the
    // operation planned with the old one is answered 412.
    vcard.replace(vcard.find("N:Arnaud;"), 9, "N:Arnaud;Paul");
    book.Put(href, vcard);
    const TSyncStart start = session->StartSync(plan);
    const TSyncApplied applied = session->ApplySync(plan, start.ops, book.Send(start.ops));
    // A 412 counts apart from what was sent and is not tried again in the same run. The edit stays
    // in the card, and the next plan, seeing both sides changed, asks.
    EXPECT_EQ(applied.changedMeanwhile, 1);
    EXPECT_EQ(applied.sent, 0);
    EXPECT_EQ(Kinds(Plan(*session, book)), "Conflict");
    EXPECT_NE(book.contacts[href].vcard.find("N:Arnaud;Paul"), std::string::npos);
}

TEST_F(BookSessionTest, ACardEditedAfterThePlanIsNotWrittenOver)
{
    auto session = OpenWithAccount(ThreeCards());
    Sync(*session, book);
    const std::string href = HrefOf(book, "Arnaud");
    std::string vcard = book.contacts[href].vcard;
    book.Put(href, vcard.replace(vcard.find("N:Arnaud;"), 9, "N:Arnaud;Paul"));
    const TSyncPlan plan = Plan(*session, book);
    ASSERT_EQ(Kinds(plan), "FromServer");
    // Typed while the list was shown.
    session->StoreField(1, cfPrenom, "Anne");
    // No results are passed because reading from the server sends no operation. The card is no
    // longer what the plan was made from, so applying counts it as failed and leaves the typed
    // text.
    const TSyncApplied applied = session->ApplySync(plan, session->StartSync(plan).ops, {});
    EXPECT_EQ(applied.failed, 1);
    EXPECT_EQ(FieldText(session->table().card(1), cfPrenom), "Anne");
    EXPECT_EQ(Kinds(Plan(*session, book)), "Conflict");
}

TEST_F(BookSessionTest, TheLastSyncUndoneOnTheServer)
{
    book.Put("/anne/contacts/d.vcf", VCardOf("Durand", "PHOTO:AAAA\r\n"));
    auto session = OpenWithAccount(ThreeCards());
    Sync(*session, book);
    ASSERT_TRUE(session->Save().outcome == svSaved);
    // A full copy, as the end of the test compares the server with it contact by contact.
    const TMemoryBook before = book;
    EXPECT_FALSE(Plan(*session, book).changes.size());
    // One sync that creates, updates and deletes.
    session->StoreField(1, cfPrenom, "Anne");
    session->DeleteCard(2);
    session->StoreField(10, cfNom, "Zola");
    const TSyncRun run = Sync(*session, book, [](TSyncPlan &plan) { AnswerAll(plan, TSyncAnswer::Apply); });
    // The order of the plan goes by kind and not by card: the created card is number 10, yet it
    // comes before cards 1 and 2.
    ASSERT_EQ(Kinds(run.plan), "Create Update Delete");
    ASSERT_EQ(run.applied.sent, 3);
    EXPECT_TRUE(session->CanUndoLastSync());
    // Read back from its file, as after a restart.
    ASSERT_TRUE(session->Save().outcome == svSaved);
    // The new session is built before the old one is released by the assignment, so it relies only
    // on what the save above put on disk.
    session = Open();
    ASSERT_TRUE(session->CanUndoLastSync());
    std::vector<std::string> hrefs = session->LastSyncHrefs();
    EXPECT_EQ(hrefs.size(), 3u);
    // The deleted contact is among the three hrefs but no longer on the server, so only two vCards
    // come back. Its former text has to come from the journal.
    TSyncPlan undo = session->PlanUndoLastSync(book.Listing(), book.Fetch(hrefs));
    // Undoing turns each operation round: the created contact is removed, while the updated and
    // the deleted one are both put back with their former text.
    EXPECT_EQ(Kinds(undo), "Remove Restore Restore");
    AnswerAll(undo, TSyncAnswer::Apply);
    const TSyncStart start = session->StartSync(undo);
    const TSyncApplied applied = session->ApplySync(undo, start.ops, book.Send(start.ops));
    EXPECT_EQ(applied.sent, 3);
    // The server holds what it held before, byte for byte (ETags aside).
    ASSERT_EQ(book.contacts.size(), before.contacts.size());
    for (const auto &[href, contact] : before.contacts)
        EXPECT_EQ(book.contacts[href].vcard, contact.vcard) << href;
    // Undoing is not itself a last sync that can be undone. The cards were not changed by it,
    // which is why the three changes are offered again.
    EXPECT_FALSE(session->CanUndoLastSync());
    // And the next plan offers Pavix's changes again.
    EXPECT_EQ(Kinds(Plan(*session, book)), "Create Update Delete");
}

TEST_F(BookSessionTest, UndoLeavesAContactChangedSince)
{
    auto session = OpenWithAccount(ThreeCards());
    Sync(*session, book);
    session->StoreField(1, cfPrenom, "Anne");
    session->StoreField(2, cfPrenom, "Jean");
    Sync(*session, book);
    // The telephone changes one of them afterwards.
    const std::string href = HrefOf(book, "Arnaud");
    std::string vcard = book.contacts[href].vcard;
    book.Put(href, vcard.insert(vcard.find("END:VCARD"), "BDAY:1980-01-02\r\n"));
    const std::vector<std::string> hrefs = session->LastSyncHrefs();
    TSyncPlan undo = session->PlanUndoLastSync(book.Listing(), book.Fetch(hrefs));
    EXPECT_EQ(Kinds(undo), "ChangedSince Restore");
    // The plan goes in unanswered: the Restore needs no answer and the contact changed since sends
    // nothing, so one operation is left. Its If-Match protects Bernard as well, should he change
    // between the plan and the write.
    const TSyncStart start = session->StartSync(undo);
    ASSERT_EQ(start.ops.size(), 1u);
    EXPECT_FALSE(start.ops[0].ifMatch.empty());
    session->ApplySync(undo, start.ops, book.Send(start.ops));
    EXPECT_NE(book.contacts[href].vcard.find("BDAY:1980-01-02"), std::string::npos);
    EXPECT_EQ(FieldText(ReadServerCard(book.contacts[HrefOf(book, "Bernard")].vcard).card, cfPrenom), "");
}

TEST_F(BookSessionTest, ADamagedCarnetStopsTheSyncAndLosesNothing)
{
    const std::string damaged = "Pavix.carnet 1\nadresse x\ncontact\nuid u\n";
    WriteBytes(Path(BookFileName), damaged);
    const TCardTable cards = ThreeCards();
    auto session = Open(&cards);
    EXPECT_EQ(TableBytes(session->table()), TableBytes(cards));
    EXPECT_EQ(session->bookFile().state, TBookFileState::Damaged);
    const TSyncPlan plan = Plan(*session, book);
    EXPECT_TRUE(plan.refused);
    EXPECT_NE(plan.refusal.find("endommagé (ligne 5)"), std::string::npos) << plan.refusal;
    // A refused plan must be harmless even if the caller carries on with it. Setting the account
    // is refused too, because storing it would replace the damaged file, perhaps the only record
    // of the links.
    EXPECT_TRUE(session->StartSync(plan).ops.empty());
    EXPECT_FALSE(session->SetBookAccount(Account()));
    session->StoreField(1, cfPrenom, "Anne");
    // The cards do not depend on the carnet: the data file is saved as usual, and the carnet keeps
    // its bytes for whoever may repair it.
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_EQ(ReadBytes(Path(BookFileName)), damaged);
    // Too large to be one Pavix wrote: refused, not read whole.
    WriteBytes(Path(BookFileName), "Pavix.carnet 1\n" + std::string(MaxBookFileBytes, 'x'));
    // The 15 bytes of the first line put the file over MaxBookFileBytes, although it begins like a
    // carnet.
    session = Open();
    EXPECT_EQ(session->bookFile().state, TBookFileState::Damaged);
}

// The carnet still links three cards while the new table is empty. Read plainly, that would mean
// three deleted cards and three contacts to delete, so links of a lost data file must not count as
// deletions.
TEST_F(BookSessionTest, AMissingDataFileDeletesNothingOnTheServer)
{
    {
        auto session = OpenWithAccount(ThreeCards());
        Sync(*session, book);
        ASSERT_EQ(session->Save().outcome, svSaved);
    }
    fs::remove(DataPath());
    // Built by hand because Open expects the file to load; here the start-up must report that
    // there is none before it is created.
    TCardSession session(DataPath(), Path("Pavix.csv"), Path("Pavix.vcf"));
    session.StartUp();
    ASSERT_EQ(session.LoadAtStartUp().outcome, slNoDataFile);
    ASSERT_EQ(session.CreateDataFile().outcome, coCreated);
    // The contacts are read into the empty cards, none is deleted.
    EXPECT_EQ(Kinds(Plan(session, book)), "New New New");
}

// Saving also looks after the links, so the ordinary path of edit and save has to leave the folder
// alone as long as no account was set.
TEST_F(BookSessionTest, NoCarnetIsWrittenForAUserWhoNeverSyncs)
{
    const TCardTable cards = ThreeCards();
    auto session = Open(&cards);
    session->StoreField(1, cfPrenom, "Anne");
    ASSERT_EQ(session->Save().outcome, svSaved);
    EXPECT_FALSE(fs::exists(Path(BookFileName)));
    EXPECT_FALSE(fs::exists(Path(BookJournalFileName)));
    EXPECT_FALSE(session->CanUndoLastSync());
}
