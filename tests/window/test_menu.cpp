// The menu: the CSV, vCard and PDF exports with their messages, printing
// cancelled in the print dialog, "Création du fichier de données" that does
// nothing, the greyed import, and "Quitter". The items' places and texts are
// in the layout's tests.
// The save item is tested with the save button, in the card commands.

#include "pdftext.h"
#include "windowtest.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>
#include <map>

using namespace cardstore;

namespace {

// One line of the export: the 13 fields (Windows-1252) joined by ';'.
QByteArray CsvLine(const std::map<int, QByteArray> &fields)
{
    // Field numbers start at 1, and a field missing from the map still gets its empty column, so a
    // row has FieldCount columns whatever is passed. CsvLine({{4, "Fin"}}) gives ";;;Fin;;;;;;;;;"
    // and CR LF.
    QByteArrayList columns;
    for (int f = 1; f <= FieldCount; ++f)
        columns << (fields.count(f) ? fields.at(f) : QByteArray());
    return columns.join(';') + "\r\n";
}

std::unique_ptr<TCardTable> Fixture()
{
    // Four filled cards among empty ones. Card 3 leaves a gap between them and 999 is the last
    // card, so an export that skips, shifts or stops early shows up in the expected texts.
    auto table = NewTable();
    table->card(1) = MakeCard(
        {{cfDesignation, "Café de l'Église"}, {cfNom, "Dupont"}, {cfPrenom, "Jean"}, {cfTel1, "01 23"}});
    // The ';' separates fields in both text formats: the CSV must quote this name, the vCard must
    // put a backslash before it.
    table->card(2) = MakeCard({{cfNom, "a;b"}});
    // A card with no name at all: the vCard then takes its FN from the mail, and the PDF puts it
    // first.
    table->card(4) = MakeCard({{cfMail2, "x@y.fr"}});
    table->card(999) = MakeCard({{cfNom, "Fin"}});
    return table;
}

QByteArray ExpectedCsv()
{
    QByteArray csv;
    // The CSV has one row for each card, empty or not, so row n is card n.
    for (int n = 1; n <= CardCount; ++n) {
        switch (n) {
        case 1:
            // The accented letters are single Windows-1252 bytes here, where Fixture() has them in
            // UTF-8. A hex escape runs on over any hex digit that follows; the space and the 'g'
            // end these two.
            csv += CsvLine({{1, "Caf\xE9 de l'\xC9glise"}, {4, "Dupont"}, {5, "Jean"}, {8, "01 23"}});
            break;
        case 2: csv += CsvLine({{4, "\"a;b\""}}); break; // quoted: it holds a ';'
        case 4: csv += CsvLine({{13, "x@y.fr"}}); break;
        case 999: csv += CsvLine({{4, "Fin"}}); break;
        // Twelve separators make thirteen empty fields.
        default: csv += ";;;;;;;;;;;;\r\n";
        }
    }
    return csv;
}

QByteArray ExpectedVCard()
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dupont;Jean;;;\r\nFN:Jean Dupont\r\n"
           "ORG:Caf\xC3\xA9 de l'\xC3\x89glise\r\nTEL;TYPE=HOME,VOICE:01 23\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:a\\;b;;;;\r\nFN:a\\;b\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:x@y.fr\r\nEMAIL;TYPE=INTERNET:x@y.fr\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fin;;;;\r\nFN:Fin\r\nEND:VCARD\r\n";
}

