/*
 * Builds the card list and gives each line a spoken sentence, made in data() from the card's
 * number, its empty flag and the text now shown. FillCardList adds the items in card order, and
 * CardListItem relies on that order to find them again.
 */
#include "cardlistitem.h"

#include "card.h"

#include <QListWidget>
#include <QSignalBlocker>

QString SpokenListLine(int n, bool empty, const QString &shown)
{
    if (empty)
        return QStringLiteral("Fiche %1, vide").arg(n);
    const QString line = shown.trimmed();
    if (line.isEmpty())
        return QStringLiteral("Fiche %1, sans nom").arg(n);
    return QStringLiteral("Fiche %1 : %2").arg(n).arg(line);
}

TCardListItem::TCardListItem(int n)
    : QListWidgetItem(nullptr, UserType)
    , m_number(n)
{ }

void TCardListItem::setLine(const QString &text, bool cardEmpty)
{
    m_cardEmpty = cardEmpty;
    setText(text);
}

QVariant TCardListItem::data(int role) const
{
    if (role == Qt::AccessibleTextRole)
        return SpokenListLine(m_number, m_cardEmpty, text());
    return QListWidgetItem::data(role);
}

void FillCardList(QListWidget *list)
{
    const QSignalBlocker blocker(list);
    list->clear();
    for (int n = 1; n <= cardstore::CardCount; ++n)
        list->addItem(new TCardListItem(n));
}

TCardListItem *CardListItem(QListWidget *list, int n)
{
    // Card 1 sits on row 0. Qt returns nullptr for a row outside the list, so an n out of range
    // gives nullptr too.
    QListWidgetItem *item = list->item(n - 1);
    return item && item->type() == QListWidgetItem::UserType ? static_cast<TCardListItem *>(item) : nullptr;
}
