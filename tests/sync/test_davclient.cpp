// The CardDAV client against the real servers: discovery on Radicale and
// Xandikos (from the server's address, the principal, the book's own URL),
// the listing, the multiget, PUT and DELETE with their conditions, the
// faults, the untrusted certificate, an endless answer, cancel.
#include "davclient.h"
#include "davservers.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <functional>

using pavixsync::TDavAccess;
using pavixsync::TDavClient;
using pavixsync::TDavFault;
using pavixsync::TDavLimits;
using pavixsync::TDavOutcome;
using TKind = TDavServer::TKind;

// Runs a CardDAV client through whole calls against local servers and checks how each call ended.
// A network test starts its own TDavServer, gives the TDavClient an access and sometimes limits,
// then passes one call to Run, which turns the client's signals into a blocking step that returns
// a TDavOutcome. The checks read the fault, the HTTP status and the books, entries, contacts or
// results in that outcome. Within a test the order matters, since ETags from one call become the
// conditions of a later one. The fault type is declared to Qt's meta-type system because it is a
// column of test data.
Q_DECLARE_METATYPE(pavixsync::TDavFault)

namespace {

// Starts a call and waits for its end (two minutes at most); `during` runs
// on each progress signal.
TDavOutcome Run(TDavClient &client, const std::function<bool()> &call,
                const std::function<void(int, int)> &during = {})
{
    // Filled in before the call, so that if the timer ends the wait this is what comes back. No
    // test expects BadAnswer, so a timeout cannot pass for an expected fault.
    TDavOutcome outcome;
    outcome.fault = TDavFault::BadAnswer;
    outcome.detail = "no end within two minutes";
    QEventLoop loop;
    // Connected before the call starts, so the end cannot be missed. quit() acts only on a loop
    // that is already running: an end signalled from inside call() would store its outcome, but
    // the wait would still last until the timer.
    const auto end = QObject::connect(&client, &TDavClient::finished, &loop, [&](const TDavOutcome &o) {
        outcome = o;
        loop.quit();
    });
    QMetaObject::Connection step;
    // An empty std::function throws when it is called, so progress is connected only when the
    // caller gave something to run.
    if (during)
        step = QObject::connect(&client, &TDavClient::progress, &loop, during);
    // Returning here without disconnecting leaves nothing behind: the loop is the context of both
    // connections, and they go when it is destroyed.
    if (!call()) {
        outcome.detail = "refused: busy";
        return outcome;
    }
    // The loop is the timer's receiver, so a call that ends early takes the pending timer away
    // with the loop and nothing fires into a later Run.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(end);
    // Without a progress handler this is a default-made connection, and disconnecting it does
    // nothing.
    QObject::disconnect(step);
    return outcome;
}

// The server's user (none for Xandikos) and the certificate accepted.
TDavAccess AccessTo(const TDavServer &server)
{
    TDavAccess access;
    access.user = server.user();
    access.password = server.password();
    // A server without a fingerprint adds no entry. Otherwise the entry pairs host and port with
    // the hash in bare lower-case hex, "AB:CD" becoming "abcd", which is the form the client
    // reports in an outcome's sha256.
    if (!server.fingerprint().isEmpty())
        access.fingerprints.push_back({pavixsync::ServerOf(server.url()).toStdString(),
                                       server.fingerprint().remove(':').toLower().toStdString()});
    return access;
}

// Both values are put in by one arg() call, so a "%1" inside a name would not be replaced in its
// turn. The name fills FN and the first part of N without escaping, so a name with a semicolon
// would shift the parts of N. The result is UTF-8 with CRLF line ends.
std::string VCard(const QString &uid, const QString &name)
{
    return QString("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\nEND:VCARD\r\n")
        .arg(uid, name)
        .toStdString();
}

// There is no unconditional PUT here. Without an ETag the operation may only create, and it fails
// with 412 if the href already exists; with one it may only replace that exact version.
cardstore::TServerOp Put(const std::string &href, const std::string &body, const std::string &ifMatch = {})
{
    cardstore::TServerOp op;
    op.verb = cardstore::TServerVerb::Put;
    op.href = href;
    op.body = body;
    op.ifMatch = ifMatch;
    op.ifNoneMatch = ifMatch.empty();
    return op;
}

// The ETag has no default, unlike in Put: a deletion in these tests names the version it means to
// remove.
cardstore::TServerOp Delete(const std::string &href, const std::string &ifMatch)
{
    cardstore::TServerOp op;
    op.verb = cardstore::TServerVerb::Delete;
    op.href = href;
    op.ifMatch = ifMatch;
    return op;
}

// The most memory this process has held, in MiB.
qint64 PeakMiB()
{
    // VmHWM is a high-water mark that does not fall when memory is freed, so the difference of two
    // readings is how far the peak rose between them. The value is in kB, and the shift turns
    // 51200 into 50 MiB. If the file cannot be opened or the line is absent, the result is 0.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression hwm("VmHWM:\\s+(\\d+) kB");
    return hwm.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() >> 10;
}

// Only the path is used, without scheme or host, as in the hrefs of a listing. The name is
// appended as it stands, so it must already be percent-encoded, and the book's path must end with
// a slash.
QString Href(const TDavServer &server, const QString &name) { return server.book().path() + name; }

} // namespace

