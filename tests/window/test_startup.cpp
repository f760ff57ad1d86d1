// From the window being shown to the working state: the load of the data
// file or the offer to create it, the "Data" indicator, the save button, the
// counters, the first card, the clock and the date line.

#include "drive.h"

#include "clock.h"

#include <QFileInfo>

#include <cerrno>

using namespace cardstore;

namespace {

// Every list line a single blank: the list of an empty table.
int FirstNonBlankLine(const TListBox *list)
{
    // A wrong number of lines gives -2, not -1, so a caller comparing with -1 also fails on a list
    // that is empty or cut short.
    if (list->count() != CardCount)
        return -2;
    for (int i = 0; i < list->count(); ++i) {
        if (LineText(list, i) != QLatin1String(" "))
            return i;
    }
    return -1;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test, and for a test with a _data slot round
// each of its rows. So each row gets a new folder and window, and nothing one row writes to
// Pavix.dat reaches the next.
class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void validFile();
    void undoRightAfterStartUp();
    void countersWrittenOnce();
    void noFile_data();
    void noFile();
    void creationFails_data();
    void creationFails();
    void shortFile_data();
    void shortFile();
    void allCardsUsed();
    void unopenableFile();

private:
    TWdMain *start();

    // Declared before the window so that, if cleanup() has not already let both go, the window is
    // still destroyed first and its folder after it.
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
};

void TestStartUp::init() { m_cwd = std::make_unique<TTempCwd>(); }

void TestStartUp::cleanup()
{
    // The window goes before the folder it works in. The fault hook is taken off here because a
    // failed check leaves a test at once, and creationFails() never removes its own; left in
    // place, it would refuse file steps in the next test.
    m_window.reset();
    platform::SetFaultHook({});
    m_cwd.reset();
}

// The caller's answerer, made beforehand, answers the boxes of the load.
TWdMain *TestStartUp::start()
{
    // A check that fails inside a helper returns from that helper alone, so the test's state is
    // asked for afterwards. The null returned here then ends the calling test at its QVERIFY(w).
    StartWindow(m_window);
    if (QTest::currentTestFailed())
        return nullptr;
    // A message box took the activation away; give it back as the user would.
    m_window->activateWindow();
    // Qt reports a focus widget only while one of the program's windows is active, so the focus
    // check in validFile() depends on this wait.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return nullptr;
    return m_window.get();
}

void TestStartUp::validFile()
{
    auto fixture = NewTable();
    fixture->card(1) = FullCard();
    fixture->card(7) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Léa"}});
    // One blank in one field is enough to make a card used. Its list line looks like that of an
    // empty card, so only the counters tell the two apart.
    fixture->card(42) = MakeCard({{cfRue, " "}});
    WriteDataFile(*fixture);

    TBoxAnswerer answerer;
    TWdMain *w = start();
    QVERIFY(w);

    QCOMPARE(answerer.texts(), QStringList());
    QCOMPARE(w->windowTitle(), QStringLiteral(" Pavix - v1.5.1 by Ostrevan"));
    QCOMPARE(Panel(w, "Panel3")->color(), Ready);
    QVERIFY(Button(w, "SpeedButton1")->isEnabled());
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("3"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("996"));
    QCOMPARE(BaseColour(LineEdit(w, "Edit3")), CounterBox);
    // The whole table is compared byte by byte, which also covers the cards that the checks on the
    // list and the boxes don't look at.
    QCOMPARE(TableBytes(w->table()), TableBytes(*fixture));

    TListBox *list = List(w);
    QCOMPARE(list->count(), CardCount);
    QCOMPARE(SelectedLine(list), 0);
    QCOMPARE(LineText(list, 0), QStringLiteral("Dupont Élodie"));
    QCOMPARE(LineText(list, 6), QStringLiteral("Martin Léa"));
    QCOMPARE(LineText(list, 41), QStringLiteral(" "));
    QCOMPARE(LineText(list, 998), QStringLiteral(" "));
    QCOMPARE(BoxTexts(w), CardTexts(FullCard()));
    QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("1"));
    QCOMPARE(QApplication::focusWidget(), LineEdit(w, "EdRech"));
    QCOMPARE(RowColourFaults(w), QString());

