/*
 * Sends one HTTP/1.1 request at a time over a plain or TLS socket and parses the answer as its
 * bytes arrive, within the request's size limit. exchange() runs once(), which connects or takes
 * the kept socket, writes the request and blocks in a nested event loop. Meanwhile socket signals
 * drive readable(), a state machine over m_phase, until finish() records the end and wakes the
 * loop. The handlers reach the request and answer through pointers that once() sets for one try
 * and clears when it returns. setAccepted() belongs between exchanges, since it destroys the
 * socket.
 */
#include "davhttp.h"

#include "davclient.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>

namespace pavixsync {

namespace {

// What the socket holds unread at most: Qt stops reading from the system
// there, and the server waits.
constexpr qint64 SocketBuffer = 64 << 10;
// A status line with its headers, or a chunk's size line.
constexpr qsizetype MaxHead = 64 << 10;
constexpr qsizetype MaxLine = 1 << 10;

int DefaultPort(const QUrl &url) { return url.scheme() == "https" ? 443 : 80; }

} // namespace

// The caller gives the name in lower case, as readable() stores names that way. The first of
// several equal headers wins, and a missing header looks the same as an empty one.
QByteArray THttpLink::TAnswer::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

THttpLink::THttpLink(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The word "timeout" is more than a message: once() compares against it, so that a server that
    // stayed silent is not asked a second time.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_answer)
            m_answer->error = QStringLiteral("timeout");
        finish(TEnd::Unreachable);
    });
}

THttpLink::~THttpLink() = default;

void THttpLink::setAccepted(const std::vector<cardstore::TServerFingerprint> &accepted)
{
    m_accepted = accepted;
    // A connection opened under other terms is not used again.
    m_socket.reset();
}

// Does nothing between exchanges. During one, finish() wakes the waiting loop, and the Cancelled
// end also rules out the second try, which needs Unreachable.
void THttpLink::abort()
{
    if (m_request)
        finish(TEnd::Cancelled);
}

THttpLink::TAnswer THttpLink::exchange(const TRequest &request)
{
    TAnswer answer;
    bool retry = false;
    // A connection kept from the last exchange may have been closed by the
    // server meanwhile: then the request goes once more on a new one (only
    // when not a byte of an answer came back).
    if (!once(request, answer, retry) && retry) {
        // Starts from a blank answer, because the socket's error handler keeps an error text
        // already there. There are two tries at most: the failed one dropped its socket, so the
        // next is not a reuse and leaves retry false.
        answer = TAnswer();
        once(request, answer, retry);
    }
    return answer;
}

