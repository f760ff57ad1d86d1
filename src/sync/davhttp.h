// HTTP/1.1 over one connection at a time, for the CardDAV client: a
// request written whole, its answer read as it comes from a socket whose
// buffer holds 64 KiB, so that an answer past its bound is cut with at most
// that bound plus 64 KiB in memory, whatever the server sends. (Qt's own
// network access reads ahead without limit when the request has a body, as
// every WebDAV request has.) Private to pavixsync.
#pragma once

#include "addressbook.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

class QSslSocket;
class QEventLoop;
class QTimer;

namespace pavixsync {

class THttpLink : public QObject {
    Q_OBJECT

public:
    struct TRequest {
        QByteArray verb;
        QUrl url;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        qint64 limit = 0;      // the answer's body, in bytes
        int timeoutMs = 30000; // no byte for this long: the server is gone
    };

    enum class TEnd { Answered, TooLarge, Cancelled, Unreachable, Untrusted, BadAnswer };

    struct TAnswer {
        TEnd end = TEnd::Unreachable;
        int status = 0;
        QByteArray body;
        std::vector<std::pair<QByteArray, QByteArray>> headers; // names in small letters
        QString error;                                          // Unreachable: the system's words
        QString sha256; // Untrusted: the certificate's fingerprint, small hexadecimal digits

        QByteArray header(const QByteArray &lowerName) const;
    };

    explicit THttpLink(QObject *parent = nullptr);
    ~THttpLink() override;

    // Certificates the user accepted: ("host:port", sha256).
    void setAccepted(const std::vector<cardstore::TServerFingerprint> &accepted);
    TAnswer exchange(const TRequest &request);
    // Ends the exchange under way (from an event handled while it waits).
    void abort();

private:
    enum class TPhase {
        Connecting,
        Head,
        Length,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        UntilClose,
        Done
    };

    bool once(const TRequest &request, TAnswer &answer, bool &retry);
    void readable();
    void closed();
    void finish(TEnd end);
    bool take(const QByteArray &bytes);
    bool takeLeft();
    void wait();

    std::unique_ptr<QSslSocket> m_socket;
    QString m_origin; // "scheme://host:port" of m_socket
    bool m_keep = false;
    std::vector<cardstore::TServerFingerprint> m_accepted;

    // The exchange under way.
    const TRequest *m_request = nullptr;
    TAnswer *m_answer = nullptr;
    TPhase m_phase = TPhase::Done;
    QByteArray m_in;
    qint64 m_left = 0;
    bool m_heard = false; // a byte of the answer came
    bool m_untilClose = false;
    bool m_ended = false;
    QEventLoop *m_loop = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace pavixsync
