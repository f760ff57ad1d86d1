// The menu: the CSV export with its message, "Création du fichier de
// données" that does nothing, the greyed import, and "Quitter". The save
// item is tested with the save button, in the card commands.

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
    QByteArrayList columns;
    for (int f = 1; f <= FieldCount; ++f)
        columns << (fields.count(f) ? fields.at(f) : QByteArray());
    return columns.join(';') + "\r\n";
}

std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard(
        {{cfDesignation, "Café de l'Église"}, {cfNom, "Dupont"}, {cfPrenom, "Jean"}, {cfTel1, "01 23"}});
    table->card(2) = MakeCard({{cfNom, "a;b"}});
    table->card(4) = MakeCard({{cfMail2, "x@y.fr"}});
    table->card(999) = MakeCard({{cfNom, "Fin"}});
    return table;
}

QByteArray ExpectedCsv()
{
    QByteArray csv;
    for (int n = 1; n <= CardCount; ++n) {
        switch (n) {
        case 1:
            csv += CsvLine({{1, "Caf\xE9 de l'\xC9glise"}, {4, "Dupont"}, {5, "Jean"}, {8, "01 23"}});
            break;
        case 2: csv += CsvLine({{4, "a;b"}}); break;
        case 4: csv += CsvLine({{13, "x@y.fr"}}); break;
        case 999: csv += CsvLine({{4, "Fin"}}); break;
        default: csv += ";;;;;;;;;;;;\r\n";
        }
    }
    return csv;
}

QStringList FolderEntries()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestMenu : public TWindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportCsv();
    void exportFails_data();
    void exportFails();
    void creationItemDoesNothing();
    void importItemDisabled();
    void quitAnsweredNo(); // last: closes the window

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
};

void TestMenu::init()
{
    reset(fixture(), 0);
    QFile::remove(QStringLiteral("Pavix.csv"));
    QDir().rmdir(QStringLiteral("Pavix.csv"));
}

void TestMenu::cleanup() { platform::SetFaultHook({}); }

void TestMenu::exportCsv()
{
    TWdMain *w = window();
    {
        // A longer file of that name is replaced whole.
        QFile old(QStringLiteral("Pavix.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'z'));
    }

    QByteArray fileAtBox;
    TAnswers answers({"OK"}, [&](QMessageBox *) { fileAtBox = FileBytes(QStringLiteral("Pavix.csv")); });
    MenuItem(w, "MenuItem8")->trigger();

    QCOMPARE(answers.texts(), QStringList{ExportDone});
    QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    const QByteArray expected = ExpectedCsv();
    QCOMPARE(fileAtBox, expected); // complete before the message
    QCOMPARE(FileBytes(QStringLiteral("Pavix.csv")), expected);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestMenu::exportFails_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("a folder named Pavix.csv") << true;
    QTest::newRow("the write fails") << false;
}

void TestMenu::exportFails()
{
    QFETCH(bool, folder);

    TWdMain *w = window();
    QByteArray before;
    bool refused = false;
    if (folder) {
        QVERIFY(QDir().mkdir(QStringLiteral("Pavix.csv")));
    } else {
        QFile old(QStringLiteral("Pavix.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("ancien;contenu\r\n");
        old.close();
        before = FileBytes(QStringLiteral("Pavix.csv"));
        platform::SetFaultHook([&refused](platform::TFileStep step) {
            if (step != platform::TFileStep::Write)
                return 0;
            refused = true;
            return ENOSPC;
        });
    }

    TAnswers answers({"OK"});
    MenuItem(w, "MenuItem8")->trigger();
    QVERIFY(folder || refused);
    QCOMPARE(answers.texts(), QStringList{ExportError});
    QCOMPARE(answers.buttons().value(0), QStringList{"OK"});
    QCOMPARE(QFileInfo(QStringLiteral("Pavix.csv")).isDir(), folder);
    if (!folder)
        QCOMPARE(FileBytes(QStringLiteral("Pavix.csv")), before);
    // Beside the files, only the lock the open window holds.
    QCOMPARE(FolderEntries(), (QStringList{".Pavix.dat.lock", "Pavix.csv", "Pavix.dat"}));
}

void TestMenu::creationItemDoesNothing()
{
    TWdMain *w = window();
    ClickLine(List(w), 3);
    const QStringList entries = FolderEntries();
    const QByteArray data = FileBytes(QStringLiteral("Pavix.dat"));
    const QStringList boxes = BoxTexts(w);

    TAnswers answers;
    QAction *item = MenuItem(w, "MenuItem3");
    QVERIFY(item->isEnabled());
    item->trigger();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(FolderEntries(), entries);
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), data);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
    QCOMPARE(BoxTexts(w), boxes);
    QCOMPARE(SelectedLine(List(w)), 3);
}

void TestMenu::importItemDisabled()
{
    TWdMain *w = window();
    QAction *item = MenuItem(w, "MenuItem6");
    QVERIFY(!item->isEnabled());
    QSignalSpy triggered(item, &QAction::triggered);
    TAnswers answers;
    item->trigger();
    QCOMPARE(triggered.size(), 0);
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// With unsaved cards "Quitter" asks first; Non ends the program unsaved.
void TestMenu::quitAnsweredNo()
{
    TWdMain *w = window();
    const QByteArray data = FileBytes(QStringLiteral("Pavix.dat"));
    Type(FieldEdit(w, cfRue), QStringLiteral("jamais sauvé"));

    // Run as the program runs: "Quitter" must end the application's event
    // loop by itself. The guard only keeps a failing run from hanging.
    TAnswers answers({"&Non"});
    bool guardFired = false;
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

QTEST_MAIN(TestMenu)
#include "test_menu.moc"
