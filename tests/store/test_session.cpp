// The card session on its own, without a window: the start-up load and the
// creation of the data file, saving and its refusal, the unsaved changes,
// the card commands, the copy buffer, the undo card, the search and its
// guard against a search inside a search, and the export.

#include "cardsession.h"
#include "datafile.h"
#include "export.h"
#include "storetest.h"
#include "vcard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace cardstore;
using platform::TFileStep;
using storetest::ReadBytes;
using storetest::TableBytes;
using storetest::WriteBytes;

namespace {

std::string Label(int n) { return "fiche " + std::to_string(n); }

// Cards 1..used carry their number in Nom and Mail 2; the others are empty.
std::unique_ptr<TCardTable> Labelled(int used)
{
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= used; ++n) {
        SetCardField(table->card(n), cfNom, Label(n));
        SetCardField(table->card(n), cfMail2, Label(n));
    }
    return table;
}

// The label card n carries, "" for an empty card.
std::string LabelOf(const TCardTable &table, int n) { return GetCardField(table.card(n), cfNom); }

std::string EmptyTableBytes() { return std::string(TableSize, '\0'); }

bool SameCard(const TCard &a, const TCard &b)
{
    return std::memcmp(a.bytes.data(), b.bytes.data(), CardSize) == 0;
}

// Every file step fails, as on a disk that takes nothing.
int EveryStepFails(TFileStep) { return EIO; }
// The disk takes no write, and reads well: the comparison sees the file.
int EveryWriteFails(TFileStep step)
{
    return step == TFileStep::OpenRead || step == TFileStep::Read ? 0 : EIO;
}

class SessionTest : public storetest::TempFolderTest {
protected:
    void SetUp() override
    {
        storetest::TempFolderTest::SetUp();
        session = std::make_unique<TCardSession>(DataPath(), Path(ExportFileName), Path(VCardFileName),
                                                 Path(PdfFileName), Path(XlsxFileName));
    }

    std::string DataPath() const { return Path(DataFileName); }

    // A session started on a data file holding cards 1..used.
    void StartOn(int used)
    {
        WriteBytes(DataPath(), TableBytes(*Labelled(used)));
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
    }

    std::unique_ptr<TCardSession> session;
};

// --- Start-up ---------------------------------------------------------------------

enum TFileBefore { fbNone, fbWhole, fbShort, fbUnopenable, fbFolder };

TEST_F(SessionTest, StartUpLoadOutcomes)
{
    const struct TCase {
        const char *name;
        TFileBefore file;
        TStartLoad outcome;
        int cardsRead;       // cards of the file the table holds afterwards
        TSaveOutcome save;   // a save right after the load
        bool fileKeptOnSave; // the data file's bytes after that save
    } cases[] = {
        {"no data file", fbNone, slNoDataFile, 0, svSaved, false},
        {"a whole file", fbWhole, slLoaded, 3, svSaved, false},
        {"a short file", fbShort, slReadFailed, 2, svSaved, false},
        // The file still holds the user's cards and the table none.
        {"a file that cannot be opened", fbUnopenable, slOpenFailed, 0, svRefused, true},
        {"a folder of that name", fbFolder, slNoDataFile, 0, svFailed, true},
    };
    const std::string whole = TableBytes(*Labelled(3));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code error;
        std::filesystem::remove_all(DataPath(), error);
        std::string before;
        switch (c.file) {
        case fbNone: break;
        case fbWhole:
        case fbUnopenable: before = whole; break;
        case fbShort: before = whole.substr(0, 2 * CardSize + 10); break;
        case fbFolder: std::filesystem::create_directory(DataPath()); break;
        }
        if (!before.empty())
            WriteBytes(DataPath(), before);

        TCardSession s(DataPath());
        s.StartUp();
        if (c.file == fbUnopenable)
            platform::SetFaultHook([](TFileStep step) { return step == TFileStep::OpenRead ? EACCES : 0; });
        EXPECT_EQ(s.LoadAtStartUp().outcome, c.outcome);
        platform::SetFaultHook(nullptr);

        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(LabelOf(s.table(), n), n <= c.cardsRead ? Label(n) : "") << "card " << n;
        EXPECT_EQ(s.saveRefused(), c.outcome == slOpenFailed);
        // A whole load makes the file's cards the saved ones, and so does a
        // short file: the cards read are all it holds.
        EXPECT_FALSE(s.HasUnsavedChanges());

        EXPECT_EQ(s.Save().outcome, c.save);
        if (c.file == fbFolder) {
            EXPECT_TRUE(std::filesystem::is_directory(DataPath()));
        } else if (c.fileKeptOnSave) {
            EXPECT_TRUE(ReadBytes(DataPath()) == before);
        } else {
            EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(s.table()));
        }
        EXPECT_FALSE(s.HasUnsavedChanges());
    }
}

TEST_F(SessionTest, CreatingTheDataFile)
{
    for (const bool diskTakesIt : {true, false}) {
        SCOPED_TRACE(diskTakesIt ? "written" : "not written");
        std::filesystem::remove(DataPath());
        TCardSession s(DataPath());
        s.StartUp();
        ASSERT_EQ(s.LoadAtStartUp().outcome, slNoDataFile);
        // Typed before the load's question was answered.
        s.StoreField(1, cfNom, "Avant");
        if (!diskTakesIt)
            platform::SetFaultHook(EveryStepFails);
        EXPECT_EQ(s.CreateDataFile().outcome, diskTakesIt ? coCreated : coFailed);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(std::filesystem::exists(DataPath()), diskTakesIt);
        if (diskTakesIt) {
            EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(s.table()));
        }
        EXPECT_EQ(s.HasUnsavedChanges(), !diskTakesIt);
        EXPECT_FALSE(s.saveRefused());
    }
}

// The question was open while another window created the file and saved a
// card, or while a copy was put in the folder: that file is read as at
// start-up, and nothing is written over it.
TEST_F(SessionTest, CreationFindsAFileThatAppeared)
{
    const struct TCase {
        const char *name;
        std::string appeared;
        TStartLoad read;
        int cardsRead;
    } cases[] = {
        {"a whole file", TableBytes(*Labelled(3)), slLoaded, 3},
        {"a short file", TableBytes(*Labelled(3)).substr(0, CardSize + 5), slReadFailed, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(DataPath());
        TCardSession s(DataPath());
        s.StartUp();
        ASSERT_EQ(s.LoadAtStartUp().outcome, slNoDataFile);
        WriteBytes(DataPath(), c.appeared);

        const TCreateResult created = s.CreateDataFile();
        EXPECT_EQ(created.outcome, coFound);
        EXPECT_EQ(created.found.outcome, c.read);
        EXPECT_TRUE(ReadBytes(DataPath()) == c.appeared);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(LabelOf(s.table(), n), n <= c.cardsRead ? Label(n) : "") << "card " << n;
        EXPECT_FALSE(s.HasUnsavedChanges());
        EXPECT_FALSE(s.saveRefused());
        // The file is this session's now: a save writes without a question.
        s.StoreField(5, cfNom, "Ensuite");
        EXPECT_EQ(s.Save().outcome, svSaved);
        EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(s.table()));
    }
}

