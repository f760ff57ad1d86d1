// The trash and the saves before, from the window: the cards a save puts
// into the trash (and the save's message when the trash cannot take them),
// "Fiches supprimées" (its lines, newest first, "Remettre", "Vider la
// corbeille", Escape, a damaged trash and one that is no vCard file), and
// "Revenir à la version enregistrée" / "précédente" (the question, the
// message that names the cards' file, a backup missing or damaged).

#include "trashdialog.h"
#include "windowtest.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <cerrno>

using namespace cardstore;

namespace {

// Button labels as the boxes carry them, with Qt's "&" mnemonic marker, ready to hand to
// TBoxAnswerer. emptyTheTrash() also compares its row's answer with Oui to pick the results it
// expects.
const QString Oui = QStringLiteral("&Oui");
const QString Non = QStringLiteral("&Non");
const QString TrashFile = QString::fromUtf8(TrashFileName);

// Noon UTC, the same day wherever the test runs: 12/01/2027 and 14/01/2027.
constexpr std::int64_t Jan12 = 1799755200;
// Two days later than Jan12, so the cards of the two dates have a sure order in the list.
constexpr std::int64_t Jan14 = Jan12 + 2 * 86400;

// Three filled cards, numbered from 1; the others stay empty. Each call builds a fresh table, so a
// test can change its own copy into the result it expects without touching the suite's fixture().
std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Arnaud"}, {cfPrenom, "Luc"}});
    table->card(2) = MakeCard({{cfNom, "Bernard"}, {cfTel1, "01 23"}});
    table->card(3) = MakeCard({{cfDesignation, "Garage du Port"}});
    return table;
}

// Builds a trash entry by hand, so that a test can choose the number and the date the dialog
// shows: number 40 removed at Jan14 reads "14/01/2027 — fiche 40 : ...".
TTrashCard Left(const TCard &card, int number, std::int64_t removed)
{
    TTrashCard left;
    left.card = card;
    left.number = number;
    left.removed = removed;
    return left;
}

// Reads the texts from the list's model, in row order, so the result doesn't depend on what is
// scrolled into view.
QStringList Lines(const TTrashDialog *dialog)
{
    QStringList lines;
    const QAbstractItemModel *model = dialog->list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row, 0).data().toString();
    return lines;
}

// Replaces the selection. The clearing comes first because the dialog opens with row 0 already
// chosen; after it, each Select adds its row to those before.
void Choose(TTrashDialog *dialog, std::initializer_list<int> rows)
{
    QItemSelectionModel *selection = dialog->list()->selectionModel();
    selection->clearSelection();
    for (const int row : rows)
        selection->select(dialog->list()->model()->index(row, 0), QItemSelectionModel::Select);
}

} // namespace

// Qt Test runs these slots on the one window that the base class starts in initTestCase(). As the
// window, its session and its folder outlive each test, init() brings all three back to the
// fixture before every test function and every data row. The *_data() slots supply the rows of the
// test they are named after.
class TestTrash : public TWindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveFillsTheTrash();
    void trashStopsTheSave_data();
    void trashStopsTheSave();
    void dialogListsNewestFirst();
    void restoreChosenCards();
    void restoreWithoutRoom();
    void emptyTheTrash_data();
    void emptyTheTrash();
    void trashThatIsNoVCard();
    void revert_data();
    void revert();

private:
    // Called once by the base class's initTestCase(); the table it returns is what fixture() gives
    // all through the suite.
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
    // Three cards in the trash: Bernard and Garage du Port (12/01), then
    // Durand (14/01).
    void fillTrash()
    {
        QVERIFY(AppendToTrash(TrashFileName,
                              {Left(fixture().card(2), 2, Jan12), Left(fixture().card(3), 3, Jan12)}));
        // A second append, so the file holds Bernard, Garage du Port, Durand in that order. The
        // dialog shows the reverse: row 0 is Durand, row 1 Garage du Port, row 2 Bernard.
        QVERIFY(AppendToTrash(TrashFileName,
                              {Left(MakeCard({{cfNom, "Durand"}, {cfPrenom, "Ève"}}), 40, Jan14)}));
    }
};

