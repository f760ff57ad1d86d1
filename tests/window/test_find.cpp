// "Trouver une fiche": the menu item and its key, the results as the text is
// typed (accents, capitals, ligatures and telephone digits through the real
// fold), choosing a card with Enter or a double click as a click on its line
// does, Escape, the line said when nothing matches, the names a screen reader
// reads; and the beep of a box at its field's limit.

#include "windowtest.h"

#include "finddialog.h"
#include "textfold.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>

#include <functional>

using namespace cardstore;

namespace {

// Eleven cards as a new user would type them.
std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Anne"}, {cfTel1, "01 23 45 67 89"}});
    table->card(2) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Léa"}, {cfVillePays, "Lille"}});
    table->card(3) = MakeCard({{cfNom, "Ménard"}, {cfPrenom, "Paul"}, {cfTel2, "06 12 34 56 78"}});
    table->card(4) = MakeCard({{cfDesignation, "Société Générale"}, {cfRue, "12 rue de la Paix"}});
    // With both a designation and a name, the result line puts the name first and the designation
    // after the dash. Card 4 has no name, and its designation stands alone.
    table->card(5) = MakeCard({{cfDesignation, "Boucherie"}, {cfNom, "Bœuf"}, {cfPrenom, "Jean"}});
    table->card(6) = MakeCard({{cfDesignation, "Mairie de Lille"}, {cfTel1, "03.20.49.50.00"}});
    table->card(7) = MakeCard({{cfNom, "Strauß"}, {cfPrenom, "Lætitia"}, {cfMail1, "l.strauss@exemple.fr"}});
    table->card(8) = MakeCard({{cfNom, "Français"}, {cfPrenom, "Hélène"}, {cfCommentaire, "ÉLÈVE"}});
    // The telephone numbers are written with blanks, dots or dashes on purpose: "0612" has to find
    // both "06 12 34 56 78" on card 3 and "06-12-00-00-00" here.
    table->card(9) = MakeCard({{cfNom, "Anne"}, {cfPrenom, "Claire"}, {cfTel3, "06-12-00-00-00"}});
    table->card(10) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Marc"}});
    // Card 11 is left out. The second Ménard must therefore be listed as 12, its card number,
    // which a count of the filled cards would not give.
    table->card(12) = MakeCard({{cfNom, "MÉNARD"}, {cfPrenom, "Pierre"}});
    return table;
}

// The results as the eye reads them, one line each.
QStringList Lines(const TFindDialog *dialog)
{
    // The line said when nothing matches is an item of the list as well, so it comes back here
    // like a result.
    QStringList lines;
    for (int i = 0; i < dialog->results()->count(); ++i)
        lines << dialog->results()->item(i)->text();
    return lines;
}

QAccessibleInterface *Accessible(QObject *object) { return QAccessible::queryAccessibleInterface(object); }

// What a screen reader reads for result line `line`.
QString SpokenResult(const TFindDialog *dialog, int line)
{
    // The spoken name differs from the text shown: "3  Ménard Paul" is read as "Fiche 3 : Ménard
    // Paul". Without a cell, the text returned names the line asked for, so a failed comparison
    // tells where it went wrong.
    QAccessibleTableInterface *table = Accessible(dialog->results())->tableInterface();
    QAccessibleInterface *cell = table ? table->cellAt(line, 0) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell %1>").arg(line);
}

// Opens "Trouver une fiche" with its key, sent to `from` (the window's focus
// when none), runs act in the open dialog, then closes the dialog with
// Escape if act left it open. True when the dialog opened.
bool WithFindDialog(TWdMain *w, const std::function<void(TFindDialog *)> &act, QWidget *from = nullptr)
{
    // The dialog is modal and runs its own event loop, so the key click further down returns only
    // when the dialog has closed. The work in the dialog is therefore done by a timer that fires
    // inside that loop.
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TFindDialog *>(QApplication::activeModalWidget());
        // The timer fires until the dialog is up and visible. Since act may itself let events run,
        // `opened` is set before act is called, so that it cannot be started a second time.
        if (opened || !dialog || !dialog->isVisible())
            return;
        opened = true;
        poll.stop();
        // Without a window manager nothing activates a new window: as in
        // TStartedWindow, ask, as a click would.
        dialog->activateWindow();
        // When the dialog does not become active in time, act is skipped though `opened` stays
        // true. The result says that the dialog opened, not that act ran, so callers check what
        // act recorded.
        if (QTest::qWaitForWindowActive(dialog))
            act(dialog);
        // A dialog left open would keep the key click below from returning, and the test would
        // hang there.
        if (dialog->isVisible())
            QTest::keyClick(dialog->textBox(), Qt::Key_Escape);
    });
    // The timer has to run before the key is sent, because nothing after that call is reached
    // while the dialog is open.
    poll.start(5);
    QTest::keyClick(from ? from : w->focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    // Nor is the window active again once the dialog is gone.
    w->activateWindow();
    // The wait stands first so that it is done even if no dialog opened, and the next step starts
    // with an active window.
    return QTest::qWaitForWindowActive(w) && opened;
}

