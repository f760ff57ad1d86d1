// The wording of the boxes after the file commands, on its own: each
// outcome of an export or an import and the box it gives. The windows'
// suites show the same boxes through the real commands.

#include "exportmessages.h"
#include "messages.h"

#include <QTest>

using namespace cardstore;

Q_DECLARE_METATYPE(TExportFile)
Q_DECLARE_METATYPE(TFileFault)

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void exportBox_data();
    void exportBox();
    void qrImageBox();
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

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