// Order matters: the files of the test before go first, then the data file is written and reloaded
// so that the session agrees with the disk, and only then does the window get its cards.
void TestTrash::init()
{
    for (const char *name : {TrashFileName, BackupFileName})
        QFile::remove(QString::fromUtf8(name));
    // An earlier test may have saved other cards, as saveFillsTheTrash() does, so the file is
    // written anew and not taken as it stands.
    WriteDataFile(fixture());
    QCOMPARE(window()->session().Reload().outcome, slLoaded);
    // What earlier tests removed is not this one's.
    window()->session().MarkLeftCardsTrashed();
    reset(fixture(), 0);
}

// Runs even when a test stops at a failed check, so an injected write error can't reach the files
// that the next init() writes.
void TestTrash::cleanup() { platform::SetFaultHook({}); }

// A deleted card reaches the trash at the save, not before.
void TestTrash::saveFillsTheTrash()
{
    TWdMain *w = window();
    ClickLine(List(w), 1);
    // One answer for the one question expected, the deletion's. The count is checked again after
    // the save, which must ask nothing.
    TBoxAnswerer answers({Oui});
    Button(w, "SpeedButton4")->click(); // "Supprimer" Bernard
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(!QFile::exists(TrashFile));
    Button(w, "SpeedButton1")->click();
    QCOMPARE(answers.texts().size(), 1); // no other box
    // The entry keeps the number the card had, 2, along with its content.
    const TTrashRead trash = ReadTrash(TrashFileName);
    QCOMPARE(int(trash.cards.size()), 1);
    QCOMPARE(FieldBytes(trash.cards[0].card, cfNom), QByteArray("Bernard"));
    QCOMPARE(trash.cards[0].number, 2);
    QCOMPARE(FileBytes(QString::fromUtf8(DataFileName)), TableBytes(w->table()));
}

void TestTrash::trashStopsTheSave_data()
{
    // The trash file's content before the save; empty means that no file is made.
    QTest::addColumn<QByteArray>("trash");
    // The errno that the file writes meet; 0 lets them through, so that the second row fails on
    // the trash's content alone.
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("why");
    const QString notWritten =
        QStringLiteral("Les fiches supprimées n'ont pas pu être mises dans la corbeille "
                       "« Pavix-corbeille.vcf » : rien n'a été enregistré.");
    QTest::newRow("full disk") << QByteArray() << ENOSPC
                               << notWritten + QStringLiteral("\nLe disque est plein.");
    QTest::newRow("no vCard") << QByteArray("mes notes\n") << 0
                              << QStringLiteral(
                                     "« Pavix-corbeille.vcf » n'est pas une corbeille de fiches vCard : "
                                     "il est laissé tel quel et rien n'a été enregistré. Déplacez-le ou "
                                     "renommez-le, puis sauvez à nouveau.");
}