// Everything choosing a card can change.
struct TState {
    // The whole table as bytes, so a change to a card that is not shown is noticed too.
    QByteArray table;
    int line = -1;
    QString focus;
    QStringList boxes;
    QList<QByteArray> undo;
    // What RowColourFaults reports, which is not empty while a search hit is highlighted.
    QString colours;
    // The caption of Panel6, where the search box names the field of its hit, such as "Nom".
    QString found;
    QString edit1;

    bool operator==(const TState &o) const
    {
        // A member added to TState must be added here as well, or a difference in it goes
        // unnoticed.
        return table == o.table && line == o.line && focus == o.focus && boxes == o.boxes && undo == o.undo &&
            colours == o.colours && found == o.found && edit1 == o.edit1;
    }
};

TState StateOf(TWdMain *w)
{
    // The values are matched to the members by position, so their order must stay that of the
    // declaration.
    return {TableBytes(w->table()),
            SelectedLine(List(w)),
            w->focusWidget() ? w->focusWidget()->objectName() : QStringLiteral("<none>"),
            BoxTexts(w),
            Fields(w->undoCard()),
            RowColourFaults(w),
            Panel(w, "Panel6")->caption(),
            LineEdit(w, "Edit1")->text()};
}

char *Describe(const TState &s)
{
    // The table and the undo card are compared but not printed: two states that print alike and
    // yet differ do so in one of these. The five texts go into a single arg() call, which fills
    // their places in one pass, so a "%1" inside a box's text is not taken for a place to fill.
    // QTest::toString allocates the text, and the caller frees it.
    return QTest::toString(QStringLiteral("line %1, focus %2, Edit1 %3, colours [%4], found [%5], boxes %6")
                               .arg(s.line)
                               .arg(s.focus, s.edit1, s.colours, s.found, s.boxes.join(QLatin1Char('|'))));
}

} // namespace

namespace QTest {
// The specialization has to be in namespace QTest and stand before the first QCOMPARE of two
// TState values, which would otherwise instantiate the general template.
template<>
char *toString(const TState &s)
{
    return Describe(s);
}
} // namespace QTest

class TestFind : public TWindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuItem();
    // Qt Test pairs the two by name: the function ending in _data fills the table, then its
    // partner runs once for each row.
    void keyOpensFromEveryBox_data();
    void keyOpensFromEveryBox();
    void fold_data();
    void fold();
    void results_data();
    void results();
    void resultsFollowTyping();
    void chooseAsAClickOnItsLine_data();
    void chooseAsAClickOnItsLine();
    void cursorGoesAlongToTheLine();
    void escapeChangesNothing();
    void nothingMatches();
    void accessibility();
    void countAnnounced();
    void focusStaysInTheBox();
    void searchBoxUnchanged();
    void beepAtTheLimit_data();
    void beepAtTheLimit();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
    // Calls of the limit beep since init() or since a test last set it to zero.
    int m_beeps = 0;
};

void TestFind::init()
{
    reset(fixture(), 0);
    m_beeps = 0;
    // The real beep is replaced by a counter. The lambda holds `this`, and cleanup() replaces it
    // with an empty function after each row.
    SetLimitBeep([this] { ++m_beeps; });
}

void TestFind::cleanup() { SetLimitBeep({}); }

