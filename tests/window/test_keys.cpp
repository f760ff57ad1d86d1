// Every command from the keyboard: each key, with the focus in a field box,
// the search box and the list, does what its button (or a click on a line)
// does, and no box of the window takes the key for itself.
//
// The keys are written out here, never taken from the program. CTest runs
// this program offscreen (the Windows key bindings of Qt's boxes) and under
// Xvfb with the plain X11, GNOME and KDE key bindings.

#include "windowtest.h"

#include <QAccessible>
#include <QKeySequence>
#include <QMetaEnum>

using namespace cardstore;

namespace {

// Card n of the fixture (1..5); 0 stands for an empty card, 100 + n for
// card n with "Lille" typed into its town, 200 + n and 300 + n for card n
// with its first or its fourth telephone number grouped by its "Es" button.
TCard Coded(int code)
{
    if (code == 0)
        return TCard();
    const int n = code % 100;
    const std::string number = std::to_string(n);
    TCard card;
    SetCardField(card, cfDesignation, "Fiche " + number);
    SetCardField(card, cfNom, "Nom" + number);
    SetCardField(card, cfPrenom, "P" + number);
    SetCardField(card, cfTel1, code / 100 == 2 ? "01 23 45 67 8" + number : "012345678" + number);
    SetCardField(card, cfTel4, code / 100 == 3 ? "09 87 65 43 2" + number : "098765432" + number);
    if (code / 100 == 1)
        SetCardField(card, cfVillePays, "Lille");
    return card;
}

std::unique_ptr<TCardTable> Table(const QList<int> &codes)
{
    auto table = NewTable();
    for (int i = 0; i < codes.size(); ++i)
        table->card(i + 1) = Coded(codes[i]);
    return table;
}

const QList<int> FixtureCards = {1, 2, 3, 4, 5};

// What is set up after the click on the starting line, before the key.
enum TSetUp {
    suNothing,
    suTownTyped,   // "Lille" typed into the town of the current card
    suCard3Copied, // card 3 copied with "Copier", then the line clicked again
    suSearchText,  // "nom4" in the search box
    suBufferFull,  // as suCard3Copied: "Copier" is greyed
};

// What the window shows and holds after a key or a click, everything that a
// command can change.
struct TState {
    QByteArray table;
    QByteArray file;
    int line = -1;
    QString focus;
    QStringList boxes;
    QList<QByteArray> undo;
    QList<QByteArray> copy;
    bool pasteEnabled = false;
    QString found;
};

TState StateOf(TWdMain *w)
{
    TState s;
    s.table = TableBytes(w->table());
    s.file = FileBytes(QStringLiteral("Pavix.dat"));
    s.line = SelectedLine(List(w));
    // The window's own focus: a message box that was answered may have left
    // the window inactive.
    s.focus = w->focusWidget() ? w->focusWidget()->objectName() : QStringLiteral("<none>");
    s.boxes = BoxTexts(w);
    s.undo = Fields(w->undoCard());
    s.copy = Fields(w->copyCard());
    s.pasteEnabled = Button(w, "SpeedButton7")->isEnabled();
    s.found = Panel(w, "Panel6")->caption();
    return s;
}

QStringList Differences(const TState &a, const TState &b)
{
    QStringList d;
    if (a.table != b.table)
        d << QStringLiteral("cards");
    if (a.file != b.file)
        d << QStringLiteral("data file");
    if (a.line != b.line)
        d << QStringLiteral("line %1/%2").arg(a.line).arg(b.line);
    if (a.focus != b.focus)
        d << QStringLiteral("focus %1/%2").arg(a.focus, b.focus);
    if (a.boxes != b.boxes)
        d << QStringLiteral("boxes");
    if (a.undo != b.undo)
        d << QStringLiteral("snapshot");
    if (a.copy != b.copy || a.pasteEnabled != b.pasteEnabled)
        d << QStringLiteral("copy buffer");
    if (a.found != b.found)
        d << QStringLiteral("found field %1/%2").arg(a.found, b.found);
    return d;
}

// Counts the presses of one key that reach a widget: a key that a box takes
// for itself reaches it, a window key never does.
class TKeyPresses : public QObject {
public:
    TKeyPresses(QWidget *widget, const QKeySequence &key)
        : m_key(key[0])
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->keyCombination() == m_key)
            ++count;
        return false;
    }

