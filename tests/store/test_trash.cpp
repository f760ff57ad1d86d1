// The trash of deleted cards: its vCards and their read back, byte for
// byte; appending, emptying, a trash that is missing, damaged or no vCard
// file; and the session's side: cards that left the table go into it only
// at a save, before the data file, and a failed write or read of the trash
// writes nothing. Also the two ways back to a save ("Revenir à la version
// ...").

#include "cardsession.h"
#include "datafile.h"
#include "storetest.h"
#include "trash.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using namespace cardstore;
using platform::TFileStep;
using storetest::MakeCard;
using storetest::ReadBytes;
using storetest::TableBytes;
using storetest::WriteBytes;

namespace {

// An entry as the trash keeps it: the card, the number it had in the table and the moment it left,
// in seconds since 1970.
TTrashCard Left(const TCard &card, int number, std::int64_t removed)
{
    TTrashCard left;
    left.card = card;
    left.number = number;
    left.removed = removed;
    return left;
}

// Takes the whole record, CardSize bytes, so that two cards compare equal only if the bytes that
// no field's text shows are equal too. The length is given because a string built from the pointer
// alone would stop at the first zero byte.
std::string Bytes(const TCard &card)
{
    return std::string(reinterpret_cast<const char *>(card.bytes.data()), CardSize);
}

// 2027-01-12T09:30:05Z
constexpr std::int64_t Jan12 = 1799746205;

// A step of the trash's write or read that fails, and what the write answers.
struct TFaultCase {
    // The step at which the fault hook strikes; it lets the others through.
    TFileStep step;
    // What the hook answers at that step: an errno value, or one of the platform layer's own
    // constants such as ShortWrite.
    int error;
    // NotRead when the trash could not be read before the write, Failed when the write or the
    // rename itself went wrong.
    TTrashWrite outcome;
    // The reason reported beside the outcome. A short write is expected to count as a full disk,
    // just as ENOSPC does.
    TFileFault fault;
};

class TrashTest : public storetest::TempFolderTest {
protected:
    std::string TrashPath() const { return Path(TrashFileName); }
};

} // namespace

TEST(TrashFile, BesideTheDataFile)
{
    EXPECT_EQ(TrashFileOf("Pavix.dat"), "Pavix-corbeille.vcf");
    EXPECT_EQ(TrashFileOf("/home/jean/fiches/Pavix.dat"), "/home/jean/fiches/Pavix-corbeille.vcf");
    // Only the folder of the data file is kept. Its own name plays no part: "cartes", without an
    // extension, gives the same trash name as "Pavix.dat".
    EXPECT_EQ(TrashFileOf("dossier/cartes"), "dossier/Pavix-corbeille.vcf");
}

TEST(TrashFile, RevisionTimes)
{
    EXPECT_EQ(RevisionText(Jan12), "2027-01-12T09:30:05Z");
    EXPECT_EQ(RevisionText(0), "1970-01-01T00:00:00Z");
    // The leap day of a century year: 2000 divides by 400, so 29 February exists, and 951782400 is
    // exactly 11016 days of 86400 seconds.
    EXPECT_EQ(RevisionText(951782400), "2000-02-29T00:00:00Z");
    // An offset is taken off to reach UTC, so 10:30:05+01:00 and 04:30:05-0500 are both 09:30:05Z.
    // A fraction of a second is dropped. A date alone means midnight, 34205 seconds before Jan12.
    // Text left over after a good time makes the whole refused.
    const struct TCase {
        const char *text;
        bool read;
        std::int64_t seconds;
    } cases[] = {
        {"2027-01-12T09:30:05Z", true, Jan12},
        {"20270112T093005Z", true, Jan12},
        {"2027-01-12T10:30:05+01:00", true, Jan12},
        {"2027-01-12T04:30:05-0500", true, Jan12},
        {"2027-01-12T09:30:05.250Z", true, Jan12},
        {"2027-01-12", true, Jan12 - (9 * 3600 + 30 * 60 + 5)},
        {"20270112", true, Jan12 - (9 * 3600 + 30 * 60 + 5)},
        {"", false, 0},
        {"hier", false, 0},
        {"2027-13-01", false, 0},
        {"2027-01-12T25:00:00Z", false, 0},
        {"2027-01-12T09:30:05Z et plus", false, 0},
    };
    for (const TCase &c : cases) {
        // Starts at a value that no case expects, so a call that answers true without storing a
        // time is noticed. What the variable holds after a refusal is not tested.
        std::int64_t seconds = -1;
        EXPECT_EQ(ReadRevision(c.text, seconds), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(seconds, c.seconds) << c.text;
        }
    }
}