// Before the start-up load the table holds nothing of the file: a save
// writes nothing, and leaving asks nothing.
TEST_F(SessionTest, NothingIsSavedBeforeTheStartUpLoad)
{
    const std::string before = TableBytes(*Labelled(3));
    WriteBytes(DataPath(), before);
    TCardSession s(DataPath());
    s.StartUp();
    s.StoreField(1, cfNom, "Trop tôt");
    EXPECT_FALSE(s.loaded());
    EXPECT_FALSE(s.MustAskBeforeQuit());
    EXPECT_EQ(s.Save().outcome, svNotLoaded);
    EXPECT_EQ(s.Save(TIfChanged::WriteOver).outcome, svNotLoaded);
    EXPECT_TRUE(ReadBytes(DataPath()) == before);
    EXPECT_FALSE(std::filesystem::exists(Path(BackupFileName)));
    EXPECT_EQ(s.LoadAtStartUp().outcome, slLoaded);
    EXPECT_TRUE(s.loaded());
}

// The table holds part of the file, or none of it: no save writes over the
// file for the rest of the run, leaving without an edit asks nothing, and
// each refusal says why.
TEST_F(SessionTest, RefusedSavesAndTheirCauses)
{
    const struct TCase {
        const char *name;
        TFileStep step;
        int fault;
        TStartLoad outcome;
        TFileFault readFault;
        TSaveRefusal refusal;
        bool firstCardsRead;
    } cases[] = {
        {"the open fails", TFileStep::OpenRead, EACCES, slOpenFailed, ffProtected, srNotOpened, false},
        {"the read fails part-way", TFileStep::Read, platform::ReadFailsPartWay, slReadFailed, ffDeviceError,
         srReadPartly, true},
        {"the read fails at once", TFileStep::Read, EIO, slReadFailed, ffDeviceError, srReadPartly, false},
    };
    const std::string before = TableBytes(*Labelled(CardCount));
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(DataPath(), before);
        TCardSession s(DataPath());
        s.StartUp();
        platform::SetFaultHook([&c](TFileStep step) { return step == c.step ? c.fault : 0; });
        const TStartResult load = s.LoadAtStartUp();
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(load.outcome, c.outcome);
        EXPECT_EQ(load.fault, c.readFault);
        EXPECT_EQ(LabelOf(s.table(), 1), c.firstCardsRead ? Label(1) : "");
        EXPECT_EQ(LabelOf(s.table(), CardCount), "");

        EXPECT_EQ(s.saveRefusal(), c.refusal);
        EXPECT_FALSE(s.MustAskBeforeQuit());
        for (const bool edited : {false, true}) {
            if (edited)
                s.StoreField(2, cfRue, "rue Haute");
            EXPECT_EQ(s.MustAskBeforeQuit(), edited);
            for (const TIfChanged ifChanged : {TIfChanged::Stop, TIfChanged::WriteOver}) {
                const TSaveResult saved = s.Save(ifChanged);
                EXPECT_EQ(saved.outcome, svRefused);
                EXPECT_EQ(saved.refusal, c.refusal);
            }
            EXPECT_TRUE(ReadBytes(DataPath()) == before);
        }
        EXPECT_FALSE(std::filesystem::exists(Path(BackupFileName)));
    }
}

TEST_F(SessionTest, StartUpEmptiesAllButTheSavedImage)
{
    StartOn(5);
    session->TakeSnapshot(2);
    session->CopyCard(3);
    ASSERT_TRUE(session->Search("fiche 4", 1).result.hit);
    ASSERT_NE(session->foundField(), 0);

    session->StartUp();
    EXPECT_EQ(CountCards(session->table()).used, 0);
    EXPECT_TRUE(IsCardEmpty(session->undoCard()));
    EXPECT_TRUE(IsCardEmpty(session->copyCard()));
    EXPECT_FALSE(session->bufferHoldsCard());
    EXPECT_EQ(session->foundField(), 0);
    EXPECT_TRUE(TableBytes(session->savedImage()) == TableBytes(*Labelled(5)));
}

// --- Saving -------------------------------------------------------------------------

TEST_F(SessionTest, SaveAndUnsavedChanges)
{
    StartOn(3);
    EXPECT_FALSE(session->HasUnsavedChanges());

    // A letter typed and taken back leaves nothing unsaved.
    session->StoreField(2, cfRue, "r");
    EXPECT_TRUE(session->HasUnsavedChanges());
    session->StoreField(2, cfRue, "");
    EXPECT_FALSE(session->HasUnsavedChanges());

    session->StoreField(2, cfRue, "rue Haute");
    const std::string before = ReadBytes(DataPath());
    platform::SetFaultHook(EveryWriteFails);
    EXPECT_EQ(session->Save().outcome, svFailed);
    platform::SetFaultHook(nullptr);
    EXPECT_TRUE(ReadBytes(DataPath()) == before);
    EXPECT_TRUE(session->HasUnsavedChanges());

    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(session->table()));
    EXPECT_FALSE(session->HasUnsavedChanges());
    EXPECT_TRUE(TableBytes(session->savedImage()) == TableBytes(session->table()));
}

