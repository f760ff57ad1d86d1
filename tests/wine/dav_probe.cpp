// Asks a CardDAV server for one collection's properties (PROPFIND, Depth 0)
// through the Windows build of Qt Network, as the online address book does,
// and says what came back. Run under Wine by tests/wine/online_book.sh against
// a Radicale started on this machine's loopback address: it shows that the
// Windows program's network stack (Winsock, Schannel through the TLS plugin
// beside the program, the proxy lookup) reaches a real server.
//
//   dav_probe URL USER PASSWORD [FINGERPRINT]
//
// Over HTTPS with a certificate Windows does not trust, the certificate is
// accepted only when its SHA-256 fingerprint is FINGERPRINT (as the user
// accepts one they were shown); without FINGERPRINT the request is refused.
// Prints "status 207", the TLS backend and "untrusted AB:CD:..." when the
// certificate was not trusted; exits 0 on a 207 multistatus, 1 otherwise.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

QByteArray Fingerprint(const QSslCertificate &certificate)
{
    return certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
}

void Say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5) {
        Say("usage: dav_probe URL USER PASSWORD [FINGERPRINT]");
        return 2;
    }
    const QUrl url(args[1]);
    const QByteArray accepted = args.size() == 5 ? args[4].toLatin1().toUpper() : QByteArray();

    QNetworkRequest request(url);
    request.setRawHeader("Depth", "0");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml; charset=utf-8");
    request.setRawHeader("Authorization", "Basic " + (args[2] + ':' + args[3]).toUtf8().toBase64());
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                            "<d:propfind xmlns:d=\"DAV:\"><d:prop>"
                            "<d:resourcetype/><d:getetag/><d:displayname/>"
                            "</d:prop></d:propfind>";

    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.sendCustomRequest(request, "PROPFIND", body);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply, accepted](const QList<QSslError> &errors) {
                         const QByteArray seen = Fingerprint(reply->sslConfiguration().peerCertificate());
                         Say("untrusted " + seen);
                         if (!accepted.isEmpty() && seen == accepted)
                             reply->ignoreSslErrors(errors);
                     });
    // A server that never answers ends the probe instead of the test's timeout.
    QTimer::singleShot(30000, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();

    if (url.scheme() == QLatin1String("https"))
        Say("tls " + QSslSocket::activeBackend().toLatin1());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    Say("status " + QByteArray::number(status));
    if (reply->error() != QNetworkReply::NoError && status == 0)
        Say("error " + reply->errorString().toUtf8());
    const bool book = answer.contains("addressbook");
    Say(QByteArray("address book ") + (book ? "yes" : "no"));
    return status == 207 && answer.contains("multistatus") ? 0 : 1;
}