void TestTrash::trashStopsTheSave()
{
    QFETCH(QByteArray, trash);
    QFETCH(int, error);
    QFETCH(QString, why);
    TWdMain *w = window();
    if (!trash.isEmpty()) {
        QFile file(TrashFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(trash);
    }
    // "Oui" is for the deletion's question, "OK" for the error box at the save. The checks below
    // use mid(1) to leave the first box out.
    TBoxAnswerer answers({Oui, "OK"});
    Button(w, "SpeedButton4")->click(); // "Supprimer" Arnaud
    // Set after the deletion and just before the save. Only the Write step gets the error; the
    // other steps get 0 and go on.
    TFaultHook hook(
        [error](platform::TFileStep step) { return step == platform::TFileStep::Write ? error : 0; });
    Button(w, "SpeedButton1")->click();
    QCOMPARE(answers.texts().mid(1), QStringList{WriteError});
    QCOMPARE(answers.informativeTexts().mid(1), QStringList{why});
    // The data file still holds Arnaud: when the trash can't take a card, the save stops before
    // the file that still has it is replaced.
    QCOMPARE(FileBytes(QString::fromUtf8(DataFileName)), TableBytes(fixture()));
    // A failed write must not leave a new, partial trash behind, and a foreign file must keep its
    // bytes.
    if (trash.isEmpty())
        QVERIFY(!QFile::exists(TrashFile));
    else
        QCOMPARE(FileBytes(TrashFile), trash);
    // The deletion is still pending, so the user can mend the cause and save again.
    QVERIFY(w->hasUnsavedChanges());
}

void TestTrash::dialogListsNewestFirst()
{
    fillTrash();
    {
        // Damage, reported under the list: a vCard with nothing a card
        // keeps, and one cut short at the end.
        QFile file(TrashFile);
        // Appended after the three good cards, which must still be listed. The block's end closes
        // the file, so the bytes are on disk before the dialog reads it.
        QVERIFY(file.open(QIODevice::Append));
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nPHOTO:x\r\nEND:VCARD\r\n");
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Coupé;;;;\r\n");
    }
    // Filled while the dialog is open and compared once it has closed, since trigger() returns
    // only after the driver's function has ended the dialog.
    QStringList lines, report, state, spoken;
    bool restoreEnabled = false;
    QList<int> chosen;
    TDialogDriver<TTrashDialog> driver([&](TTrashDialog *dialog) {
        lines = Lines(dialog);
        state << dialog->findChild<QLabel *>(QStringLiteral("trashState"))->text();
        report << dialog->findChild<QLabel *>(QStringLiteral("trashReport"))->text();
        spoken << dialog->list()->accessibleName() << dialog->list()->accessibleDescription();
        restoreEnabled = dialog->restoreButton()->isEnabled();
        for (const QModelIndex &index : dialog->list()->selectionModel()->selectedRows())
            chosen << index.row();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Fiches supprimées"));
        // Sent to the list, which has to let the key through to the dialog for Escape to close it.
        QTest::keyClick(dialog->list(), Qt::Key_Escape);
    });
    MenuItem(window(), "MenuItem22")->trigger();
    QVERIFY(driver.opened());
    // Cards 3 and 2 share a date; the one later in the file comes first.
    QCOMPARE(lines,
             (QStringList{QStringLiteral("14/01/2027 — fiche 40 : Durand Ève"),
                          QStringLiteral("12/01/2027 — fiche 3 : Garage du Port"),
                          QStringLiteral("12/01/2027 — fiche 2 : Bernard")}));
    QCOMPARE(state, QStringList{QStringLiteral("3 fiches dans la corbeille")});
    QCOMPARE(report,
             QStringList{QStringLiteral("1 fiche de la corbeille est incomplète : elle n'est pas listée.\n"
                                        "1 fiche de la corbeille ne contient rien qu'une fiche garde : elle "
                                        "n'est pas listée.")});
    // The count is also the list's accessible description, so a screen reader can give it without
    // the label.
    QCOMPARE(spoken, (QStringList{"Fiches de la corbeille", "3 fiches dans la corbeille"}));
    // The newest is chosen: Return puts it back.
    QVERIFY(restoreEnabled);
    QCOMPARE(chosen, QList<int>{0});
    // Leaving with Escape puts no card back.
    QCOMPARE(CardDifferences(window()->table(), fixture()), QString());
}

// The chosen cards go into the next empty cards, in list order; the first
// is shown; the trash keeps them.
void TestTrash::restoreChosenCards()
{
    fillTrash();
    const QByteArray trash = FileBytes(TrashFile);
    TWdMain *w = window();
    // Makes a gap before the last filled card, to show that restoring fills gaps first. The table
    // is changed directly, hence the call that refreshes the list.
    w->table().card(2) = TCard();
    w->RefreshCardList();
    TDialogDriver<TTrashDialog> driver([&](TTrashDialog *dialog) {
        // Durand and Bernard. Durand, first in the list, takes the empty card 2; card 3 is in use,
        // so Bernard goes to card 4 and not back to his old number.
        Choose(dialog, {0, 2});
        dialog->restoreButton()->click();
    });
    MenuItem(w, "MenuItem22")->trigger();
    QVERIFY(driver.opened());
    auto expected = Fixture();
    expected->card(2) = MakeCard({{cfNom, "Durand"}, {cfPrenom, "Ève"}});
    expected->card(4) = fixture().card(2);
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    QCOMPARE(w->currentCard(), 2);
    QCOMPARE(BoxTexts(w), CardTexts(expected->card(2)));
    QCOMPARE(FileBytes(TrashFile), trash);
    QCOMPARE(FileBytes(QString::fromUtf8(DataFileName)), TableBytes(fixture())); // nothing saved

    // One step, undone as one.
    QAction *undo = MenuItem(w, "MenuItem15");
    QCOMPARE(undo->text(), QStringLiteral("&Annuler : Remettre 2 fiches de la corbeille"));
    const QByteArray before = TableBytes(w->table());
    undo->trigger();
    // Card 2 was emptied before the restore and isn't part of its step, so the undo leaves it
    // empty.
    auto emptied = Fixture();
    emptied->card(2) = TCard();
    QCOMPARE(CardDifferences(w->table(), *emptied), QString());
    // The redo must give the same bytes as the restore did.
    MenuItem(w, "MenuItem16")->trigger();
    QCOMPARE(TableBytes(w->table()), before);
}

void TestTrash::restoreWithoutRoom()
{
    fillTrash();
    TWdMain *w = window();
    auto full = Fixture();
    // Cards 1 to 3 come from Fixture(), and the loop stops one short of CardCount: only that last
    // card stays empty, the "1" of the message below.
    for (int n = 4; n < CardCount; ++n)
        full->card(n) = MakeCard({{cfNom, "plein"}});
    reset(*full, 0);
    TBoxAnswerer answers({"OK"});
    TDialogDriver<TTrashDialog> driver([&](TTrashDialog *dialog) {
        // Two cards for one empty place. The whole restore is refused; the one that would fit
        // isn't put back either.
        Choose(dialog, {0, 1});
        dialog->restoreButton()->click();
    });
    MenuItem(w, "MenuItem22")->trigger();
    QCOMPARE(answers.texts(), QStringList{"  Il n'y a que 1 fiches vides : remettez au plus 1 fiches.   "});
    QCOMPARE(CardDifferences(w->table(), *full), QString());
}

void TestTrash::emptyTheTrash_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("Oui") << Oui;
    QTest::newRow("Non") << Non;
}