// Every save keeps what it replaced in the backup beside the file: the
// former save's cards, or the other program's after a yes to the question.
TEST_F(SessionTest, BackupKeepsWhatEachSaveReplaced)
{
    const std::string backup = Path(BackupFileName);
    EXPECT_EQ(session->backupFile(), backup);
    StartOn(3);
    const std::string first = ReadBytes(DataPath());

    // A save that changes nothing leaves no backup, and keeps the one there.
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_FALSE(std::filesystem::exists(backup));

    session->DeleteCard(2);
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(ReadBytes(backup) == first);
    const std::string second = ReadBytes(DataPath());
    EXPECT_TRUE(second == TableBytes(session->table()));
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(ReadBytes(backup) == first);

    // Another program saves: nothing is written until the user says so.
    const std::string other = TableBytes(*Labelled(7));
    WriteBytes(DataPath(), other);
    session->StoreField(1, cfRue, "rue Basse");
    EXPECT_EQ(session->Save().outcome, svChangedElsewhere);
    EXPECT_TRUE(ReadBytes(DataPath()) == other);
    EXPECT_TRUE(ReadBytes(backup) == first);

    // It saves again before the yes: those cards were not seen, and are
    // asked about again.
    const std::string later = TableBytes(*Labelled(8));
    WriteBytes(DataPath(), later);
    EXPECT_EQ(session->Save(TIfChanged::WriteOver).outcome, svChangedElsewhere);
    EXPECT_TRUE(ReadBytes(DataPath()) == later);

    EXPECT_EQ(session->Save(TIfChanged::WriteOver).outcome, svSaved);
    EXPECT_TRUE(ReadBytes(backup) == later);
    EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(session->table()));
    // The question was answered once: the next change elsewhere asks again.
    WriteBytes(DataPath(), later);
    EXPECT_EQ(session->Save(TIfChanged::WriteOver).outcome, svChangedElsewhere);
}

// The backup is a help, not a condition: when it cannot be written, the
// save goes on and says why the backup was not made.
TEST_F(SessionTest, SaveGoesOnWhenTheBackupCannotBeWritten)
{
    StartOn(3);
    std::filesystem::create_directory(Path(BackupFileName));
    session->StoreField(1, cfRue, "rue Haute");
    const TSaveResult saved = session->Save();
    EXPECT_EQ(saved.outcome, svSaved);
    EXPECT_EQ(saved.backupFault, ffNotAFile);
    EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(session->table()));
    EXPECT_TRUE(std::filesystem::is_directory(Path(BackupFileName)));
}

// A comparison that cannot read the file, at its open or part-way through,
// never takes the file for changed or for gone: nothing is written over the
// bytes it did not see, the backup is left as it is, and the save says why
// the read failed.
TEST_F(SessionTest, SaveStopsWhenTheComparisonCannotRead)
{
    const struct TCase {
        const char *name;
        TFileStep step;
        int error;
        TFileFault fault;
    } cases[] = {
        {"an input/output error at the open", TFileStep::OpenRead, EIO, ffDeviceError},
        {"the open refused", TFileStep::OpenRead, EACCES, ffProtected},
        {"the file held by another program", TFileStep::OpenRead, ETXTBSY, ffInUse},
        {"the read fails part-way", TFileStep::Read, platform::ReadFailsPartWay, ffDeviceError},
        {"the read fails at once", TFileStep::Read, EIO, ffDeviceError},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        TCardSession s(DataPath());
        WriteBytes(DataPath(), TableBytes(*Labelled(3)));
        s.StartUp();
        ASSERT_EQ(s.LoadAtStartUp().outcome, slLoaded);
        // A first save leaves a backup of the three cards.
        s.StoreField(1, cfRue, "rue Haute");
        ASSERT_EQ(s.Save().outcome, svSaved);
        const std::string backup = ReadBytes(s.backupFile());
        ASSERT_TRUE(backup == TableBytes(*Labelled(3)));
        // Another program saves five cards; this session edits card 5.
        const std::string other = TableBytes(*Labelled(5));
        WriteBytes(DataPath(), other);
        s.StoreField(5, cfRue, "rue Basse");
        const TFileStep step = c.step;
        const int error = c.error;
        platform::SetFaultHook([step, error](TFileStep at) { return at == step ? error : 0; });
        bool wrote = false;
        const TSaveResult stopped = s.Save(TIfChanged::Stop, [&wrote] { wrote = true; });
        // As if the user answered yes to a question that never came.
        const TSaveResult overridden = s.Save(TIfChanged::WriteOver);
        platform::SetFaultHook(nullptr);
        EXPECT_EQ(stopped.outcome, svNotRead);
        EXPECT_EQ(stopped.fault, c.fault);
        EXPECT_EQ(overridden.outcome, svNotRead);
        EXPECT_FALSE(wrote);
        EXPECT_TRUE(ReadBytes(DataPath()) == other);
        EXPECT_TRUE(ReadBytes(s.backupFile()) == backup);
        EXPECT_TRUE(s.HasUnsavedChanges());
        // Once the disk reads again, the other program's cards are seen.
        EXPECT_EQ(s.Save().outcome, svChangedElsewhere);
    }
}

// A file gone since the last save is written again, but never over one that
// another program put in its place while the new one was being written.
TEST_F(SessionTest, SaveOfAMissingFileNeverWritesOverOneThatAppears)
{
    StartOn(3);
    std::filesystem::remove(DataPath());
    session->StoreField(1, cfRue, "rue Haute");
    const std::string other = TableBytes(*Labelled(7));
    platform::SetFaultHook([&](TFileStep step) {
        if (step == TFileStep::Close && !std::filesystem::exists(DataPath()))
            WriteBytes(DataPath(), other);
        return 0;
    });
    EXPECT_EQ(session->Save().outcome, svChangedElsewhere);
    platform::SetFaultHook(nullptr);
    EXPECT_TRUE(ReadBytes(DataPath()) == other);
    EXPECT_EQ(session->Save(TIfChanged::WriteOver).outcome, svSaved);
    EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(session->table()));
}

// The image a short file leaves is what the load itself read: a second read
// could see another file, one put in place meanwhile, and the next save
// would then write the cards the load did not get as empty ones, unasked.
TEST_F(SessionTest, StartUpImageIsTheLoadsOwnRead)
{
    const std::string whole = TableBytes(*Labelled(999));
    WriteBytes(DataPath(), whole);
    session->StartUp();
    // The load sees half the file and its end, as when the file is being
    // replaced at that moment; the file on the disk is whole.
    platform::SetFaultHook([](TFileStep at) { return at == TFileStep::Read ? platform::ShortRead : 0; });
    const TStartResult load = session->LoadAtStartUp();
    platform::SetFaultHook(nullptr);
    ASSERT_EQ(load.outcome, slReadFailed);
    ASSERT_EQ(load.fault, ffTooShort);
    EXPECT_EQ(session->diskImage().bytes.size(), TableSize / 2);
    EXPECT_TRUE(session->diskImage().bytes == whole.substr(0, TableSize / 2));
    session->StoreField(1, cfRue, "rue Haute");
    EXPECT_EQ(session->Save().outcome, svChangedElsewhere);
    EXPECT_TRUE(ReadBytes(DataPath()) == whole);
}

