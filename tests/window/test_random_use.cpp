// The real window driven by thousands of random steps from a fixed seed, as
// a restless user would: clicks on list lines and buttons, keys, texts typed
// (ASCII, accented, longer than the boxes), random answers to the message
// boxes, searches, saves (some made to fail on the way), exports, and
// restarts on the saved file or on a damaged one. It starts from a damaged
// data file: invalid UTF-8, and length bytes of 255 in the first cards.
//
// After every step the window must hold together: 999 list lines, exactly
// one selected, each edit box showing the current card's stored text (as
// the box shows its bytes, or, once edited, the card holds the box's UTF-8
// cut to its field's capacity), the card number
// shown, no box left open, and only the messages that step may show. After
// every save the file loads back equal to the table, or, when the save was
// made to fail, it says so and the file is the one saved before.
//
// The seed is printed; PAVIX_RANDOM_SEED=N replays a run, and
// PAVIX_RANDOM_STEPS=N makes it longer or shorter.

#include "drive.h"

#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <random>
#include <vector>

#ifndef EDQUOT
// MinGW's errno.h has no quota error; the seam takes any positive number,
// and Linux's is as good as another.
#define EDQUOT 122
#endif

using namespace cardstore;

namespace {

// Every message box shown offscreen says this; it tells nothing here.
QtMessageHandler PreviousHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
        PreviousHandler(type, context, message);
}

unsigned EnvNumber(const char *name, unsigned fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const unsigned number = value.toUInt(&ok);
    return ok ? number : fallback;
}

