// Two windows on one card file: the second is told at start-up that the
// first has the file open, and no window writes over cards that another
// window or program saved without asking first.

#include "drive.h"
#include "messages.h"

#include "clock.h"
#include "datafilelock.h"

#include <QDir>
#include <QWindow>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace cardstore;

namespace {

std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
    table->card(2) = MakeCard({{cfNom, "Martin"}, {cfTel1, "01 23 45 67 89"}});
    return table;
}

// The save's flash, seen: the right panel's colour when the save pauses,
// which it does once per flash.
class TFlashWatch : public TClock {
public:
    explicit TFlashWatch(QWidget *window)
        : m_window(window)
    { }
    void pause(int) override { m_flashes << Panel(m_window, "Panel2")->color().name(); }
    const QStringList &flashes() const { return m_flashes; }

private:
    QWidget *m_window;
    QStringList m_flashes;
};

// What happens to "Pavix.dat" behind the window's back.
void ChangeOutside(const QString &how)
{
    const QString path = QStringLiteral("Pavix.dat");
    if (how == QLatin1String("rewritten, same bytes")) {
        const QByteArray bytes = FileBytes(path);
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else if (how == QLatin1String("another card") || how == QLatin1String("appeared")) {
        auto other = Fixture();
        other->card(3) = MakeCard({{cfNom, "Lefebvre"}});
        WriteDataFile(*other);
    } else if (how == QLatin1String("shorter")) {
        QVERIFY(QFile::resize(path, 443));
    } else if (how == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    }
}

} // namespace

class TestConflicts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void secondWindowIsTold_data();
    void secondWindowIsTold();
    void informationBox();
    void saveChecksTheFile_data();
    void saveChecksTheFile();
    void quitChecksTheFile_data();
    void quitChecksTheFile();
    void questionBox();
    void twoWindowsSave();
    void busySaveOffersToTryAgain();
    void noLockIsToldOnce();
    void fullDiskDropsTheBackup();

private:
    // Starts a window in the current folder, answering the start-up boxes
    // with `answers`; the texts of the boxes it showed go to `shown`.
    TWdMain *start(const QStringList &answers, QStringList &shown);

    std::vector<std::unique_ptr<TTempCwd>> m_folders;
    std::vector<std::unique_ptr<TWdMain>> m_windows;
    QString m_home;
};

void TestConflicts::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    m_home = QDir::currentPath();
}

void TestConflicts::cleanup()
{
    platform::SetFaultHook({});
    m_windows.clear();
    while (!m_folders.empty())
        m_folders.pop_back();
    QDir::setCurrent(m_home);
}

TWdMain *TestConflicts::start(const QStringList &answers, QStringList &shown)
{
    TBoxAnswerer boxes(answers);
    m_windows.push_back(nullptr);
    StartWindow(m_windows.back());
    shown = boxes.texts();
    return m_windows.back().get();
}

void TestConflicts::secondWindowIsTold_data()
{
    QTest::addColumn<QString>("file");         // "cards", "none" (created) or "declined" (none, not created)
    QTest::addColumn<QStringList>("sequence"); // "A" a window in folder A, "-0" the first window closes
    QTest::addColumn<QList<bool>>("told");     // for each window started, whether it was told

    using B = QList<bool>;
    QTest::newRow("one window") << "cards" << QStringList{"A"} << B{false};
    QTest::newRow("two windows, one folder") << "cards" << QStringList{"A", "A"} << B{false, true};
    QTest::newRow("three windows, one folder")
        << "cards" << QStringList{"A", "A", "A"} << B{false, true, true};
    QTest::newRow("two folders") << "cards" << QStringList{"A", "B"} << B{false, false};
    QTest::newRow("the first closed before the second")
        << "cards" << QStringList{"A", "-0", "A"} << B{false, false};
    QTest::newRow("the first closed, the second stays")
        << "cards" << QStringList{"A", "A", "-0", "A"} << B{false, true, true};
    QTest::newRow("file created by the first") << "none" << QStringList{"A", "A"} << B{false, true};
    QTest::newRow("no file, creation declined") << "declined" << QStringList{"A", "A"} << B{false, true};
}

