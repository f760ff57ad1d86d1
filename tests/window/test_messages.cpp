// The wording of the boxes after the file commands, on its own: each
// outcome of an export, an import, the trash's commands, the data file's
// load and save, and a revert, and the box it gives. The window's suites
// show the same boxes through the real commands.

#include "datafilemessages.h"
#include "exportmessages.h"
#include "importmessages.h"
#include "messages.h"
#include "revertmessages.h"
#include "trashmessages.h"

#include <QTest>

using namespace cardstore;

// Fills in result structs by hand, passes them to the functions that turn an outcome into message
// text, and compares the returned strings character by character; the tests themselves open no
// window and touch no file. The larger cases are tables: Qt Test runs a _data slot to build the
// rows, then the slot of the same name once per row, where QFETCH picks the columns up by name.
// Box flattens an optional box into a single string, so that one column can hold the text, the
// reason or the absence of a box. The enums are registered as metatypes because the table stores
// its values by type.
Q_DECLARE_METATYPE(TExportFile)
Q_DECLARE_METATYPE(TFileFault)
Q_DECLARE_METATYPE(TImportFile)
Q_DECLARE_METATYPE(TImportOutcome)

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs these slots by name: one ending in _data is not run as a test but fills the
    // table for the slot named before the suffix. Rename both together, or the test is left
    // without rows and its QFETCH finds nothing.
    void exportBox_data();
    void exportBox();
    void qrImageBox();
    void importBox_data();
    void importBox();
    void csvViewBox_data();
    void csvViewBox();
    void trashBoxes();
    void trashDamage_data();
    void trashDamage();
    void saveFailureWhy_data();
    void saveFailureWhy();
    void saveBox_data();
    void saveBox();
    void dataFileBoxes();
    void revertBoxes_data();
    void revertBoxes();
};

// Each kind of file has one row without a fault and one with, and the four faults all differ, so
// four reasons are covered along with the four error texts. The same fault can read differently
// elsewhere: ffProtected gives WhyWriteProtected here, as an export writes, but WhyReadProtected
// in the import's table.
void TestMessages::exportBox_data()
{
    // The values streamed into a row must follow the order of these columns and match their types.
    // Qt Test checks the types while the table is built, not when the code is compiled.
    QTest::addColumn<TExportFile>("file");
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    QTest::newRow("csv") << TExportFile::Csv << ffNone << ExportDone << QString();
    QTest::newRow("csv, disk full") << TExportFile::Csv << ffDiskFull << ExportError << WhyDiskFull;
    QTest::newRow("xlsx") << TExportFile::Xlsx << ffNone << XlsxDone << QString();
    QTest::newRow("xlsx, protected") << TExportFile::Xlsx << ffProtected << XlsxError << WhyWriteProtected;
    QTest::newRow("vcard") << TExportFile::VCard << ffNone << VCardDone << QString();
    QTest::newRow("vcard, in use") << TExportFile::VCard << ffInUse << VCardError << WhyInUse;
    QTest::newRow("pdf") << TExportFile::Pdf << ffNone << PdfDone << QString();
    QTest::newRow("pdf, not a file") << TExportFile::Pdf << ffNotAFile << PdfError << WhyNotAFile;
}

void TestMessages::exportBox()
{
    QFETCH(TExportFile, file);
    QFETCH(TFileFault, fault);
    QFETCH(QString, text);
    QFETCH(QString, why);
    // Only the fault is set; the other members keep their initial values, so the expected text
    // depends on the kind of file and the fault alone.
    TFileResult written;
    written.fault = fault;
    const TBoxText box = ExportMessage(file, written);
    QCOMPARE(box.text, text);
    QCOMPARE(box.why, why);
}

void TestMessages::qrImageBox()
{
    // A result left as constructed counts as a successful write: the first box expected is the
    // success text with an empty reason. The same object is then given a fault for the second box.
    TFileResult written;
    TBoxText box = QrImageMessage(12, written);
    QCOMPARE(box.text, QStringLiteral("\n  Image enregistrée dans le fichier \"Pavix-fiche-12.png\"."));
    QCOMPARE(box.why, QString());
    written.fault = ffDiskFull;
    box = QrImageMessage(999, written);
    QCOMPARE(box.text, QStringLiteral(" Erreur en écriture du fichier \"Pavix-fiche-999.png\"."));
    QCOMPARE(box.why, WhyDiskFull);
    // This message is a plain string with no separate reason, so it is compared directly and not
    // through a box.
    QCOMPARE(QrCardEmptyMessage(7), QStringLiteral("  La fiche 7 est vide : elle n'a pas de code QR.   "));
}