// Cards a user would have, then damage: texts that are not UTF-8, a field
// cut inside a character, and the first cards' length bytes all 255.
QByteArray DamagedImage(std::mt19937 &random)
{
    auto table = NewTable();
    const char *const names[] = {"Dupont", "Müller", "Lefèvre", "Œuvre", "Zoé", "Ngô", "Ørsted"};
    for (int n = 1; n <= CardCount; n += 1 + int(random() % 7)) {
        SetCardField(table->card(n), cfNom, names[random() % 7]);
        SetCardField(table->card(n), cfPrenom, n % 2 ? "Élodie" : "Jean");
        SetCardField(table->card(n), cfTel1, "01.23.45.67." + std::to_string(n % 90 + 10));
        SetCardField(table->card(n), cfRue, std::string(29, 'r') + "é");
    }
    for (int n = 3; n <= CardCount; n += 11) {
        SetCardField(table->card(n), cfDesignation, "caf\xE9 \xC3\x28 \xFF\xFE fin");
        SetCardField(table->card(n), cfMail1, "\xE2\x82");
    }
    QByteArray bytes = TableBytes(*table);
    for (int n = 1; n <= 4; ++n)
        for (int f = 1; f <= FieldCount; ++f)
            bytes[qsizetype((n - 1) * CardSize + FieldOffset(f))] = char(0xFF);
    return bytes;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestRandomUse : public QObject {
    Q_OBJECT

private slots:
    void randomSteps();

private:
    struct TStep {
        const char *name;
        int weight;
        std::function<void()> run;
    };
    std::vector<TStep> stepTable();
    const TStep &drawStep();

    void press(const char *button, const QString &mayAsk = QString());
    void clickLine();
    void keyInList();
    void typeIntoField();
    void bufferTick();
    void groupPhone();
    void tab();
    void search();
    void save();
    void exportCsv();
    void restart();

    void checkInvariants();
    void start();

    int random(int below) { return int(m_random() % unsigned(below)); }
    bool chance(int percent) { return random(100) < percent; }
    QString randomText();
    int line() const { return List(m_window.get())->currentRow(); }

    std::mt19937 m_random;
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TBoxAnswerer> m_answerer;
    std::unique_ptr<TWdMain> m_window;
    std::vector<TStep> m_steps;
    QStringList m_allowed; // the messages the running step may show
    int m_step = 0;
    const char *m_stepName = "";
    int m_saves = 0;
    int m_failedSaves = 0;
    int m_refusedSaves = 0; // written in place after a refusal
    int m_exports = 0;
    int m_starts = 0;
};

QString TestRandomUse::randomText()
{
    static const QStringList words = {
        QStringLiteral("Dupont"),   QStringLiteral("rue"),  QStringLiteral("de"),
        QStringLiteral("l'Église"), QStringLiteral("é"),    QStringLiteral("ç"),
        QStringLiteral("€"),        QStringLiteral("œ"),    QStringLiteral("字"),
        QStringLiteral("ÀÉÎÕÜ"),    QStringLiteral("0612"), QStringLiteral("34.56"),
        QStringLiteral(";"),        QStringLiteral(" "),    QStringLiteral("a@b.fr"),
        QStringLiteral("X"),
    };
    QString text;
    switch (random(4)) {
    case 0: // ASCII
        for (int i = random(12); i > 0; --i)
            text += QChar(32 + random(95));
        break;
    case 1: // longer than any box
        for (int i = 0; i < 60; ++i)
            text += words[random(int(words.size()))].at(0);
        break;
    default: // words, accented letters
        for (int i = 1 + random(5); i > 0; --i)
            text += words[random(int(words.size()))];
        break;
    }
    return text;
}

void TestRandomUse::checkInvariants()
{
    TWdMain *w = m_window.get();
    const TListBox *list = List(w);
    QVERIFY2(!QApplication::activeModalWidget(), "a message box stayed open");
    QCOMPARE(list->count(), CardCount);
    const int selected = SelectedLine(list);
    QVERIFY2(selected >= 0, "not exactly one line selected");
    const int n = selected + 1;
    QCOMPARE(w->currentCard(), n);
    QCOMPARE(LineEdit(w, "Edit1")->text(), QString::number(n));
    for (int f = 1; f <= FieldCount; ++f) {
        const QByteArray shown = FieldEdit(w, f)->text().toUtf8().left(FieldCapacity(f));
        const QByteArray stored = FieldBytes(w->table().card(n), f);
        // A field that no edit reached keeps its bytes, shown as the box can.
        if (shown != stored && FieldEdit(w, f)->text() != QString::fromUtf8(stored))
            QFAIL(qPrintable(
                QStringLiteral("card %1 field %2 holds %3, its box shows %4")
                    .arg(n)
                    .arg(f)
                    .arg(QString::fromLatin1(stored.toHex(' ')), QString::fromLatin1(shown.toHex(' ')))));
    }
}

void TestRandomUse::start()
{
    m_window.reset();
    ++m_starts;
    StartWindow(m_window);
    QVERIFY(!QTest::currentTestFailed());
    List(m_window.get())->setFocus();
}

// The save button when it is enabled, the menu item otherwise; now and then
// one step of the save fails, as a full or failing disk would make it, or
// is refused as a folder that takes no new file (EACCES at the creation,
// when there is a file to write over) or a file system that makes no
// rename (EACCES at the rename) refuse it: the save then writes in place.
void TestRandomUse::save()
{
    const QString path = m_cwd->file(QStringLiteral("Pavix.dat"));
    const QByteArray before = FileBytes(path);
    const bool existed = QFileInfo::exists(path);
    const bool faulty = chance(30);
    static const platform::TFileStep steps[] = {
        platform::TFileStep::CreateTemp, platform::TFileStep::Write,  platform::TFileStep::Flush,
        platform::TFileStep::Close,      platform::TFileStep::Rename, platform::TFileStep::FlushFolder};
    static const int errors[] = {ENOSPC, EIO, EACCES, EDQUOT, platform::ShortWrite};
    const platform::TFileStep failing = steps[random(6)];
    // A short write is a matter of the write alone.
    const int error = errors[random(failing == platform::TFileStep::Write ? 5 : 4)];
    const bool refused = error == EACCES &&
        (failing == platform::TFileStep::Rename || (failing == platform::TFileStep::CreateTemp && existed));
    const bool fail = faulty && !refused;
    m_refusedSaves += faulty && refused ? 1 : 0;
    std::unique_ptr<TFaultHook> hook;
    if (faulty)
        hook =
            std::make_unique<TFaultHook>([=](platform::TFileStep at) { return at == failing ? error : 0; });

    const qsizetype shown = m_answerer->texts().size();
    QToolButton *button = Button(m_window.get(), "SpeedButton1");
    if (button->isEnabled() && chance(50))
        button->click();
    else
        MenuItem(m_window.get(), "MenuItem4")->trigger();
    hook.reset();
    ++m_saves;

    const QStringList messages = m_answerer->texts().mid(shown);
    if (fail) {
        ++m_failedSaves;
        QCOMPARE(messages, QStringList{WriteError});
        QCOMPARE(FileBytes(path), before);
    } else {
        QCOMPARE(messages, QStringList());
        auto loaded = NewTable();
        QCOMPARE(LoadTable(*loaded, path.toStdString()).outcome, loLoaded);
        QVERIFY2(TableBytes(*loaded) == TableBytes(m_window->table()),
                 "the saved file does not load back as the table");
    }
    QStringList leftovers = QDir(m_cwd->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    leftovers.removeAll(QStringLiteral(".Pavix.dat.lock"));     // the lock the open window holds
    leftovers.removeAll(QStringLiteral("Pavix.bak"));           // what the last save replaced
    leftovers.removeAll(QStringLiteral("Pavix-corbeille.vcf")); // the cards that left the table
    QVERIFY2(leftovers.size() <= 2, qPrintable(leftovers.join(QLatin1Char(' '))));
}

void TestRandomUse::exportCsv()
{
    const QString path = m_cwd->file(QStringLiteral("Pavix.csv"));
    const QByteArray before = FileBytes(path);
    const bool fail = chance(30);
    std::unique_ptr<TFaultHook> hook;
    if (fail)
        hook = std::make_unique<TFaultHook>(
            [](platform::TFileStep at) { return at == platform::TFileStep::Write ? ENOSPC : 0; });
    const qsizetype shown = m_answerer->texts().size();
    MenuItem(m_window.get(), "MenuItem8")->trigger();
    hook.reset();
    ++m_exports;
    const QStringList messages = m_answerer->texts().mid(shown);
    if (fail) {
        QCOMPARE(messages, QStringList{ExportError});
        QCOMPARE(FileBytes(path), before);
    } else {
        QCOMPARE(messages, QStringList{ExportDone});
        const std::string csv = CsvText(m_window->table());
        QCOMPARE(FileBytes(path), QByteArray(csv.data(), qsizetype(csv.size())));
    }
}

void TestRandomUse::typeIntoField()
{
    TFieldEdit *edit = FieldEdit(m_window.get(), 1 + random(FieldCount));
    edit->setFocus();
    switch (random(5)) {
    case 0: TypeOver(edit, randomText()); break;
    case 1:
        QTest::keyClick(edit, Qt::Key_End);
        Type(edit, randomText());
        break;
    case 2:
        for (int i = 1 + random(6); i > 0; --i)
            QTest::keyClick(edit, random(2) ? Qt::Key_Backspace : Qt::Key_Delete);
        break;
    case 3:
        QTest::keyClick(edit, random(2) ? Qt::Key_Home : Qt::Key_Left);
        Type(edit, randomText());
        break;
    default: TypeOver(edit, QString()); break;
    }
}

void TestRandomUse::search()
{
    QLineEdit *box = LineEdit(m_window.get(), "EdRech");
    box->setFocus();
    QString text = randomText().left(random(6));
    if (chance(60)) {
        // A piece of a field that a card holds, so that searches hit.
        const int n = 1 + random(CardCount);
        const QString field =
            QString::fromUtf8(FieldBytes(m_window->table().card(n), 1 + random(FieldCount)));
        text = field.mid(random(int(field.size()) + 1), 1 + random(4));
        // Only what a keyboard types: a damaged field may hold control bytes.
        text.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    }
    TypeOver(box, text);
    if (chance(50))
        QTest::keyClick(box, Qt::Key_Return);
    else
        Button(m_window.get(), "SpeedButton8")->click();
}

// Each step a user may take, and its weight: how many of every 100 steps
// are of this kind, on average.
std::vector<TestRandomUse::TStep> TestRandomUse::stepTable()
{
    return {
        {"a click on a line", 14, [this] { clickLine(); }},
        {"a key in the list", 6, [this] { keyInList(); }},
        {"typing into a field", 25, [this] { typeIntoField(); }},
        {"Effacer", 4, [this] { press("SpeedButton2", AskClear); }},
        {"Inserrer", 4, [this] { press("SpeedButton3", LastLineNotEmpty); }},
        {"Supprimer", 4, [this] { press("SpeedButton4", AskDelete); }},
        {"Monter", 4, [this] { press("SpeedButton5"); }},
        {"Descendre", 4, [this] { press("SpeedButton9"); }},
        {"Copier", 3, [this] { press("SpeedButton6"); }},
        {"Coller", 4, [this] { press("SpeedButton7", AskReplace); }},
        {"the copy buffer's tick", 2, [this] { bufferTick(); }},
        {"Annuler les modifications", 4, [this] { press("SpeedButton10"); }},
        {"an Es button", 4, [this] { groupPhone(); }},
        {"Maj/Min", 3, [this] { Tick(m_window.get(), "CheckBox1")->click(); }},
        {"a search", 7, [this] { search(); }},
        {"Tab or Shift+Tab", 2, [this] { tab(); }},
        {"a save", 1, [this] { save(); }},
        {"an export", 1, [this] { exportCsv(); }},
        {"a restart", 1, [this] { restart(); }},
        {"nothing", 3, [] {}},
    };
}

const TestRandomUse::TStep &TestRandomUse::drawStep()
{
    int total = 0;
    for (const TStep &step : m_steps)
        total += step.weight;
    int choice = random(total);
    for (const TStep &step : m_steps) {
        if (choice < step.weight)
            return step;
        choice -= step.weight;
    }
    return m_steps.back();
}

void TestRandomUse::press(const char *button, const QString &mayAsk)
{
    if (!mayAsk.isEmpty())
        m_allowed << mayAsk;
    Button(m_window.get(), button)->click();
}

void TestRandomUse::clickLine()
{
    int target = random(CardCount);
    if (chance(30))
        target = qBound(0, line() + random(5) - 2, CardCount - 1);
    ClickLine(List(m_window.get()), target);
}

void TestRandomUse::keyInList()
{
    static const Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                   Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
    TListBox *list = List(m_window.get());
    list->setFocus();
    QTest::keyClick(list, keys[random(6)]);
}

void TestRandomUse::bufferTick()
{
    QCheckBox *tick = Tick(m_window.get(), "CheckBox4");
    if (tick->isEnabled())
        tick->click();
}

void TestRandomUse::groupPhone()
{
    static const char *const groupings[] = {"SpeedButton11", "SpeedButton12", "SpeedButton13",
                                            "SpeedButton14"};
    Button(m_window.get(), groupings[random(4)])->click();
}

void TestRandomUse::tab()
{
    QWidget *focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : m_window.get(), random(2) ? Qt::Key_Tab : Qt::Key_Backtab);
}

// Now and then, start again on the file as the last save left it, or on a
// damaged or short one.
void TestRandomUse::restart()
{
    if (random(6) != 0)
        return;
    const QString path = m_cwd->file(QStringLiteral("Pavix.dat"));
    if (chance(30))
        QVERIFY(WriteFile(path, DamagedImage(m_random)));
    else if (chance(20))
        QVERIFY(WriteFile(path, FileBytes(path).left(CardSize * (1 + random(5)))));
    const bool whole = QFileInfo(path).size() >= qint64(TableSize);
    m_allowed << (whole ? QString() : ReadError);
    const qsizetype shown = m_answerer->texts().size();
    start();
    QCOMPARE(m_answerer->texts().mid(shown), whole ? QStringList() : QStringList{ReadError});
}

void TestRandomUse::randomSteps()
{
    const unsigned seed = EnvNumber("PAVIX_RANDOM_SEED", 20240611);
    const int steps = int(EnvNumber("PAVIX_RANDOM_STEPS", 3000));
    qInfo("seed %u (PAVIX_RANDOM_SEED), %d steps", seed, steps);
    PreviousHandler = qInstallMessageHandler(QuietHandler);
    m_random.seed(seed);
    m_steps = stepTable();

    m_cwd = std::make_unique<TTempCwd>();
    QVERIFY(WriteFile(m_cwd->file(QStringLiteral("Pavix.dat")), DamagedImage(m_random)));
    QStringList answers;
    static const char *const labels[] = {"&Oui", "&Non", "&Ignorer", "OK", "<Escape>"};
    for (int i = 0; i < 100000; ++i)
        answers << QString::fromLatin1(labels[random(5)]);
    m_answerer = std::make_unique<TBoxAnswerer>(answers);
    start();
    checkInvariants();

    for (m_step = 1; m_step <= steps && !QTest::currentTestFailed(); ++m_step) {
        const qsizetype shown = m_answerer->texts().size();
        const TStep &step = drawStep();
        m_stepName = step.name;
        m_allowed.clear();
        step.run();
        if (QTest::currentTestFailed())
            break;
        for (const QString &message : m_answerer->texts().mid(shown))
            QVERIFY2(m_allowed.contains(message) || message == WriteError || message == ExportDone ||
                         message == ExportError,
                     qPrintable(QStringLiteral("unexpected message: ") + message));
        checkInvariants();
    }
    if (QTest::currentTestFailed())
        qWarning("failed at step %d (%s) of seed %u", m_step, m_stepName, seed);
    qInfo(
        "%d steps: %d saves (%d made to fail, %d refused and written in place), %d exports, %d starts, %lld "
        "message boxes answered",
        m_step - 1, m_saves, m_failedSaves, m_refusedSaves, m_exports, m_starts,
        qlonglong(m_answerer->texts().size()));
    m_window.reset();
    m_answerer.reset();
    m_cwd.reset();
    qInstallMessageHandler(PreviousHandler);
}

QTEST_MAIN(TestRandomUse)
#include "datafile.h"
#include "export.h"
#include "test_random_use.moc"