bool THttpLink::once(const TRequest &request, TAnswer &answer, bool &retry)
{
    const QUrl &url = request.url;
    const QString origin =
        url.scheme() + "://" + url.host().toLower() + ':' + QString::number(url.port(DefaultPort(url)));
    const bool reused =
        m_socket && m_keep && m_origin == origin && m_socket->state() == QAbstractSocket::ConnectedState;
    // From here the handlers can see this try. Bytes and counters left from the previous exchange
    // must go first, or they would be parsed as the start of this answer.
    m_request = &request;
    m_answer = &answer;
    m_in.clear();
    m_left = 0;
    m_heard = false;
    m_untilClose = false;
    m_ended = false;
    retry = false;

    if (!reused) {
        m_socket = std::make_unique<QSslSocket>();
        m_origin = origin;
        m_socket->setReadBufferSize(SocketBuffer);
        // Each request goes in one write; no waiting for the server's
        // acknowledgement of the one before (Nagle's rule and delayed
        // acknowledgements cost 40 ms a request).
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QSslSocket *socket = m_socket.get();
        connect(socket, &QSslSocket::readyRead, this, &THttpLink::readable);
        connect(socket, &QSslSocket::disconnected, this, &THttpLink::closed);
        connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                return closed();
            if (m_answer && m_answer->error.isEmpty())
                m_answer->error = socket->errorString();
            // A fingerprint in the answer means the handshake met a certificate that was not
            // accepted, so the failure is reported as Untrusted and not as a lost connection.
            finish(m_answer && !m_answer->sha256.isEmpty() ? TEnd::Untrusted : TEnd::Unreachable);
        });
        connect(socket, &QSslSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
            QSslCertificate certificate = socket->peerCertificate();
            if (certificate.isNull() && !errors.isEmpty())
                certificate = errors.first().certificate();
            const QString sha256 =
                QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
            const QString server = ServerOf(m_request->url);
            // Both server and fingerprint must match: a certificate accepted for one host and port
            // does not count for another. Without a match the errors are not ignored, the
            // handshake fails, and the error handler ends the try with the fingerprint noted here.
            for (const cardstore::TServerFingerprint &accepted : m_accepted)
                if (QString::fromStdString(accepted.server) == server &&
                    QString::fromStdString(accepted.sha256) == sha256) {
                    socket->ignoreSslErrors(errors);
                    return;
                }
            if (m_answer)
                m_answer->sha256 = sha256;
        });
        m_phase = TPhase::Connecting;
        if (url.scheme() == "https") {
            // For https, the connection counts as ready once encryption is up, not at the TCP
            // connect, so the request and its headers are never written before the handshake is
            // done.
            connect(socket, &QSslSocket::encrypted, this, [this] {
                if (m_phase == TPhase::Connecting)
                    m_phase = TPhase::Head;
                if (m_loop)
                    m_loop->quit();
            });
            socket->setPeerVerifyName(url.host());
            socket->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(DefaultPort(url))));
        } else {
            connect(socket, &QSslSocket::connected, this, [this] {
                if (m_phase == TPhase::Connecting)
                    m_phase = TPhase::Head;
                if (m_loop)
                    m_loop->quit();
            });
            socket->connectToHost(url.host(), static_cast<quint16>(url.port(DefaultPort(url))));
        }
        m_timer->start(request.timeoutMs);
        // A wake-up may mean connected or failed, so the state is tested again each time around.
        while (m_phase == TPhase::Connecting && !m_ended)
            wait();
        if (m_ended) {
            m_request = nullptr;
            m_answer = nullptr;
            return answer.end == TEnd::Answered;
        }
    }

    // The request, whole.
    QByteArray head = request.verb + ' ' + url.path(QUrl::FullyEncoded).toUtf8();
    if (url.path().isEmpty())
        head += '/';
    if (url.hasQuery())
        head += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 host needs brackets to keep its colons apart from the port's: ::1 becomes [::1]. The
    // port is added when it is not the scheme's own, as in exemple.fr:8443.
    head += " HTTP/1.1\r\nHost: " + (host.contains(':') ? '[' + host + ']' : host);
    if (url.port() != -1 && url.port() != DefaultPort(url))
        head += ':' + QByteArray::number(url.port());
    head += "\r\nContent-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // Asks for the body uncompressed, since nothing here decodes one.
    head += "Accept-Encoding: identity\r\n";
    for (const auto &[name, value] : request.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    m_phase = TPhase::Head;
    m_socket->write(head + request.body);
    m_timer->start(request.timeoutMs);
    // Takes up bytes already waiting, for which no new signal might come; with none it returns at
    // once.
    readable();
    while (!m_ended)
        wait();
    // A second try needs a reused connection that failed without a single byte of answer. Once a
    // byte was heard, the server had taken up the request, and repeating it could carry it out
    // twice.
    retry = reused && !m_heard && answer.end == TEnd::Unreachable && answer.error != "timeout";
    m_request = nullptr;
    m_answer = nullptr;
    return answer.end == TEnd::Answered;
}

void THttpLink::wait()
{
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

// The first end wins; later signals of the same try find m_ended set and change nothing. On
// failure the partial body is dropped, while status, headers and error text stay for the caller.
// The socket is cut off from its handlers before abort(), which could otherwise call back into
// them, and deleted later because this may run inside one of its own signals.
void THttpLink::finish(TEnd end)
{
    if (m_ended || !m_answer)
        return;
    m_ended = true;
    m_timer->stop();
    m_answer->end = end;
    if (end != TEnd::Answered) {
        m_answer->body.clear();
        m_keep = false;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket.release()->deleteLater();
        }
    }
    if (m_loop)
        m_loop->quit();
}

// The body's bytes, within the bound.
bool THttpLink::take(const QByteArray &bytes)
{
    // Checked before appending, so the body never grows past the limit; a body of exactly the
    // limit passes.
    if (m_answer->body.size() + bytes.size() > m_request->limit) {
        finish(TEnd::TooLarge);
        return false;
    }
    m_answer->body += bytes;
    return true;
}

// Up to m_left bytes of the body from m_in; true when all m_left came.
bool THttpLink::takeLeft()
{
    // With m_left at 10 and 4 bytes in m_in, it takes 4, leaves 6 and returns false, and the
    // caller waits for more. False also comes back when take() has ended the exchange.
    const QByteArray part = m_in.left(static_cast<qsizetype>(std::min<qint64>(m_left, m_in.size())));
    m_in.remove(0, part.size());
    m_left -= part.size();
    return take(part) && m_left == 0;
}

