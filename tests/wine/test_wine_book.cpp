// "Fichier → Carnet d'adresses en ligne..." in the Windows program under
// Wine: the real dialog of the real window, the password kept through
// QtKeychain in Windows' Credential Store, and syncs through the program's
// own client (Winsock, Schannel) against Radicale on this machine's loopback
// address. The servers run natively, started by tests/wine/online_book.sh
// through the sync's harness (a Windows program cannot read a Linux child's
// output under Wine): their DAV_* values come in the environment, prefixed
// RADICALE_ (plain HTTP) and RADICALE_TLS_ (HTTPS with the test's own
// certificate). The book seen from the test is read with Qt's own HTTP
// client (bookdriver.h), never the program's.

#include "bookdriver.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace cardstore;

namespace {

QString Field(const TCardTable &table, int card, TCardField field)
{
    return QString::fromStdString(GetCardField(table.card(card), field));
}

} // namespace

class TestWineBook : public QObject {
    Q_OBJECT

private slots:
    void syncBothWays();
    void passwordInCredentialStore();
    void certificateRefusedThenAccepted();
};

// Pavix's two cards go up; a contact the telephone added comes down into
// the next empty card; a third sync finds nothing to do and makes no double
// on either side.
void TestWineBook::syncBothWays()
{
    const TDavServer server(QProcessEnvironment::systemEnvironment(), QStringLiteral("RADICALE_"));
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();

    Sync(w, server);
    QCOMPARE(BookNames(server), QStringList({"Anne Dupont", QString::fromUtf8("Pharmacie du Marché")}));

    QCOMPARE(PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44")), 201);
    Sync(w, server);
    QCOMPARE(Field(w->table(), 3, cfNom), QStringLiteral("Martin"));
    QCOMPARE(Field(w->table(), 3, cfPrenom), QStringLiteral("Paul"));

    QStringList lines;
    QVERIFY(PreviewLines(w, server, lines));
    QCOMPARE(lines, QStringList());
    QCOMPARE(BookNames(server),
             QStringList({"Anne Dupont", "Paul Martin", QString::fromUtf8("Pharmacie du Marché")}));
    QCOMPARE(Field(w->table(), 4, cfNom), QString());
}

// "Mémoriser": kept in the Credential Store once the server took it, there
// at the next opening; unticked, forgotten. online_book.sh then finds the
// credential gone from the prefix's registry, and never the password as
// text there.
void TestWineBook::passwordInCredentialStore()
{
    const TDavServer server(QProcessEnvironment::systemEnvironment(), QStringLiteral("RADICALE_"));
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    RememberThenForget(w, server);
}

// HTTPS with a certificate Windows does not trust: the dialog shows its
// fingerprint; refused, nothing is read; accepted, the book is read through
// Schannel, and the next time nothing is asked.
void TestWineBook::certificateRefusedThenAccepted()
{
    const TDavServer server(QProcessEnvironment::systemEnvironment(), QStringLiteral("RADICALE_TLS_"));
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    const QString fingerprint = server.fingerprint().toUpper();
    for (const char *reply : {"Annuler", "Accepter ce certificat", ""}) {
        TBoxAnswerer answerer({QString::fromUtf8(reply)});
        QStringList lines;
        QVERIFY(PreviewLines(w, server, lines));
        if (*reply == 0) {
            QCOMPARE(answerer.texts(), QStringList());
            QCOMPARE(lines.size(), 2);
            continue;
        }
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY2(answerer.texts().value(0).contains(fingerprint), qPrintable(answerer.texts().value(0)));
        QCOMPARE(lines.size(), QByteArray(reply) == "Annuler" ? 0 : 2);
    }
}

QTEST_MAIN(TestWineBook)
#include "test_wine_book.moc"