// On a disk with room for the cards but not for the cards and their backup,
// the backup goes and the cards are saved; the save says so.
TEST_F(SessionTest, FullDiskDropsTheBackupForTheCards)
{
    StartOn(3);
    session->StoreField(1, cfRue, "rue Haute");
    ASSERT_EQ(session->Save().outcome, svSaved);
    ASSERT_TRUE(std::filesystem::exists(session->backupFile()));

    // The backup's write takes the last free space: the next write, the
    // cards', finds the disk full; once the backup is gone it has room.
    session->StoreField(2, cfRue, "rue Basse");
    int writes = 0;
    platform::SetFaultHook([&writes](TFileStep at) {
        if (at != TFileStep::Write)
            return 0;
        return ++writes == 2 ? ENOSPC : 0;
    });
    const TSaveResult saved = session->Save();
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(saved.outcome, svSaved);
    EXPECT_TRUE(saved.backupDropped);
    EXPECT_EQ(saved.backupFault, ffDiskFull);
    EXPECT_TRUE(ReadBytes(DataPath()) == TableBytes(session->table()));
    EXPECT_FALSE(std::filesystem::exists(session->backupFile()));
    EXPECT_FALSE(session->HasUnsavedChanges());
    // The next save, with room again, makes the backup again.
    session->StoreField(3, cfRue, "rue Neuve");
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(std::filesystem::exists(session->backupFile()));

    // A disk that takes no save at all: the save fails, the file whole.
    session->StoreField(3, cfRue, "rue Vieille");
    const std::string now = ReadBytes(DataPath());
    platform::SetFaultHook([](TFileStep at) { return at == TFileStep::Write ? ENOSPC : 0; });
    const TSaveResult failed = session->Save();
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(failed.outcome, svFailed);
    EXPECT_EQ(failed.fault, ffDiskFull);
    EXPECT_FALSE(failed.backupDropped);
    EXPECT_TRUE(ReadBytes(DataPath()) == now);
}

#ifndef _WIN32
// A backup with a second name is replaced, never written in place: the
// other name keeps what it had, and a kill can only leave one whole backup.
TEST_F(SessionTest, BackupWithASecondNameIsReplaced)
{
    StartOn(3);
    session->StoreField(1, cfRue, "rue Haute");
    ASSERT_EQ(session->Save().outcome, svSaved);
    const std::string first = ReadBytes(session->backupFile());
    const std::string second = Path("copie.bak");
    std::filesystem::create_hard_link(session->backupFile(), second);
    const std::string saved = ReadBytes(DataPath());
    session->StoreField(2, cfRue, "rue Basse");
    ASSERT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(ReadBytes(session->backupFile()) == saved);
    EXPECT_TRUE(ReadBytes(second) == first);
    EXPECT_EQ(storetest::Kept(session->backupFile()).find("links 1") != std::string::npos, true)
        << storetest::Kept(session->backupFile());
}
#endif

TEST(BackupFile, BesideTheDataFileWithItsOwnEnding)
{
    const struct TCase {
        const char *data;
        const char *backup;
    } cases[] = {
        {"Pavix.dat", "Pavix.bak"},
        {"/home/jean/fiches/Pavix.dat", "/home/jean/fiches/Pavix.bak"},
        {"dossier/cartes", "dossier/cartes.bak"},
        {"dossier/.cartes", "dossier/.cartes.bak"},
        {"a.b/Pavix.old.dat", "a.b/Pavix.old.bak"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(BackupFileOf(c.data), c.backup) << c.data;
}

// --- One card -------------------------------------------------------------------------

TEST_F(SessionTest, StoreFieldCutsAndIgnoresNumbersOutside)
{
    const struct TCase {
        int card;
        int field;
        std::string text;
        std::string stored; // in field `field` of card `card`, when both are valid
    } cases[] = {
        {1, cfNom, "Dupont", "Dupont"},
        {999, cfMail2, std::string(31, 'm'), std::string(30, 'm')},
        {42, cfTel1, "0123456789012345678901", "01234567890123456789"},
        {0, cfNom, "x", ""},
        {1000, cfNom, "x", ""},
        {5, 0, "x", ""},
        {5, 14, "x", ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.card) + ":" + std::to_string(c.field));
        TCardSession s(DataPath());
        s.StoreField(c.card, TCardField(c.field), c.text);
        if (c.stored.empty()) {
            EXPECT_TRUE(TableBytes(s.table()) == EmptyTableBytes());
        } else {
            EXPECT_EQ(GetCardField(s.table().card(c.card), TCardField(c.field)), c.stored);
        }
    }
}

TEST_F(SessionTest, ClearCardLeavesNothingOfTheCard)
{
    StartOn(3);
    session->ClearCard(2);
    EXPECT_TRUE(IsCardEmpty(session->table().card(2)));
    // Every byte 0: nothing of the card stays readable in the data file.
    EXPECT_EQ(session->table().card(2).bytes, TCard().bytes);
    EXPECT_EQ(LabelOf(session->table(), 1), Label(1));
    EXPECT_EQ(LabelOf(session->table(), 3), Label(3));
}

TEST_F(SessionTest, SnapshotIsACopyOfTheCardAtThatMoment)
{
    StartOn(3);
    session->TakeSnapshot(2);
    session->StoreField(2, cfNom, "changé");
    EXPECT_EQ(GetCardField(session->undoCard(), cfNom), Label(2));
    for (int outside : {0, 1000}) {
        session->TakeSnapshot(outside);
        EXPECT_EQ(GetCardField(session->undoCard(), cfNom), Label(2));
    }
}

// --- The table --------------------------------------------------------------------------

TEST_F(SessionTest, InsertBlankCard)
{
    const struct TCase {
        int used; // cards 1..used hold their label
        int at;   // the card inserted at
        TInsertOutcome outcome;
    } cases[] = {
        {10, 5, ioInserted},   {10, 1, ioInserted},      {998, 1, ioInserted}, // card 998 becomes 999
        {10, 999, ioInserted}, {999, 5, ioLastCardUsed}, {999, 999, ioLastCardUsed},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " used, at " + std::to_string(c.at));
        TCardSession s(DataPath());
        s.table() = *Labelled(c.used);
        EXPECT_EQ(s.InsertBlankCard(c.at), c.outcome);
        for (int n = 1; n <= CardCount; ++n) {
            int label = n;
            if (c.outcome == ioInserted && n >= c.at)
                label = n == c.at ? 0 : n - 1;
            const std::string expected = label >= 1 && label <= c.used ? Label(label) : "";
            ASSERT_EQ(LabelOf(s.table(), n), expected) << "card " << n;
        }
        if (c.outcome == ioInserted) {
            EXPECT_TRUE(IsCardEmpty(s.table().card(c.at)));
        }
    }

    // A single blank in one field of card 999 is enough to refuse.
    TCardSession s(DataPath());
    s.StoreField(999, cfTel4, " ");
    EXPECT_EQ(s.InsertBlankCard(1), ioLastCardUsed);
    EXPECT_TRUE(IsCardEmpty(s.table().card(1)));
}