void TestFind::menuItem()
{
    TWdMain *w = window();
    QAction *item = MenuItem(w, "MenuItem13");
    // The text keeps the "&" that marks the access key, whereas the name a screen reader gets,
    // compared below, is without it.
    QCOMPARE(item->text(), QStringLiteral("&Trouver une fiche..."));
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    QVERIFY(item->isEnabled());
    auto *fichier = w->findChild<QMenu *>(QStringLiteral("MenuItem1"));
    QVERIFY(fichier->actions().contains(item));
    // A screen reader is told the key with the item.
    QString key;
    QAccessibleInterface *menu = Accessible(fichier);
    // If no child of the menu bears the name, `key` stays empty and the comparison after the loop
    // fails.
    for (int i = 0; i < menu->childCount(); ++i) {
        if (menu->child(i)->text(QAccessible::Name) == QLatin1String("Trouver une fiche..."))
            key = menu->child(i)->text(QAccessible::Accelerator);
    }
    QCOMPARE(key, QStringLiteral("Ctrl+Shift+F"));

    // The item itself opens the dialog, empty.
    bool opened = false;
    // Queued before the item is triggered, since trigger() does not return while the dialog is
    // open. The timer then fires in the dialog's own loop.
    QTimer::singleShot(0, w, [&opened] {
        auto *dialog = qobject_cast<TFindDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // One flag stands for three conditions: the right title, an empty box and an empty list.
        opened = dialog->windowTitle() == QStringLiteral("Trouver une fiche") &&
            dialog->textBox()->text().isEmpty() && dialog->results()->count() == 0;
        // Ends the dialog's loop, and with it the trigger() call below.
        dialog->reject();
    });
    item->trigger();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QVERIFY(opened);
}

void TestFind::keyOpensFromEveryBox_data()
{
    QTest::addColumn<QString>("from");
    QTest::newRow("Nom") << "Ed04";
    QTest::newRow("Mail 2") << "Ed13";
    QTest::newRow("search box") << "EdRech";
    QTest::newRow("list") << "ListBox1";
}

void TestFind::keyOpensFromEveryBox()
{
    QFETCH(QString, from);
    TWdMain *w = window();
    auto *widget = Control<QWidget>(w, from);
    widget->setFocus();
    // Taken after the focus is set, so the comparison at the end also requires the cursor to be
    // back in the widget the key was sent from.
    const TState before = StateOf(w);
    // False at the start, so the check fails if the lambda never ran.
    bool focusInBox = false;
    QVERIFY(WithFindDialog(
        w, [&](TFindDialog *dialog) { focusInBox = dialog->focusWidget() == dialog->textBox(); }, widget));
    QVERIFY(focusInBox);
    QCOMPARE(StateOf(w), before);
}

void TestFind::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("capitals") << "MENARD Paul"
                              << "menard paul";
    QTest::newRow("acute, capital") << "MÉNARD"
                                    << "menard";
    QTest::newRow("e with every accent") << "éèêëÉÈÊË"
                                         << "eeeeeeee";
    QTest::newRow("cedilla") << "Ça français"
                             << "ca francais";
    QTest::newRow("other marks") << "àâäîïôöùûüÿñ"
                                 << "aaaiioouuuyn";
    // Some letters fold to two: "Bœuf" has four and "boeuf" five. A position in the folded text is
    // therefore not a position in the original.
    QTest::newRow("oe") << "Bœuf ŒUVRE"
                        << "boeuf oeuvre";
    QTest::newRow("ae") << "Lætitia ÆSOPE"
                        << "laetitia aesope";
    QTest::newRow("sharp s") << "Straße STRAẞE"
                             << "strasse strasse";
    QTest::newRow("fi ligature") << "ﬁn"
                                 << "fin";
    // Here the accent is a character of its own after the "e", and must vanish just as the one
    // inside "é" does.
    QTest::newRow("accent typed apart") << QStringLiteral("Me\u0301nard") << "menard";
    QTest::newRow("full-width") << "ＡＢ１２"
                                << "ab12";
    QTest::newRow("no-break space") << QStringLiteral("06\u00A012") << "06 12";
    // The fold keeps blanks and signs in a number. That "0612" finds "06 12" is thus not the work
    // of this fold alone.
    QTest::newRow("digits and signs") << "+33 (0)6.12-34/56"
                                      << "+33 (0)6.12-34/56";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFind::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    // toStdString() and fromStdString() convert to and from UTF-8, so the fold is given and
    // returns UTF-8 bytes.
    QCOMPARE(QString::fromStdString(FoldForFinding(text.toStdString())), folded);
}