namespace {
// The tests pass the name "Carnet.vcf" themselves, for the CSV rows too, so these texts show that
// the message repeats the name it is given and does not build one from the kind of file.
const QString ReadErrorOfFile = QStringLiteral(" Erreur en lecture du fichier « Carnet.vcf ».");
const QString HoldsNoVCard = QStringLiteral("Le fichier ne contient aucune fiche vCard.");
const QString HoldsNoRow = QStringLiteral("Le fichier ne contient aucune ligne à lire.");

// A box as one line, "text | why"; "<none>" for no box.
QString Box(const std::optional<TBoxText> &box)
{
    return box ? box->text + QStringLiteral(" | ") + box->why : QStringLiteral("<none>");
}
} // namespace

void TestMessages::importBox_data()
{
    QTest::addColumn<TImportFile>("file");
    QTest::addColumn<TImportOutcome>("outcome");
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<int>("emptyCards");
    QTest::addColumn<QString>("box");
    // Streams the first two columns and hands the row back, so that the caller goes on with the
    // fault, the empty cards and the box. The return type must stay a reference: QTestData can't
    // be copied, and the row belongs to Qt Test's table, so it outlives the call.
    const auto row = [](const char *name, TImportFile file, TImportOutcome outcome) -> QTestData & {
        return QTest::newRow(name) << file << outcome;
    };
    // The numbers come from importBox: 2 new contacts, cards 4 and 5, and the 1 passed as the last
    // argument, which gives the second line about a card resembling one already present. The 990
    // empty cards don't appear in the text.
    row("read", TImportFile::VCard, imRead)
        << ffNone << 990
        << QStringLiteral(
               "  2 fiches lues depuis « Carnet.vcf » : fiches 4 et 5.   \n"
               "  1 fiche lue ressemble à une fiche déjà présente : Édition → Fiches en double.    | ");
    // The outcome gives the first part and the fault the reason. As the file was to be read,
    // ffProtected is worded as a read protection.
    row("not read", TImportFile::VCard, imNotRead)
        << ffProtected << 990 << ReadErrorOfFile + " | " + WhyReadProtected;
    // This row and the next have the same outcome and no fault; the kind of file alone decides
    // whether the reason speaks of vCards or of rows.
    row("no vCard", TImportFile::VCard, imNoContacts)
        << ffNone << 990 << ReadErrorOfFile + " | " + HoldsNoVCard;
    row("no row", TImportFile::Csv, imNoContacts) << ffNone << 990 << ReadErrorOfFile + " | " + HoldsNoRow;
    row("broken off", TImportFile::Csv, imBrokenOff)
        << ffNone << 990
        << ReadErrorOfFile + " | " + QStringLiteral("Le fichier s'arrête au milieu d'une fiche.");
    // No card empty: told, as no question could be asked.
    row("no empty card", TImportFile::VCard, imTooFew)
        << ffNone << 0
        << QStringLiteral("  Ce fichier contient 2 fiches ; aucune fiche n'est libre.\n  Aucune fiche n'a "
                          "été lue.    | ");
    // Asked, and answered "Annuler": nothing more.
    row("too few, answered", TImportFile::VCard, imTooFew) << ffNone << 1 << QStringLiteral("<none>");
    row("stopped", TImportFile::Csv, imCancelled) << ffNone << 990 << QStringLiteral("<none>");
}

void TestMessages::importBox()
{
    QFETCH(TImportFile, file);
    QFETCH(TImportOutcome, outcome);
    QFETCH(TFileFault, fault);
    QFETCH(int, emptyCards);
    QFETCH(QString, box);
    TImportReport report;
    report.outcome = outcome;
    report.fault = fault;
    report.emptyCards = emptyCards;
    // Fixed at 2 for all rows, which makes both imTooFew rows true shortages: 2 contacts against 0
    // empty cards, then against 1.
    report.newContacts = 2;
    // Two card numbers, to agree with the 2 new contacts above. Change one and the other must
    // follow, as must the text of the "read" row.
    if (outcome == imRead)
        report.cards = {4, 5};
    // The last argument is 1 in all rows, yet only the imRead text mentions it; the other rows
    // also check that it stays out of their boxes.
    QCOMPARE(Box(ImportOutcomeMessage(file, report, QStringLiteral("Carnet.vcf"), 1)), box);
}