void THttpLink::readable()
{
    if (!m_request || m_ended || !m_socket)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_heard = true;
    // Restarted whenever bytes come, so the timeout bounds silence and not the length of the whole
    // answer.
    m_timer->start(m_request->timeoutMs);
    m_in += bytes;
    // One read can hold several parts of an answer, or half of one. The loop goes from phase to
    // phase until bytes run out; m_phase, m_left and m_in carry the position to the next call.
    while (!m_ended) {
        switch (m_phase) {
        case TPhase::Connecting:
        case TPhase::Done: return;
        case TPhase::Head: {
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_in.size() > MaxHead)
                    finish(TEnd::BadAnswer);
                return;
            }
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes. "HTTP/1.1 207 Multi-Status" gives 207 as the status.
            const QList<QByteArray> lines = m_in.left(end).split('\n');
            m_in.remove(0, end + 4);
            const QList<QByteArray> status = lines.first().trimmed().split(' ');
            if (status.size() < 2 || !status[0].startsWith("HTTP/1.")) {
                finish(TEnd::BadAnswer);
                return;
            }
            m_answer->status = status[1].toInt();
            m_answer->headers.clear();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    m_answer->headers.emplace_back(lines[i].left(colon).trimmed().toLower(),
                                                   lines[i].mid(colon + 1).trimmed());
            }
            if (m_answer->status >= 100 && m_answer->status < 200)
                continue; // 100 Continue: the answer follows
            const bool close =
                m_answer->header("connection").toLower().contains("close") || status[0] == "HTTP/1.0";
            m_keep = !close;
            const QByteArray length = m_answer->header("content-length");
            // The order matters: these answers have no body even when they state a length, and
            // chunked encoding takes precedence over Content-Length.
            if (m_request->verb == "HEAD" || m_answer->status == 204 || m_answer->status == 304) {
                m_phase = TPhase::Done;
            } else if (m_answer->header("transfer-encoding").toLower().contains("chunked")) {
                m_phase = TPhase::ChunkSize;
            } else if (!length.isEmpty()) {
                bool ok = false;
                m_left = length.toLongLong(&ok);
                if (!ok || m_left < 0) {
                    finish(TEnd::BadAnswer);
                    return;
                }
                // An announced length past the limit is refused before any of the body is stored.
                if (m_left > m_request->limit) {
                    finish(TEnd::TooLarge);
                    return;
                }
                m_phase = m_left == 0 ? TPhase::Done : TPhase::Length;
            } else {
                // With neither length nor chunks, the end of the body is the end of the
                // connection, which closed() turns into Answered. Such a connection cannot be
                // kept.
                m_phase = TPhase::UntilClose;
                m_keep = false;
            }
            break;
        }
        case TPhase::Length:
            if (!takeLeft())
                return;
            m_phase = TPhase::Done;
            break;
        case TPhase::ChunkSize: {
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0) {
                if (m_in.size() > MaxLine)
                    finish(TEnd::BadAnswer);
                return;
            }
            bool ok = false;
            // The size is hexadecimal and may carry an extension after a semicolon: "1a;x=y" means
            // 26 bytes.
            m_left = m_in.left(end).split(';').first().trimmed().toLongLong(&ok, 16);
            m_in.remove(0, end + 2);
            if (!ok || m_left < 0) {
                finish(TEnd::BadAnswer);
                return;
            }
            // Compared with the room left: with a limit of 100 and 90 bytes held, a chunk of 10
            // passes and 11 is refused. Subtracting avoids the overflow that adding a huge size to
            // the body's could cause.
            if (m_left > m_request->limit - m_answer->body.size()) {
                finish(TEnd::TooLarge);
                return;
            }
            m_phase = m_left == 0 ? TPhase::Trailers : TPhase::ChunkData;
            break;
        }
        case TPhase::ChunkData:
            if (!takeLeft())
                return;
            m_phase = TPhase::ChunkEnd;
            break;
        case TPhase::ChunkEnd:
            // The line end after a chunk's data can arrive split over two reads, so both bytes are
            // awaited.
            if (m_in.size() < 2)
                return;
            m_in.remove(0, 2);
            m_phase = TPhase::ChunkSize;
            break;
        case TPhase::Trailers: {
            const qsizetype end = m_in.indexOf("\r\n");
            if (end < 0) {
                if (m_in.size() > MaxHead)
                    finish(TEnd::BadAnswer);
                return;
            }
            m_in.remove(0, end + 2);
            // Trailer lines are dropped until an empty one. After a last chunk "0" with no
            // trailers, that empty line comes at once.
            if (end == 0)
                m_phase = TPhase::Done;
            break;
        }
        case TPhase::UntilClose:
            take(m_in);
            m_in.clear();
            return;
        }
        if (m_phase == TPhase::Done) {
            // The handlers are detached first, so that closing does not run closed() on an
            // exchange that is complete. Releasing the socket makes the next exchange connect
            // anew.
            if (!m_keep && m_socket) {
                m_socket->disconnect(this);
                m_socket->disconnectFromHost();
                m_socket.release()->deleteLater();
            }
            finish(TEnd::Answered);
        }
    }
}

void THttpLink::closed()
{
    if (!m_request || m_ended)
        return;
    // The last bytes may still sit in the socket when the close is signalled; they are parsed
    // first and may complete the answer.
    readable();
    if (m_ended)
        return;
    if (m_phase == TPhase::UntilClose) {
        m_keep = false;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket.release()->deleteLater();
        }
        finish(TEnd::Answered);
        return;
    }
    if (m_answer->error.isEmpty())
        m_answer->error = QStringLiteral("connection closed");
    // A close during the handshake, after a certificate was refused, is still reported as
    // Untrusted, so the caller gets the fingerprint's meaning and not just a lost connection.
    finish(m_phase == TPhase::Connecting && !m_answer->sha256.isEmpty() ? TEnd::Untrusted
                                                                        : TEnd::Unreachable);
}

} // namespace pavixsync
