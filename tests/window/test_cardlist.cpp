// The card list's items on their own: what a screen reader says of a line,
// and which item is card n's (the list filled anew, a line before it gone).

#include "card.h"
#include "cardlistitem.h"

#include <QListWidget>
#include <QTest>

class TestCardList : public QObject {
    Q_OBJECT

private slots:
    void spokenLine_data();
    void spokenLine();
    void itemOfCard();
};

void TestCardList::spokenLine_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("named") << 12 << false << QStringLiteral("Durand Léa")
                           << QStringLiteral("Fiche 12 : Durand Léa");
    // The blank after a Nom without Prénom is not read out.
    QTest::newRow("blank after the name")
        << 3 << false << QStringLiteral("Durand ") << QStringLiteral("Fiche 3 : Durand");
    QTest::newRow("designation") << 999 << false << QStringLiteral("Garage")
                                 << QStringLiteral("Fiche 999 : Garage");
    QTest::newRow("no name") << 2 << false << QStringLiteral(" ") << QStringLiteral("Fiche 2, sans nom");
    QTest::newRow("empty") << 1 << true << QString() << QStringLiteral("Fiche 1, vide");
    // The card's state decides, not what the line shows.
    QTest::newRow("empty, text left")
        << 7 << true << QStringLiteral("Durand ") << QStringLiteral("Fiche 7, vide");
}

void TestCardList::spokenLine()
{
    QFETCH(int, card);
    QFETCH(bool, empty);
    QFETCH(QString, shown);
    QFETCH(QString, spoken);
    QCOMPARE(SpokenListLine(card, empty, shown), spoken);

    // The item says the same when asked, from its own line.
    TCardListItem item(card);
    item.setLine(shown, empty);
    QCOMPARE(item.text(), shown);
    QCOMPARE(item.data(Qt::AccessibleTextRole).toString(), spoken);
    QCOMPARE(item.data(Qt::DisplayRole).toString(), shown);
}

void TestCardList::itemOfCard()
{
    QListWidget list;
    list.addItem(QStringLiteral("not a card's line"));
    FillCardList(&list);
    QCOMPARE(list.count(), cardstore::CardCount);
    for (const int n : {1, 2, 500, cardstore::CardCount}) {
        TCardListItem *item = CardListItem(&list, n);
        QVERIFY(item);
        QCOMPARE(list.row(item), n - 1);
        item->setLine(QStringLiteral("Nom"), false);
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Fiche %1 : Nom").arg(n));
    }
    QCOMPARE(CardListItem(&list, 0), nullptr);
    QCOMPARE(CardListItem(&list, cardstore::CardCount + 1), nullptr);
    // A line that is no card's item is not taken for one.
    list.clear();
    list.addItem(QStringLiteral("plain"));
    QCOMPARE(CardListItem(&list, 1), nullptr);
}

QTEST_MAIN(TestCardList)
#include "test_cardlist.moc"