void TestFind::results_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("menard") << "menard" << QStringList{"3  Ménard Paul", "12  MÉNARD Pierre"};
    QTest::newRow("MENARD") << "MENARD" << QStringList{"3  Ménard Paul", "12  MÉNARD Pierre"};
    QTest::newRow("MÉNARD") << "MÉNARD" << QStringList{"3  Ménard Paul", "12  MÉNARD Pierre"};
    QTest::newRow("societe") << "societe" << QStringList{"4  Société Générale"};
    QTest::newRow("boeuf") << "boeuf" << QStringList{"5  Bœuf Jean — Boucherie"};
    QTest::newRow("boucherie") << "boucherie" << QStringList{"5  Bœuf Jean — Boucherie"};
    // All the words must be found, in either order and in different fields: card 9 has only "anne"
    // and card 10 only "dupont", so neither is listed.
    QTest::newRow("anne dupont") << "anne dupont" << QStringList{"1  Dupont Anne"};
    QTest::newRow("dupont") << "Dupont" << QStringList{"1  Dupont Anne", "10  Dupont Marc"};
    // Results come in card order. Card 9 has Anne as its "Nom" but still follows card 1, where it
    // is the "Prénom".
    QTest::newRow("anne") << "anne" << QStringList{"1  Dupont Anne", "9  Anne Claire"};
    QTest::newRow("0612") << "0612"
                          << QStringList{"3  Ménard Paul — Tel2 : 06 12 34 56 78",
                                         "9  Anne Claire — Tel3 : 06-12-00-00-00"};
    // Signs typed in the query are passed over as well: "06.12" gives the same lines as "0612",
    // though neither number contains a dot.
    QTest::newRow("06.12") << "06.12"
                           << QStringList{"3  Ménard Paul — Tel2 : 06 12 34 56 78",
                                          "9  Anne Claire — Tel3 : 06-12-00-00-00"};
    QTest::newRow("0320 by the town hall")
        << "0320" << QStringList{"6  Mairie de Lille — Tel1 : 03.20.49.50.00"};
    // A field is added after the dash when the words are not in what the line already shows.
    // "Lille" is in card 2's town, so the field is named, but it is in card 6's title, so nothing
    // is added.
    QTest::newRow("lille") << "lille"
                           << QStringList{"2  Martin Léa — Ville & Pays : Lille", "6  Mairie de Lille"};
    // The mail address of this card matches too, but the name already does, so no field is added
    // to the line.
    QTest::newRow("strauss") << "strauss" << QStringList{"7  Strauß Lætitia"};
    QTest::newRow("STRAUSS and laetitia") << "STRAUSS laetitia" << QStringList{"7  Strauß Lætitia"};
    QTest::newRow("eleve") << "eleve" << QStringList{"8  Français Hélène — Commentaire : ÉLÈVE"};
    QTest::newRow("helene francais") << "helene francais" << QStringList{"8  Français Hélène"};
    QTest::newRow("empty") << "" << QStringList{};
    // Blanks hold no word to look for. The list stays empty: neither all the cards nor the line
    // saying that nothing matches.
    QTest::newRow("blanks") << "   " << QStringList{};
}

void TestFind::results()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TWdMain *w = window();
    // Copied while the dialog is open and compared after it has closed.
    QStringList shown;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        Type(dialog->textBox(), text);
        shown = Lines(dialog);
    }));
    QCOMPARE(shown, lines);
}

