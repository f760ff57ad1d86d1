// Closing the window: at once when the cards are as "Pavix.dat" holds them,
// otherwise only after the question "Enregistrer avant de quitter ?" has
// been answered Oui (and the save succeeded) or Non; whatever way the window
// is closed ("&Quitter", the close box or the desktop).

#include "drive.h"
#include "messages.h"

#include <QWindow>

#include <cerrno>

using namespace cardstore;

namespace {

// The close box, Alt+F4 and the desktop all reach the window as a close
// request from the window system, through its platform window.
bool RequestClose(TWdMain *w) { return w->windowHandle()->close(); }

// Builds a new table at each call, so a test can write one copy to disk and compare the window's
// cards with another, as saveBeforeTheLoad() does.
std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}, {cfRue, "Rue Haute"}});
    table->card(2) = MakeCard({{cfNom, "Martin"}, {cfTel1, "01 23 45 67 89"}});
    return table;
}

// Gives a fault hook's answer: EACCES at the step that is to fail, 0 (no fault) at the others.
// With Write as the failing step, OpenRead yields 0 and Write yields EACCES.
int FaultAt(platform::TFileStep failing, platform::TFileStep step) { return step == failing ? EACCES : 0; }

} // namespace

class TestClose : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void closing_data();
    void closing();
    void closeBeforeTheLoad();
    void saveBeforeTheLoad();
    void refusedSaveSaysWhy_data();
    void refusedSaveSaysWhy();
    void questionBox_data();
    void questionBox();

private:
    // Starts the window in a fresh folder: "file" (the fixture's data file),
    // "unopenable" (a data file that cannot be opened), "partly read" (one
    // whose read stops part-way) or "no file" (the creation declined).
    TWdMain *start(const QString &how);

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // goes first and its folder after it, the same order as in cleanup().
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
};