void TestMessages::csvViewBox_data()
{
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("box");
    QTest::newRow("rows to show") << ffNone << 3 << QStringLiteral("<none>");
    // Having no row is an error for the user even though the file was read without a fault, so the
    // reason comes from the row count and not from the fault.
    QTest::newRow("no row") << ffNone << 0 << ReadErrorOfFile + " | " + HoldsNoRow;
    // A fault says why, whatever was read before it.
    QTest::newRow("cut short") << ffTooShort << 3 << ReadErrorOfFile + " | " + WhyTooShort;
    QTest::newRow("in use") << ffInUse << 0 << ReadErrorOfFile + " | " + WhyInUse;
}

void TestMessages::csvViewBox()
{
    QFETCH(TFileFault, fault);
    QFETCH(int, rows);
    QFETCH(QString, box);
    TCsvFileView view;
    view.fault = fault;
    view.rows = rows;
    QCOMPARE(Box(CsvViewMessage(view, QStringLiteral("Carnet.vcf"))), box);
}

namespace {
// Reading and writing the trash have separate first parts, while NotATrash is the reason shared by
// both when the file holds something else.
const QString TrashReadError = QStringLiteral(" Erreur en lecture de la corbeille « Pavix-corbeille.vcf ».");
const QString TrashWriteError =
    QStringLiteral(" Erreur en écriture de la corbeille « Pavix-corbeille.vcf ».");
const QString NotATrash =
    QStringLiteral("Ce fichier n'est pas une corbeille de fiches vCard : il est laissé tel quel.");
// Used when a save fails because of the trash. The fault's own reason, if there is one, follows on
// a new line.
const QString TrashNotWritten =
    QStringLiteral("Les fiches supprimées n'ont pas pu être mises dans la corbeille "
                   "« Pavix-corbeille.vcf » : rien n'a été enregistré.");
} // namespace

void TestMessages::trashBoxes()
{
    using R = TTrashRead;
    // The braces fill the members in the order of their declaration, so a member added or moved in
    // the struct shifts these values. A missing trash is no error and gives no box, just like one
    // that was read.
    QCOMPARE(Box(TrashReadMessage(R{TTrashState::Missing, ffNone, {}, 0, 0})), QStringLiteral("<none>"));
    QCOMPARE(Box(TrashReadMessage(R{TTrashState::Read, ffNone, {}, 0, 0})), QStringLiteral("<none>"));
    // With NotVCard the state itself gives the reason, the fault being ffNone; with NotRead, just
    // below, the fault gives it.
    QCOMPARE(Box(TrashReadMessage(R{TTrashState::NotVCard, ffNone, {}, 0, 0})),
             TrashReadError + " | " + NotATrash);
    QCOMPARE(Box(TrashReadMessage(R{TTrashState::NotRead, ffInUse, {}, 0, 0})),
             TrashReadError + " | " + WhyInUse);

    QCOMPARE(AskEmptyTrashText(),
             QStringLiteral("  Vider la corbeille ?\n  Les fiches qu'elle contient seront perdues.   "));
    using W = TTrashWriteResult;
    QCOMPARE(Box(EmptyTrashMessage(W{TTrashWrite::Written, ffNone})), QStringLiteral("<none>"));
    QCOMPARE(Box(EmptyTrashMessage(W{TTrashWrite::NotVCard, ffNone})), TrashWriteError + " | " + NotATrash);
    // The same ffProtected has two wordings here: NotRead gives the read protection and Failed the
    // write protection. Both keep the writing error as first part, because emptying the trash is a
    // write.
    QCOMPARE(Box(EmptyTrashMessage(W{TTrashWrite::NotRead, ffProtected})),
             TrashWriteError + " | " + WhyReadProtected);
    QCOMPARE(Box(EmptyTrashMessage(W{TTrashWrite::Failed, ffProtected})),
             TrashWriteError + " | " + WhyWriteProtected);

    const auto refusal = [](TTrashRestoreOutcome outcome, int emptyCards) {
        return TrashRestoreMessage(TTrashRestore{outcome, {}, emptyCards}).value_or(QStringLiteral("<none>"));
    };
    QCOMPARE(refusal(TTrashRestoreOutcome::Restored, 0), QStringLiteral("<none>"));
    QCOMPARE(refusal(TTrashRestoreOutcome::Nothing, 0), QStringLiteral("<none>"));
    // TooFew has two wordings, chosen by the number of empty cards: with 0 nothing can be put
    // back, while with 4 the number appears twice, as the cards left and as the most to put back.
    QCOMPARE(refusal(TTrashRestoreOutcome::TooFew, 0),
             QStringLiteral("  Il n'y a plus de fiche vide : aucune fiche n'a été remise.   "));
    QCOMPARE(refusal(TTrashRestoreOutcome::TooFew, 4),
             QStringLiteral("  Il n'y a que 4 fiches vides : remettez au plus 4 fiches.   "));
}