// The box comes after the start-up's own boxes, and the window then works
// as ever: loaded, counters written, card 1 shown.
void TestConflicts::secondWindowIsTold()
{
    QFETCH(QString, file);
    QFETCH(QStringList, sequence);
    QFETCH(QList<bool>, told);

    std::map<QString, QString> folders;
    int started = 0;
    for (const QString &step : sequence) {
        if (step.startsWith(QLatin1Char('-'))) {
            m_windows[std::size_t(step.mid(1).toInt())].reset();
            continue;
        }
        if (!folders.count(step)) {
            m_folders.push_back(std::make_unique<TTempCwd>());
            folders[step] = m_folders.back()->path();
            if (file == QLatin1String("cards"))
                WriteDataFile(*Fixture());
        }
        QDir::setCurrent(folders[step]);

        QStringList answers;
        QStringList expected;
        const bool fileThere = QFile::exists(QStringLiteral("Pavix.dat"));
        if (!fileThere) {
            answers << (file == QLatin1String("none") ? QStringLiteral("&Oui") : QStringLiteral("&Non"));
            expected << AskCreate;
        }
        if (told.value(started)) {
            answers << QStringLiteral("OK");
            expected << OpenElsewhere;
        }
        QStringList shown;
        TWdMain *w = start(answers, shown);
        QCOMPARE(shown, expected);
        if (file == QLatin1String("cards")) {
            QCOMPARE(CardDifferences(w->table(), *Fixture()), QString());
            QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("2"));
            QCOMPARE(FieldEdit(w, cfNom)->text(), QStringLiteral("Dupont"));
        }
        ++started;
    }
    QCOMPARE(started, int(told.size()));
}

// Caption, information icon, the one OK button.
void TestConflicts::informationBox()
{
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    start({}, shown);
    QCOMPARE(shown, QStringList());

    TBoxAnswerer boxes({QStringLiteral("OK")});
    m_windows.push_back(nullptr);
    StartWindow(m_windows.back());
    QCOMPARE(boxes.texts(), QStringList{OpenElsewhere});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Pavix")});
    QCOMPARE(boxes.icons(), QList<QMessageBox::Icon>{QMessageBox::Information});
    QCOMPARE(boxes.buttons(), QList<QStringList>{QStringList{QStringLiteral("OK")}});
}

void TestConflicts::saveChecksTheFile_data()
{
    QTest::addColumn<QString>("startWith"); // "file", or "declined": no file, its creation declined
    QTest::addColumn<QString>("outside");   // what happens to the file (ChangeOutside)
    QTest::addColumn<bool>("unreadable");   // the check cannot read the file
    QTest::addColumn<QString>("how");       // "button" or "menu"
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("saved");

    const QStringList none;
    QTest::newRow("nothing changed") << "file"
                                     << "nothing" << false << "button" << none << false << true;
    QTest::newRow("rewritten with the same bytes")
        << "file"
        << "rewritten, same bytes" << false << "menu" << none << false << true;
    QTest::newRow("deleted: written again") << "file"
                                            << "deleted" << false << "button" << none << false << true;
    // Bytes that could not be read are never written over: the read error
    // and its cause, nothing written, no flash.
    QTest::newRow("unreadable: not written") << "file"
                                             << "nothing" << true << "button" << none << false << false;
    QTest::newRow("another card, Non")
        << "file"
        << "another card" << false << "button" << QStringList{"&Non"} << true << false;
    QTest::newRow("another card, Escape")
        << "file"
        << "another card" << false << "menu" << QStringList{"<Escape>"} << true << false;
    QTest::newRow("another card, box closed")
        << "file"
        << "another card" << false << "button" << QStringList{"<close>"} << true << false;
    QTest::newRow("another card, Oui")
        << "file"
        << "another card" << false << "button" << QStringList{"&Oui"} << true << true;
    QTest::newRow("another card, Return")
        << "file"
        << "another card" << false << "menu" << QStringList{"<Return>"} << true << true;
    QTest::newRow("shorter, Oui") << "file"
                                  << "shorter" << false << "button" << QStringList{"&Oui"} << true << true;
    QTest::newRow("shorter, Non") << "file"
                                  << "shorter" << false << "menu" << QStringList{"&Non"} << true << false;
    QTest::newRow("no file, then one from elsewhere, Non")
        << "declined"
        << "appeared" << false << "menu" << QStringList{"&Non"} << true << false;
    QTest::newRow("no file, then one from elsewhere, Oui")
        << "declined"
        << "appeared" << false << "menu" << QStringList{"&Oui"} << true << true;
    QTest::newRow("no file, still none") << "declined"
                                         << "nothing" << false << "menu" << none << false << true;
}