// Qt Test calls this once, before the first test. By default Qt quits the application when its
// last visible window closes, and most rows here close the only one.
void TestClose::initTestCase()
{
    // The window's closing is what is looked at; the test goes on after it.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Qt Test calls this after each test function and each data row, even when a failed check returned
// early. A fault hook or window left by one row therefore can't reach the next.
void TestClose::cleanup()
{
    platform::SetFaultHook({});
    m_window.reset();
    m_cwd.reset();
}

// Sets up the file, the fault and the expected start-up boxes for the chosen case, then runs the
// start-up. The window stays owned by m_window. The result is null when the start-up went wrong,
// so callers check it with QVERIFY before going on.
TWdMain *TestClose::start(const QString &how)
{
    // The folder has to come first, because WriteDataFile() is given no path and its file is
    // looked for in this folder afterwards.
    m_cwd = std::make_unique<TTempCwd>();
    QStringList answers;
    QStringList expected;
    if (how == QLatin1String("file")) {
        WriteDataFile(*Fixture());
    } else if (how == QLatin1String("unopenable")) {
        WriteDataFile(*Fixture());
        // Set after the fixture is written, so that the fault meets the window's load and not the
        // preparation of the file.
        platform::SetFaultHook(
            [](platform::TFileStep step) { return FaultAt(platform::TFileStep::OpenRead, step); });
        answers << QStringLiteral("OK");
        expected << ReadError;
    } else if (how == QLatin1String("partly read")) {
        WriteDataFile(*Fixture());
        platform::SetFaultHook([](platform::TFileStep step) {
            return step == platform::TFileStep::Read ? platform::ReadFailsPartWay : 0;
        });
        answers << QStringLiteral("OK");
        expected << ReadError;
    } else {
        answers << QStringLiteral("&Non");
        expected << AskCreate;
    }
    // Must exist before the window starts, since the boxes it answers open during the start-up.
    TBoxAnswerer boxes(answers);
    StartWindow(m_window);
    // The fault ends with the load. When a later save is refused in the "unopenable" and "partly
    // read" cases, it is because the window remembers the failed load, not because the disk still
    // fails.
    platform::SetFaultHook({});
    // A failed check inside a helper returns from that helper alone, so the failure has to be
    // asked for here. The texts must match exactly: for "file" the list is empty, and one
    // unexpected box is enough to give null.
    if (QTest::currentTestFailed() || boxes.texts() != expected)
        return nullptr;
    return m_window.get();
}

// The values of a row are streamed in the order of the columns below. "edit" and "how" are plain
// words that closing() compares, so a new word needs its branch there; an unknown "how" would
// count as the close box.
void TestClose::closing_data()
{
    QTest::addColumn<QString>("startWith");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("actions"); // on the boxes opened by the closing
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("file"); // "former", "cards" (the edited table) or "none"

    const QStringList none;
    const QStringList asked{AskSaveBeforeQuit};
    // Boxes in the order they open: the question first, then the error of the save that Oui
    // started. Such rows need two answers, "&Oui" and "OK".
    const QStringList refused{AskSaveBeforeQuit, WriteError};

    QTest::newRow("no change, Quitter: closed at once")
        << "file"
        << "none"
        << "menu" << none << false << true << none << "former";
    QTest::newRow("no change, close box: closed at once")
        << "file"
        << "none"
        << "close box" << none << false << true << none << "former";
    QTest::newRow("no file, nothing typed: closed at once")
        << "no file"
        << "none"
        << "menu" << none << false << true << none << "none";
    // The text ends as it began, so no question may come. A mark set by the typing and left
    // standing would fail this row.
    QTest::newRow("a letter typed and taken back: closed at once")
        << "file"
        << "type and take back"
        << "menu" << none << false << true << none << "former";
    QTest::newRow("changes undone by the button: closed at once")
        << "file"
        << "type and undo"
        << "close box" << none << false << true << none << "former";
    QTest::newRow("saved, then Quitter: closed at once")
        << "file"
        << "type and save"
        << "menu" << none << false << true << none << "cards";

    QTest::newRow("a change, Oui: saved and closed")
        << "file"
        << "type"
        << "menu" << QStringList{"&Oui"} << false << true << asked << "cards";
    QTest::newRow("a change, Return: saved and closed")
        << "file"
        << "type"
        << "menu" << QStringList{"<Return>"} << false << true << asked << "cards";
    QTest::newRow("a change by the close box, Oui: saved and closed")
        << "file"
        << "type"
        << "close box" << QStringList{"&Oui"} << false << true << asked << "cards";
    QTest::newRow("no file, a change, Oui: file made, closed")
        << "no file"
        << "type"
        << "menu" << QStringList{"&Oui"} << false << true << asked << "cards";
    QTest::newRow("a change, Oui, the save fails: still open")
        << "file"
        << "type"
        << "menu" << QStringList{"&Oui", "OK"} << true << false << refused << "former";
    // The failed save happens before the closing and must leave the cards counted as unsaved,
    // hence the question. The fault is gone by then, and Non still leaves the file as it was.
    QTest::newRow("a change after a failed save, Non: closed")
        << "file"
        << "type and failed save"
        << "menu" << QStringList{"&Non"} << false << true << asked << "former";
    // saveFails is false here: no fault is active during the closing, and the refusal comes from
    // the load that failed at the start.
    QTest::newRow("file that could not be opened, Oui: refused, still open")
        << "unopenable"
        << "type"
        << "menu" << QStringList{"&Oui", "OK"} << false << false << refused << "former";
    QTest::newRow("file read part-way, nothing typed: closed at once")
        << "partly read"
        << "none"
        << "close box" << none << false << true << none << "former";
    QTest::newRow("file read part-way, Oui: refused, still open")
        << "partly read"
        << "type"
        << "menu" << QStringList{"&Oui", "OK"} << false << false << refused << "former";
    QTest::newRow("file that could not be opened, Non: closed")
        << "unopenable"
        << "type"
        << "close box" << QStringList{"&Non"} << false << true << asked << "former";

    QTest::newRow("a change, Non: closed, nothing saved")
        << "file"
        << "type"
        << "menu" << QStringList{"&Non"} << false << true << asked << "former";
    QTest::newRow("a change, Annuler: still open")
        << "file"
        << "type"
        << "menu" << QStringList{"&Annuler"} << false << false << asked << "former";
    QTest::newRow("a change, Escape: still open")
        << "file"
        << "type"
        << "menu" << QStringList{"<Escape>"} << false << false << asked << "former";
    // Closing the question box without choosing a button counts as Annuler, not as Non: the window
    // stays and the file is untouched.
    QTest::newRow("a change, the box closed: still open")
        << "file"
        << "type"
        << "close box" << QStringList{"<close>"} << false << false << asked << "former";
}

// Runs one row: start, edit, close, then compare the boxes, the window, the cards and the file.
// The expected file is either the bytes taken before the edit or those of the table as edited.
void TestClose::closing()
{
    QFETCH(QString, startWith);
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(QStringList, actions);
    QFETCH(bool, saveFails);
    QFETCH(bool, closed);
    QFETCH(QStringList, boxes);
    QFETCH(QString, file);

    TWdMain *w = start(startWith);
    QVERIFY(w);
    const QString dataFile = m_cwd->file(QStringLiteral("Pavix.dat"));
    // Taken after the start-up and before the edit. With no file it stays empty and is not used,
    // as those rows expect "none" or "cards".
    const QByteArray former = QFile::exists(dataFile) ? FileBytes(dataFile) : QByteArray();

    TFieldEdit *rue = FieldEdit(w, cfRue);
    if (edit != QLatin1String("none")) {
        Type(rue, QStringLiteral(" Neuve"));
        QCOMPARE(w->hasUnsavedChanges(), true);
    }
    if (edit == QLatin1String("type and take back")) {
        // " Neuve" is six characters, the blank and five letters, so six Backspaces take back
        // exactly what was typed. Changing the text means changing this count.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(rue, Qt::Key_Backspace);
    } else if (edit == QLatin1String("type and undo")) {
        Button(w, "SpeedButton10")->click();
    } else if (edit == QLatin1String("type and save")) {
        TBoxAnswerer noBox;
        Button(w, "SpeedButton1")->click();
        QCOMPARE(noBox.texts(), QStringList());
    } else if (edit == QLatin1String("type and failed save")) {
        platform::SetFaultHook(
            [](platform::TFileStep step) { return FaultAt(platform::TFileStep::Write, step); });
        TBoxAnswerer error({QStringLiteral("OK")});
        Button(w, "SpeedButton1")->click();
        platform::SetFaultHook({});
        QCOMPARE(error.texts(), QStringList{WriteError});
    }
    // Copied after the edit and before the closing, so it shows both what a save must write and
    // that the closing itself alters no card.
    auto edited = NewTable();
    *edited = w->table();

    // Set this late so that it strikes the save made by the closing, not the one in the "type and
    // save" branch above.
    if (saveFails)
        platform::SetFaultHook(
            [](platform::TFileStep step) { return FaultAt(platform::TFileStep::Write, step); });
    auto script = std::make_unique<TBoxAnswerer>(actions);
    bool accepted = false;
    if (how == QLatin1String("menu")) {
        MenuItem(w, "MenuItem2")->trigger();
        // trigger() returns nothing, so whether the window closed is read from its visibility. The
        // close box path gets its answer from close() itself.
        accepted = w->isHidden();
    } else {
        accepted = RequestClose(w);
    }
    platform::SetFaultHook({});

    const QStringList seen = script->texts();
    // Ended by hand, after its texts are copied, so that it is gone before another answerer is
    // made for the second close below.
    script.reset();
    QCOMPARE(seen, boxes);
    QCOMPARE(accepted, closed);
    QCOMPARE(w->isHidden(), closed);
    QCOMPARE(CardDifferences(w->table(), *edited), QString()); // the cards are intact
    if (file == QLatin1String("none"))
        QVERIFY(!QFile::exists(dataFile));
    else if (file == QLatin1String("former"))
        QCOMPARE(FileBytes(dataFile), former);
    else
        QCOMPARE(FileBytes(dataFile), TableBytes(*edited));
    // Open with unsaved cards, the window asks again at the next close.
    if (!closed) {
        QVERIFY(w->hasUnsavedChanges());
        // Annuler keeps the window open a second time, so this check also leaves the file alone.
        TBoxAnswerer again({QStringLiteral("&Annuler")});
        QVERIFY(!RequestClose(w));
        QCOMPARE(again.texts(), QStringList{AskSaveBeforeQuit});
    }
}

// Typed before the start-up load has read the file: closing then asks
// nothing, and above all saves nothing over the cards in the file.
void TestClose::closeBeforeTheLoad()
{
    m_cwd = std::make_unique<TTempCwd>();
    WriteDataFile(*Fixture());
    const QByteArray former = FileBytes(m_cwd->file(QStringLiteral("Pavix.dat")));
    // Made directly instead of through start(), which would run the start-up load. Here the typing
    // and the closing have to come before it.
    m_window = std::make_unique<TWdMain>();
    TWdMain *w = m_window.get();
    w->show();
    Type(FieldEdit(w, cfNom), QStringLiteral("Avant"));
    QVERIFY(w->hasUnsavedChanges());

    // No box is expected. The "&Oui" is there so that a question asked by mistake would be
    // answered with a save, and show up both in the texts and in the file's bytes.
    TBoxAnswerer script({QStringLiteral("&Oui")});
    QVERIFY(RequestClose(w));
    QCOMPARE(script.texts(), QStringList());
    QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))), former);
}