// Every keystroke lists again, and so does a deletion, down to the empty text.
void TestFind::resultsFollowTyping()
{
    TWdMain *w = window();
    QList<QStringList> steps;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        // The texts after each key are "d", "du", "dup", "dup " and "dup m", kept as steps 0 to 4.
        // The Backspace gives step 5 and the deletion of the whole text step 6.
        for (const char *typed : {"d", "u", "p", " ", "m"}) {
            Type(dialog->textBox(), QString::fromLatin1(typed));
            steps << Lines(dialog);
        }
        QTest::keyClick(dialog->textBox(), Qt::Key_Backspace);
        steps << Lines(dialog);
        QTest::keyClick(dialog->textBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->textBox(), Qt::Key_Delete);
        steps << Lines(dialog);
    }));
    const QStringList dupont{"1  Dupont Anne", "10  Dupont Marc"};
    // A single letter matches anywhere in a word: "d" is the last letter of "Ménard". Card 4 has
    // it only in its street, which is why that field is shown.
    QCOMPARE(steps.value(0),
             (QStringList{"1  Dupont Anne", "3  Ménard Paul", "4  Société Générale — Rue : 12 rue de la Paix",
                          "6  Mairie de Lille", "10  Dupont Marc", "12  MÉNARD Pierre"}));
    QCOMPARE(steps.value(2), dupont);
    // The blank ends a word without starting another, so the results stay those of "dup".
    QCOMPARE(steps.value(3), dupont);
    // "m" must now be found too: "Marc" has it, while nothing on the card of Dupont Anne does.
    QCOMPARE(steps.value(4), QStringList{"10  Dupont Marc"});
    QCOMPARE(steps.value(5), dupont);
    QCOMPARE(steps.value(6), QStringList{});
}

void TestFind::chooseAsAClickOnItsLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("card");
    // The first result is current as soon as the list is filled, so Enter alone takes card 3.
    QTest::newRow("Enter") << "menard"
                           << "Enter" << 3;
    QTest::newRow("keypad Enter") << "menard"
                                  << "KeypadEnter" << 3;
    QTest::newRow("Down, then Enter") << "menard"
                                      << "Down Enter" << 12;
    // The two results are rows 0 and 1. Down goes to 1, the second Down stays there, and Up
    // returns to 0, card 1. If the rows wrapped round, the same keys would end on card 10.
    QTest::newRow("Down, Down, Up, then Enter") << "dupont"
                                                << "Down Down Up Enter" << 1;
    QTest::newRow("Page Down, then Enter") << "dupont"
                                           << "PageDown Enter" << 10;
    QTest::newRow("Enter in the list") << "dupont"
                                       << "Tab Down Enter" << 10;
    // Split at its blanks, this gives "double", "click" and "2nd". The loop acts on the first and
    // stops. The row it clicks is the second result, card 9.
    QTest::newRow("double click") << "0612"
                                  << "double click 2nd" << 9;
}

// The card chosen becomes current as by a click on its line: selected, shown,
// its snapshot taken, the colours of a search hit gone, the cursor in "Nom";
// no card changes.
void TestFind::chooseAsAClickOnItsLine()
{
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(int, card);
    TWdMain *w = window();

    // From another card, with a search hit highlighted and the cursor in the
    // search box: first a click on the line, then the same with the dialog.
    const auto searched = [this, w] {
        // Starts on card 2, which no row chooses, so the chosen line always differs from the
        // starting one.
        reset(fixture(), 1);
        TypeOver(LineEdit(w, "EdRech"), QStringLiteral("lille"));
        QTest::keyClick(LineEdit(w, "EdRech"), Qt::Key_Return);
        // Makes sure a hit is highlighted, for without one the test could not show that choosing a
        // card clears the colours.
        QVERIFY(!RowColourFaults(w).isEmpty());
    };
    searched();
    ClickLine(List(w), card - 1);
    // The expected state comes from a real click rather than from written values, so the dialog is
    // held to whatever a click does.
    const TState clicked = StateOf(w);
    searched();

    bool closed = false;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        Type(dialog->textBox(), text);
        // Keys go to this widget whichever one has the cursor. Without a "Tab" step, the later
        // keys still reach the box after Down has moved the cursor to the list, so the box has to
        // act on them itself.
        QWidget *keys = dialog->textBox();
        for (const QString &step : how.split(QLatin1Char(' '))) {
            if (step == QLatin1String("Enter"))
                QTest::keyClick(keys, Qt::Key_Return);
            else if (step == QLatin1String("KeypadEnter"))
                QTest::keyClick(keys, Qt::Key_Enter, Qt::KeypadModifier);
            else if (step == QLatin1String("Down"))
                QTest::keyClick(keys, Qt::Key_Down);
            else if (step == QLatin1String("Up"))
                QTest::keyClick(keys, Qt::Key_Up);
            else if (step == QLatin1String("PageDown"))
                QTest::keyClick(keys, Qt::Key_PageDown);
            else if (step == QLatin1String("Tab"))
                keys = dialog->results(), keys->setFocus();
            else if (step == QLatin1String("double")) {
                QListWidget *list = dialog->results();
                // visualItemRect() is in viewport coordinates, so the mouse events go to the
                // viewport and not to the list widget.
                const QPoint at = list->visualItemRect(list->item(1)).center();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
                break;
            }
        }
        // Read inside the lambda, because WithFindDialog closes a dialog that is still open and
        // the difference would be lost.
        closed = !dialog->isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(StateOf(w), clicked);
    QCOMPARE(w->focusWidget(), FieldEdit(w, cfNom));
}

