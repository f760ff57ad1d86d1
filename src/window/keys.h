#pragma once

class QMainWindow;
namespace Ui {
class TWdMain;
}

// Gives every command of the window a key that works whichever box has the
// focus, so that the card file is usable without a mouse:
// - each tool button has its key, set on the button itself (assistive
//   technology reports it as the button's key binding); the key clicks the
//   button, with its questions and flashes, and does nothing while the
//   button is greyed;
// - the "Es" key belongs to the "Es" button of the telephone box that has
//   the focus, and to none while the focus is elsewhere;
// - two keys choose the card above or below, as a click on its line does;
// - two keys put the focus in the card list and in the search box.
// `form` is the form set up in `window`.
void SetUpKeys(QMainWindow &window, Ui::TWdMain &form);

class QAction;

// "Annuler" (Ctrl+Z) and "Rétablir" (Ctrl+Y, Ctrl+Maj+Z) wherever the focus
// is. In a text box they take the place of the box's own undo, and of
// every key the desktop gives it (Alt+Backspace...): a second undo stack
// inside the boxes would disagree with the card file's history and lose
// text. A greyed item's key does nothing at all.
void SetUpHistoryKeys(QMainWindow &window, QAction *undo, QAction *redo);

class QLineEdit;
class QMenu;

// A text box's context menu with the history's "Annuler" and "Rétablir" in
// the place of the box's own; the caller owns it.
QMenu *BoxContextMenu(QLineEdit *box, QAction *undo, QAction *redo);