TEST(TrashFile, ListedName)
{
    // Surname first, then first name, each without its outer blanks. The designation counts only
    // when there is no name, and a surname of blanks is no name: the last case goes on to the
    // telephone.
    EXPECT_EQ(TrashCardName(MakeCard({{cfNom, "Ménard "}, {cfPrenom, " Paul"}, {cfDesignation, "Garage"}})),
              "Ménard Paul");
    EXPECT_EQ(TrashCardName(MakeCard({{cfPrenom, "Paul"}})), "Paul");
    EXPECT_EQ(TrashCardName(MakeCard({{cfDesignation, " Garage du Port"}, {cfTel1, "01"}})),
              "Garage du Port");
    EXPECT_EQ(TrashCardName(MakeCard({{cfNom, "   "}, {cfTel2, "02 40 00 00 00"}})), "02 40 00 00 00");
}

// Every card comes back byte for byte: those its vCard gives back, and
// those it does not (which carry their bytes too).
TEST_F(TrashTest, CardsComeBackByteForByte)
{
    // The stray byte lies beyond the six letters of "Lenoir". The N line of a vCard has no place
    // for it, so this card can come back whole only if its bytes are stored as well.
    TCard garbage = MakeCard({{cfNom, "Lenoir"}});
    garbage.bytes[static_cast<std::size_t>(FieldOffset(cfNom)) + 10] = 'x'; // after the text's end
    // A vCard's TEL lines do not say which field they came from, so a number in cfTel3 after two
    // empty ones would lose its place. Bytes that are not UTF-8 would be replaced in the text.
    // Such cards need the extra line with their bytes.
    const struct TCase {
        const char *what;
        TCard card;
        bool plainVCard; // its vCard alone gives it back
    } cases[] = {
        {"a full card",
         MakeCard({{cfDesignation, "Garage du Port"},
                   {cfCommentaire, "client; depuis 2019, fidèle"},
                   {cfCategorie, "amis"},
                   {cfNom, "Ménard"},
                   {cfPrenom, "Paul"},
                   {cfRue, "12 rue des Lilas"},
                   {cfVillePays, "44000 Nantes"},
                   {cfTel1, "06 12 34 56 78"},
                   {cfTel2, "02 40 00 00 00"},
                   {cfMail1, "paul@exemple.fr"},
                   {cfMail2, "p.menard@exemple.fr"}}),
         true},
        {"a firm", MakeCard({{cfDesignation, "Boulangerie \\ Martin"}, {cfTel1, "02 40 11 22 33"}}), true},
        {"numbers after an empty one", MakeCard({{cfNom, "Dupont"}, {cfTel3, "01 02 03 04 05"}}), false},
        {"bytes that are not UTF-8", MakeCard({{cfNom, "M\xE9nard"}}), false},
        {"blanks around the name", MakeCard({{cfNom, " Roux "}, {cfPrenom, "Anne"}}), true},
        {"bytes after a text's end", garbage, false},
    };
    std::vector<TTrashCard> cards;
    int number = 1;
    for (const TCase &c : cases) {
        // The number and the time both grow with each case, so an entry that came back with a
        // neighbour's data would show.
        cards.push_back(Left(c.card, number, Jan12 + number));
        const std::string text = TrashText({cards.back()});
        // The bytes are written just for the cards that need them: the line must be absent for a
        // plain card and present for the others.
        EXPECT_EQ(text.find("X-PAVIX-OCTETS") == std::string::npos, c.plainVCard) << c.what;
        EXPECT_NE(text.find("REV:" + RevisionText(Jan12 + number) + "\r\n"), std::string::npos) << c.what;
        EXPECT_NE(text.find("X-PAVIX-FICHE:" + std::to_string(number) + "\r\n"), std::string::npos) << c.what;
        ++number;
    }
    // The write's result converts to bool, true on success; the tests of failures look at its
    // outcome and fault instead.
    ASSERT_TRUE(AppendToTrash(TrashPath(), cards));
    const TTrashRead read = ReadTrash(TrashPath());
    ASSERT_EQ(read.state, TTrashState::Read);
    EXPECT_EQ(read.brokenOff, 0);
    ASSERT_EQ(read.cards.size(), cards.size());
    // The index runs backwards on the read side: of the six cards written, cards[0] is read back
    // at index 5 and cards[5] at index 0.
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Newest first: the last written comes first.
        const TTrashCard &back = read.cards[cards.size() - 1 - i];
        EXPECT_EQ(Bytes(back.card), Bytes(cards[i].card)) << cases[i].what;
        EXPECT_EQ(back.number, cards[i].number) << cases[i].what;
        EXPECT_EQ(back.removed, cards[i].removed) << cases[i].what;
    }
}

