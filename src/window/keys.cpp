#include "keys.h"

#include "ui_wdmain.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QShortcut>

#include <array>
#include <memory>

namespace {

// The controls are members of the form: a control renamed there stops the
// build here instead of losing its key.
using TButton = QToolButton *Ui::TWdMain::*;
using TBox = TFieldEdit *Ui::TWdMain::*;

// The keys follow the desktop's habits where one exists (save, new, find,
// find next) and otherwise take a modifier that no field box, the search
// box or the list uses: a card's copy and paste are the text's with Shift.
struct TButtonKey {
    TButton button;
    const char *key;
};

const TButtonKey ButtonKeys[] = {
    {&Ui::TWdMain::SpeedButton1, "Ctrl+S"},               // " Sauver "
    {&Ui::TWdMain::SpeedButton2, "Ctrl+Shift+Backspace"}, // "Effacer"
    {&Ui::TWdMain::SpeedButton3, "Ctrl+N"},               // "Inserrer"
    {&Ui::TWdMain::SpeedButton4, "Ctrl+Shift+Del"},       // "Supprimer"
    {&Ui::TWdMain::SpeedButton5, "Ctrl+Up"},              // " Monter fiche "
    {&Ui::TWdMain::SpeedButton9, "Ctrl+Down"},            // " Descendre fiche "
    {&Ui::TWdMain::SpeedButton6, "Ctrl+Shift+C"},         // "Copier"
    {&Ui::TWdMain::SpeedButton7, "Ctrl+Shift+V"},         // "Coller"
    {&Ui::TWdMain::SpeedButton10, "Ctrl+Shift+R"},        // "Annuler les modifications"
    {&Ui::TWdMain::SpeedButton8, "F3"},                   // "Recherche"
};

const char *const GroupDigitsKey = "Ctrl+Shift+E"; // "Es"
const char *const PreviousCardKey = "Ctrl+PgUp";
const char *const NextCardKey = "Ctrl+PgDown";
const char *const ListKey = "Ctrl+L";
const char *const SearchBoxKey = "Ctrl+F";

// The telephone boxes and their "Es" buttons.
const std::array<std::pair<TBox, TButton>, 4> PhoneButtons = {{
    {&Ui::TWdMain::Ed08, &Ui::TWdMain::SpeedButton11},
    {&Ui::TWdMain::Ed09, &Ui::TWdMain::SpeedButton12},
    {&Ui::TWdMain::Ed10, &Ui::TWdMain::SpeedButton13},
    {&Ui::TWdMain::Ed11, &Ui::TWdMain::SpeedButton14},
}};

// A button's key clicks it at once, as the mouse does. Qt's own way shows
// the button pressed and clicks it a moment later, after the keys typed
// meanwhile; the command must come before them.
class TKeyClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut)
            return QObject::eventFilter(watched, event);
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (button && button->isEnabled())
            button->click();
        return true;
    }
};

void SetButtonKey(QAbstractButton *button, const QKeySequence &key, QObject *clicks)
{
    button->setShortcut(key);
    button->installEventFilter(clicks);
}

// Chooses the line `delta` lines away from the selected one as the keyboard
// does in the list: the list's click event runs, which shows the card, takes
// its snapshot and puts the focus in the "Nom" box. Nothing beyond the first
// and the last line.
void StepCard(QAbstractItemView *list, int delta)
{
    const QModelIndex current = list->currentIndex();
    if (!current.isValid() || !list->model())
        return;
    const QModelIndex line = list->model()->index(current.row() + delta, 0);
    if (!line.isValid())
        return;
    list->setCurrentIndex(line);
    list->scrollTo(line);
}

} // namespace

