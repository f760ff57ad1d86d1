#pragma once

// The lines of the card list as items: line i always shows card i + 1, and
// what a screen reader says of a line is made from its text, its card's
// number and whether that card is empty.

#include <QListWidgetItem>
#include <QString>

class QListWidget;

// What a screen reader says for the line of card n, which shows `shown`: the
// card's number, then the line, or that the card is empty; an empty card's
// line is a blank on screen, and so is a card without a name.
QString SpokenListLine(int n, bool empty, const QString &shown);

// The item of card n's line. Its spoken text is made when a screen reader
// asks: set as a role of its own, it would cost every rewritten line a
// second change, relayout request and bus message.
class TCardListItem : public QListWidgetItem {
public:
    explicit TCardListItem(int n);

    // The line shows text; cardEmpty tells the screen reader whether the card
    // holds anything, which the text alone cannot (a card without a name).
    void setLine(const QString &text, bool cardEmpty);
    void setCardEmpty(bool empty) { m_cardEmpty = empty; }

    QVariant data(int role) const override;

private:
    int m_number;
    bool m_cardEmpty = true;
};

// The list emptied, then one empty line for each card 1..999, without a
// signal for any of them.
void FillCardList(QListWidget *list);

// The item of card n's line, or nullptr when the list holds no such line.
TCardListItem *CardListItem(QListWidget *list, int n);