TEST_F(TrashTest, AppendsKeepWhatWasThereAndListNewestFirst)
{
    const TCard a = MakeCard({{cfNom, "Arnaud"}});
    const TCard b = MakeCard({{cfNom, "Bernard"}});
    const TCard c = MakeCard({{cfNom, "Charles"}});
    // Both cards carry the same time, so their order in the list can only come from their place in
    // the file: Bernard, written second, is listed before Arnaud.
    ASSERT_TRUE(AppendToTrash(TrashPath(), {Left(a, 3, Jan12), Left(b, 4, Jan12)}));
    const std::string first = ReadBytes(TrashPath());
    ASSERT_TRUE(AppendToTrash(TrashPath(), {Left(c, 1, Jan12 + 86400)}));
    const std::string both = ReadBytes(TrashPath());
    // The old content must stay as the exact beginning of the new file, and what follows must be
    // the text of the new card with no header or separator between them.
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both.substr(first.size()), TrashText({Left(c, 1, Jan12 + 86400)}));

    const TTrashRead read = ReadTrash(TrashPath());
    ASSERT_EQ(read.cards.size(), 3u);
    EXPECT_EQ(TrashCardName(read.cards[0].card), "Charles");
    EXPECT_EQ(TrashCardName(read.cards[1].card), "Bernard");
    EXPECT_EQ(TrashCardName(read.cards[2].card), "Arnaud");
}