void TestMessages::trashDamage_data()
{
    QTest::addColumn<int>("brokenOff");
    QTest::addColumn<int>("emptyContacts");
    QTest::addColumn<QString>("report");
    QTest::newRow("none") << 0 << 0 << QString();
    // A count of 1 takes the singular and 3 the plural, with the verb and the pronoun changing
    // too, hence a row for each.
    QTest::newRow("one cut") << 1 << 0
                             << QStringLiteral(
                                    "1 fiche de la corbeille est incomplète : elle n'est pas listée.");
    QTest::newRow("three cut")
        << 3 << 0 << QStringLiteral("3 fiches de la corbeille sont incomplètes : elles ne sont pas listées.");
    QTest::newRow("one empty") << 0 << 1
                               << QStringLiteral(
                                      "1 fiche de la corbeille ne contient rien qu'une fiche garde : "
                                      "elle n'est pas listée.");
    // With both kinds of damage the two sentences stand on lines of their own, the incomplete
    // cards first, each with its own count: 2, then 5.
    QTest::newRow("both") << 2 << 5
                          << QStringLiteral(
                                 "2 fiches de la corbeille sont incomplètes : elles ne sont pas listées.\n"
                                 "5 fiches de la corbeille ne contiennent rien qu'une fiche garde : "
                                 "elles ne sont pas listées.");
}

void TestMessages::trashDamage()
{
    QFETCH(int, brokenOff);
    QFETCH(int, emptyContacts);
    QFETCH(QString, report);
    TTrashRead trash;
    trash.state = TTrashState::Read;
    trash.brokenOff = brokenOff;
    trash.emptyContacts = emptyContacts;
    QCOMPARE(TrashDamageReport(trash), report);
}

void TestMessages::saveFailureWhy_data()
{
    QTest::addColumn<int>("trash"); // a TTrashWrite
    QTest::addColumn<TFileFault>("trashFault");
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<QString>("why");
    // The trash was written, so the data file's own fault explains the failure. With ffUnknown, in
    // the next row, there is no reason to give and the string is empty.
    QTest::newRow("the data file") << int(TTrashWrite::Written) << ffNone << ffDiskFull << WhyDiskFull;
    QTest::newRow("the data file, unsaid") << int(TTrashWrite::Written) << ffNone << ffUnknown << QString();
    QTest::newRow("trash not a trash")
        << int(TTrashWrite::NotVCard) << ffNone << ffNone
        << QStringLiteral(
               "« Pavix-corbeille.vcf » n'est pas une corbeille de fiches vCard : il est laissé tel "
               "quel et rien n'a été enregistré. Déplacez-le ou renommez-le, puis sauvez à nouveau.");
    // The lead-in and the reason are joined by a line break. In the "trash, unsaid" row the fault
    // is ffUnknown, and the lead-in must then stand alone, without a trailing break.
    QTest::newRow("trash not written")
        << int(TTrashWrite::Failed) << ffDiskFull << ffNone << TrashNotWritten + "\n" + WhyDiskFull;
    QTest::newRow("trash not read") << int(TTrashWrite::NotRead) << ffInUse << ffNone
                                    << TrashNotWritten + "\n" + WhyInUse;
    QTest::newRow("trash, unsaid") << int(TTrashWrite::Failed) << ffUnknown << ffNone << TrashNotWritten;
}

void TestMessages::saveFailureWhy()
{
    QFETCH(int, trash);
    QFETCH(TFileFault, trashFault);
    QFETCH(TFileFault, fault);
    QFETCH(QString, why);
    TSaveResult result;
    result.outcome = svFailed;
    result.fault = fault;
    // The column holds a plain int, since TTrashWrite has no metatype declaration here; the cast
    // turns it back into the enum.
    result.trash.outcome = TTrashWrite(trash);
    result.trash.fault = trashFault;
    QCOMPARE(SaveFailureWhy(result), why);
}

// Must stay at namespace scope and ahead of the first addColumn or QFETCH that uses the type,
// since the macro specialises a template.
Q_DECLARE_METATYPE(TSaveOutcome)