// Moving from the box takes the cursor to the line, where a screen reader
// reads it; typing there goes on into the box, which takes the cursor back.
void TestFind::cursorGoesAlongToTheLine()
{
    TWdMain *w = window();
    QStringList seen;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        // Notes which widget has the cursor, the current row and the text of the box, for example
        // "FindResults 1 dupont".
        const auto look = [&] {
            seen << dialog->focusWidget()->objectName() + QLatin1Char(' ') +
                    QString::number(dialog->results()->currentRow()) + QLatin1Char(' ') +
                    dialog->textBox()->text();
        };
        Type(dialog->textBox(), QStringLiteral("dupont"));
        QTest::keyClick(dialog->textBox(), Qt::Key_Down);
        look();
        QTest::keyClick(dialog->results(), Qt::Key_Up);
        look();
        // Sent to the list, yet the text lands in the box as "dupont m", which leaves one result,
        // at row 0.
        Type(dialog->results(), QStringLiteral(" m"));
        look();
        QTest::keyClick(dialog->textBox(), Qt::Key_Up);
        // The Up before it put the cursor on the line again. Backspace, sent to the list, removes
        // the "m" in the box and leaves "dupont " with its blank.
        QTest::keyClick(dialog->results(), Qt::Key_Backspace);
        look();
        QTest::keyClick(dialog->textBox(), Qt::Key_PageDown);
        // Left moves the box's cursor before the last blank, and Delete removes that blank. Had
        // Left been lost, Delete at the end of the text would do nothing and "dupont " would
        // remain.
        QTest::keyClick(dialog->results(), Qt::Key_Left);
        QTest::keyClick(dialog->results(), Qt::Key_Delete);
        look();
    }));
    QCOMPARE(seen,
             (QStringList{"FindResults 1 dupont", "FindResults 0 dupont", "FindText 0 dupont m",
                          "FindText 0 dupont ", "FindText 0 dupont"}));
}

void TestFind::escapeChangesNothing()
{
    TWdMain *w = window();
    reset(fixture(), 5);
    LineEdit(w, "EdRech")->setFocus();
    const TState before = StateOf(w);
    bool closed = false;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        Type(dialog->textBox(), QStringLiteral("menard"));
        // Makes the second result, card 12, current, so that Escape has a choice to give up.
        QTest::keyClick(dialog->textBox(), Qt::Key_Down);
        QTest::keyClick(dialog->textBox(), Qt::Key_Escape);
        closed = !dialog->isVisible();
    }));
    QVERIFY(closed);
    QCOMPARE(StateOf(w), before);
    // Compared with the fixture as well, not just with the state taken when the test began.
    QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
}

// One line says so, and it cannot be chosen: Enter leaves the dialog open.
void TestFind::nothingMatches()
{
    TWdMain *w = window();
    const TState before = StateOf(w);
    QStringList lines;
    bool open = false;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        // "menard" alone finds two cards. The second word finds none, and that is enough to leave
        // no result.
        Type(dialog->textBox(), QStringLiteral("menard zzz"));
        lines = Lines(dialog);
        QTest::keyClick(dialog->textBox(), Qt::Key_Down);
        QTest::keyClick(dialog->textBox(), Qt::Key_Return);
        QListWidget *list = dialog->results();
        // Item 0 is the message itself, and neither a click nor a double click on it may choose
        // anything.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // Must be read here, before WithFindDialog sends its own Escape.
        open = dialog->isVisible();
    }));
    QCOMPARE(lines, QStringList{"Aucune fiche ne correspond."});
    QVERIFY(open);
    QCOMPARE(StateOf(w), before);
}