TEST_F(TrashTest, DamageIsReportedAndTheRestListed)
{
    const TCard a = MakeCard({{cfNom, "Arnaud"}});
    // Five vCards go into this file, and the read accounts for each: three are listed, one counts
    // as an empty contact and one as broken off.
    std::string text = TrashText({Left(a, 3, Jan12)});
    // A vCard from elsewhere (no time, no number), one that holds nothing,
    // a time and a number that mean nothing, and one cut short at the end.
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Blanc;Marie;;;\r\nEND:VCARD\r\n";
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nEND:VCARD\r\n";
    // This one has no VERSION line, its number lies above the 999 cards of a table and its bytes
    // are not hexadecimal. Each of these is passed over by itself, and the name is still read.
    text += "BEGIN:VCARD\r\nN:Petit;Jean;;;\r\nREV:jamais\r\nX-PAVIX-FICHE:5000\r\nX-PAVIX-OCTETS:abc\r\nEND:"
            "VCARD\r\n";
    text += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Coupé;Jean;;;\r\n";
    WriteBytes(TrashPath(), text);
    const TTrashRead read = ReadTrash(TrashPath());
    ASSERT_EQ(read.state, TTrashState::Read);
    EXPECT_EQ(read.brokenOff, 1);
    EXPECT_EQ(read.emptyContacts, 1);
    ASSERT_EQ(read.cards.size(), 3u);
    // The time decides before the place in the file. Arnaud is written first but is the one with a
    // time, so he leads; of the two without a usable time, Petit, written later, comes before
    // Blanc.
    EXPECT_EQ(TrashCardName(read.cards[0].card), "Arnaud");
    EXPECT_EQ(read.cards[0].number, 3);
    EXPECT_EQ(TrashCardName(read.cards[1].card), "Petit Jean");
    // Zero stands for a number or a time that is not known; a card of the table has a number from
    // 1 up.
    EXPECT_EQ(read.cards[1].number, 0);
    EXPECT_EQ(read.cards[1].removed, 0);
    EXPECT_EQ(TrashCardName(read.cards[2].card), "Blanc Marie");

    // A damaged trash still takes more cards, after what it holds.
    ASSERT_TRUE(AppendToTrash(TrashPath(), {Left(MakeCard({{cfNom, "Zoé"}}), 9, Jan12 + 1)}));
    // The old bytes stay even where they are damaged, the vCard without its end included.
    EXPECT_EQ(ReadBytes(TrashPath()).substr(0, text.size()), text);
    // Three from before plus Zoé. The unfinished vCard just ahead of her must not swallow the new
    // one when the file is read again.
    EXPECT_EQ(ReadTrash(TrashPath()).cards.size(), 4u);
}

TEST_F(TrashTest, MissingEmptiedAndNotAVCard)
{
    TTrashRead read = ReadTrash(TrashPath());
    EXPECT_EQ(read.state, TTrashState::Missing);
    EXPECT_TRUE(read.cards.empty());
    // Emptying a trash that does not exist succeeds and does not create the file.
    EXPECT_TRUE(EmptyTrash(TrashPath()));
    EXPECT_FALSE(std::filesystem::exists(TrashPath()));

    ASSERT_TRUE(AppendToTrash(TrashPath(), {Left(MakeCard({{cfNom, "Arnaud"}}), 3, Jan12)}));
    ASSERT_TRUE(EmptyTrash(TrashPath()));
    // An emptied trash stays as a file of zero bytes. It then reads as a trash without cards,
    // neither Missing nor NotVCard.
    EXPECT_EQ(ReadBytes(TrashPath()), "");
    read = ReadTrash(TrashPath());
    EXPECT_EQ(read.state, TTrashState::Read);
    EXPECT_TRUE(read.cards.empty());

    // Something else under the name is reported and never touched.
    for (const std::string &other :
         {std::string("Liste de courses\r\nBEGIN:VCARD\r\n"), std::string(2000, '\xFF')}) {
        // The first content does hold a BEGIN:VCARD, but on its second line: a file that opens
        // with something else is not taken for a trash. The second is 2000 bytes that are not even
        // text.
        WriteBytes(TrashPath(), other);
        EXPECT_EQ(ReadTrash(TrashPath()).state, TTrashState::NotVCard);
        EXPECT_EQ(AppendToTrash(TrashPath(), {Left(MakeCard({{cfNom, "Arnaud"}}), 3, Jan12)}).outcome,
                  TTrashWrite::NotVCard);
        EXPECT_EQ(EmptyTrash(TrashPath()).outcome, TTrashWrite::NotVCard);
        // Checked after both the append and the emptying, so neither may have changed a byte.
        EXPECT_EQ(ReadBytes(TrashPath()), other);
    }

    std::filesystem::remove(TrashPath());
    // A folder under the trash's name is not the same as no trash: the state is NotRead with its
    // own fault, not Missing.
    std::filesystem::create_directory(TrashPath());
    read = ReadTrash(TrashPath());
    EXPECT_EQ(read.state, TTrashState::NotRead);
    EXPECT_EQ(read.fault, ffNotAFile);
}