// Before a save the file is compared with what the window last read or
// wrote. A difference asks; "&Non" leaves the file, the cards unsaved and
// the flash unrun; "&Oui" saves as ever. Anything else saves unasked.
void TestConflicts::saveChecksTheFile()
{
    QFETCH(QString, startWith);
    QFETCH(QString, outside);
    QFETCH(bool, unreadable);
    QFETCH(QString, how);
    QFETCH(QStringList, answers);
    QFETCH(bool, asked);
    QFETCH(bool, saved);

    m_folders.push_back(std::make_unique<TTempCwd>());
    if (startWith == QLatin1String("file"))
        WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *w = start(startWith == QLatin1String("file") ? QStringList() : QStringList{"&Non"}, shown);
    auto watch = std::make_unique<TFlashWatch>(w);
    TFlashWatch *flashes = watch.get();
    w->setClock(std::move(watch));

    Type(FieldEdit(w, cfRue), QStringLiteral("Rue Neuve"));
    auto edited = NewTable();
    *edited = w->table();
    ChangeOutside(outside);
    const QString path = QStringLiteral("Pavix.dat");
    const QByteArray before = QFile::exists(path) ? FileBytes(path) : QByteArray("<none>");

    std::unique_ptr<TFaultHook> hook;
    if (unreadable)
        hook = std::make_unique<TFaultHook>(
            [](platform::TFileStep step) { return step == platform::TFileStep::OpenRead ? EACCES : 0; });
    // While the question is open, nothing of the save has run yet.
    QStringList panelWhileAsked;
    auto boxes = std::make_unique<TBoxAnswerer>(
        answers, [&](QMessageBox *) { panelWhileAsked << Panel(w, "Panel2")->color().name(); });
    if (how == QLatin1String("button"))
        Button(w, "SpeedButton1")->click();
    else
        MenuItem(w, "MenuItem4")->trigger();
    hook.reset();
    const QStringList seen = boxes->texts();
    boxes.reset();

    QCOMPARE(seen, asked ? QStringList{AskReplaceFile} : unreadable ? QStringList{ReadError} : QStringList());
    QCOMPARE(panelWhileAsked, asked || unreadable ? QStringList{RightPanel.name()} : QStringList());
    QCOMPARE(CardDifferences(w->table(), *edited), QString());
    if (saved) {
        QCOMPARE(FileBytes(path), TableBytes(*edited));
        QCOMPARE(flashes->flashes(), QStringList{Alert.name()});
        QVERIFY(!w->hasUnsavedChanges());
    } else {
        QCOMPARE(QFile::exists(path) ? FileBytes(path) : QByteArray("<none>"), before);
        QCOMPARE(flashes->flashes(), QStringList());
        QVERIFY(w->hasUnsavedChanges());
    }
    QCOMPARE(Panel(w, "Panel2")->color(), RightPanel);

    // The next save: after "&Oui" the file is this window's again and the
    // save asks nothing; after "&Non" it still differs and the save asks
    // again.
    TBoxAnswerer again({QStringLiteral("&Non")});
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(again.texts(), saved || unreadable ? QStringList() : QStringList{AskReplaceFile});
}