private:
    QKeyCombination m_key;
};

void PressKey(QWidget *widget, const QKeySequence &key)
{
    const QKeyCombination k = key[0];
    QTest::keyClick(widget, k.key(), k.keyboardModifiers());
}

// The window's keys, with the standard key of the desktop's habit they
// follow, if any.
struct TWindowKey {
    const char *key;
    const char *command;
    int habit; // a QKeySequence::StandardKey, or -1
};

const TWindowKey WindowKeys[] = {
    {"Ctrl+S", "Sauver", QKeySequence::Save},
    {"Ctrl+Shift+Backspace", "Effacer", -1},
    {"Ctrl+N", "Inserrer", QKeySequence::New},
    {"Ctrl+Shift+Del", "Supprimer", -1},
    {"Ctrl+Up", "Monter fiche", -1},
    {"Ctrl+Down", "Descendre fiche", -1},
    {"Ctrl+Shift+C", "Copier", -1},
    {"Ctrl+Shift+V", "Coller", -1},
    {"Ctrl+Shift+R", "Annuler les modifications", -1},
    {"F3", "Recherche", QKeySequence::FindNext},
    {"Ctrl+Shift+E", "Es", -1},
    {"Ctrl+PgUp", "fiche précédente", -1},
    {"Ctrl+PgDown", "fiche suivante", -1},
    {"Ctrl+L", "liste", -1},
    {"Ctrl+F", "zone de recherche", QKeySequence::Find},
};

std::unique_ptr<TCardTable> KeysFixture() { return Table(FixtureCards); }

} // namespace

Q_DECLARE_METATYPE(TSetUp)

class TestKeys : public TWindowTest {
    Q_OBJECT

private slots:
    void key_data();
    void key();
    void noHabitBroken_data();
    void noHabitBroken();
    void noControlTakesTheKeys_data();
    void noControlTakesTheKeys();
    void buttonsReportTheirKeys_data();
    void buttonsReportTheirKeys();
    void groupKeyFollowsTheFocus();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return KeysFixture(); }
    // Back to the fixture on line `line`, in the data file too, then the
    // set-up and the focus given to `focus`.
    bool prepare(int line, TSetUp setUp, const QString &focus);
};

bool TestKeys::prepare(int line, TSetUp setUp, const QString &focus)
{
    TWdMain *w = window();
    // A message box answered before leaves the window inactive here, where
    // no window manager gives the focus back.
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        return false;
    // The file back to the fixture, and the window as if it had just read
    // it: a save then finds the file as the window last saw it.
    WriteDataFile(fixture());
    if (w->session().Reload().outcome != cardstore::slLoaded)
        return false;
    reset(fixture(), line);
    switch (setUp) {
    case suNothing: break;
    case suTownTyped: Type(FieldEdit(w, cfVillePays), QStringLiteral("Lille")); break;
    case suCard3Copied:
    case suBufferFull:
        ClickLine(List(w), 2);
        QTest::mouseClick(Button(w, "SpeedButton6"), Qt::LeftButton);
        ClickLine(List(w), line);
        break;
    case suSearchText: TypeOver(LineEdit(w, "EdRech"), QStringLiteral("nom4")); break;
    }
    auto *target = w->findChild<QWidget *>(focus);
    if (!target)
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([target] { return QApplication::focusWidget() == target; });
}