TEST_F(TrashTest, FaultsLeaveTheTrashAsItWas)
{
    const TTrashCard a = Left(MakeCard({{cfNom, "Arnaud"}}), 3, Jan12);
    ASSERT_TRUE(AppendToTrash(TrashPath(), {a}));
    const std::string before = ReadBytes(TrashPath());
    // The read steps are here because adding to the trash and emptying it both read it first, to
    // see what it holds; if that fails, they must stop before writing.
    const TFaultCase cases[] = {
        {TFileStep::Write, ENOSPC, TTrashWrite::Failed, ffDiskFull},
        {TFileStep::Write, platform::ShortWrite, TTrashWrite::Failed, ffDiskFull},
        {TFileStep::Rename, EIO, TTrashWrite::Failed, ffDeviceError},
        {TFileStep::OpenRead, EACCES, TTrashWrite::NotRead, ffProtected},
        {TFileStep::Read, platform::ReadFailsPartWay, TTrashWrite::NotRead, ffDeviceError},
    };
    for (const TFaultCase &c : cases) {
        const std::string name = storetest::StepName(c.step);
        // The hook answers the error each time the step comes up, and 0, meaning no fault, for
        // other steps. So the append, the emptying and the read below all meet the same fault.
        platform::SetFaultHook([&c](TFileStep step) { return step == c.step ? c.error : 0; });
        const TTrashWriteResult written = AppendToTrash(TrashPath(), {a});
        const TTrashWriteResult emptied = EmptyTrash(TrashPath());
        const TTrashRead read = ReadTrash(TrashPath());
        // The hook stays set until it is replaced, so it comes off before the checks. It also
        // refers to the local cases and must not outlive them.
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(written.outcome, c.outcome) << name;
        EXPECT_EQ(written.fault, c.fault) << name;
        EXPECT_EQ(emptied.outcome, c.outcome) << name;
        EXPECT_EQ(ReadBytes(TrashPath()), before) << name;
        // A fault in writing or renaming does not touch a plain read, so the read is checked only
        // for the two cases that fail on reading.
        if (c.outcome == TTrashWrite::NotRead) {
            EXPECT_EQ(read.state, TTrashState::NotRead) << name;
            EXPECT_TRUE(read.cards.empty()) << name;
        }
    }
}

// --- The session ------------------------------------------------------------------

namespace {

// Gives each test a session that has loaded a data file of four named cards, with a clock the test
// moves by hand.
class SessionTrashTest : public TrashTest {
protected:
    // The order counts: the base sets up the folder, the data file must lie in it before the
    // session loads, and the clock is in place before the session starts.
    void SetUp() override
    {
        TrashTest::SetUp();
        WriteBytes(DataPath(), TableBytes(Start()));
        session = std::make_unique<TCardSession>(DataPath(), Path("Pavix.csv"), Path("Pavix.vcf"));
        // The clock reads the member at each call, so ++now in a test changes the time of whatever
        // leaves the table next.
        session->SetClock([this] { return now; });
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
    }

    std::string DataPath() const { return Path(DataFileName); }

    // Cards 1..4: Arnaud, Bernard, Charles, Denis.
    static TCardTable Start()
    {
        TCardTable table;
        const char *names[] = {"Arnaud", "Bernard", "Charles", "Denis"};
        for (int n = 1; n <= 4; ++n)
            SetCardField(table.card(n), cfNom, names[n - 1]);
        return table;
    }

    // The trash as short texts such as "Charles 2", name and former number, newest first as
    // ReadTrash() lists them.
    std::vector<std::string> TrashNames() const
    {
        std::vector<std::string> names;
        for (const TTrashCard &card : ReadTrash(TrashPath()).cards)
            names.push_back(TrashCardName(card.card) + " " + std::to_string(card.number));
        return names;
    }