namespace {

const char *const UndoKey = "Ctrl+Z";
const char *const RedoKeys[] = {"Ctrl+Y", "Ctrl+Shift+Z"};

// In the text boxes: the history's keys, and the boxes' own undo keys,
// reach the history, never the box.
class THistoryKeys : public QObject {
public:
    THistoryKeys(QAction *undo, QAction *redo, QObject *parent)
        : QObject(parent)
        , m_undo(undo)
        , m_redo(redo)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu) {
            auto *box = qobject_cast<QLineEdit *>(watched);
            if (!box)
                return QObject::eventFilter(watched, event);
            std::unique_ptr<QMenu> menu(BoxContextMenu(box, m_undo, m_redo));
            menu->exec(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        QAction *action = nullptr;
        if (Matches(key, m_undo) || key->matches(QKeySequence::Undo))
            action = m_undo;
        else if (Matches(key, m_redo) || key->matches(QKeySequence::Redo))
            action = m_redo;
        if (!action)
            return QObject::eventFilter(watched, event);
        // The override taken, the key comes back here as a key press
        // instead of going to the window's shortcut: one way for every key.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (action->isEnabled())
            action->trigger();
        return true;
    }

private:
    static bool Matches(const QKeyEvent *key, const QAction *action)
    {
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence &sequence : action->shortcuts())
            if (sequence == pressed)
                return true;
        return false;
    }

    QAction *m_undo;
    QAction *m_redo;
};

} // namespace

QMenu *BoxContextMenu(QLineEdit *box, QAction *undo, QAction *redo)
{
    QMenu *menu = box->createStandardContextMenu();
    // Qt puts its own undo and redo first in the menu of a box that may be
    // edited, with no name to find them by.
    const QList<QAction *> actions = menu->actions();
    if (box->isReadOnly() || actions.size() < 2)
        return menu;
    menu->insertAction(actions[0], undo);
    menu->insertAction(actions[0], redo);
    menu->removeAction(actions[0]);
    menu->removeAction(actions[1]);
    return menu;
}

void SetUpHistoryKeys(QMainWindow &window, QAction *undo, QAction *redo)
{
    undo->setShortcut(QKeySequence(QString::fromLatin1(UndoKey)));
    QList<QKeySequence> redoKeys;
    for (const char *key : RedoKeys)
        redoKeys << QKeySequence(QString::fromLatin1(key));
    redo->setShortcuts(redoKeys);
    auto *keys = new THistoryKeys(undo, redo, &window);
    const QList<QLineEdit *> boxes = window.findChildren<QLineEdit *>();
    for (QLineEdit *box : boxes)
        box->installEventFilter(keys);
}

void SetUpKeys(QMainWindow &window, Ui::TWdMain &form)
{
    auto *clicks = new TKeyClicks(&window);
    for (const TButtonKey &entry : ButtonKeys)
        SetButtonKey(form.*entry.button, QKeySequence(QString::fromLatin1(entry.key)), clicks);

    // One key for the four "Es" buttons: it is the key of the button beside
    // the telephone box that has the focus.
    std::array<std::pair<QWidget *, QAbstractButton *>, 4> phones{};
    for (std::size_t i = 0; i < PhoneButtons.size(); ++i) {
        phones[i] = {form.*PhoneButtons[i].first, form.*PhoneButtons[i].second};
        SetButtonKey(phones[i].second, QKeySequence(), clicks);
    }
    const QKeySequence groupKey(QString::fromLatin1(GroupDigitsKey));
    QObject::connect(qApp, &QApplication::focusChanged, clicks, [phones, groupKey](QWidget *, QWidget *now) {
        for (const auto &[box, button] : phones) {
            const QKeySequence key = box == now ? groupKey : QKeySequence();
            if (button->shortcut() != key)
                button->setShortcut(key);
        }
    });

    QAbstractItemView *list = form.ListBox1;
    auto *previous = new QShortcut(QKeySequence(QString::fromLatin1(PreviousCardKey)), &window);
    QObject::connect(previous, &QShortcut::activated, list, [list] { StepCard(list, -1); });
    auto *next = new QShortcut(QKeySequence(QString::fromLatin1(NextCardKey)), &window);
    QObject::connect(next, &QShortcut::activated, list, [list] { StepCard(list, 1); });
    auto *toList = new QShortcut(QKeySequence(QString::fromLatin1(ListKey)), &window);
    QObject::connect(toList, &QShortcut::activated, list,
                     [list] { list->setFocus(Qt::ShortcutFocusReason); });

    QLineEdit *search = form.EdRech;
    auto *toSearch = new QShortcut(QKeySequence(QString::fromLatin1(SearchBoxKey)), &window);
    QObject::connect(toSearch, &QShortcut::activated, search, [search] {
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
}