// "&Sauver" before the start-up load does nothing: no question, no flash,
// no file written; the load then reads the file as it was.
void TestClose::saveBeforeTheLoad()
{
    m_cwd = std::make_unique<TTempCwd>();
    WriteDataFile(*Fixture());
    const QString dataFile = m_cwd->file(QStringLiteral("Pavix.dat"));
    const QByteArray former = FileBytes(dataFile);
    m_window = std::make_unique<TWdMain>();
    TWdMain *w = m_window.get();
    w->show();
    Type(FieldEdit(w, cfNom), QStringLiteral("Avant"));
    // Confirms the situation under test: once the load had run, the menu item would be an ordinary
    // save and the checks below would mean something else.
    QVERIFY(!w->loaded());
    {
        TBoxAnswerer script({QStringLiteral("&Oui")});
        MenuItem(w, "MenuItem4")->trigger();
        QCOMPARE(script.texts(), QStringList());
    }
    QCOMPARE(FileBytes(dataFile), former);
    QVERIFY(!QFile::exists(m_cwd->file(QStringLiteral("Pavix.bak"))));
    // Runs the event loop until the load has happened, for five seconds at most. The table must
    // then equal the fixture, so the "Avant" typed earlier is gone from it.
    QTRY_VERIFY_WITH_TIMEOUT(w->loaded(), 5000);
    QCOMPARE(CardDifferences(w->table(), *Fixture()), QString());
}