    QCOMPARE(Panel(w, "Panel9")->caption(), DateLineText(QDate::currentDate()));
    // The clock's caption is waited for, then compared with the present second and the three
    // before it, since time passes between the tick and the check. Read at 10:00:05, a caption for
    // 10:00:02 still passes and one for 10:00:01 does not.
    TPanel *clock = Panel(w, "Panel5");
    QTRY_VERIFY(!clock->caption().isEmpty());
    const QTime now = QTime::currentTime();
    bool recent = false;
    for (int back = 0; back <= 3 && !recent; ++back)
        recent = clock->caption() == ClockText(now.addSecs(-back));
    QVERIFY2(recent, qPrintable(clock->caption()));
}

// The first card shown is also the snapshot: undoing edits made right after
// start-up brings card 1 back, never an empty card.
void TestStartUp::undoRightAfterStartUp()
{
    auto fixture = NewTable();
    fixture->card(1) = FullCard();
    WriteDataFile(*fixture);
    TBoxAnswerer answerer;
    TWdMain *w = start();
    QVERIFY(w);

    // The three edits touch different fields, so an undo that restored only the last one would be
    // caught.
    Type(FieldEdit(w, cfDesignation), QStringLiteral(" X"));
    TypeOver(FieldEdit(w, cfNom), QString());
    TypeOver(FieldEdit(w, cfTel2), QStringLiteral("99"));
    // A line is the name, a blank and the first name; with the name emptied, the blank stays in
    // front. This also shows that the edits took effect before the undo, without which the checks
    // below would prove nothing.
    QCOMPARE(LineText(List(w), 0), QStringLiteral(" Élodie"));

    // The undo has to reach three places: the boxes, the card in the table and the list line.
    Button(w, "SpeedButton10")->click();
    QCOMPARE(BoxTexts(w), CardTexts(FullCard()));
    QCOMPARE(Fields(w->table().card(1)), Fields(FullCard()));
    QCOMPARE(LineText(List(w), 0), QStringLiteral("Dupont Élodie"));
    QCOMPARE(answerer.texts(), QStringList());
}

void TestStartUp::countersWrittenOnce()
{
    // The counters are filled by the load and not brought up to date afterwards. From 2 used
    // cards, filling card 5 makes 3, clearing card 1 makes 2 and deleting card 2 makes 1. The
    // table must then count 1 while the boxes still read 2 and 997, even after the save.
    auto fixture = NewTable();
    fixture->card(1) = FullCard();
    fixture->card(2) = MakeCard({{cfNom, "Martin"}});
    WriteDataFile(*fixture);
    // One answer for the clearing and one for the deletion, in that order; the save asks nothing,
    // hence two texts in all.
    TBoxAnswerer answerer({"&Oui", "&Oui"});
    TWdMain *w = start();
    QVERIFY(w);
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("2"));

    ClickLine(List(w), 4);
    Type(FieldEdit(w, cfNom), QStringLiteral("Nouveau"));
    ClickLine(List(w), 0);
    Button(w, "SpeedButton2")->click(); // clear card 1
    ClickLine(List(w), 1);
    Button(w, "SpeedButton4")->click(); // delete card 2
    Button(w, "SpeedButton1")->click(); // save

    QCOMPARE(answerer.texts().size(), 2);
    QCOMPARE(CountCards(w->table()).used, 1);
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("2"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("997"));
}

void TestStartUp::noFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("created");

    QTest::newRow("Oui") << "&Oui" << true;
    QTest::newRow("Non") << "&Non" << false;
    QTest::newRow("Ignorer") << "&Ignorer" << false;
    // The box is dismissed with the Escape key and no button is pressed; this must count as a
    // refusal, like "Non".
    QTest::newRow("box closed") << "<Escape>" << false;
}

