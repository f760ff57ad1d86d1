// The telephone itself, before any scenario leans on it: two telephones on
// one book see each other's contacts, photos and birthdays whole, and each
// other's edits and deletions, on each kind of server the scenarios use.

#include "davservers.h"
#include "telephone.h"

#include <QTest>

// The shared-book test runs once for each data row with its own server and telephones;
// lineHelpers() checks the text helpers on a fixed card and needs no server.
class TTelephoneTest : public QObject {
    Q_OBJECT

private slots:
    void twoTelephonesShareOneBook_data();
    void twoTelephonesShareOneBook();
    void lineHelpers();
};

void TTelephoneTest::twoTelephonesShareOneBook_data()
{
    // The kind travels as an int and is cast back to TKind when the test builds its server.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("https");
    QTest::newRow("Radicale") << int(TDavServer::TKind::Radicale) << false;
    QTest::newRow("Radicale over HTTPS") << int(TDavServer::TKind::Radicale) << true;
    QTest::newRow("Xandikos, the book's own URL") << int(TDavServer::TKind::XandikosBare) << false;
}

void TTelephoneTest::twoTelephonesShareOneBook()
{
    QFETCH(int, kind);
    QFETCH(bool, https);
    TDavServer server(TDavServer::TKind(kind), https ? TDavServer::Https : TDavServer::Http);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    const TTelephone::TAccount account{server.book().toString(), server.user(), server.password(),
                                       server.certificate()};
    TTelephone first(account);
    // Nothing is written on this telephone before its first sync, so the contacts it then holds
    // came through the server.
    TTelephone second(account);

    const QByteArray photo = PhotoLine();
    first.write(QStringLiteral("jeanne.vcf"),
                TelephoneContact("jeanne-1", "Martin", "Jeanne",
                                 {"TEL;TYPE=CELL:06 12 34 56 78", "BDAY:1984-02-29", photo}));
    first.write(QStringLiteral("paul.vcf"),
                TelephoneContact("paul-2", "Durand", "Paul", {"TEL:01 40 00 00 01"}));
    // The order matters: the first telephone must send its contacts before the second syncs, or
    // the second would find an empty book.
    QVERIFY2(first.sync(), qPrintable(first.output()));
    QCOMPARE(first.actions().size(), 2);
    QVERIFY2(second.sync(), qPrintable(second.output()));
    QCOMPARE(second.files().size(), 2);
    // The second telephone's file names aren't assumed to match the first's, so the contact is
    // looked up by its UID.
    const QString jeanne = second.fileWith("UID:jeanne-1");
    QVERIFY(!jeanne.isEmpty());
    // The expected list has BDAY before PHOTO, as in the contact written above, not in the order
    // the names are asked for.
    QCOMPARE(LinesNamed(second.contact(jeanne), {"PHOTO", "BDAY"}),
             (QList<QByteArray>{"BDAY:1984-02-29", photo}));

    // An edit and a deletion on the second reach the first.
    second.write(jeanne, ReplacingLine(second.contact(jeanne), "TEL", "TEL;TYPE=CELL:07 00 00 00 07"));
    second.remove(second.fileWith("UID:paul-2"));
    // The second telephone sends its changes first; synced the other way round, the first would
    // still hold Paul and the old number.
    QVERIFY2(second.sync(), qPrintable(second.output()));
    QVERIFY2(first.sync(), qPrintable(first.output()));
    QCOMPARE(first.files(), QStringList{QStringLiteral("jeanne.vcf")});
    QCOMPARE(LinesNamed(first.contact(QStringLiteral("jeanne.vcf")), {"TEL"}),
             QList<QByteArray>{"TEL;TYPE=CELL:07 00 00 00 07"});

    // Nothing to do: nothing moves.
    QVERIFY2(first.sync(), qPrintable(first.output()));
    // actions() tells of the latest sync only: it held two entries after the first one and must be
    // empty now.
    QCOMPARE(first.actions(), QStringList());
    QVERIFY2(first.refetch(), qPrintable(first.output()));
    QCOMPARE(first.files().size(), 1);
}

void TTelephoneTest::lineHelpers()
{
    // The card combines CRLF line ends, a group prefix ("item1.") and a folded line: the break and
    // the one space after it vanish, so "06" and "12" join as "0612".
    const QByteArray card =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nitem1.TEL;type=cell:06\r\n 12\r\nNOTE:a\r\nEND:VCARD\r\n";
    QCOMPARE(
        Lines(card),
        (QList<QByteArray>{"BEGIN:VCARD", "VERSION:3.0", "item1.TEL;type=cell:0612", "NOTE:a", "END:VCARD"}));
    // The group prefix and everything from the semicolon on are dropped, and the name is put in
    // upper case.
    QCOMPARE(PropertyName("item1.tel;type=cell:06"), QByteArray("TEL"));
    // "tel" finds "item1.TEL" whatever the case or prefix, and the folded remainder " 12" goes
    // with the line it belongs to. The result is unfolded, with plain LF ends.
    QCOMPARE(ReplacingLine(card, "tel", "TEL:1"),
             QByteArray("BEGIN:VCARD\nVERSION:3.0\nTEL:1\nNOTE:a\nEND:VCARD\n"));
    // The new line goes in just before END:VCARD, so it stays inside the card.
    QCOMPARE(WithLine(card, "BDAY:2000-01-01"),
             QByteArray(
                 "BEGIN:VCARD\nVERSION:3.0\nitem1.TEL;type=cell:0612\nNOTE:a\nBDAY:2000-01-01\nEND:VCARD\n"));
    QCOMPARE(WithoutLines(card, "NOTE"),
             QByteArray("BEGIN:VCARD\nVERSION:3.0\nitem1.TEL;type=cell:0612\nEND:VCARD\n"));
}

QTEST_GUILESS_MAIN(TTelephoneTest)
#include "test_telephone.moc"