TEST_F(SessionTest, DeleteCard)
{
    for (const int at : {1, 5, 998, 999}) {
        SCOPED_TRACE(at);
        TCardSession s(DataPath());
        s.table() = *Labelled(CardCount);
        s.DeleteCard(at);
        for (int n = 1; n <= CardCount; ++n) {
            const int label = n < at ? n : n + 1;
            ASSERT_EQ(LabelOf(s.table(), n), label <= CardCount ? Label(label) : "") << "card " << n;
        }
        EXPECT_TRUE(IsCardEmpty(s.table().card(CardCount)));
    }
}

TEST_F(SessionTest, MoveCard)
{
    const struct TCase {
        int from;
        bool up;
        int to; // the card's number afterwards
    } cases[] = {
        {5, true, 4}, {5, false, 6}, {2, true, 1}, {998, false, 999}, {1, true, 1}, {999, false, 999},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
        TCardSession s(DataPath());
        s.table() = *Labelled(CardCount);
        EXPECT_EQ(c.up ? s.MoveCardUp(c.from) : s.MoveCardDown(c.from), c.to);
        auto moved = Labelled(CardCount);
        SwapCards(*moved, c.from, c.to);
        EXPECT_TRUE(TableBytes(s.table()) == TableBytes(*moved));
        EXPECT_EQ(LabelOf(s.table(), c.to), Label(c.from));
    }
}

// --- Copy buffer -------------------------------------------------------------------------

TEST_F(SessionTest, CopyThenPaste)
{
    StartOn(10);
    EXPECT_FALSE(session->bufferHoldsCard());
    session->CopyCard(5);
    EXPECT_TRUE(session->bufferHoldsCard());

    // A copy of the card as it was, not the card itself.
    const TCard copied = session->table().card(5);
    session->StoreField(5, cfNom, "changé après la copie");
    EXPECT_TRUE(SameCard(session->copyCard(), copied));

    EXPECT_EQ(session->PasteInto(9), poPasted);
    EXPECT_TRUE(SameCard(session->table().card(9), copied));
    EXPECT_FALSE(session->bufferHoldsCard());
    EXPECT_TRUE(IsCardEmpty(session->copyCard()));

    // An empty buffer pastes nothing.
    EXPECT_EQ(session->PasteInto(3), poBufferEmpty);
    EXPECT_EQ(LabelOf(session->table(), 3), Label(3));
}

TEST_F(SessionTest, EmptiedBufferPastesNothing)
{
    StartOn(10);
    session->CopyCard(5);
    session->EmptyBuffer();
    EXPECT_FALSE(session->bufferHoldsCard());
    EXPECT_TRUE(IsCardEmpty(session->copyCard()));
    EXPECT_EQ(session->PasteInto(20), poBufferEmpty);
    EXPECT_TRUE(IsCardEmpty(session->table().card(20)));
}

// --- Search and export ----------------------------------------------------------------------

TEST_F(SessionTest, SearchSetsTheFoundField)
{
    StartOn(10);
    session->StoreField(7, cfTel2, "06 99 88 77");
    const struct TCase {
        std::string text;
        int from;
        bool hit;
        int card;
        int field;
    } cases[] = {
        {"99 88", 1, true, 7, cfTel2},   {"FICHE 3", 1, true, 3, cfNom},    {"fiche 3", 3, false, 0, 0},
        {"introuvable", 4, false, 0, 0}, {"", 999, true, 1, cfDesignation},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.text);
        const TSearchOutcome outcome = session->Search(c.text, c.from);
        EXPECT_TRUE(outcome.ran);
        EXPECT_EQ(outcome.result.hit, c.hit);
        EXPECT_EQ(outcome.result.card, c.card);
        EXPECT_EQ(outcome.result.field, c.field);
        EXPECT_EQ(session->foundField(), c.field);
    }
}

// What runs between two cards of a search (the window's pending events) may
// ask for another search: it does nothing, and the first one ends with its
// own text and its own hit. Afterwards a search runs again.
TEST_F(SessionTest, NoSearchInsideASearch)
{
    StartOn(0);
    session->StoreField(2, cfRue, "aa");
    session->StoreField(50, cfTel1, "bb");

    int examined = 0;
    int innerRuns = 0;
    const TSearchOutcome outer = session->Search("aa", 1, [&] {
        ++examined;
        const TSearchOutcome inner = session->Search("bb", 1);
        innerRuns += inner.ran ? 1 : 0;
        EXPECT_FALSE(inner.result.hit);
    });
    EXPECT_EQ(innerRuns, 0);
    EXPECT_EQ(examined, 1);
    EXPECT_TRUE(outer.ran);
    EXPECT_EQ(outer.result.card, 2);
    EXPECT_EQ(session->foundField(), cfRue);

    const TSearchOutcome next = session->Search("bb", 2);
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(next.result.card, 50);
    EXPECT_EQ(session->foundField(), cfTel1);
}

TEST_F(SessionTest, ExportWritesTheCsvFile)
{
    StartOn(3);
    EXPECT_TRUE(session->ExportCsv());
    EXPECT_TRUE(ReadBytes(Path(ExportFileName)) == CsvText(session->table()));

    WriteBytes(Path(ExportFileName), "avant");
    platform::SetFaultHook(EveryStepFails);
    EXPECT_FALSE(session->ExportCsv());
    platform::SetFaultHook(nullptr);
    EXPECT_TRUE(ReadBytes(Path(ExportFileName)) == "avant");
}

TEST_F(SessionTest, ExportWritesTheVCardFile)
{
    StartOn(3);
    EXPECT_TRUE(session->ExportVCard());
    EXPECT_TRUE(ReadBytes(Path(VCardFileName)) == VCardText(session->table()));
    EXPECT_NE(VCardText(session->table()), "");

    WriteBytes(Path(VCardFileName), "avant");
    platform::SetFaultHook(EveryStepFails);
    EXPECT_FALSE(session->ExportVCard());
    platform::SetFaultHook(nullptr);
    EXPECT_TRUE(ReadBytes(Path(VCardFileName)) == "avant");
}