QStringList FolderEntries()
{
    // Hidden is needed to see the lock file, whose name starts with a dot. The order by name lets
    // the tests compare with a fixed list.
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestMenu : public TWindowTest {
    Q_OBJECT

private slots:
    // Qt Test runs these two around each test function and each data row, and runs the tests in
    // the order declared here.
    void init();
    void cleanup();

    void exportCsv();
    void exportVCard();
    void exportXlsx();
    void exportPdf();
    void printCancelled();
    void exportFails_data();
    void exportFails();
    void creationItemDoesNothing();
    void quitAnsweredNo(); // last: closes the window

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
};

void TestMenu::init()
{
    reset(fixture(), 0);
    for (const QString &name : {QStringLiteral("Pavix.csv"), QStringLiteral("Pavix.vcf"),
                                QStringLiteral("Pavix.pdf"), QStringLiteral("Pavix.xlsx")}) {
        QFile::remove(name);
        QDir().rmdir(name);
    }
}

// Runs even when a failed check has left the test early. The hook set in exportFails() refers to a
// local variable of that function, so it must not stay installed for the next test.
void TestMenu::cleanup() { platform::SetFaultHook({}); }

void TestMenu::exportCsv()
{
    TWdMain *w = window();
    {
        // A longer file of that name is replaced whole.
        QFile old(QStringLiteral("Pavix.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The expected CSV is 14031 bytes: 999 rows of 14 bytes, plus 45 bytes of field text. With
        // 20000 bytes here, a write over the old file without cutting it would leave 'z's at the
        // end. The block's end closes the file before the export starts.
        old.write(QByteArray(20000, 'z'));
    }

    QByteArray fileAtBox;
    TBoxAnswerer answers({"OK"}, [&](QMessageBox *) { fileAtBox = FileBytes(QStringLiteral("Pavix.csv")); });
    MenuItem(w, "MenuItem8")->trigger();

    QCOMPARE(answers.texts(), QStringList{ExportDone});
    QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    const QByteArray expected = ExpectedCsv();
    QCOMPARE(fileAtBox, expected); // complete before the message
    QCOMPARE(FileBytes(QStringLiteral("Pavix.csv")), expected);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// The file's bytes with the UID lines left out (the store's tests check the
// UIDs themselves).
QByteArray WithoutUids(const QByteArray &bytes)
{
    // Splitting at LF leaves the CR on each line, so a UID line goes with its whole line end and
    // the join restores the others: "A\r\nUID:x\r\nB\r\n" becomes "A\r\nB\r\n".
    QByteArrayList lines = bytes.split('\n');
    lines.removeIf([](const QByteArray &line) { return line.startsWith("UID:"); });
    return lines.join('\n');
}

void TestMenu::exportVCard()
{
    TWdMain *w = window();
    {
        // A longer file of that name is replaced whole.
        QFile old(QStringLiteral("Pavix.vcf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'z'));
    }

    QByteArray fileAtBox;
    TBoxAnswerer answers({"OK"}, [&](QMessageBox *) { fileAtBox = FileBytes(QStringLiteral("Pavix.vcf")); });
    QAction *item = MenuItem(w, "MenuItem9");
    QCOMPARE(item->text(), QStringLiteral("Sauver vers fichier type \"&vCard\""));
    item->trigger();

    QCOMPARE(answers.texts(), QStringList{VCardDone});
    QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    QCOMPARE(WithoutUids(fileAtBox), ExpectedVCard()); // complete before the message
    QCOMPARE(WithoutUids(FileBytes(QStringLiteral("Pavix.vcf"))), ExpectedVCard());
    // This comparison includes the UIDs, so it also needs VCardText() to give the same UIDs when
    // called again on the same table.
    QCOMPARE(FileBytes(QStringLiteral("Pavix.vcf")), QByteArray::fromStdString(VCardText(w->table())));
    // One UID for each filled card, each at the start of a line.
    QCOMPARE(FileBytes(QStringLiteral("Pavix.vcf")).count("\r\nUID:urn:uuid:"), 4);
    // The exact list also shows that the export left no temporary file behind.
    QCOMPARE(FolderEntries(), (QStringList{".Pavix.dat.lock", "Pavix.dat", "Pavix.vcf"}));
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// The workbook whole before the message (the readers' tests read its
// cells back with LibreOffice and openpyxl), and nothing else beside it.
void TestMenu::exportXlsx()
{
    TWdMain *w = window();
    {
        QFile old(QStringLiteral("Pavix.xlsx"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'z'));
    }

    QByteArray fileAtBox;
    TBoxAnswerer answers({"OK"}, [&](QMessageBox *) { fileAtBox = FileBytes(QStringLiteral("Pavix.xlsx")); });
    QAction *item = MenuItem(w, "MenuItem17");
    QCOMPARE(item->text(), QStringLiteral("Sauver vers fichier type \"&XLSX\""));
    item->trigger();

    QCOMPARE(answers.texts(), QStringList{XlsxDone});
    QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    QVERIFY(fileAtBox.startsWith("PK\x03\x04"));
    // The zip's end record closes the file: it is whole.
    QCOMPARE(fileAtBox.lastIndexOf("PK\x05\x06"), fileAtBox.size() - 22);
    QVERIFY(fileAtBox.contains("xl/worksheets/sheet1.xml"));
    QCOMPARE(FileBytes(QStringLiteral("Pavix.xlsx")), fileAtBox);
    QCOMPARE(FolderEntries(), (QStringList{".Pavix.dat.lock", "Pavix.dat", "Pavix.xlsx"}));
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// The directory of the fixture's cards, read back from the file as the box
// shows: complete before the message, the cards in French order.
void TestMenu::exportPdf()
{
    TWdMain *w = window();
    {
        QFile old(QStringLiteral("Pavix.pdf"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(2000000, 'z'));
    }

    QByteArray startAtBox;
    QStringList pagesAtBox;
    TBoxAnswerer answers({"OK"}, [&](QMessageBox *) {
        startAtBox = FileBytes(QStringLiteral("Pavix.pdf")).left(5);
        // Reading the pages needs outside tools. Without them pagesAtBox stays empty and the test
        // ends before the page checks, having checked the message, the file's start and the
        // folder.
        if (PdfToolsHere)
            pagesAtBox = PdfPageTexts(QStringLiteral("Pavix.pdf"));
    });
    MenuItem(w, "MenuItem12")->trigger();

    QCOMPARE(answers.texts(), QStringList{PdfDone});
    QCOMPARE(answers.informativeTexts(), QStringList{QString()});
    QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    QCOMPARE(startAtBox, QByteArray("%PDF-"));
    QCOMPARE(FolderEntries(), (QStringList{".Pavix.dat.lock", "Pavix.dat", "Pavix.pdf"}));
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
    if (!PdfToolsHere)
        return;
    // Must come before first(), which needs a list that is not empty.
    QCOMPARE(pagesAtBox.size(), 1);
    QStringList lines = pagesAtBox.first().split('\n');
    lines.removeAll(QString());
    // The heading with the day's date (pinned in the directory's own tests).
    QVERIFY2(lines.value(0).startsWith(QStringLiteral("Pavix — Répertoire ")), qPrintable(lines.value(0)));
    // The cards come in the order 4, 2, 1, 999, not in the table's order, and the empty ones are
    // left out. The page number comes right after the heading in the extracted text.
    QCOMPARE(lines.mid(1),
             (QStringList{"Page 1 / 1", "Mail 2 : x@y.fr", "a;b", "Dupont Jean", "Café de l'Église",
                          "Tél. 1 : 01 23", "Fin"}));
}

// Cancel in the print dialog: nothing printed, no message, nothing changed.
void TestMenu::printCancelled()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' print dialog is the system's own (comdlg32), no Qt widget that a test can cancel");
#endif
    TWdMain *w = window();
    const QStringList entries = FolderEntries();
    TPrintDialogCanceller canceller;
    TBoxAnswerer answers;
    MenuItem(w, "MenuItem11")->trigger();
    // Shows that the dialog did open; otherwise an item that does nothing would pass the checks
    // below.
    QCOMPARE(canceller.titles().size(), 1);
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(FolderEntries(), entries);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
    QVERIFY(w->isActiveWindow() || QApplication::activeModalWidget() == nullptr);
}

void TestMenu::exportFails_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("why");
    QTest::newRow("a folder named Pavix.csv") << true << "MenuItem8"
                                              << "Pavix.csv" << ExportError << WhyNotAFile;
    QTest::newRow("the write fails") << false << "MenuItem8"
                                     << "Pavix.csv" << ExportError << WhyDiskFull;
    QTest::newRow("a folder named Pavix.vcf") << true << "MenuItem9"
                                              << "Pavix.vcf" << VCardError << WhyNotAFile;
    QTest::newRow("the vCard write fails") << false << "MenuItem9"
                                           << "Pavix.vcf" << VCardError << WhyDiskFull;
    QTest::newRow("a folder named Pavix.xlsx") << true << "MenuItem17"
                                               << "Pavix.xlsx" << XlsxError << WhyNotAFile;
    QTest::newRow("the XLSX write fails") << false << "MenuItem17"
                                          << "Pavix.xlsx" << XlsxError << WhyDiskFull;
    QTest::newRow("a folder named Pavix.pdf") << true << "MenuItem12"
                                              << "Pavix.pdf" << PdfError << WhyNotAFile;
    QTest::newRow("the PDF write fails") << false << "MenuItem12"
                                         << "Pavix.pdf" << PdfError << WhyDiskFull;
}

void TestMenu::exportFails()
{
    QFETCH(bool, folder);
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QString, why);

    TWdMain *w = window();
    QByteArray before;
    bool refused = false;
    if (folder) {
        QVERIFY(QDir().mkdir(file));
    } else {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("ancien;contenu\r\n");
        // QFile buffers its writes, so the file must be closed before its bytes are read back for
        // the later comparison.
        old.close();
        before = FileBytes(file);
        // The hook is asked at each file step: 0 lets the step go on, an errno value makes it
        // fail. Only the write fails here.
        platform::SetFaultHook([&refused](platform::TFileStep step) {
            if (step != platform::TFileStep::Write)
                return 0;
            refused = true;
            return ENOSPC;
        });
    }

    TBoxAnswerer answers({"OK"});
    MenuItem(w, qPrintable(item))->trigger();
    // Without a folder in the way, the hook must really have been reached, or the failure tested
    // would not be the one intended.
    QVERIFY(folder || refused);
    QCOMPARE(answers.texts(), QStringList{error});
    QCOMPARE(answers.informativeTexts(), QStringList{why});
    QCOMPARE(answers.buttons().value(0), QStringList{"OK"});
    QCOMPARE(QFileInfo(file).isDir(), folder);
    // A failed export must keep the earlier file, here its 16 bytes, unchanged.
    if (!folder)
        QCOMPARE(FileBytes(file), before);
    // Beside the files, only the lock the open window holds.
    QStringList entries{".Pavix.dat.lock", file, "Pavix.dat"};
    // The target's place in the list varies: Pavix.csv sorts before Pavix.dat, Pavix.pdf and
    // Pavix.vcf after it.
    entries.sort();
    QCOMPARE(FolderEntries(), entries);
}

void TestMenu::creationItemDoesNothing()
{
    TWdMain *w = window();
    ClickLine(List(w), 3);
    const QStringList entries = FolderEntries();
    const QByteArray data = FileBytes(QStringLiteral("Pavix.dat"));
    const QStringList boxes = BoxTexts(w);

    TBoxAnswerer answers;
    QAction *item = MenuItem(w, "MenuItem3");
    // Triggering a disabled action does nothing, so without this check the test would pass for the
    // wrong reason.
    QVERIFY(item->isEnabled());
    item->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(FolderEntries(), entries);
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), data);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
    QCOMPARE(BoxTexts(w), boxes);
    QCOMPARE(SelectedLine(List(w)), 3);
}

// With unsaved cards "Quitter" asks first; Non ends the program unsaved.
void TestMenu::quitAnsweredNo()
{
    TWdMain *w = window();
    // Read before the typing, to compare with the file after the window has closed.
    const QByteArray data = FileBytes(QStringLiteral("Pavix.dat"));
    Type(FieldEdit(w, cfRue), QStringLiteral("jamais sauvé"));

    // Run as the program runs: "Quitter" must end the application's event
    // loop by itself. The guard only keeps a failing run from hanging.
    TBoxAnswerer answers({"&Non"});
    bool guardFired = false;
    // The zero timer fires only once exec() below is running. Triggered directly, the item would
    // ask to quit before there was a loop to end, and exec() would then wait for the guard.
    QTimer::singleShot(0, w, [w] { MenuItem(w, "MenuItem2")->trigger(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [&guardFired] {
        guardFired = true;
        QCoreApplication::quit();
    });
    guard.start(10000);
    QApplication::exec();

    QVERIFY(!guardFired);
    QVERIFY(w->isHidden());
    QCOMPARE(answers.texts(), QStringList{AskSaveBeforeQuit});
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), data);
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here,
// after the class.
QTEST_MAIN(TestMenu)
#include "test_menu.moc"
#include "vcard.h"