void TestConflicts::quitChecksTheFile_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");

    QTest::newRow("Oui, then Oui: saved and closed") << QStringList{"&Oui", "&Oui"} << true << true;
    QTest::newRow("Oui, then Non: still open, unsaved") << QStringList{"&Oui", "&Non"} << false << false;
    QTest::newRow("Non: closed, nothing asked") << QStringList{"&Non"} << true << false;
}

// "&Oui" to the quit question saves, and so checks first; "&Non" to the
// check keeps the window open with its cards, as a failed save does.
void TestConflicts::quitChecksTheFile()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, closed);
    QFETCH(bool, saved);

    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *w = start({}, shown);
    Type(FieldEdit(w, cfNom), QStringLiteral("x"));
    auto edited = NewTable();
    *edited = w->table();
    ChangeOutside(QStringLiteral("another card"));
    const QByteArray outside = FileBytes(QStringLiteral("Pavix.dat"));

    TBoxAnswerer boxes(answers);
    const bool accepted = w->windowHandle()->close();
    QStringList expected{AskSaveBeforeQuit};
    if (answers.first() == QLatin1String("&Oui"))
        expected << AskReplaceFile;
    QCOMPARE(boxes.texts(), expected);
    QCOMPARE(accepted, closed);
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), saved ? TableBytes(*edited) : outside);
    QCOMPARE(CardDifferences(w->table(), *edited), QString());
}

// Caption, question mark, the two buttons, Oui the default.
void TestConflicts::questionBox()
{
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *w = start({}, shown);
    ChangeOutside(QStringLiteral("another card"));

    TBoxAnswerer boxes({QStringLiteral("&Non")});
    Button(w, "SpeedButton1")->click();
    QCOMPARE(boxes.texts(), QStringList{AskReplaceFile});
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Pavix")});
    QCOMPARE(boxes.icons(), QList<QMessageBox::Icon>{QMessageBox::Question});
    QStringList buttons = boxes.buttons().value(0);
    buttons.sort(); // the platform's button order
    QCOMPARE(buttons, (QStringList{"&Non", "&Oui"}));
    QCOMPARE(boxes.defaultButtons(), QStringList{QStringLiteral("&Oui")});
}

// Two windows on one file, each saving in turn: every save that would
// write over the other window's cards asks; nothing is lost unasked.
void TestConflicts::twoWindowsSave()
{
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *a = start({}, shown);
    TWdMain *b = start({QStringLiteral("OK")}, shown);
    QCOMPARE(shown, QStringList{OpenElsewhere});
    const QString path = QStringLiteral("Pavix.dat");

    Type(FieldEdit(a, cfRue), QStringLiteral("Rue A"));
    {
        TBoxAnswerer none;
        Button(a, "SpeedButton1")->click();
        QCOMPARE(none.texts(), QStringList());
    }
    const QByteArray savedByA = FileBytes(path);
    QCOMPARE(savedByA, TableBytes(a->table()));

    Type(FieldEdit(b, cfRue), QStringLiteral("Rue B"));
    {
        TBoxAnswerer no({QStringLiteral("&Non")});
        Button(b, "SpeedButton1")->click();
        QCOMPARE(no.texts(), QStringList{AskReplaceFile});
    }
    QCOMPARE(FileBytes(path), savedByA);
    {
        TBoxAnswerer yes({QStringLiteral("&Oui")});
        MenuItem(b, "MenuItem4")->trigger();
        QCOMPARE(yes.texts(), QStringList{AskReplaceFile});
    }
    QCOMPARE(FileBytes(path), TableBytes(b->table()));
    {
        TBoxAnswerer asked({QStringLiteral("&Non")});
        Button(a, "SpeedButton1")->click();
        QCOMPARE(asked.texts(), QStringList{AskReplaceFile});
    }
    QCOMPARE(FileBytes(path), TableBytes(b->table()));
}

