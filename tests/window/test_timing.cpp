// The window's timings, seen rather than waited for: the intervals of its
// two timers, the pause of the save's flash, and the date line when the date
// changes, through a clock that tells the time the test sets and reports
// each pause instead of sleeping.

#include "drive.h"

#include "clock.h"

#include <cerrno>

using namespace cardstore;

namespace {

class TTestClock : public TClock {
public:
    QDateTime time;
    std::function<void(int)> paused;

    QDateTime now() const override { return time; }
    void pause(int milliseconds) override
    {
        if (paused)
            paused(milliseconds);
    }
};

QTimer *Timer(const QWidget *window, const char *name)
{
    return Control<QTimer>(window, QString::fromLatin1(name));
}

std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
    table->card(2) = MakeCard({{cfNom, "Martin"}});
    return table;
}

} // namespace

class TestTiming : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void timers();
    void saveFlashPause_data();
    void saveFlashPause();
    void dateLine_data();
    void dateLine();

private:
    // Starts a window on the fixture, going by a test clock set to `time`.
    TWdMain *start(const QDateTime &time);

    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
    TTestClock *m_clock = nullptr; // owned by the window
};

void TestTiming::init() { m_cwd = std::make_unique<TTempCwd>(); }

void TestTiming::cleanup()
{
    m_window.reset();
    m_clock = nullptr;
    m_cwd.reset();
}

TWdMain *TestTiming::start(const QDateTime &time)
{
    WriteDataFile(*Fixture());
    m_window = std::make_unique<TWdMain>();
    auto clock = std::make_unique<TTestClock>();
    clock->time = time;
    m_clock = clock.get();
    m_window->setClock(std::move(clock));
    TBoxAnswerer answerer;
    ShowAndWaitForStartUp(m_window.get());
    if (QTest::currentTestFailed() || !answerer.texts().isEmpty())
        return nullptr;
    return m_window.get();
}

// Timer2 runs the clock every 800 ms from the window's creation to its end;
// Timer1 loads the data file 800 ms after the window is shown, once.
void TestTiming::timers()
{
    WriteDataFile(*Fixture());
    m_window = std::make_unique<TWdMain>();
    QTimer *timer1 = Timer(m_window.get(), "Timer1");
    QTimer *timer2 = Timer(m_window.get(), "Timer2");

    QCOMPARE(timer2->interval(), 800);
    QVERIFY(timer2->isActive());
    QVERIFY(!timer2->isSingleShot());
    QCOMPARE(timer1->interval(), 800);
    QVERIFY(!timer1->isActive());

    TBoxAnswerer answerer;
    m_window->show();
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 800);

    QTRY_VERIFY(!timer1->isActive());
    QCOMPARE(answerer.texts(), QStringList());
    QCOMPARE(Panel(m_window.get(), "Panel3")->color(), Ready);
    QCOMPARE(timer1->interval(), 800);
    QVERIFY(timer2->isActive());
    QCOMPARE(timer2->interval(), 800);
}

void TestTiming::saveFlashPause_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("save button") << false << false << QStringList();
    QTest::newRow("menu") << true << false << QStringList();
    QTest::newRow("a save that fails") << false << true << QStringList{WriteError};
}

// The right panel shows the alert colour through the write and then through
// one pause of 500 ms, and has its own colour back once the save returns.
void TestTiming::saveFlashPause()
{
    QFETCH(bool, fromMenu);
    QFETCH(bool, fails);
    QFETCH(QStringList, messages);

    TWdMain *w = start(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    QVERIFY(w);
    TPanel *panel = Panel(w, "Panel2");
    ClickLine(List(w), 1);

    // What happened, in order: the file work (one entry however many steps
    // it took), then each pause with the panel's colour at that moment.
    QStringList events;
    TFaultHook hook([&](platform::TFileStep step) {
        if (events.isEmpty() || events.last() != QLatin1String("file"))
            events << QStringLiteral("file");
        return fails && step == platform::TFileStep::Write ? ENOSPC : 0;
    });
    m_clock->paused = [&](int milliseconds) {
        events << QStringLiteral("pause %1 ms in %2").arg(milliseconds).arg(panel->color().name().toUpper());
    };
    TBoxAnswerer answers;
    if (fromMenu)
        MenuItem(w, "MenuItem4")->trigger();
    else
        Button(w, "SpeedButton1")->click();

    QCOMPARE(events, (QStringList{QStringLiteral("file"), QStringLiteral("pause 500 ms in #FF8484")}));
    QCOMPARE(panel->color(), RightPanel);
    QCOMPARE(answers.texts(), messages);
}

void TestTiming::dateLine_data()
{
    QTest::addColumn<QDateTime>("shown"); // the time the window is shown
    QTest::addColumn<QDateTime>("tick");  // the time of the next tick
    QTest::addColumn<QDate>("line");      // the date the line then shows

    const QDate jan2(2024, 1, 2);
    const QDate jan3(2024, 1, 3);
    QTest::newRow("midnight") << QDateTime(jan2, QTime(23, 59, 59)) << QDateTime(jan3, QTime(0, 0)) << jan3;
    QTest::newRow("seconds before midnight")
        << QDateTime(jan2, QTime(23, 59, 57)) << QDateTime(jan2, QTime(23, 59, 58)) << jan2;
    QTest::newRow("new year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))
                              << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << QDate(2025, 1, 1);
    QTest::newRow("days later") << QDateTime(jan2, QTime(18, 0)) << QDateTime(QDate(2024, 1, 5), QTime(9, 30))
                                << QDate(2024, 1, 5);
    // Only a later date is written: a clock put back leaves the line alone.
    QTest::newRow("clock put back a day")
        << QDateTime(jan3, QTime(0, 0, 10)) << QDateTime(jan2, QTime(23, 59, 59)) << jan3;
}

void TestTiming::dateLine()
{
    QFETCH(QDateTime, shown);
    QFETCH(QDateTime, tick);
    QFETCH(QDate, line);

    TWdMain *w = start(shown);
    QVERIFY(w);
    TPanel *date = Panel(w, "Panel9");
    QCOMPARE(date->caption(), DateLineText(shown.date()));

    m_clock->time = tick;
    w->Timer2Timer(); // what each tick of Timer2 runs
    QCOMPARE(Panel(w, "Panel5")->caption(), ClockText(tick.time()));
    QCOMPARE(date->caption(), DateLineText(line));

    // The next tick, the same day, changes the clock alone.
    m_clock->time = tick.addSecs(1);
    w->Timer2Timer();
    QCOMPARE(Panel(w, "Panel5")->caption(), ClockText(tick.addSecs(1).time()));
    QCOMPARE(date->caption(), DateLineText(line));
}

QTEST_MAIN(TestTiming)
#include "test_timing.moc"