void TestFind::accessibility()
{
    TWdMain *w = window();
    QStringList names;
    QStringList spoken;
    QStringList counts;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        names << Accessible(dialog->textBox())->text(QAccessible::Name)
              << Accessible(dialog->results())->text(QAccessible::Name);
        Type(dialog->textBox(), QStringLiteral("menard"));
        spoken << SpokenResult(dialog, 0) << SpokenResult(dialog, 1);
        // The number of results is given as the accessible description of the box. It follows the
        // text: "menard" two, "menard paul" one, "menard pauline" none, and no description once
        // the box is empty.
        counts << Accessible(dialog->textBox())->text(QAccessible::Description);
        Type(dialog->textBox(), QStringLiteral(" paul"));
        counts << Accessible(dialog->textBox())->text(QAccessible::Description);
        Type(dialog->textBox(), QStringLiteral("ine"));
        counts << Accessible(dialog->textBox())->text(QAccessible::Description);
        QTest::keyClick(dialog->textBox(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->textBox(), Qt::Key_Delete);
        counts << Accessible(dialog->textBox())->text(QAccessible::Description);
    }));
    // The lines read once each: offscreen no one listens, so Qt keeps the
    // lines it made for the first reader and would not see them replaced.
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        Type(dialog->textBox(), QStringLiteral("zzz"));
        spoken << SpokenResult(dialog, 0);
    }));
    QCOMPARE(names, (QStringList{"Trouver une fiche", "Fiches trouvées"}));
    QCOMPARE(
        spoken,
        (QStringList{"Fiche 3 : Ménard Paul", "Fiche 12 : MÉNARD Pierre", "Aucune fiche ne correspond."}));
    QCOMPARE(counts,
             (QStringList{"2 fiches trouvées", "1 fiche trouvée", "Aucune fiche ne correspond.", QString()}));
}

// The count is said when it changes, and only then: a change of the box's
// description, which a screen reader reads for the box that has the cursor.
void TestFind::countAnnounced()
{
    if (!QAccessible::isActive())
        QSKIP("no assistive technology listens here: run on the accessibility bus");
    TWdMain *w = window();
    QStringList said;
    // An update handler is a plain function pointer, so its lambda can capture nothing. It reaches
    // the local list through this static pointer, which is set again on each run.
    static QStringList *s_said = nullptr;
    s_said = &said;
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            // Other events arrive here too, and only a changed description of the text box counts.
            if (event->type() == QAccessible::DescriptionChanged && event->object() &&
                event->object()->objectName() == QLatin1String("FindText"))
                *s_said << event->accessibleInterface()->text(QAccessible::Description);
        });
    QVERIFY(
        WithFindDialog(w, [&](TFindDialog *dialog) { Type(dialog->textBox(), QStringLiteral("dupont m")); }));
    // Puts the former handler back, so nothing more is written through the pointer to the local
    // list.
    QAccessible::installUpdateHandler(previous);
    // "d" finds six cards, "du" to "dupont " two, "dupont m" one.
    QCOMPARE(said, (QStringList{"6 fiches trouvées", "2 fiches trouvées", "1 fiche trouvée"}));
}

// While the user types, the cursor and the screen reader stay in the box:
// no focus event goes to a line of the list, neither to the first line of
// each new list nor, after a text that finds nothing, to a line gone.
void TestFind::focusStaysInTheBox()
{
    if (!QAccessible::isActive())
        QSKIP("no assistive technology listens here: run on the accessibility bus");
    TWdMain *w = window();
    QStringList focused;
    static QStringList *s_focused = nullptr;
    s_focused = &focused;
    bool inBox = true;
    QVERIFY(WithFindDialog(w, [&](TFindDialog *dialog) {
        // Installed once the dialog is open and removed before it closes, so the focus events of
        // opening and closing are not recorded.
        const QAccessible::UpdateHandler previous =
            QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
                // The object name and the child index are kept together, so a failure shows which
                // line received the focus.
                if (event->type() == QAccessible::Focus && event->object())
                    *s_focused
                        << QStringLiteral("%1 %2").arg(event->object()->objectName()).arg(event->child());
            });
        Type(dialog->textBox(), QStringLiteral("dupont"));
        inBox = inBox && dialog->focusWidget() == dialog->textBox();
        // "dupontzz" finds nothing, so the results give way to the message. The second Backspace
        // restores "dupont" and its two lines.
        Type(dialog->textBox(), QStringLiteral("zz"));
        QTest::keyClick(dialog->textBox(), Qt::Key_Backspace);
        QTest::keyClick(dialog->textBox(), Qt::Key_Backspace);
        // The first row is current again although the cursor never left the box. Making it current
        // must not send a focus event.
        inBox = inBox && dialog->focusWidget() == dialog->textBox() && dialog->results()->currentRow() == 0;
        QAccessible::installUpdateHandler(previous);
    }));
    QVERIFY(inBox);
    QCOMPARE(focused, QStringList());
}