TEST_F(SessionTest, ExportWritesTheSpreadsheetFile)
{
    StartOn(3);
    EXPECT_TRUE(session->ExportXlsx());
    EXPECT_EQ(ReadBytes(Path(XlsxFileName)).compare(0, 4, "PK\x03\x04"), 0);

    WriteBytes(Path(XlsxFileName), "avant");
    platform::SetFaultHook(EveryStepFails);
    EXPECT_FALSE(session->ExportXlsx());
    platform::SetFaultHook(nullptr);
    EXPECT_TRUE(ReadBytes(Path(XlsxFileName)) == "avant");
}

// --- Import -------------------------------------------------------------------

std::string Contact(const std::string &lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

struct TImportCase {
    const char *name;
    int used; // cards 1..used labelled
    int hole; // then this card emptied (0: none)
    std::string file;
    TImportOutcome outcome;
    std::vector<int> cards;
    std::vector<int> cutCards = {};
    std::vector<int> overflowCards = {};
    int duplicates = 0;
    int brokenOff = 0;
    int newContacts = -1; // -1: as many as cards
};

// The cards that have a field cut, in order.
std::vector<int> CutCards(const TImportReport &import)
{
    std::vector<int> cards;
    for (const TFieldNote &note : import.notes)
        if (note.kind == fnCut && (cards.empty() || cards.back() != note.card))
            cards.push_back(note.card);
    return cards;
}

TEST_F(SessionTest, ImportVCardPlacesContactsInEmptyCards)
{
    const std::string a = Contact("N:Alpha;Anne;;;\r\n");
    const std::string b = Contact("N:Bravo;;;;\r\nTEL:01\r\n");
    const std::string c = Contact("FN:Charlie\r\n");
    const std::string longName = Contact("N:" + std::string(40, 'n') + ";\r\n");
    const std::string fiveNumbers = Contact("N:Delta\r\nTEL:1\r\nTEL:2\r\nTEL:3\r\nTEL:4\r\nTEL:5\r\n");
    const std::string labelled = Contact("N:fiche 2\r\nEMAIL:x\r\n");
    const TImportCase cases[] = {
        {"next empty cards, around used ones", 3, 2, a + b + c, imRead, {2, 4, 5}},
        {"as many as there are empty cards", 997, 0, a + b, imRead, {998, 999}},
        {"one more than empty cards: nothing", 997, 0, a + b + c, imTooFew, {}, {}, {}, 0, 0, 3},
        {"duplicates do not count against the room", 998, 0, a + a + a, imRead, {999}, {}, {}, 2},
        {"the same contact twice in one file", 0, 0, a + b + a, imRead, {1, 2}, {}, {}, 1},
        {"text cut to its field", 0, 0, longName, imRead, {1}, {1}},
        {"more than four numbers", 1, 0, a + fiveNumbers, imRead, {2, 3}, {}, {3}},
        {"a contact with nothing a card keeps", 0, 0, Contact("PHOTO;ENCODING=b:AAAA\r\n") + a, imRead, {1}},
        {"the last contact broken off", 0, 0, a + "BEGIN:VCARD\r\nN:Bravo\r\n", imRead, {1}, {}, {}, 0, 1},
        {"every contact broken off", 0, 0, "BEGIN:VCARD\r\nN:Bravo\r\n", imBrokenOff, {}, {}, {}, 0, 1, 0},
        {"no vCard", 2, 0, "Nom;Prénom\r\n", imNoContacts, {}, {}, {}, 0, 0, 0},
        {"an empty file", 2, 0, "", imNoContacts, {}, {}, {}, 0, 0, 0},
        {"a card that holds something is never written", 2, 0, labelled, imRead, {3}},
    };
    for (const TImportCase &k : cases) {
        SCOPED_TRACE(k.name);
        StartOn(k.used);
        if (k.hole)
            session->ClearCard(k.hole);
        const TCardTable before = session->table();
        WriteBytes(Path("contacts.vcf"), k.file);
        const TImportReport import = session->ImportVCard(Path("contacts.vcf"));
        EXPECT_EQ(import.outcome, k.outcome);
        EXPECT_EQ(import.fault, ffNone);
        EXPECT_EQ(import.cards, k.cards);
        EXPECT_EQ(CutCards(import), k.cutCards);
        EXPECT_EQ(import.overflowCards, k.overflowCards);
        EXPECT_EQ(import.duplicates, k.duplicates);
        EXPECT_EQ(import.brokenOff, k.brokenOff);
        EXPECT_EQ(import.newContacts, k.newContacts < 0 ? static_cast<int>(k.cards.size()) : k.newContacts);
        // Only the cards named changed, and each now holds something.
        for (int n = 1; n <= CardCount; ++n) {
            const bool filled = std::find(k.cards.begin(), k.cards.end(), n) != k.cards.end();
            EXPECT_EQ(SameCard(session->table().card(n), before.card(n)), !filled) << "card " << n;
            EXPECT_EQ(IsCardEmpty(session->table().card(n)), IsCardEmpty(before.card(n)) && !filled);
        }
    }
}

// The labelled cards hold Mail 2 alone, which the export gives back as the
// first mail: still the same card.
TEST_F(SessionTest, ImportVCardOfItsOwnExportAddsNothing)
{
    StartOn(5);
    ASSERT_TRUE(session->ExportVCard());
    const TImportReport import = session->ImportVCard(Path(VCardFileName));
    EXPECT_EQ(import.outcome, imRead);
    EXPECT_EQ(import.duplicates, 5);
    EXPECT_TRUE(import.cards.empty());
    EXPECT_FALSE(session->HasUnsavedChanges());
}

TEST_F(SessionTest, ImportVCardCutsWithTheFitItIsGiven)
{
    StartOn(0);
    WriteBytes(Path("contacts.vcf"), Contact("N:" + std::string(40, 'n') + ";\r\n"));
    TImportOptions options;
    options.fit = [](std::string_view, std::size_t) { return std::size_t{7}; };
    const TImportReport import = session->ImportVCard(Path("contacts.vcf"), options);
    EXPECT_EQ(CutCards(import), std::vector<int>{1});
    EXPECT_EQ(GetCardField(session->table().card(1), cfNom), std::string(7, 'n'));
}

// No value is stored broken: a mail or number too long for its field goes
// whole into the comment, or nowhere; any other text is cut, and each is
// told by field.
TEST(ContactPlacementTest, NoValueIsStoredBroken)
{
    const std::string mail38 = "marie-francoise.de-la-rochefou@orange.fr";
    const std::string number25 = "+33 (0)6 12 34 56 78 99 9";
    struct TCase {
        const char *name;
        std::vector<std::pair<TCardField, std::string>> contact;
        std::vector<std::pair<TCardField, std::string>> card;
        std::vector<TFieldNote> notes;
    };
    const TCase cases[] = {
        {"a long mail into an empty comment",
         {{cfNom, "Rey"}, {cfMail1, mail38}},
         {{cfNom, "Rey"}, {cfCommentaire, mail38}},
         {{0, cfMail1, fnMovedToComment, 40}}},
        {"after the comment's own text",
         {{cfCommentaire, "Voisine"}, {cfTel2, number25}},
         {{cfCommentaire, "Voisine, " + number25}},
         {{0, cfTel2, fnMovedToComment, 25}}},
        {"no room left: left out, the next one still goes in",
         {{cfCommentaire, std::string(20, 'c')}, {cfMail1, mail38}, {cfTel1, number25}},
         {{cfCommentaire, std::string(20, 'c') + ", " + number25}},
         {{0, cfTel1, fnMovedToComment, 25}, {0, cfMail1, fnLeftOut, 40}}},
        {"a comment cut itself takes nothing more",
         {{cfCommentaire, std::string(60, 'c')}, {cfMail2, mail38}},
         {{cfCommentaire, std::string(50, 'c')}},
         {{0, cfCommentaire, fnCut, 60}, {0, cfMail2, fnLeftOut, 40}}},
        {"other texts cut, counted in characters",
         {{cfRue, std::string(60, 'r')}, {cfNom, "\xC3\xA9" + std::string(30, 'n')}},
         {{cfRue, std::string(50, 'r')}, {cfNom, "\xC3\xA9" + std::string(28, 'n')}},
         {{0, cfNom, fnCut, 31}, {0, cfRue, fnCut, 60}}},
        {"what fits is kept as it is",
         {{cfTel1, std::string(20, '1')}, {cfMail1, std::string(30, 'm')}},
         {{cfTel1, std::string(20, '1')}, {cfMail1, std::string(30, 'm')}},
         {}},
    };
    for (const TCase &k : cases) {
        SCOPED_TRACE(k.name);
        TContact contact;
        for (const auto &[f, text] : k.contact)
            contact.field(f) = text;
        std::vector<TFieldNote> notes;
        const TCard card = CardOfContact(contact, FitWholeCharacters, &notes);
        TCard expected;
        for (const auto &[f, text] : k.card)
            SetCardField(expected, f, text);
        EXPECT_TRUE(SameCard(card, expected));
        for (TCardField f : AllFields)
            EXPECT_EQ(GetCardField(card, f), GetCardField(expected, f)) << "field " << f;
        ASSERT_EQ(notes.size(), k.notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].field, k.notes[i].field) << i;
            EXPECT_EQ(notes[i].kind, k.notes[i].kind) << i;
            EXPECT_EQ(notes[i].characters, k.notes[i].characters) << i;
        }
    }
}