void TestTrash::emptyTheTrash()
{
    QFETCH(QString, answer);
    fillTrash();
    const QByteArray trash = FileBytes(TrashFile);
    TBoxAnswerer answers({answer});
    QStringList lines;
    bool emptyEnabled = true;
    TDialogDriver<TTrashDialog> driver([&](TTrashDialog *dialog) {
        // The question opens over the dialog and is answered before click() returns, so the lines
        // read next already show the outcome.
        dialog->emptyButton()->click();
        lines = Lines(dialog);
        emptyEnabled = dialog->emptyButton()->isEnabled();
        QTest::keyClick(dialog->list(), Qt::Key_Escape);
    });
    MenuItem(window(), "MenuItem22")->trigger();
    QCOMPARE(answers.texts(),
             QStringList{"  Vider la corbeille ?\n  Les fiches qu'elle contient seront perdues.   "});
    if (answer == Oui) {
        QCOMPARE(FileBytes(TrashFile), QByteArray());
        QCOMPARE(lines, QStringList());
        // With nothing left in the trash, the button has nothing to empty and goes grey.
        QVERIFY(!emptyEnabled);
    } else {
        QCOMPARE(FileBytes(TrashFile), trash);
        QCOMPARE(lines.size(), 3);
        QVERIFY(emptyEnabled);
    }
    // Emptying the trash touches the file only, not the window's cards, whatever the answer.
    QCOMPARE(CardDifferences(window()->table(), fixture()), QString());
}

