// The test servers themselves: each kind starts, answers its users as the
// sync's tests expect (207, 401 for a wrong password, 403 for another's
// book), refuses connections while stopped and comes back on its port.
#include "davservers.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {

// The status of a PROPFIND Depth 0 of `url` (0 when no answer came), the
// server's own certificate trusted.
int Propfind(const TDavServer &server, const QUrl &url, const QString &user, const QString &password)
{
    // A new manager for each call keeps no connection from an earlier probe, so the answer after a
    // stop or a start comes from a fresh connection.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Depth", "0");
    // The credentials go with the first request instead of waiting for a challenge: user "a" with
    // password "b" sends "Basic YTpi". An empty user sends no Authorization header at all.
    if (!user.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (user + ':' + password).toUtf8().toBase64());
    if (url.scheme() == "https") {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities for this request alone; the default configuration
        // is only copied. Without it the handshake would fail on a certificate the system doesn't
        // know, and the status would be 0.
        tls.setCaCertificates(QSslCertificate::fromPath(server.certificate()));
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = network.sendCustomRequest(request, "PROPFIND");
    QEventLoop loop;
    // finished also comes after an error, so a refused connection ends the wait too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Without an HTTP response the attribute is an invalid QVariant, which toInt() turns into 0. A
    // 401 or 403 is still read as a status, although the reply counts it as an error.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

} // namespace

// Each row of serves() and the books() test build their own server as a local, so stopping one
// leaves the others alone.
class TServersTest : public QObject {
    Q_OBJECT
private slots:
    void serves_data()
    {
        QTest::addColumn<TDavServer::TKind>("kind");
        QTest::addColumn<TDavServer::TScheme>("scheme");
        QTest::newRow("radicale http") << TDavServer::TKind::Radicale << TDavServer::Http;
        QTest::newRow("radicale https") << TDavServer::TKind::Radicale << TDavServer::Https;
        QTest::newRow("xandikos http") << TDavServer::TKind::Xandikos << TDavServer::Http;
        QTest::newRow("xandikos https") << TDavServer::TKind::Xandikos << TDavServer::Https;
        QTest::newRow("xandikos bare https") << TDavServer::TKind::XandikosBare << TDavServer::Https;
    }
    void serves()
    {
        QFETCH(TDavServer::TKind, kind);
        QFETCH(TDavServer::TScheme, scheme);
        TDavServer server(kind, scheme);
        QVERIFY2(server.started(), qPrintable(server.failure()));
        QCOMPARE(server.url().scheme(), scheme == TDavServer::Https ? "https" : "http");
        QCOMPARE(server.url().host(), "127.0.0.1");
        QCOMPARE(server.fingerprint().size(), scheme == TDavServer::Https ? 95 : 0);
        QCOMPARE(Propfind(server, server.book(), server.user(), server.password()), 207);
        if (kind == TDavServer::TKind::Radicale) {
            // Three probes separate the causes of refusal: the right user with a wrong password
            // gets 401, a valid user on another's book gets 403, and that book answers its owner
            // with 207, so the 403 doesn't come from a missing book.
            QCOMPARE(Propfind(server, server.book(), server.user(), server.wrongPassword()), 401);
            QCOMPARE(Propfind(server, server.otherBook(), server.user(), server.password()), 403);
            QCOMPARE(Propfind(server, server.otherBook(), server.otherUser(), server.otherPassword()), 207);
        }
        QVERIFY(server.stop());
        QCOMPARE(Propfind(server, server.book(), server.user(), server.password()), 0);
        QVERIFY(server.start());
        // The same credentials must open the book again after the restart.
        QCOMPARE(Propfind(server, server.book(), server.user(), server.password()), 207);
    }

    // Radicale with several books of one user.
    void books()
    {
        TDavServer server(TDavServer::TKind::Radicale, TDavServer::Http, {"carnet", "travail"});
        QVERIFY2(server.started(), qPrintable(server.failure()));
        // The count comes first: with an empty list the loop below would pass without probing
        // anything.
        QCOMPARE(server.books().size(), 2);
        for (const QUrl &book : server.books())
            QCOMPARE(Propfind(server, book, server.user(), server.password()), 207);
    }
};

QTEST_GUILESS_MAIN(TServersTest)
#include "test_servers.moc"