// Another window's save holds the file: this save waits a second with the
// event loop running (the window is repainted, its timers tick), writes
// nothing, says so and offers to try again. "&Annuler" leaves the cards
// unsaved; "&Réessayer" once the other save is done saves them.
void TestConflicts::busySaveOffersToTryAgain()
{
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *w = start({}, shown);
    QCOMPARE(shown, QStringList());
    Type(FieldEdit(w, cfRue), QStringLiteral("Rue Neuve"));
    const QByteArray before = FileBytes(QStringLiteral("Pavix.dat"));

    auto other = std::make_unique<TDataFileSaveLock>("Pavix.dat");
    QCOMPARE(int(other->Try()), int(TSaveLockTry::Held));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    {
        TBoxAnswerer boxes({QStringLiteral("&Annuler")});
        Button(w, "SpeedButton1")->click();
        QCOMPARE(boxes.texts(), QStringList{SaveBusy});
        QCOMPARE(boxes.defaultButtons(), QStringList{QStringLiteral("&Réessayer")});
    }
    ticker.stop();
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), before);
    QVERIFY(w->hasUnsavedChanges());

    // The other save ends while the box is open: "&Réessayer" saves.
    TBoxAnswerer retry({QStringLiteral("&Réessayer")}, [&other](QMessageBox *) { other.reset(); });
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(retry.texts(), QStringList{SaveBusy});
    QVERIFY(!w->hasUnsavedChanges());
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), TableBytes(w->table()));
}

// Where no save lock can be had at all (the lock file is a folder, and
// another program holds a read lock on the data file's lock byte), the user
// is told once, after the load.
void TestConflicts::noLockIsToldOnce()
{
#ifdef _WIN32
    QSKIP("the data file's own lock is a POSIX matter");
#else
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QVERIFY(QDir().mkdir(QStringLiteral(".Pavix.dat.lock")));
    const int fd = open("Pavix.dat", O_RDONLY);
    QVERIFY(fd >= 0);
    struct flock range { };
    range.l_type = F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = off_t{1} << 62;
    range.l_len = 1;
    QCOMPARE(fcntl(fd, F_OFD_SETLK, &range), 0);
    QStringList shown;
    TWdMain *w = start({QStringLiteral("OK")}, shown);
    QCOMPARE(shown, QStringList{NoSaveLock});
    // The saves go on, compared again right before their rename.
    Type(FieldEdit(w, cfRue), QStringLiteral("Rue Neuve"));
    TBoxAnswerer none;
    Button(w, "SpeedButton1")->click();
    QCOMPARE(none.texts(), QStringList());
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), TableBytes(w->table()));
    close(fd);
#endif
}

// A disk with room for the cards but not for the cards and their backup:
// the backup goes, the cards are saved, and the box says so.
void TestConflicts::fullDiskDropsTheBackup()
{
    m_folders.push_back(std::make_unique<TTempCwd>());
    WriteDataFile(*Fixture());
    QStringList shown;
    TWdMain *w = start({}, shown);
    Type(FieldEdit(w, cfRue), QStringLiteral("Rue Neuve"));
    {
        TBoxAnswerer none;
        Button(w, "SpeedButton1")->click();
        QCOMPARE(none.texts(), QStringList());
    }
    QVERIFY(QFile::exists(QStringLiteral("Pavix.bak")));
    Type(FieldEdit(w, cfRue), QStringLiteral("Rue Vieille"));
    int writes = 0;
    TFaultHook hook([&writes](platform::TFileStep step) {
        return step == platform::TFileStep::Write && ++writes == 2 ? ENOSPC : 0;
    });
    TBoxAnswerer boxes({QStringLiteral("OK")});
    Button(w, "SpeedButton1")->click();
    QCOMPARE(boxes.texts(), QStringList{SavedWithoutBackup});
    QCOMPARE(boxes.informativeTexts(), QStringList{BackupDropped});
    QVERIFY(!QFile::exists(QStringLiteral("Pavix.bak")));
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), TableBytes(w->table()));
}

QTEST_MAIN(TestConflicts)
#include "test_conflicts.moc"