// More new contacts than empty cards: nothing, or the first ones when asked;
// the report tells the cards each note belongs to.
TEST_F(SessionTest, ImportReadsTheFirstContactsWhenAsked)
{
    const std::string many = Contact("N:Un\r\nEMAIL:" + std::string(60, 'm') + "\r\n") +
        Contact("N:Deux\r\n") + Contact("N:Trois\r\n");
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        StartOn(997);
        session->ClearCard(5);
        const TCardTable before = session->table();
        int asked = 0;
        TImportOptions options;
        options.readFirst = [&](const TImportReport &report) {
            ++asked;
            EXPECT_EQ(report.newContacts, 4);
            EXPECT_EQ(report.emptyCards, 3);
            return answer;
        };
        // Three empty cards (5, 998, 999) for four new contacts.
        WriteBytes(Path("contacts.vcf"), many + Contact("N:Quatre\r\n"));
        const TImportReport import = session->ImportVCard(Path("contacts.vcf"), options);
        EXPECT_EQ(asked, 1);
        if (!answer) {
            EXPECT_EQ(import.outcome, imTooFew);
            EXPECT_TRUE(std::memcmp(session->table().data(), before.data(), TableSize) == 0);
            continue;
        }
        EXPECT_EQ(import.outcome, imRead);
        EXPECT_TRUE(import.firstOnly);
        EXPECT_EQ(import.cards, (std::vector<int>{5, 998, 999}));
        ASSERT_EQ(import.notes.size(), 1u);
        EXPECT_EQ(import.notes[0].card, 5);
        EXPECT_EQ(import.notes[0].kind, fnLeftOut);
        EXPECT_EQ(GetCardField(session->table().card(999), cfNom), "Trois");
    }
}

// Past the empty cards the import keeps no card, only counts: a stopped
// read changes nothing.
TEST_F(SessionTest, ImportStoppedByItsProgressChangesNothing)
{
    StartOn(2);
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += Contact("N:Nom" + std::to_string(i) + "\r\n");
    WriteBytes(Path("contacts.vcf"), many);
    const TCardTable before = session->table();
    std::uint64_t lastTotal = 0;
    int calls = 0;
    TImportOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        lastTotal = total;
        return ++calls < 2;
    };
    const TImportReport import = session->ImportVCard(Path("contacts.vcf"), options);
    EXPECT_EQ(import.outcome, imCancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastTotal, many.size());
    EXPECT_TRUE(std::memcmp(session->table().data(), before.data(), TableSize) == 0);
}

// A file that keeps growing while it is read (a program still writing it)
// ends where it ended when the read began.
TEST_F(SessionTest, ImportReadsAGrowingFileToItsFirstEnd)
{
    StartOn(0);
    std::string first;
    // More than one piece of the read: the same contact, 2,000 times.
    for (int i = 0; i < 2000; ++i)
        first += Contact("N:Avant\r\n");
    ASSERT_GT(first.size(), std::size_t{1} << 16);
    WriteBytes(Path("contacts.vcf"), first);
    int grown = 0;
    TImportOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, first.size());
        EXPECT_LE(done, total);
        // Each piece read, the file takes a thousand contacts more.
        std::string more;
        for (int i = 0; i < 1000; ++i)
            more += Contact("N:Apres" + std::to_string(grown++) + "\r\n");
#ifdef _WIN32
        // Windows' read shares the file for reading only: the writer is
        // refused until the read ends, so the file cannot grow under it.
        std::ofstream out(Path("contacts.vcf"), std::ios::binary | std::ios::app);
        out.write(more.data(), static_cast<std::streamsize>(more.size()));
        EXPECT_FALSE(out.good());