void TestClose::refusedSaveSaysWhy_data()
{
    QTest::addColumn<QString>("startWith");
    QTest::addColumn<QString>("why");
    QTest::newRow("could not be opened") << "unopenable" << WhyNotOpened;
    QTest::newRow("read part-way") << "partly read" << WhyReadPartly;
}

// A refused save says why the file is not written over, under the error.
void TestClose::refusedSaveSaysWhy()
{
    QFETCH(QString, startWith);
    QFETCH(QString, why);
    TWdMain *w = start(startWith);
    QVERIFY(w);
    const QString dataFile = m_cwd->file(QStringLiteral("Pavix.dat"));
    const QByteArray former = FileBytes(dataFile);
    Type(FieldEdit(w, cfRue), QStringLiteral("Neuve"));
    TBoxAnswerer script({QStringLiteral("OK")});
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(script.texts(), QStringList{WriteError});
    // The main text is the same WriteError in both rows; the informative text is what tells a file
    // that was not opened from one read part-way.
    QCOMPARE(script.informativeTexts(), QStringList{why});
    QCOMPARE(FileBytes(dataFile), former);
}

void TestClose::questionBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("menu") << "menu";
    QTest::newRow("close box") << "close box";
}

// Caption, question mark, text, buttons in order, Oui the default.
void TestClose::questionBox()
{
    QFETCH(QString, how);
    TWdMain *w = start(QStringLiteral("file"));
    QVERIFY(w);
    // Card 1 of the fixture has no mail address, so this is a real change, without which the
    // window would close unasked.
    Type(FieldEdit(w, cfMail1), QStringLiteral("a@b.fr"));

    TBoxAnswerer script({QStringLiteral("&Annuler")});
    if (how == QLatin1String("menu"))
        MenuItem(w, "MenuItem2")->trigger();
    else
        RequestClose(w);
    QCOMPARE(script.texts(), QStringList{AskSaveBeforeQuit});
    QCOMPARE(script.titles(), QStringList{QStringLiteral("Pavix")});
    QCOMPARE(script.icons(), QList<QMessageBox::Icon>{QMessageBox::Question});
    // value(0) gives an empty list if no box opened, so the comparison fails cleanly instead of
    // reading past the end.
    QStringList buttons = script.buttons().value(0);
    buttons.sort(); // the platform's button order
    QCOMPARE(buttons, (QStringList{"&Annuler", "&Non", "&Oui"}));
    QCOMPARE(script.defaultButtons(), QStringList{QStringLiteral("&Oui")});
    QVERIFY(w->isVisible());
}

// Supplies main() with the application object and runs the slots. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestClose)
#include "test_close.moc"