// Qt Test runs a slot once for each row of its _data twin. A failed check returns from the slot at
// once, so servers and clients are locals that go away by themselves, and anything process-wide
// must be put back before the next check.
class TDavClientTest : public QObject {
    Q_OBJECT

private slots:
    void discovers_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::addColumn<TDavServer::TScheme>("scheme");
        QTest::addColumn<QStringList>("names"); // Radicale: its books; the first is the one asked
        QTest::addColumn<QString>("typed");     // "server", "principal", "book"
        QTest::addColumn<QStringList>("found"); // the books' names found
        const QStringList one{"carnet"};
        const QStringList carnet{"Carnet"};
        // The name found is not the name asked for: the book created as "carnet" is announced as
        // "Carnet".
        QTest::newRow("radicale server") << TKind::Radicale << TDavServer::Http << one << "server" << carnet;
        QTest::newRow("radicale principal")
            << TKind::Radicale << TDavServer::Http << one << "principal" << carnet;
        QTest::newRow("radicale book") << TKind::Radicale << TDavServer::Http << one << "book" << carnet;
        QTest::newRow("radicale two books")
            << TKind::Radicale << TDavServer::Http << QStringList{"carnet", "travail"} << "server"
            << QStringList{"Carnet", "Travail"};
        QTest::newRow("radicale https accepted")
            << TKind::Radicale << TDavServer::Https << one << "server" << QStringList{"Carnet"};
        QTest::newRow("xandikos server")
            << TKind::Xandikos << TDavServer::Http << one << "server" << QStringList{"addressbook"};
        QTest::newRow("xandikos principal")
            << TKind::Xandikos << TDavServer::Http << one << "principal" << QStringList{"addressbook"};
        QTest::newRow("xandikos book")
            << TKind::Xandikos << TDavServer::Http << one << "book" << QStringList{"addressbook"};
        // The bare kind appears only with the book's own URL, because it has no principal from
        // which discovery could go on to its books.
        QTest::newRow("xandikos bare book")
            << TKind::XandikosBare << TDavServer::Http << one << "book" << QStringList{"Carnet"};
        QTest::newRow("xandikos bare book https")
            << TKind::XandikosBare << TDavServer::Https << one << "book" << QStringList{"Carnet"};
    }
    void discovers()
    {
        QFETCH(TKind, kind);
        QFETCH(TDavServer::TScheme, scheme);
        QFETCH(QStringList, names);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        TDavServer server(kind, scheme, names);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        client.setAccess(AccessTo(server));
        // Any word other than "server" and "principal" means the book's own URL.
        const QUrl address = typed == "server" ? server.url()
            : typed == "principal"             ? server.principal()
                                               : server.book();
        const TDavOutcome outcome = Run(client, [&] { return client.discover(address); });
        QVERIFY2(outcome.ok(), qPrintable(outcome.words() + " " + outcome.detail));
        QStringList foundNames;
        QList<QUrl> urls;
        for (const pavixsync::TDavBook &book : outcome.books) {
            foundNames << book.name;
            urls << book.url;
        }
        // The order in which a server lists its books is not part of the test. The expected names
        // are written in sorted order, and joining both lists makes a failure show every name at
        // once.
        foundNames.sort(Qt::CaseInsensitive);
        QCOMPARE(foundNames.join(','), found.join(','));
        std::sort(urls.begin(), urls.end(), [](const QUrl &a, const QUrl &b) { return a.path() < b.path(); });
        QList<QUrl> books = server.books();
        std::sort(books.begin(), books.end(),
                  [](const QUrl &a, const QUrl &b) { return a.path() < b.path(); });
        // Starting from a book's URL must give that book alone; starting from the server or the
        // principal must give all of its books.
        QCOMPARE(urls, typed == "book" ? QList<QUrl>{server.book()} : books);
    }

    // Every fault on the real servers: the call, the fault, its status.
    void faults_data()
    {
        // The status is that of the answer that decided the fault. It is 0 when no answer came, as
        // from the silent or stopped server. A 207 beside a fault means the server reported
        // success but the content was no address book, or ran past a bound.
        QTest::addColumn<TKind>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<TDavFault>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password")
            << TKind::Radicale << "wrong password" << TDavFault::WrongPassword << 401;
        QTest::newRow("wrong password discovering")
            << TKind::Radicale << "discover wrong password" << TDavFault::WrongPassword << 401;
        QTest::newRow("another's book") << TKind::Radicale << "other book" << TDavFault::NoRight << 403;
        QTest::newRow("no such book") << TKind::Radicale << "no book" << TDavFault::NotAddressBook << 404;
        // The principal answers the listing properly with a 207, so only the content of the answer
        // can show that it is not an address book.
        QTest::newRow("not a book") << TKind::Xandikos << "principal as book" << TDavFault::NotAddressBook
                                    << 207;
        QTest::newRow("nothing to discover")
            << TKind::Xandikos << "discover nowhere" << TDavFault::NotAddressBook << 404;
        // Xandikos without a principal: only the book's own URL finds it.
        QTest::newRow("no principal") << TKind::XandikosBare << "discover" << TDavFault::NotAddressBook << 0;
        // A server that takes the request and says nothing, for longer
        // than the client waits (a second here).
        QTest::newRow("silent server") << TKind::Silent << "list" << TDavFault::Unreachable << 0;
        QTest::newRow("server stopped") << TKind::Radicale << "stopped" << TDavFault::Unreachable << 0;
        QTest::newRow("endless answer") << TKind::Endless << "list" << TDavFault::TooLarge << 207;
        QTest::newRow("endless answer of 1 GiB")
            << TKind::EndlessLength << "list" << TDavFault::TooLarge << 207;
        QTest::newRow("endless multiget") << TKind::Endless << "fetch" << TDavFault::TooLarge << 207;
        // A redirect to another server is not followed: the password
        // would go there.
        QTest::newRow("redirect elsewhere") << TKind::Elsewhere << "list" << TDavFault::OtherHost << 301;
        QTest::newRow("endless discovery") << TKind::Endless << "discover" << TDavFault::TooLarge << 207;
    }
    void faults()
    {
        QFETCH(TKind, kind);
        QFETCH(QString, what);
        QFETCH(TDavFault, fault);
        QFETCH(int, status);
        TDavServer server(kind);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        TDavAccess access = AccessTo(server);
        // The words in `what` are tested separately, so one row can match several: "discover wrong
        // password" changes the password here and also picks discover() further down.
        if (what.contains("wrong password"))
            access.password = server.wrongPassword();
        client.setAccess(access);
        QUrl book = server.book();
        if (what == "other book")
            book = server.otherBook();
        // A sibling of the book, relying on the trailing slash of its URL: "/u/carnet/" with
        // "../rien/" gives "/u/rien/".
        if (what == "no book")
            book = server.book().resolved(QUrl("../rien/"));
        if (what == "principal as book")
            book = server.principal();
        // Stopped only after its address was read, so the client calls a port where a server has
        // just been.
        if (what == "stopped")
            QVERIFY(server.stop());
        // The other rows keep the default limits, so the endless ones test the bounds the client
        // uses by itself.
        if (kind == TKind::Silent) {
            TDavLimits limits;
            limits.transferTimeoutMs = 1000;
            client.setLimits(limits);
        }
        // Read just before the call, so that memory already taken by the server set-up and by
        // earlier rows is not counted.
        const qint64 before = PeakMiB();
        TDavOutcome outcome;
        if (what.startsWith("discover"))
            outcome = Run(client, [&] {
                // The leading slash replaces the whole path and keeps the host and port, so the
                // server is reached but has nothing there.
                return client.discover(what == "discover nowhere" ? server.url().resolved(QUrl("/rien/"))
                                                                  : server.url());
            });
        else if (what == "fetch")
            outcome = Run(client, [&] { return client.fetch(book, {"/carnet/x.vcf"}); });
        else
            outcome = Run(client, [&] { return client.list(book); });
        QCOMPARE(outcome.fault, fault);
        QCOMPARE(outcome.status, status);
        QVERIFY(!outcome.words().isEmpty());
        // A fault's words must not give away the password. Where the server has none the check is
        // waived, since every string contains the empty one.
        QVERIFY(!outcome.words().contains(server.password()) || server.password().isEmpty());
        // An answer without end cost its bound (8 MiB for the multiget),
        // not the gigabyte.
        QVERIFY2(PeakMiB() - before < 48, qPrintable(QString::number(PeakMiB() - before)));
    }

    // HTTPS with a certificate the system does not know: refused with its
    // fingerprint, then used once the user accepted that fingerprint for
    // that server; one accepted for another server or another certificate
    // counts for nothing.
    void untrustedCertificate_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::newRow("radicale") << TKind::Radicale;
        QTest::newRow("xandikos") << TKind::Xandikos;
    }
    void untrustedCertificate()
    {
        QFETCH(TKind, kind);
        TDavServer server(kind, TDavServer::Https);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        TDavAccess access = AccessTo(server);
        // Kept aside because the loop overwrites the access's list. front() needs an entry, and
        // there is one because this server uses HTTPS.
        const cardstore::TServerFingerprint accepted = access.fingerprints.front();
        const std::string otherServer = "127.0.0.1:" + std::to_string(server.port() + 1);
        // As long as a real SHA-256 in hex, 64 digits, so it is refused for being different and
        // not for being malformed.
        const std::string otherSha(64, 'a');
        // The three lists are: nothing accepted, the right hash under another server, and the
        // right server with another hash. One client goes through them all, so each setAccess()
        // must replace the list before it.
        for (const auto &wrong : std::vector<std::vector<cardstore::TServerFingerprint>>{
                 {}, {{otherServer, accepted.sha256}}, {{accepted.server, otherSha}}}) {
            access.fingerprints = wrong;
            client.setAccess(access);
            const TDavOutcome refused = Run(client, [&] { return client.list(server.book()); });
            QCOMPARE(refused.fault, TDavFault::UntrustedCertificate);
            // The refusal carries the server and the hash in the very form the access takes, so a
            // caller can store both as they are once the user agrees. FingerprintWords gives the
            // form with colons, for people to compare.
            QCOMPARE(refused.server.toStdString(), accepted.server);
            QCOMPARE(refused.sha256.toStdString(), accepted.sha256);
            QCOMPARE(pavixsync::FingerprintWords(refused.sha256), server.fingerprint());
            QVERIFY(refused.words().contains(server.fingerprint()));
        }
        access.fingerprints = {accepted};
        client.setAccess(access);
        const TDavOutcome listed = Run(client, [&] { return client.list(server.book()); });
        QVERIFY2(listed.ok(), qPrintable(listed.words()));

        // The same certificate among those the system trusts: no
        // fingerprint needed.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificates(QSslCertificate::fromPath(server.certificate()));
        // The default configuration belongs to the whole process, so it is changed for this one
        // call only.
        QSslConfiguration::setDefaultConfiguration(trusting);
        // A new client, made after the change, so that neither the acceptance nor a connection of
        // the first one can explain the success.
        TDavClient trusted;
        access.fingerprints.clear();
        trusted.setAccess(access);
        const TDavOutcome listedTrusted = Run(trusted, [&] { return trusted.list(server.book()); });
        // Put back before the outcome is checked: a failing check returns at once, and later tests
        // would then go on trusting this certificate.
        QSslConfiguration::setDefaultConfiguration(before);
        QVERIFY2(listedTrusted.ok(), qPrintable(listedTrusted.words()));
    }

    // PUT, the listing, the multiget and DELETE, each condition both ways.
    void contacts_data()
    {
        QTest::addColumn<TKind>("kind");
        QTest::newRow("radicale") << TKind::Radicale;
        QTest::newRow("xandikos") << TKind::Xandikos;
    }
    void contacts()
    {
        QFETCH(TKind, kind);
        TDavServer server(kind);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        client.setAccess(AccessTo(server));
        const QUrl book = server.book();
        const std::string anne = Href(server, "anne.vcf").toStdString();
        // The encoded blank must come back from the listing in the same spelling, or the lookup by
        // href below fails.
        const std::string paul = Href(server, "paul%20m.vcf").toStdString();
        int opsDone = 0;
        // The signal is expected for a refused operation too: three operations, one of them a 412,
        // give three signals.
        connect(&client, &TDavClient::opDone, this, [&] { ++opsDone; });

        // Two new contacts; the second time the first one exists: 412.
        TDavOutcome sent = Run(client, [&] {
            return client.send(book,
                               {Put(anne, VCard("anne", "Anne Ménard")), Put(paul, VCard("paul", "Paul")),
                                Put(anne, VCard("anne", "Autre Anne"))});
        });
        // A condition that fails belongs to its own operation. The send as a whole is still ok,
        // and the 412 is found in that operation's result.
        QVERIFY2(sent.ok(), qPrintable(sent.words() + "\n" + server.log()));
        QCOMPARE(sent.results.size(), 3u);
        QCOMPARE(opsDone, 3);
        QCOMPARE(sent.results[0].status, 201);
        QCOMPARE(sent.results[1].status, 201);
        QCOMPARE(sent.results[2].status, 412);
        QVERIFY(!sent.results[0].etag.empty());

        TDavOutcome listed = Run(client, [&] { return client.list(book); });
        QVERIFY2(listed.ok(), qPrintable(listed.words()));
        // Keyed by href because the order of the listing is free.
        std::map<std::string, std::string> etags;
        for (const cardstore::TServerEntry &e : listed.entries)
            etags[e.href] = e.etag;
        QCOMPARE(etags.size(), 2u);
        QCOMPARE(etags.count(anne), 1u);
        QCOMPARE(etags.count(paul), 1u);
        QCOMPARE(etags[anne], sent.results[0].etag);

        TDavOutcome fetched = Run(client, [&] {
            // The third href does not exist. It is left out of the contacts and does not make the
            // fetch fail, so three are asked for and two come back.
            return client.fetch(book, {anne, paul, Href(server, "parti.vcf").toStdString()});
        });
        QVERIFY2(fetched.ok(), qPrintable(fetched.words()));
        QCOMPARE(fetched.contacts.size(), 2u);
        for (const cardstore::TServerContact &c : fetched.contacts) {
            QCOMPARE(c.etag, etags[c.href]);
            QVERIFY(QString::fromStdString(c.vcard).contains(c.href == anne ? "FN:Anne Ménard" : "FN:Paul"));
        }

        // An update with a stale ETag is refused, with the right one done;
        // so is a deletion.
        const std::string stale = etags[anne];
        // When copied, this ETag is still the current one, and the first update succeeds with it.
        // Only that update makes it stale.
        sent = Run(client,
                   [&] { return client.send(book, {Put(anne, VCard("anne", "Anne Ménard-Roy"), stale)}); });
        QCOMPARE(sent.results.size(), 1u);
        QVERIFY(sent.results[0].Done());
        const std::string fresh = sent.results[0].etag;
        QVERIFY(!fresh.empty() && fresh != stale);
        // The refused operations come first on purpose: had either gone through, the last deletion
        // would no longer match `fresh`. It also shows that a 412 does not stop the operations
        // after it.
        sent = Run(client, [&] {
            return client.send(book,
                               {Put(anne, VCard("anne", "Anne"), stale), Delete(anne, stale),
                                Delete(paul, etags[paul]), Delete(anne, fresh)});
        });
        QVERIFY2(sent.ok(), qPrintable(sent.words() + "\n" + server.log()));
        QCOMPARE(sent.results.size(), 4u);
        QCOMPARE(sent.results[0].status, 412);
        QCOMPARE(sent.results[1].status, 412);
        QVERIFY(sent.results[2].Done());
        QVERIFY(sent.results[3].Done());
        listed = Run(client, [&] { return client.list(book); });
        QVERIFY(listed.ok());
        // An empty book is a successful listing without entries, not a fault.
        QCOMPARE(listed.entries.size(), 0u);
    }

    // A server without the multiget, whose PUT answers carry no ETag:
    // the vCards by GET, the ETag asked for after the PUT.
    void withoutMultiget()
    {
        // No access is set for this server, so the client works with the one it starts with.
        TDavServer server(TKind::Minimal);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        std::vector<cardstore::TServerOp> ops;
        std::vector<std::string> hrefs;
        for (int i = 0; i < 3; ++i) {
            hrefs.push_back(Href(server, QString("c%1.vcf").arg(i)).toStdString());
            ops.push_back(Put(hrefs.back(), VCard(QString("c%1").arg(i), QString("Contact %1").arg(i))));
        }
        const TDavOutcome sent = Run(client, [&] { return client.send(server.book(), ops); });
        QVERIFY2(sent.ok(), qPrintable(sent.words() + "\n" + server.log()));
        QCOMPARE(sent.results.size(), 3u);
        // Added after the send, so this href was never stored; the fetch must skip it and still
        // succeed.
        hrefs.push_back(Href(server, "parti.vcf").toStdString());
        const TDavOutcome fetched = Run(client, [&] { return client.fetch(server.book(), hrefs); });
        QVERIFY2(fetched.ok(), qPrintable(fetched.words()));
        QCOMPARE(fetched.contacts.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Compared by index, so the contacts must come in the order their hrefs were asked
            // for, with the missing one at the end leaving no gap.
            QCOMPARE(fetched.contacts[i].href, hrefs[i]);
            // This server gives back the exact bytes it was sent, whereas the test on the real
            // servers looks only for the FN line.
            QCOMPARE(fetched.contacts[i].vcard, ops[i].body);
            QVERIFY(!sent.results[i].etag.empty());
            QCOMPARE(fetched.contacts[i].etag, sent.results[i].etag);
        }
    }

    // Many contacts in batches, and batches past their bound asked again
    // in halves down to one contact each.
    void fetchesInBatches()
    {
        TDavServer server(TKind::Radicale);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        client.setAccess(AccessTo(server));
        std::vector<cardstore::TServerOp> ops;
        std::vector<std::string> hrefs;
        for (int i = 0; i < 120; ++i) {
            hrefs.push_back(Href(server, QString("c%1.vcf").arg(i)).toStdString());
            ops.push_back(Put(hrefs.back(), VCard(QString("c%1").arg(i), QString("Contact %1").arg(i))));
        }
        const TDavOutcome sent = Run(client, [&] { return client.send(server.book(), ops); });
        QVERIFY2(sent.ok(), qPrintable(sent.words() + "\n" + server.log()));
        // As sent, the vCards take 76 to 82 bytes each, about 9,500 for all 120. They fit easily
        // in 8 MiB, while 600 bytes cannot hold them in one answer and force the halving.
        for (const qint64 batch : {qint64(8) << 20, qint64(600)}) {
            TDavLimits limits;
            limits.batch = batch;
            client.setLimits(limits);
            int lastDone = 0;
            const TDavOutcome fetched = Run(
                client, [&] { return client.fetch(server.book(), hrefs); },
                [&](int done, int total) {
                    // In a lambda a failed check leaves only the lambda, but the test is still
                    // marked as failed. The total is the number of contacts asked for, so it must
                    // stay at 120 however the batches are split.
                    QCOMPARE(total, 120);
                    lastDone = done;
                });
            QVERIFY2(fetched.ok(), qPrintable(fetched.words()));
            QCOMPARE(fetched.contacts.size(), 120u);
            // Halved batches must not be counted twice or dropped: the last progress reported is
            // the full count.
            QCOMPARE(lastDone, 120);
        }
        // One vCard past its own bound.
        TDavLimits limits;
        // New limits, so the batch bound is the default again and only the vCard bound is small.
        // The shortest vCard sent has 76 bytes, well over 10, and one contact cannot be halved, so
        // the whole fetch ends with TooLarge.
        limits.contact = 10;
        client.setLimits(limits);
        const TDavOutcome large = Run(client, [&] { return client.fetch(server.book(), hrefs); });
        QCOMPARE(large.fault, TDavFault::TooLarge);
    }

    // Cancel in the middle of a listing that streams (the endless server)
    // and of a send: the request in flight aborted, the results of the
    // operations done kept.
    void cancels()
    {
        TDavServer endless(TKind::Endless);
        QVERIFY2(endless.started(), qPrintable(endless.failure()));
        TDavClient client;
        TDavLimits limits;
        limits.listing = qint64(1) << 40; // it would stream for hours
        client.setLimits(limits);
        // Set before Run, which blocks; the timer fires inside Run's event loop while the answer
        // is still streaming.
        QTimer::singleShot(300, &client, &TDavClient::cancel);
        const TDavOutcome listed = Run(client, [&] { return client.list(endless.book()); });
        QCOMPARE(listed.fault, TDavFault::Cancelled);
        // A listing cut short gives no entries at all, so a caller cannot take the missing
        // contacts for deleted ones.
        QVERIFY(listed.entries.empty());

        TDavServer server(TKind::Radicale);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        // The same client goes on after its cancelled call: a cancel ends one call and must not
        // affect the next.
        client.setAccess(AccessTo(server));
        client.setLimits({});
        std::vector<cardstore::TServerOp> ops;
        for (int i = 0; i < 50; ++i)
            ops.push_back(
                Put(Href(server, QString("c%1.vcf").arg(i)).toStdString(), VCard(QString::number(i), "C")));
        // Cancels from within the client's own signal. The index starts at 0, so 4 is the fifth
        // operation, and its result is already counted: five results are expected.
        const auto stop = connect(&client, &TDavClient::opDone, &client, [&](int index) {
            if (index == 4)
                client.cancel();
        });
        const TDavOutcome sent = Run(client, [&] { return client.send(server.book(), ops); });
        disconnect(stop);
        QCOMPARE(sent.fault, TDavFault::Cancelled);
        QCOMPARE(sent.results.size(), 5u);
        // The request aborted may have reached the server whole (never in
        // part): the next sync finds it by its content.
        const TDavOutcome after = Run(client, [&] { return client.list(server.book()); });
        // Five when the aborted PUT did not take effect, six when it did.
        QVERIFY2(after.entries.size() == 5u || after.entries.size() == 6u,
                 qPrintable(QString::number(after.entries.size())));
    }

    // The server gone part-way through a send: the results so far, then
    // Unreachable. (It stops while the next operations go on: some more
    // may be done first.)
    void serverGoneWhileSending()
    {
        TDavServer server(TKind::Radicale);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        TDavClient client;
        client.setAccess(AccessTo(server));
        std::vector<cardstore::TServerOp> ops;
        // Many more operations than can finish while the server is stopping, so that some are left
        // to fail.
        for (int i = 0; i < 300; ++i)
            ops.push_back(
                Put(Href(server, QString("c%1.vcf").arg(i)).toStdString(), VCard(QString::number(i), "C")));
        const auto stop = connect(&client, &TDavClient::opDone, &client, [&](int index) {
            if (index == 1)
                server.stop();
        });
        const TDavOutcome sent = Run(client, [&] { return client.send(server.book(), ops); });
        disconnect(stop);
        QCOMPARE(sent.fault, TDavFault::Unreachable);
        // The server is stopped at index 1, the second operation, so at least two results exist;
        // fewer than 300 shows that the send broke off.
        QVERIFY2(sent.results.size() >= 2 && sent.results.size() < ops.size(),
                 qPrintable(QString::number(sent.results.size())));
        // The operation that met the dead server adds no result of its own: the fault stands in
        // the outcome, and each result kept is a contact really created.
        for (const cardstore::TServerResult &result : sent.results)
            QCOMPARE(result.status, 201);
    }

    // An address without a scheme becomes https, outer blanks are dropped and an empty path
    // becomes "/", but "/dav" gets no slash added. The server always has its port, 443 or 80 when
    // none was typed. Only loopback hosts may use plain HTTP without consent; a machine on the
    // local network counts as another machine.
    void addresses_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("consent"); // plain HTTP to another machine
        QTest::addColumn<QString>("server");
        QTest::newRow("name alone") << "exemple.fr"
                                    << "https://exemple.fr/" << false << "exemple.fr:443";
        QTest::newRow("blanks") << "  exemple.fr/dav  "
                                << "https://exemple.fr/dav" << false << "exemple.fr:443";
        QTest::newRow("http elsewhere") << "http://exemple.fr:8080"
                                        << "http://exemple.fr:8080/" << true << "exemple.fr:8080";
        QTest::newRow("http loopback") << "http://127.0.0.1:5232/"
                                       << "http://127.0.0.1:5232/" << false << "127.0.0.1:5232";
        QTest::newRow("http localhost") << "http://localhost/"
                                        << "http://localhost/" << false << "localhost:80";
        // The brackets of an IPv6 host stay in the server's name, which keeps the port apart from
        // the address.
        QTest::newRow("http ipv6 loopback") << "http://[::1]:5232/"
                                            << "http://[::1]:5232/" << false << "[::1]:5232";
        QTest::newRow("http lan") << "http://192.168.1.2/"
                                  << "http://192.168.1.2/" << true << "192.168.1.2:80";
    }
    void addresses()
    {
        QFETCH(QString, typed);
        QFETCH(QString, url);
        QFETCH(bool, consent);
        QFETCH(QString, server);
        const QUrl address = pavixsync::AddressUrl(typed);
        QCOMPARE(address.toString(), url);
        QCOMPARE(pavixsync::NeedsPlainHttpConsent(address), consent);
        QCOMPARE(pavixsync::ServerOf(address), server);
    }

    // Plain HTTP to another machine is refused before anything is sent.
    void plainHttpRefused()
    {
        TDavClient client;
        // The access given by default holds no consent to plain HTTP. The host is in a range
        // reserved for documentation, so a request sent after all would end in another fault than
        // PlainHttp.
        const TDavOutcome refused =
            Run(client, [&] { return client.list(QUrl("http://192.0.2.1/carnet/")); });
        QCOMPARE(refused.fault, TDavFault::PlainHttp);
        QVERIFY(!refused.words().isEmpty());
    }
};

// Makes a QCoreApplication, which the event loops and the network need, without requiring a
// display.
QTEST_GUILESS_MAIN(TDavClientTest)
#include "test_davclient.moc"