void TestStartUp::noFile()
{
    QFETCH(QString, answer);
    QFETCH(bool, created);

    TBoxAnswerer answerer({answer});
    TWdMain *w = start();
    QVERIFY(w);

    QCOMPARE(answerer.texts(), QStringList{AskCreate});
    QCOMPARE(answerer.titles(), QStringList{QStringLiteral("Pavix")});
    // Sorted because the order of a box's buttons can differ with the platform's style. value(0)
    // gives an empty list if no box came up, so the comparison fails without an access out of
    // range.
    QStringList buttons = answerer.buttons().value(0);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Ignorer", "&Non", "&Oui"}));

    // A file just created is a whole table of zero bytes, not an empty file, which shortFile()
    // shows to be a read error. After a refusal there must be nothing to read.
    QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))),
             created ? QByteArray(qsizetype(TableSize), '\0') : QByteArray("<unreadable>"));
    QCOMPARE(Panel(w, "Panel3")->color(), created ? Ready : Red);
    QCOMPARE(Button(w, "SpeedButton1")->isEnabled(), created);
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("0"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("999"));
    QCOMPARE(FirstNonBlankLine(List(w)), -1);
    QCOMPARE(SelectedLine(List(w)), 0);
    QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("1"));
    QCOMPARE(BoxTexts(w), QStringList(FieldCount, QString()));

    if (!created) {
        // The menu still saves, but the indicator and the button stay as start-up left them.
        MenuItem(w, "MenuItem4")->trigger();
        // The save writes the full empty table though creation was refused at start-up, and no
        // second box appears. unopenableFile() expects the opposite where a file with cards is
        // already there.
        QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))), QByteArray(qsizetype(TableSize), '\0'));
        QCOMPARE(Panel(w, "Panel3")->color(), Red);
        QVERIFY(!Button(w, "SpeedButton1")->isEnabled());
        QCOMPARE(answerer.texts().size(), 1);
    }
}

void TestStartUp::creationFails_data()
{
    QTest::addColumn<bool>("folder");

    QTest::newRow("a folder named Pavix.dat") << true;
    QTest::newRow("the file cannot be created") << false;
}

void TestStartUp::creationFails()
{
    QFETCH(bool, folder);

    // A folder under the data file's name still brings the offer to create the file, and the
    // failure comes only after "Oui".
    if (folder)
        QVERIFY(QDir(m_cwd->path()).mkdir(QStringLiteral("Pavix.dat")));
    bool refused = false;
    if (!folder) {
        platform::SetFaultHook([&refused](platform::TFileStep step) {
            // Both steps are refused, so creation fails whether it goes through a temporary file
            // or opens the target directly. A result of 0 lets a step go ahead; any other is the
            // error it reports.
            if (step != platform::TFileStep::CreateTemp && step != platform::TFileStep::OpenTarget)
                return 0;
            refused = true;
            return EACCES;
        });
    }

    TBoxAnswerer answerer({"&Oui", "OK"});
    TWdMain *w = start();
    QVERIFY(w);
    // Without the folder, the hook must really have been called; otherwise the failure seen would
    // have some other cause.
    QVERIFY(folder || refused);

    QCOMPARE(answerer.texts(), (QStringList{AskCreate, WriteError}));
    QCOMPARE(answerer.buttons().value(1), QStringList{"OK"});
    QCOMPARE(Panel(w, "Panel3")->color(), Red);
    QVERIFY(!Button(w, "SpeedButton1")->isEnabled());
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("0"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("999"));
    // Nothing half made may stay behind after the refusal, and the folder must still be a folder.
    const QFileInfo data(m_cwd->file(QStringLiteral("Pavix.dat")));
    QCOMPARE(data.exists(), folder);
    QCOMPARE(data.isDir(), folder);
}

void TestStartUp::shortFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("used");

    // An empty file is not a missing one: it brings the read error, with no offer to create
    // anything.
    QTest::newRow("empty file") << 0 << 0;
    QTest::newRow("one card") << CardSize << 1;
    // The third card counts as used though it is cut off, because its "Garage" lies within the 60
    // bytes that were read.
    QTest::newRow("two cards and the start of a third") << 2 * CardSize + 60 << 3;
}