// The search box still finds the next card holding the bytes typed, ASCII
// capitals only folded.
void TestFind::searchBoxUnchanged()
{
    TWdMain *w = window();
    QLineEdit *search = LineEdit(w, "EdRech");
    TypeOver(search, QStringLiteral("MENARD"));
    QTest::keyClick(search, Qt::Key_Return);
    // Still the line set by init(): "MENARD" has no accent, and this search does not equate "E"
    // with "é" as the dialog does.
    QCOMPARE(SelectedLine(List(w)), 0);
    TypeOver(search, QStringLiteral("ménard"));
    QTest::keyClick(search, Qt::Key_Return);
    // Card 3, "Ménard", where only the ASCII "M" differs in case. "MÉNARD" on card 12 would not
    // match, since its "É" is not folded.
    QCOMPARE(SelectedLine(List(w)), 2);
    QCOMPARE(Panel(w, "Panel6")->caption(), QStringLiteral("Nom"));
}

void TestFind::beepAtTheLimit_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("beeps");
    const QString full30 = QString(30, QLatin1Char('a'));
    QTest::newRow("typing fits") << "Ed12"
                                 << ""
                                 << "anne@exemple.fr"
                                 << ""
                                 << "anne@exemple.fr" << 0;
    // One beep for each key refused: "b" and "c" make two.
    QTest::newRow("a key refused, full") << "Ed12" << full30 << "bc"
                                         << "" << full30 << 2;
    // With 29 of 30 bytes used, "é" needs two and is refused whole.
    QTest::newRow("é refused, one byte left") << "Ed04" << QString(29, QLatin1Char('a')) << "é"
                                              << "" << QString(29, QLatin1Char('a')) << 1;
    // 5 bytes are there and 21 are pasted, 26 for a field of 20. The last six are cut, yet the
    // paste beeps once and not once per character.
    QTest::newRow("a paste cut") << "Ed08"
                                 << "01 23"
                                 << ""
                                 << " 45 67 89 10 11 12 13"
                                 << "01 23 45 67 89 10 11" << 1;
    QTest::newRow("a paste that fits") << "Ed08"
                                       << ""
                                       << ""
                                       << "01 23 45 67 89"
                                       << "01 23 45 67 89" << 0;
    QTest::newRow("a paste refused, full") << "Ed04" << full30 << ""
                                           << "xyz" << full30 << 1;
    QTest::newRow("the search box has no limit")
        << "EdRech"
        << ""
        << "" << QString(300, QLatin1Char('z')) << QString(300, QLatin1Char('z')) << 0;
}

void TestFind::beepAtTheLimit()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    QFETCH(int, beeps);
    TWdMain *w = window();
    auto *edit = Control<QLineEdit>(w, box);
    TypeOver(edit, before);
    // Whatever was counted while the box was being filled is dropped, so only the typing and
    // pasting below count.
    m_beeps = 0;
    edit->setFocus();
    // Puts the cursor after the text, so what follows is added to it and replaces nothing.
    QTest::keyClick(edit, Qt::Key_End);
    Type(edit, typed);
    // An empty column means no paste in this row, and the clipboard is left alone.
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    QCOMPARE(edit->text(), after);
    QCOMPARE(m_beeps, beeps);
}

// The Q_OBJECT class is defined in this source file and not in a header, so the code moc generates
// for it has to be included after it.
QTEST_MAIN(TestFind)
#include "test_find.moc"
