// Two windows on one card file: the second is told at start-up that the
// first has the file open, and no window writes over cards that another
// window or program saved without asking first.

#include "drive.h"
#include "messages.h"

#include <QDir>

using namespace cardstore;

namespace {

std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
    table->card(2) = MakeCard({{cfNom, "Martin"}, {cfTel1, "01 23 45 67 89"}});
    return table;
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
        if (fileThere) {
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

QTEST_MAIN(TestConflicts)
#include "test_conflicts.moc"