void TestMessages::saveBox_data()
{
    QTest::addColumn<TSaveOutcome>("outcome");
    QTest::addColumn<bool>("backupDropped");
    QTest::addColumn<QString>("box");
    QTest::newRow("saved") << svSaved << false << QStringLiteral("<none>");
    // A save that succeeded can still give a box: the cards are written, but the user is told
    // about the backup.
    QTest::newRow("saved, backup dropped") << svSaved << true << SavedWithoutBackup + " | " + BackupDropped;
    QTest::newRow("failed") << svFailed << false << WriteError + " | " + WhyDiskFull;
    QTest::newRow("refused") << svRefused << false << WriteError + " | " + WhyReadPartly;
    QTest::newRow("not read") << svNotRead << false << ReadError + " | " + WhyInUse;
    // The questions before said it all, or there was nothing to save.
    QTest::newRow("changed elsewhere") << svChangedElsewhere << false << QStringLiteral("<none>");
    QTest::newRow("busy") << svBusy << false << QStringLiteral("<none>");
    QTest::newRow("not loaded") << svNotLoaded << false << QStringLiteral("<none>");
}

void TestMessages::saveBox()
{
    QFETCH(TSaveOutcome, outcome);
    QFETCH(bool, backupDropped);
    QFETCH(QString, box);
    TSaveResult result;
    result.outcome = outcome;
    result.backupDropped = backupDropped;
    // The fault is set even for outcomes that must not show it. The "saved" rows thus check that
    // ffDiskFull stays silent, and the "refused" row that the reason comes from the refusal below
    // and not from the fault.
    result.fault = outcome == svNotRead ? ffInUse : ffDiskFull;
    result.refusal = srReadPartly;
    QCOMPARE(Box(SaveMessage(result)), box);
}

void TestMessages::dataFileBoxes()
{
    // The first call is worded as a read error and the second as a write error, so ffProtected on
    // creation becomes the write protection.
    QCOMPARE(Box(DataFileNotRead(ffTooShort)), ReadError + " | " + WhyTooShort);
    QCOMPARE(Box(DataFileNotCreated(ffProtected)), WriteError + " | " + WhyWriteProtected);
}

Q_DECLARE_METATYPE(TRevertSource)
Q_DECLARE_METATYPE(TRevertOutcome)

void TestMessages::revertBoxes_data()
{
    QTest::addColumn<TRevertSource>("source");
    QTest::addColumn<TRevertOutcome>("outcome");
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QString>("box");
    QTest::newRow("saved") << TRevertSource::Saved << TRevertOutcome::Reverted << AskRevertSaved
                           << QStringLiteral(
                                  "  Les fiches sont celles de Pavix.dat, la version enregistrée.\n"
                                  "  Rien n'est écrit avant « Sauver ».    | ");
    QTest::newRow("backup") << TRevertSource::Backup << TRevertOutcome::Reverted << AskRevertBackup
                            << QStringLiteral(
                                   "  Les fiches sont celles de Pavix.bak, la version précédente.\n"
                                   "  Rien n'est écrit avant « Sauver ».    | ");
    // The file name is put into the text, here Pavix.bak, and the ending says that nothing
    // changed, as it also does for a damaged or unread file.
    QTest::newRow("missing") << TRevertSource::Backup << TRevertOutcome::Missing << AskRevertBackup
                             << QStringLiteral("  Pavix.bak est introuvable : rien n'a changé.    | ");
    QTest::newRow("damaged") << TRevertSource::Saved << TRevertOutcome::Damaged << AskRevertSaved
                             << QStringLiteral("  Pavix.dat est incomplet : rien n'a changé.    | ");
    // The literal already holds the separator, so the reason is simply appended to complete the
    // line that Box builds.
    QTest::newRow("not read") << TRevertSource::Saved << TRevertOutcome::NotRead << AskRevertSaved
                              << QStringLiteral(
                                     " Erreur en lecture du fichier « Pavix.dat » : rien n'a changé. | ") +
            WhyInUse;
}

void TestMessages::revertBoxes()
{
    QFETCH(TRevertSource, source);
    QFETCH(TRevertOutcome, outcome);
    QFETCH(QString, ask);
    QFETCH(QString, box);
    // The name is passed in separately from the source, so the two must be kept matched here:
    // Pavix.dat for Saved, Pavix.bak for Backup.
    const QString name =
        source == TRevertSource::Saved ? QStringLiteral("Pavix.dat") : QStringLiteral("Pavix.bak");
    QCOMPARE(AskRevertText(source, name), ask);
    TRevertResult result;
    result.outcome = outcome;
    // Set for all rows, but only the NotRead row expects WhyInUse; the others check that the fault
    // is not shown.
    result.fault = ffInUse;
    QCOMPARE(Box(RevertMessage(source, result, name)), box);
}

// Generates main, which runs the slots. The moc output is included after it because a class with
// Q_OBJECT defined in a .cpp file needs its meta-object code compiled in that same file.
QTEST_MAIN(TestMessages)
#include "test_messages.moc"