// The cards read before the file ran out are shown once the box is closed.
void TestStartUp::shortFile()
{
    QFETCH(int, size);
    QFETCH(int, used);

    auto fixture = NewTable();
    fixture->card(1) = FullCard();
    fixture->card(2) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Léa"}});
    fixture->card(3) = MakeCard({{cfDesignation, "Garage"}});
    // The relative name leads to the test's own folder, which is the current one; the last check
    // reads the same file through m_cwd.
    QFile file(QStringLiteral("Pavix.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(TableBytes(*fixture).left(size));
    file.close();

    TBoxAnswerer answerer({"OK"});
    TWdMain *w = start();
    QVERIFY(w);

    QCOMPARE(answerer.texts(), QStringList{ReadError});
    QCOMPARE(answerer.buttons().value(0), QStringList{"OK"});
    QCOMPARE(Panel(w, "Panel3")->color(), Red);
    QVERIFY(!Button(w, "SpeedButton1")->isEnabled());
    QCOMPARE(LineEdit(w, "Edit2")->text(), QString::number(used));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QString::number(CardCount - used));
    QCOMPARE(BoxTexts(w), CardTexts(used >= 1 ? FullCard() : TCard()));
    QCOMPARE(LineText(List(w), 0), used >= 1 ? QStringLiteral("Dupont Élodie") : QStringLiteral(" "));
    QCOMPARE(LineText(List(w), 1), used >= 2 ? QStringLiteral("Martin Léa") : QStringLiteral(" "));
    // Card 3 has no name, so its list line would be blank whether it was read or not; the table
    // itself is asked.
    QCOMPARE(FieldBytes(w->table().card(3), cfDesignation), used >= 3 ? QByteArray("Garage") : QByteArray());
    // The load must not fill the file up to its full length: it keeps the bytes it had.
    QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))), TableBytes(*fixture).left(size));
}

void TestStartUp::allCardsUsed()
{
    auto fixture = NewTable();
    // A single telephone number in each card makes all 999 used. With none left, the box of free
    // cards changes from its usual colour to the alert colour.
    for (int n = 1; n <= CardCount; ++n)
        SetCardField(fixture->card(n), cfTel1, std::to_string(n));
    WriteDataFile(*fixture);

    TBoxAnswerer answerer;
    TWdMain *w = start();
    QVERIFY(w);
    QCOMPARE(answerer.texts(), QStringList());
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("999"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("0"));
    QCOMPARE(BaseColour(LineEdit(w, "Edit3")), Alert);
}

// The file holds cards but cannot be opened: the empty table must never be
// saved over it.
void TestStartUp::unopenableFile()
{
    auto fixture = NewTable();
    fixture->card(1) = FullCard();
    WriteDataFile(*fixture);
    const QByteArray before = FileBytes(m_cwd->file(QStringLiteral("Pavix.dat")));

    bool refused = false;
    platform::SetFaultHook([&refused](platform::TFileStep step) {
        // Only opening for reading is refused, so the file is present and full but the window
        // cannot know what it holds.
        if (step != platform::TFileStep::OpenRead)
            return 0;
        refused = true;
        return EACCES;
    });
    TBoxAnswerer answerer({"OK"});
    TWdMain *w = start();
    QVERIFY(w);
    QVERIFY(refused);
    // Taken off before the save, so that the write error expected below comes from the window's
    // own refusal and not from the hook.
    platform::SetFaultHook({});

    QCOMPARE(answerer.texts(), QStringList{ReadError});
    // The alert colour, where a missing or short file gives Red.
    QCOMPARE(Panel(w, "Panel3")->color(), Alert);
    QVERIFY(!Button(w, "SpeedButton1")->isEnabled());
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("0"));
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("999"));
    QCOMPARE(FirstNonBlankLine(List(w)), -1);
    QCOMPARE(BoxTexts(w), QStringList(FieldCount, QString()));

    // The refused save shows a second box, which needs its answer queued before the menu is
    // triggered.
    answerer.add(QStringLiteral("OK"));
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(answerer.texts(), (QStringList{ReadError, WriteError}));
    QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))), before);
}

QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