void TestKeys::key_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("line"); // the line clicked first
    QTest::addColumn<TSetUp>("setUp");
    QTest::addColumn<bool>("answer");        // a question answered "Oui"
    QTest::addColumn<QString>("button");     // the button the key stands for
    QTest::addColumn<int>("clickedLine");    // or the line a click chooses
    QTest::addColumn<QList<int>>("cards");   // afterwards, cards 1..6
    QTest::addColumn<int>("selected");       // afterwards, the selected line
    QTest::addColumn<QString>("focusAfter"); // empty: where it was
    QTest::addColumn<bool>("saved");         // the data file holds the cards

    struct TRow {
        const char *name;
        const char *key;
        TSetUp setUp;
        bool answer;
        const char *button;
        int clickedLine;
        QList<int> cards;
        int selected;
        const char *focusAfter;
        bool saved;
    };
    // Each starts on card 2.
    const TRow rows[] = {
        {"save", "Ctrl+S", suTownTyped, false, "SpeedButton1", -1, {1, 102, 3, 4, 5, 0}, 1, "", true},
        {"clear",
         "Ctrl+Shift+Backspace",
         suNothing,
         true,
         "SpeedButton2",
         -1,
         {1, 0, 3, 4, 5, 0},
         1,
         "",
         false},
        {"insert", "Ctrl+N", suNothing, false, "SpeedButton3", -1, {1, 0, 2, 3, 4, 5}, 1, "", false},
        {"delete", "Ctrl+Shift+Del", suNothing, true, "SpeedButton4", -1, {1, 3, 4, 5, 0, 0}, 1, "", false},
        {"move up", "Ctrl+Up", suNothing, false, "SpeedButton5", -1, {2, 1, 3, 4, 5, 0}, 0, "", false},
        {"move down", "Ctrl+Down", suNothing, false, "SpeedButton9", -1, {1, 3, 2, 4, 5, 0}, 2, "", false},
        {"copy", "Ctrl+Shift+C", suNothing, false, "SpeedButton6", -1, {1, 2, 3, 4, 5, 0}, 1, "", false},
        {"paste", "Ctrl+Shift+V", suCard3Copied, true, "SpeedButton7", -1, {1, 3, 3, 4, 5, 0}, 1, "", false},
        {"undo", "Ctrl+Shift+R", suTownTyped, false, "SpeedButton10", -1, {1, 2, 3, 4, 5, 0}, 1, "", false},
        {"search", "F3", suSearchText, false, "SpeedButton8", -1, {1, 2, 3, 4, 5, 0}, 3, "EdRech", false},
        {"next card", "Ctrl+PgDown", suNothing, false, "", 2, {1, 2, 3, 4, 5, 0}, 2, "Ed04", false},
        {"previous card", "Ctrl+PgUp", suNothing, false, "", 0, {1, 2, 3, 4, 5, 0}, 0, "Ed04", false},
        {"to the list", "Ctrl+L", suNothing, false, "", -1, {1, 2, 3, 4, 5, 0}, 1, "ListBox1", false},
        {"to the search box", "Ctrl+F", suNothing, false, "", -1, {1, 2, 3, 4, 5, 0}, 1, "EdRech", false},
        // The "Es" key outside the telephone boxes does nothing.
        {"group digits", "Ctrl+Shift+E", suNothing, false, "", -1, {1, 2, 3, 4, 5, 0}, 1, "", false},
        // Greyed buttons: their keys do nothing either.
        {"paste, buffer empty",
         "Ctrl+Shift+V",
         suNothing,
         false,
         "SpeedButton7",
         -1,
         {1, 2, 3, 4, 5, 0},
         1,
         "",
         false},
        {"copy, buffer full",
         "Ctrl+Shift+C",
         suBufferFull,
         false,
         "SpeedButton6",
         -1,
         {1, 2, 3, 4, 5, 0},
         1,
         "",
         false},
    };
    for (const char *focus : {"Ed06", "EdRech", "ListBox1"}) {
        for (const TRow &r : rows) {
            QTest::addRow("%s from %s", r.name, focus)
                << QString::fromLatin1(r.key) << QString::fromLatin1(focus) << 1 << r.setUp << r.answer
                << QString::fromLatin1(r.button) << r.clickedLine << r.cards << r.selected
                << QString::fromLatin1(r.focusAfter) << r.saved;
        }
    }
    // In a telephone box, the "Es" key groups that box's number, as its
    // button does; the other boxes keep theirs.
    QTest::addRow("group digits from Ed08") << "Ctrl+Shift+E"
                                            << "Ed08" << 1 << suNothing << false << "SpeedButton11" << -1
                                            << QList<int>{1, 202, 3, 4, 5, 0} << 1 << "" << false;
    QTest::addRow("group digits from Ed11") << "Ctrl+Shift+E"
                                            << "Ed11" << 1 << suNothing << false << "SpeedButton14" << -1
                                            << QList<int>{1, 302, 3, 4, 5, 0} << 1 << "" << false;
    // No line above the first nor below the last: nothing happens.
    QTest::addRow("previous card from card 1")
        << "Ctrl+PgUp"
        << "Ed06" << 0 << suNothing << false << "" << -1 << QList<int>{1, 2, 3, 4, 5, 0} << 0 << "" << false;
    QTest::addRow("next card from card 999") << "Ctrl+PgDown"
                                             << "Ed06" << 998 << suNothing << false << "" << -1
                                             << QList<int>{1, 2, 3, 4, 5, 0} << 998 << "" << false;
}

