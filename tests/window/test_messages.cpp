// The wording of the boxes after the file commands, on its own: each
// outcome of an export or an import and the box it gives. The windows'
// suites show the same boxes through the real commands.

#include "exportmessages.h"
#include "importmessages.h"
#include "messages.h"

#include <QTest>

using namespace cardstore;

Q_DECLARE_METATYPE(TExportFile)
Q_DECLARE_METATYPE(TFileFault)
Q_DECLARE_METATYPE(TImportFile)
Q_DECLARE_METATYPE(TImportOutcome)

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void exportBox_data();
    void exportBox();
    void qrImageBox();
    void importBox_data();
    void importBox();
    void csvViewBox_data();
    void csvViewBox();
};

void TestMessages::exportBox_data()
{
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
    TFileResult written;
    written.fault = fault;
    const TBoxText box = ExportMessage(file, written);
    QCOMPARE(box.text, text);
    QCOMPARE(box.why, why);
}

void TestMessages::qrImageBox()
{
    TFileResult written;
    TBoxText box = QrImageMessage(12, written);
    QCOMPARE(box.text, QStringLiteral("\n  Image enregistrée dans le fichier \"Pavix-fiche-12.png\"."));
    QCOMPARE(box.why, QString());
    written.fault = ffDiskFull;
    box = QrImageMessage(999, written);
    QCOMPARE(box.text, QStringLiteral(" Erreur en écriture du fichier \"Pavix-fiche-999.png\"."));
    QCOMPARE(box.why, WhyDiskFull);
    QCOMPARE(QrCardEmptyMessage(7), QStringLiteral("  La fiche 7 est vide : elle n'a pas de code QR.   "));
}

namespace {
const QString ReadErrorOfFile = QStringLiteral(" Erreur en lecture du fichier « Carnet.vcf ».");
const QString HoldsNoVCard = QStringLiteral("Le fichier ne contient aucune fiche vCard.");
const QString HoldsNoRow = QStringLiteral("Le fichier ne contient aucune ligne à lire.");
} // namespace

void TestMessages::importBox_data()
{
    QTest::addColumn<TImportFile>("file");
    QTest::addColumn<TImportOutcome>("outcome");
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<int>("emptyCards");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    const auto row = [](const char *name, TImportFile file, TImportOutcome outcome) -> QTestData & {
        return QTest::newRow(name) << file << outcome;
    };
    row("read", TImportFile::VCard, imRead)
        << ffNone << 990 << true
        << QStringLiteral(
               "  2 fiches lues depuis « Carnet.vcf » : fiches 4 et 5.   \n"
               "  1 fiche lue ressemble à une fiche déjà présente : Édition → Fiches en double.   ")
        << QString();
    row("not read", TImportFile::VCard, imNotRead)
        << ffProtected << 990 << true << ReadErrorOfFile << WhyReadProtected;
    row("no vCard", TImportFile::VCard, imNoContacts)
        << ffNone << 990 << true << ReadErrorOfFile << HoldsNoVCard;
    row("no row", TImportFile::Csv, imNoContacts) << ffNone << 990 << true << ReadErrorOfFile << HoldsNoRow;
    row("broken off", TImportFile::Csv, imBrokenOff)
        << ffNone << 990 << true << ReadErrorOfFile
        << QStringLiteral("Le fichier s'arrête au milieu d'une fiche.");
    // No card empty: told, as no question could be asked.
    row("no empty card", TImportFile::VCard, imTooFew)
        << ffNone << 0 << true
        << QStringLiteral(
               "  Ce fichier contient 2 fiches ; aucune fiche n'est libre.\n  Aucune fiche n'a été lue.   ")
        << QString();
    // Asked, and answered "Annuler": nothing more.
    row("too few, answered", TImportFile::VCard, imTooFew) << ffNone << 1 << false << QString() << QString();
    row("stopped", TImportFile::Csv, imCancelled) << ffNone << 990 << false << QString() << QString();
}

void TestMessages::importBox()
{
    QFETCH(TImportFile, file);
    QFETCH(TImportOutcome, outcome);
    QFETCH(TFileFault, fault);
    QFETCH(int, emptyCards);
    QFETCH(bool, shown);
    QFETCH(QString, text);
    QFETCH(QString, why);
    TImportReport report;
    report.outcome = outcome;
    report.fault = fault;
    report.emptyCards = emptyCards;
    report.newContacts = 2;
    if (outcome == imRead)
        report.cards = {4, 5};
    const std::optional<TBoxText> box = ImportOutcomeMessage(file, report, QStringLiteral("Carnet.vcf"), 1);
    QCOMPARE(box.has_value(), shown);
    if (box) {
        QCOMPARE(box->text, text);
        QCOMPARE(box->why, why);
    }
}

void TestMessages::csvViewBox_data()
{
    QTest::addColumn<TFileFault>("fault");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("why");
    QTest::newRow("rows to show") << ffNone << 3 << false << QString();
    QTest::newRow("no row") << ffNone << 0 << true << HoldsNoRow;
    // A fault says why, whatever was read before it.
    QTest::newRow("cut short") << ffTooShort << 3 << true << WhyTooShort;
    QTest::newRow("in use") << ffInUse << 0 << true << WhyInUse;
}

void TestMessages::csvViewBox()
{
    QFETCH(TFileFault, fault);
    QFETCH(int, rows);
    QFETCH(bool, shown);
    QFETCH(QString, why);
    TCsvFileView view;
    view.fault = fault;
    view.rows = rows;
    const std::optional<TBoxText> box = CsvViewMessage(view, QStringLiteral("Carnet.vcf"));
    QCOMPARE(box.has_value(), shown);
    if (box) {
        QCOMPARE(box->text, ReadErrorOfFile);
        QCOMPARE(box->why, why);
    }
}

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