    // Declared before the session, and so destroyed after it: the session's clock reads this
    // member.
    std::int64_t now = Jan12;
    std::unique_ptr<TCardSession> session;
};

} // namespace

TEST_F(SessionTrashTest, CardsThatLeftGoIntoTheTrashOnlyAtASave)
{
    // Charles moves up to card 2 and Denis to card 3, which the next steps rely on. The clock
    // advances between the steps so that each card leaves at its own time.
    session->DeleteCard(2); // Bernard
    ++now;
    session->ClearCard(3); // Denis, moved up
    ++now;
    session->CopyCard(1);
    // Pasting over a card that is not empty makes the old one leave, just as deleting or clearing
    // it does.
    session->PasteInto(2); // over Charles
    ++now;
    session->ClearCard(10); // empty: nothing leaves
    EXPECT_FALSE(std::filesystem::exists(TrashPath()));
    // Three, not four: clearing the empty card 10 added nothing. Until the save they are held in
    // the session alone.
    EXPECT_EQ(session->leftCards().size(), 3u);

    const TSaveResult saved = session->Save();
    ASSERT_EQ(saved.outcome, svSaved);
    EXPECT_EQ(saved.trashed, 3);
    // The number is the one the card had when it left, so Denis is 3 and not the 4 he started
    // with.
    EXPECT_EQ(TrashNames(), (std::vector<std::string>{"Charles 2", "Denis 3", "Bernard 2"}));
    EXPECT_TRUE(session->leftCards().empty());

    // A save with nothing that left leaves the trash as it is.
    const std::string trash = ReadBytes(TrashPath());
    // Changing a field is not leaving: the card's former content does not go into the trash.
    session->StoreField(1, cfRue, "rue Haute");
    ASSERT_EQ(session->Save().outcome, svSaved);
    EXPECT_EQ(ReadBytes(TrashPath()), trash);
}

TEST_F(SessionTrashTest, ACardPutBackBeforeTheSaveNeverReachesTheTrash)
{
    // Bernard comes back under number 4 instead of 2, so it is his presence in the table that
    // keeps him out of the trash, not his place.
    session->CopyCard(2);
    session->DeleteCard(2); // Bernard leaves...
    session->PasteInto(4);  // ...and is back in the card the delete emptied
    session->CopyCard(1);
    session->DeleteCard(1); // Arnaud leaves twice: he goes in once, at the last time
    ASSERT_EQ(session->InsertBlankCard(1), ioInserted);
    session->PasteInto(1);
    ++now;
    // Arnaud's second departure, one second after the first. His single entry carries this later
    // time.
    session->DeleteCard(1);
    ASSERT_EQ(session->Save().outcome, svSaved);
    const TTrashRead read = ReadTrash(TrashPath());
    ASSERT_EQ(read.cards.size(), 1u);
    EXPECT_EQ(TrashCardName(read.cards[0].card), "Arnaud");
    EXPECT_EQ(read.cards[0].removed, now);
}