void TestKeys::key()
{
    QFETCH(QString, key);
    QFETCH(QString, focus);
    QFETCH(int, line);
    QFETCH(TSetUp, setUp);
    QFETCH(bool, answer);
    QFETCH(QString, button);
    QFETCH(int, clickedLine);
    QFETCH(QList<int>, cards);
    QFETCH(int, selected);
    QFETCH(QString, focusAfter);
    QFETCH(bool, saved);

    TWdMain *w = window();
    const QKeySequence sequence(key);
    QVERIFY(prepare(line, setUp, focus));
    const TState before = StateOf(w);
    QStringList answers;
    if (answer)
        answers << QStringLiteral("&Oui");
    QStringList asked;
    {
        TBoxAnswerer byKey(answers);
        // A window key never reaches the box. The keys of greyed buttons, and
        // the "Es" key outside the telephone boxes, are no window keys: they
        // reach the box, which leaves them alone.
        const bool windowKey = button.isEmpty() ? key != QLatin1String("Ctrl+Shift+E")
                                                : Button(w, qPrintable(button))->isEnabled();
        QWidget *focused = QApplication::focusWidget();
        TKeyPresses presses(focused, sequence);
        PressKey(focused, sequence);
        QCOMPARE(presses.count, windowKey ? 0 : 1);
        asked = byKey.texts();
    }
    QCOMPARE(asked.size(), answer ? 1 : 0);
    const TState byKeyState = StateOf(w);

    // What the key should have done.
    auto expected = Table(cards);
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    QCOMPARE(byKeyState.line, selected);
    QCOMPARE(byKeyState.focus, focusAfter.isEmpty() ? focus : focusAfter);
    QCOMPARE(byKeyState.file, TableBytes(saved ? *expected : fixture()));
    if (button.isEmpty() && clickedLine < 0) {
        // A key of its own: nothing but the focus changes.
        TState unchanged = before;
        unchanged.focus = byKeyState.focus;
        QCOMPARE(Differences(byKeyState, unchanged), QStringList());
        return;
    }

    // The same as the button or the click, from the same start.
    QVERIFY(prepare(line, setUp, focus));
    TBoxAnswerer byClick(answers);
    if (!button.isEmpty())
        QTest::mouseClick(Button(w, qPrintable(button)), Qt::LeftButton);
    else
        ClickLine(List(w), clickedLine);
    QCOMPARE(byClick.texts(), asked);
    QCOMPARE(Differences(byKeyState, StateOf(w)), QStringList());
}

// A key that the desktop gives a meaning (Qt's standard keys, which its boxes
// follow) keeps that meaning: the window's keys are either free or the
// desktop's own key for the same command.
void TestKeys::noHabitBroken_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("habit");
    for (const TWindowKey &k : WindowKeys)
        QTest::newRow(k.key) << QString::fromLatin1(k.key) << k.habit;
}