#else
        storetest::AppendBytes(Path("contacts.vcf"), more);
#endif
        return true;
    };
    const TImportReport import = session->ImportVCard(Path("contacts.vcf"), options);
    EXPECT_GT(grown, 0);
    EXPECT_EQ(import.outcome, imRead);
    EXPECT_EQ(import.contacts, 2000);
    EXPECT_EQ(import.duplicates, 1999);
    EXPECT_EQ(import.cards, std::vector<int>{1});
}

TEST_F(SessionTest, ImportVCardThatCannotBeReadChangesNothing)
{
    StartOn(2);
    const TCardTable before = session->table();
    EXPECT_EQ(session->ImportVCard(Path("absent.vcf")).fault, ffNotAFile);
    EXPECT_EQ(session->ImportVCard(Path("absent.vcf")).outcome, imNotRead);

    // A read that fails half-way: the contacts before it are not read either.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += Contact("N:Nom" + std::to_string(i) + "\r\n");
    WriteBytes(Path("contacts.vcf"), many);
    int reads = 0;
    platform::SetFaultHook([&](TFileStep step) { return step == TFileStep::Read && ++reads == 2 ? EIO : 0; });
    const TImportReport import = session->ImportVCard(Path("contacts.vcf"));
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(import.outcome, imNotRead);
    EXPECT_NE(import.fault, ffNone);
    EXPECT_TRUE(std::memcmp(session->table().data(), before.data(), TableSize) == 0);
}

// --- What the window asks first, and what it shows ------------------------------------

// Clear always asks; delete and paste ask before they take a card that is
// not empty. Unasked, nothing changes and the outcome names the question.
TEST_F(SessionTest, CommandsNameTheQuestionToAskFirst)
{
    StartOn(2);
    session->CopyCard(1);
    const TCardTable before = session->table();
    EXPECT_EQ(session->ClearCard(1, TConsent::Unasked), clAskClear);
    EXPECT_EQ(session->ClearCard(5, TConsent::Unasked), clAskClear);
    EXPECT_EQ(session->DeleteCard(2, TConsent::Unasked), dlAskDelete);
    EXPECT_EQ(session->PasteInto(2, TConsent::Unasked), poAskReplace);
    EXPECT_TRUE(std::memcmp(session->table().data(), before.data(), TableSize) == 0);
    EXPECT_TRUE(session->bufferHoldsCard());
    EXPECT_FALSE(session->CanUndo());

    // An empty card is taken without a question.
    EXPECT_EQ(session->PasteInto(7, TConsent::Unasked), poPasted);
    EXPECT_EQ(LabelOf(session->table(), 7), Label(1));
    EXPECT_EQ(session->DeleteCard(7, TConsent::Unasked), dlAskDelete);
    EXPECT_EQ(session->DeleteCard(8, TConsent::Unasked), dlDeleted);
    // With the answer given, the command goes on.
    EXPECT_EQ(session->DeleteCard(2, TConsent::Given), dlDeleted);
    EXPECT_EQ(LabelOf(session->table(), 2), "");
    EXPECT_EQ(session->ClearCard(1, TConsent::Given), clCleared);
    EXPECT_TRUE(IsCardEmpty(session->table().card(1)));
    // Nothing to paste: no question either.
    EXPECT_EQ(session->PasteInto(1, TConsent::Unasked), poBufferEmpty);
}

TEST_F(SessionTest, BufferStateForItsControls)
{
    StartOn(2);
    EXPECT_EQ(session->bufferState(), bsEmptyAtStart);
    session->CopyCard(1);
    EXPECT_EQ(session->bufferState(), bsHoldsCard);
    session->PasteInto(3);
    EXPECT_EQ(session->bufferState(), bsEmptiedByPaste);
    session->CopyCard(2);
    session->EmptyBuffer();
    EXPECT_EQ(session->bufferState(), bsEmptiedByClearing);
    session->StartUp();
    EXPECT_EQ(session->bufferState(), bsEmptyAtStart);
}

// Searches asked for while one runs wait, each once, until it is over.
TEST_F(SessionTest, SearchesAskedDuringASearchWait)
{
    StartOn(3);
    int asked = 0;
    session->Search("fiche 3", 1, [&] {
        if (asked < 2 && !session->Search("fiche", 1).ran)
            ++asked;
        EXPECT_FALSE(session->TakeWaitingSearch());
    });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(session->TakeWaitingSearch());
    EXPECT_TRUE(session->TakeWaitingSearch());
    EXPECT_FALSE(session->TakeWaitingSearch());
}

TEST_F(SessionTest, QuitGoesOnOnlyAfterASaveThatTookTheCards)
{
    for (const TSaveOutcome outcome : {svSaved, svChangedElsewhere, svNotLoaded, svRefused, svFailed}) {
        TSaveResult result;
        result.outcome = outcome;
        EXPECT_EQ(TCardSession::MayQuitAfterSave(result), outcome == svSaved) << outcome;
    }
}

TEST_F(SessionTest, NoImportBeforeTheStartUpLoad)
{
    WriteBytes(Path("one.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roux;Anne;;;\r\nEND:VCARD\r\n");
    EXPECT_FALSE(session->MayImport());
    EXPECT_EQ(session->ImportVCard(Path("one.vcf")).outcome, imCancelled);
    EXPECT_TRUE(IsCardEmpty(session->table().card(1)));
    StartOn(0);
    EXPECT_TRUE(session->MayImport());
    EXPECT_EQ(session->ImportVCard(Path("one.vcf")).outcome, imRead);
    EXPECT_EQ(session->UndoName(), "Lire 1 fiche vCard");
}

TEST_F(SessionTest, ThePdfGoesToItsFile)
{
    StartOn(0);
    EXPECT_TRUE(session->ExportPdf("%PDF-1.4 ..."));
    EXPECT_EQ(ReadBytes(Path(PdfFileName)), "%PDF-1.4 ...");
    EXPECT_EQ(session->ExportPdf("").fault, ffUnknown);
    EXPECT_EQ(ReadBytes(Path(PdfFileName)), "%PDF-1.4 ...");
}

TEST_F(SessionTest, TheLiveListLineIsTheBoxesTexts)
{
    EXPECT_EQ(TCardSession::LiveListLine("Dupont", "Jean"), "Dupont Jean");
    EXPECT_EQ(TCardSession::LiveListLine("", ""), " ");
}

} // namespace