// The trash is written before the backup and the data file: when its
// write or its read fails, nothing at all is written, and the next save
// that succeeds puts the cards into it.
TEST_F(SessionTrashTest, AFailedTrashWritesNothing)
{
    // The trash must exist beforehand, or the save would have no second file to open and the read
    // faults below would have nothing to strike. Its card left a day earlier, so it is listed
    // after Bernard.
    ASSERT_TRUE(AppendToTrash(TrashPath(), {Left(MakeCard({{cfNom, "Ancien"}}), 7, Jan12 - 86400)}));
    const TFaultCase cases[] = {
        {TFileStep::Write, ENOSPC, TTrashWrite::Failed, ffDiskFull}, // the first write is the trash's
        {TFileStep::OpenRead, EACCES, TTrashWrite::NotRead, ffProtected},
        {TFileStep::Read, platform::ReadFailsPartWay, TTrashWrite::NotRead, ffDeviceError},
    };
    // Deleted once, ahead of the loop: each failed save has to leave Bernard waiting for the next
    // one.
    session->DeleteCard(2);
    for (const TFaultCase &c : cases) {
        const std::string name = storetest::StepName(c.step);
        const std::string trash = ReadBytes(TrashPath());
        // The data file's comparison opens and reads it first; the trash's
        // read comes after, and its write is the first of the save.
        int opens = 0;
        // Limits the fault to one per save, so whatever the session might try afterwards would
        // succeed and show up in the files.
        bool failed = false;
        platform::SetFaultHook([&](TFileStep step) {
            if (step == TFileStep::OpenRead)
                ++opens;
            // For OpenRead the first open brings the count to 1 and passes, and the second, the
            // trash's, fails. For Read, what is read while the count is 1 passes. A Write fails at
            // once, whatever the count.
            if (step != c.step || failed || (step != TFileStep::Write && opens < 2))
                return 0;
            failed = true;
            return c.error;
        });
        const TSaveResult saved = session->Save();
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(saved.outcome, svFailed) << name;
        EXPECT_EQ(saved.trash.outcome, c.outcome) << name;
        EXPECT_EQ(saved.trash.fault, c.fault) << name;
        EXPECT_EQ(ReadBytes(DataPath()), TableBytes(Start())) << name;
        // The backup is written after the trash, so there must not even be one yet.
        EXPECT_FALSE(std::filesystem::exists(Path(BackupFileName))) << name;
        EXPECT_EQ(ReadBytes(TrashPath()), trash) << name;
        EXPECT_EQ(session->leftCards().size(), 1u) << name;
    }
    ASSERT_EQ(session->Save().outcome, svSaved);
    // One Bernard after three failed saves and a good one: the failures left no copies behind.
    EXPECT_EQ(TrashNames(), (std::vector<std::string>{"Bernard 2", "Ancien 7"}));
}

TEST_F(SessionTrashTest, ATrashThatIsNoVCardStopsTheSaveUntouched)
{
    WriteBytes(TrashPath(), "notes personnelles\n");
    // A card has to leave, so that the save has something to put into the trash.
    session->DeleteCard(1);
    const TSaveResult saved = session->Save();
    EXPECT_EQ(saved.outcome, svFailed);
    EXPECT_EQ(saved.trash.outcome, TTrashWrite::NotVCard);
    EXPECT_EQ(ReadBytes(TrashPath()), "notes personnelles\n");
    EXPECT_EQ(ReadBytes(DataPath()), TableBytes(Start()));
    EXPECT_EQ(session->EmptyTrash().outcome, TTrashWrite::NotVCard);
    EXPECT_EQ(session->ReadTrash().state, TTrashState::NotVCard);
}

TEST_F(SessionTrashTest, RestoreFromTheTrashIntoTheNextEmptyCards)
{
    session->DeleteCard(2);
    ASSERT_EQ(session->Save().outcome, svSaved);
    const TTrashRead read = session->ReadTrash();
    ASSERT_EQ(read.cards.size(), 1u);
    const TCard bernard = read.cards[0].card;
    // The table is now Arnaud, an empty card, Denis at 3 and empty cards from 4 on. Two restored
    // cards therefore land in 2 and 4, stepping over Denis.
    session->ClearCard(2); // Charles: card 2 is now the first empty card
    TTrashRestore restore = session->RestoreFromTrash({bernard, bernard});
    EXPECT_EQ(restore.outcome, TTrashRestoreOutcome::Restored);
    EXPECT_EQ(restore.cards, (std::vector<int>{2, 4}));
    EXPECT_EQ(Bytes(session->table().card(2)), Bytes(Start().card(2)));
    EXPECT_EQ(Bytes(session->table().card(4)), Bytes(Start().card(2)));
    EXPECT_EQ(session->RestoreFromTrash({}).outcome, TTrashRestoreOutcome::Nothing);

    // All or nothing.
    for (int n = 1; n <= CardCount - 1; ++n)
        if (IsCardEmpty(session->table().card(n)))
            SetCardField(session->table().card(n), cfNom, "plein");
    // Cards 1 to 998 are now filled and only 999 is empty. Two cards do not fit, and the first
    // must not be put in on its own.
    const std::string before = TableBytes(session->table());
    restore = session->RestoreFromTrash({bernard, bernard});
    EXPECT_EQ(restore.outcome, TTrashRestoreOutcome::TooFew);
    EXPECT_EQ(restore.emptyCards, 1);
    EXPECT_EQ(TableBytes(session->table()), before);
}