void TestKeys::noHabitBroken()
{
    QFETCH(QString, key);
    QFETCH(int, habit);
    const QKeySequence sequence(key);
    const QMetaEnum standard = QMetaEnum::fromType<QKeySequence::StandardKey>();
    QStringList meanings;
    for (int i = 0; i < standard.keyCount(); ++i) {
        const auto which = QKeySequence::StandardKey(standard.value(i));
        if (QKeySequence::keyBindings(which).contains(sequence) && standard.value(i) != habit)
            meanings << QString::fromLatin1(standard.key(i));
    }
    QCOMPARE(meanings, QStringList());
    if (habit >= 0)
        QVERIFY(QKeySequence::keyBindings(QKeySequence::StandardKey(habit)).contains(sequence));
}

// No control that takes the focus claims a window key before the window
// does (a box claims the keys it edits with).
void TestKeys::noControlTakesTheKeys_data()
{
    QTest::addColumn<QString>("key");
    for (const TWindowKey &k : WindowKeys)
        QTest::newRow(k.key) << QString::fromLatin1(k.key);
}

void TestKeys::noControlTakesTheKeys()
{
    QFETCH(QString, key);
    TWdMain *w = window();
    reset(fixture(), 1);
    const QKeyCombination k = QKeySequence(key)[0];
    QStringList claimed;
    int focusable = 0;
    const QList<QWidget *> widgets = w->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible())
            continue;
        ++focusable;
        QKeyEvent override(QEvent::ShortcutOverride, k.key(), k.keyboardModifiers());
        override.ignore();
        QApplication::sendEvent(widget, &override);
        if (override.isAccepted())
            claimed << widget->objectName();
    }
    QCOMPARE(claimed, QStringList());
    // The list, three counters, 13 field boxes, the search box, two ticks.
    QVERIFY2(focusable >= 20, qPrintable(QString::number(focusable)));
}

// Assistive technology reports each button's key as the key binding of its
// press action; the hints stay as they are.
void TestKeys::buttonsReportTheirKeys_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key");
    const std::pair<const char *, const char *> buttons[] = {
        {"SpeedButton1", "Ctrl+S"},        {"SpeedButton2", "Ctrl+Shift+Backspace"},
        {"SpeedButton3", "Ctrl+N"},        {"SpeedButton4", "Ctrl+Shift+Del"},
        {"SpeedButton5", "Ctrl+Up"},       {"SpeedButton9", "Ctrl+Down"},
        {"SpeedButton6", "Ctrl+Shift+C"},  {"SpeedButton7", "Ctrl+Shift+V"},
        {"SpeedButton10", "Ctrl+Shift+R"}, {"SpeedButton8", "F3"},
    };
    for (const auto &[button, key] : buttons)
        QTest::newRow(button) << QString::fromLatin1(button) << QString::fromLatin1(key);
}

void TestKeys::buttonsReportTheirKeys()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QToolButton *b = Button(window(), qPrintable(button));
    QCOMPARE(b->shortcut(), QKeySequence(key));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
    QVERIFY(iface && iface->actionInterface());
    QCOMPARE(iface->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{key});
}

// The "Es" key is the key of the button beside the telephone box that has
// the focus, and of no button while the focus is elsewhere.
void TestKeys::groupKeyFollowsTheFocus()
{
    TWdMain *w = window();
    reset(fixture(), 1);
    const char *const esButtons[] = {"SpeedButton11", "SpeedButton12", "SpeedButton13", "SpeedButton14"};
    for (int focused : {8, 9, 10, 11, 4, 0}) {
        QWidget *target = focused ? static_cast<QWidget *>(FieldEdit(w, focused)) : LineEdit(w, "EdRech");
        target->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        for (int f = 8; f <= 11; ++f) {
            QToolButton *es = Button(w, esButtons[f - 8]);
            const QKeySequence expected =
                f == focused ? QKeySequence(QStringLiteral("Ctrl+Shift+E")) : QKeySequence();
            QCOMPARE(es->shortcut(), expected);
            QCOMPARE(QAccessible::queryAccessibleInterface(es)->actionInterface()->keyBindingsForAction(
                         QAccessibleActionInterface::pressAction()),
                     QStringList{expected.toString()});
        }
    }
}

QTEST_MAIN(TestKeys)
#include "test_keys.moc"
