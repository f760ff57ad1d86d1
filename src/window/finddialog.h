#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace cardstore {
class TCardFinder;
struct TCardTable;
} // namespace cardstore

// "Trouver une fiche": a text box over the list of the cards that hold every
// word typed, rewritten at each keystroke. Enter (in the box or the list) or
// a double click on a line chooses that card and closes the dialog; the
// arrow and page keys move in the list from the box, the cursor with them,
// and what is typed in the list goes on into the box; Escape closes it having
// chosen nothing. It only reads the cards.
class TFindDialog : public QDialog {
    Q_OBJECT

public:
    TFindDialog(cardstore::TCardFinder &finder, const cardstore::TCardTable &table,
                QWidget *parent = nullptr);

    // The card chosen, 1..999; 0 until one is.
    int chosenCard() const { return m_chosen; }

    QLineEdit *textBox() const { return m_text; }
    QListWidget *results() const { return m_results; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResults();
    void choose(QListWidgetItem *line);

    cardstore::TCardFinder &m_finder;
    const cardstore::TCardTable &m_table;
    QLineEdit *m_text;
    QListWidget *m_results;
    QLabel *m_count;
    int m_chosen = 0;
};