void TestTrash::trashThatIsNoVCard()
{
    const QByteArray other = "Liste de courses\npain\n";
    {
        QFile file(TrashFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(other);
    }
    TBoxAnswerer answers({"OK"});
    // Should the dialog open after all, it is closed at once, so the test fails at the check below
    // and doesn't hang.
    TDialogDriver<TTrashDialog> driver([](TTrashDialog *dialog) { dialog->reject(); });
    MenuItem(window(), "MenuItem22")->trigger();
    QVERIFY(!driver.opened());
    QCOMPARE(answers.texts(), QStringList{" Erreur en lecture de la corbeille « Pavix-corbeille.vcf »."});
    QCOMPARE(answers.informativeTexts(),
             QStringList{"Ce fichier n'est pas une corbeille de fiches vCard : il est laissé tel quel."});
    // Opening the trash must not rewrite a file it can't read as one.
    QCOMPARE(FileBytes(TrashFile), other);
}

void TestTrash::revert_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QByteArray>("backup"); // "-" for none
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("reverted");

    auto previous = Fixture();
    // A card the fixture lacks, so going back to the backup can't be mistaken for going back to
    // the saved file.
    previous->card(5) = MakeCard({{cfNom, "Ancien"}});
    const QByteArray previousBytes = TableBytes(*previous);
    QTest::newRow("saved, no") << "MenuItem23" << QByteArray("-") << Non << QStringList{AskRevertSaved}
                               << false;
    QTest::newRow("saved, yes") << "MenuItem23" << QByteArray("-") << Oui
                                << QStringList{AskRevertSaved,
                                               QStringLiteral(
                                                   "  Les fiches sont celles de Pavix.dat, la version "
                                                   "enregistrée.\n  Rien n'est écrit avant « Sauver ».   ")}
                                << true;
    QTest::newRow("previous, no") << "MenuItem24" << previousBytes << Non << QStringList{AskRevertBackup}
                                  << false;
    QTest::newRow("previous, yes")
        << "MenuItem24" << previousBytes << Oui
        << QStringList{AskRevertBackup,
                       QStringLiteral("  Les fiches sont celles de Pavix.bak, la version précédente.\n"
                                      "  Rien n'est écrit avant « Sauver ».   ")}
        << true;
    // The question comes first even without a backup; its absence is told after "Oui".
    QTest::newRow("previous, missing")
        << "MenuItem24" << QByteArray("-") << Oui
        << QStringList{AskRevertBackup, "  Pavix.bak est introuvable : rien n'a changé.   "} << false;
    // Cut after 5000 bytes, so the backup exists but is too short to hold all the cards; none of
    // it may be taken.
    QTest::newRow("previous, damaged")
        << "MenuItem24" << previousBytes.left(5000) << Oui
        << QStringList{AskRevertBackup, "  Pavix.bak est incomplet : rien n'a changé.   "} << false;
}

void TestTrash::revert()
{
    QFETCH(QString, item);
    QFETCH(QByteArray, backup);
    QFETCH(QString, answer);
    QFETCH(QStringList, texts);
    QFETCH(bool, reverted);
    TWdMain *w = window();
    // For "-" nothing is written: init() has already removed any backup.
    if (backup != "-") {
        QFile file(QString::fromUtf8(BackupFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(backup);
    }
    // Edits since the save: Arnaud's card typed over, card 9 filled.
    ClickLine(List(w), 0);
    TypeOver(FieldEdit(w, cfNom), QStringLiteral("Autre"));
    w->table().card(9) = MakeCard({{cfNom, "Neuf"}});
    // The state to find again in two cases: after a refused or failed revert, and after undoing
    // one that worked.
    const QByteArray edited = TableBytes(w->table());

    // "OK" closes the message that follows a "Oui". In the rows answered "Non" no second box
    // comes, and texts holds the question alone.
    TBoxAnswerer answers({answer, "OK"});
    MenuItem(w, item.toUtf8().constData())->trigger();
    QCOMPARE(answers.texts(), texts);
    // Three outcomes: the edits untouched, the saved cards for MenuItem23, or the backup's own
    // bytes for MenuItem24.
    const QByteArray expected = !reverted     ? edited
        : item == QLatin1String("MenuItem23") ? TableBytes(fixture())
                                              : backup;
    QCOMPARE(TableBytes(w->table()), expected);
    // The edit boxes must follow the table, or they would still show "Autre" after a revert.
    QCOMPARE(BoxTexts(w), CardTexts(w->table().card(w->currentCard())));
    // Nothing is written until "Sauver".
    QCOMPARE(FileBytes(QString::fromUtf8(DataFileName)), TableBytes(fixture()));
    // Card 9 vanishes in a revert without being deleted by the user, and no trash file is made for
    // it.
    QVERIFY(!QFile::exists(TrashFile));
    if (!reverted)
        return;
    // One step: the undo gives the edited cards back.
    QAction *undo = MenuItem(w, "MenuItem15");
    // The undo's label names which of the two versions was taken.
    QCOMPARE(undo->text(),
             item == QLatin1String("MenuItem23")
                 ? QStringLiteral("&Annuler : Revenir à la version enregistrée")
                 : QStringLiteral("&Annuler : Revenir à la version précédente"));
    undo->trigger();
    QCOMPARE(TableBytes(w->table()), edited);
}

// The include after it brings in the moc output that Q_OBJECT needs when a class is declared in a
// .cpp file.
QTEST_MAIN(TestTrash)
#include "test_trash.moc"