TEST_F(SessionTrashTest, BackToTheSavedAndThePreviousVersions)
{
    session->StoreField(1, cfRue, "rue Haute");
    ASSERT_EQ(session->Save().outcome, svSaved); // the backup holds Start()
    const std::string saved = TableBytes(session->table());
    // The delete moves the others up and the new name goes into card 5, so the revert has both a
    // shifted order and an added card to undo.
    session->DeleteCard(1);
    session->StoreField(5, cfNom, "Nouveau");

    TRevertResult result = session->RevertTo(TRevertSource::Saved);
    EXPECT_EQ(result.outcome, TRevertOutcome::Reverted);
    EXPECT_EQ(TableBytes(session->table()), saved);
    EXPECT_FALSE(session->HasUnsavedChanges());
    // "Nouveau" left the table with the revert; Arnaud came back.
    ASSERT_EQ(session->leftCards().size(), 2u);
    // The list keeps the order of leaving. Arnaud's entry from the delete is still first, though
    // he is in the table again.
    EXPECT_EQ(TrashCardName(session->leftCards()[1].card), "Nouveau");

    result = session->RevertTo(TRevertSource::Backup);
    EXPECT_EQ(result.outcome, TRevertOutcome::Reverted);
    // The table equals the saved file at this point, and that differs from the backup in one card
    // alone, number 1 with its new street.
    EXPECT_EQ(result.changedCards, 1);
    EXPECT_EQ(TableBytes(session->table()), TableBytes(Start()));
    EXPECT_EQ(ReadBytes(DataPath()), saved); // nothing written
    EXPECT_EQ(ReadBytes(Path(BackupFileName)), TableBytes(Start()));

    // A backup that is missing, short or no file changes nothing.
    session->StoreField(9, cfNom, "Neuf");
    // Card 9 now differs from both files, so a failed revert that had replaced even part of the
    // table would show here.
    const std::string table = TableBytes(session->table());
    const struct TCase {
        const char *what;
        std::function<void()> make;
        TRevertOutcome outcome;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(Path(BackupFileName)); }, TRevertOutcome::Missing},
        {"short", [&] { WriteBytes(Path(BackupFileName), saved.substr(0, 1000)); }, TRevertOutcome::Damaged},
        {"empty", [&] { WriteBytes(Path(BackupFileName), ""); }, TRevertOutcome::Damaged},
        {"a folder",
         [&] {
             // The file goes first, since a folder cannot be made under a name a file still holds.
             // Unlike for the trash, a folder here is reported as Missing.
             std::filesystem::remove(Path(BackupFileName));
             std::filesystem::create_directory(Path(BackupFileName));
         },
         TRevertOutcome::Missing},
    };
    for (const TCase &c : cases) {
        // The cases build on each other: each one finds the backup as the one before left it.
        c.make();
        EXPECT_EQ(session->RevertTo(TRevertSource::Backup).outcome, c.outcome) << c.what;
        EXPECT_EQ(TableBytes(session->table()), table) << c.what;
    }
    // The data file is there but cannot be opened. That must be told apart from a missing one,
    // with the reason in the fault.
    platform::SetFaultHook([](TFileStep step) { return step == TFileStep::OpenRead ? EACCES : 0; });
    result = session->RevertTo(TRevertSource::Saved);
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(result.outcome, TRevertOutcome::NotRead);
    EXPECT_EQ(result.fault, ffProtected);
    EXPECT_EQ(TableBytes(session->table()), table);
}
