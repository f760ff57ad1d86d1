// The CardDAV client: finds the user's address books on a server, lists a
// book (href and ETag of each vCard), fetches vCards, and sends the
// store's operations (PUT, DELETE) with their conditions. Everything it
// decides is about HTTP and WebDAV; which card is which contact, and what
// to send, is the store's (addressbook.h).
//
// One object lives on the caller's (the window's) thread; its work runs on
// a thread of its own, one call at a time, and ends with finished().
// Answers are read as they come and refused past a bound (TDavLimits): a
// server that answers without end costs a few MiB, never the machine.
#pragma once

#include "addressbook.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QThread;

namespace pavixsync {

class TDavWorker;

// What went wrong, for the caller; words() says it to the user.
enum class TDavFault {
    None,
    WrongPassword,        // 401
    NoRight,              // 403
    NotAddressBook,       // 404, 405, or nothing that is an address book there
    Unreachable,          // no connection, no answer, the connection lost
    UntrustedCertificate, // a certificate the system does not trust (server, sha256 given)
    TooLarge,             // an answer past its bound
    ServerError,          // 5xx
    Cancelled,            // cancel()
    PlainHttp,            // http:// to another machine than this one, not accepted
    OtherHost,            // a redirect to another server: not followed (the password stays)
    BadAnswer,            // not a WebDAV answer Pavix can read, or another refusal (4xx)
};

// The bounds on what a server may answer, in bytes. A listing (PROPFIND)
// of a book of 999 contacts takes 315 KB on Radicale (315 bytes a
// contact), so 4 MiB leaves more than tenfold room; a vCard of Pavix's is under 2 KiB
// and a telephone's with its photo some 20 to 100 KB, so 1 MiB is one
// contact's bound and a multiget of at most 50 hrefs gets 8 MiB (a batch
// past it is asked again in halves). All the vCards of one fetch together:
// 64 MiB (999 contacts with photos of 60 KB take 60 MB).
struct TDavLimits {
    qint64 listing = 4 << 20;
    qint64 contact = 1 << 20;
    qint64 batch = 8 << 20;
    qint64 fetch = 64 << 20;
    qint64 small = 64 << 10; // the answer to a PUT or a DELETE
    int batchHrefs = 50;
    int transferTimeoutMs = 30000; // no byte for 30 s: the server is gone
};

struct TDavBook {
    QUrl url; // whole, ending in '/'
    QString name;
};

enum class TDavCall { Discover, List, Fetch, Send };

// The end of one call.
struct TDavOutcome {
    TDavCall call = TDavCall::Discover;
    TDavFault fault = TDavFault::None;
    int status = 0;        // the HTTP status behind the fault, when there is one
    QString detail;        // a figure or an address the words name (status, limit, URL)
    QString server;        // UntrustedCertificate: "host:port"
    QString sha256;        // UntrustedCertificate: 64 small hexadecimal digits
    QList<TDavBook> books; // Discover: one or more
    std::vector<cardstore::TServerEntry> entries;    // List
    std::vector<cardstore::TServerContact> contacts; // Fetch (hrefs gone from the server are missing)
    // Send: one result for each operation done, in order; fewer than the
    // operations when the call stopped part-way (fault says why).
    std::vector<cardstore::TServerResult> results;

    bool ok() const { return fault == TDavFault::None; }
    // In French, what happened and what to do.
    QString words() const;
};

// "AB:CD:..." from 64 small hexadecimal digits, as a certificate's
// fingerprint is shown.
QString FingerprintWords(const QString &sha256);
// "host:port" of url, as fingerprints are remembered (443 when not given).
QString ServerOf(const QUrl &url);
// The address the user typed as a URL: "exemple.fr" is https://exemple.fr/.
QUrl AddressUrl(const QString &typed);
// Whether url goes over plain HTTP to another machine than this one: the
// caller warns, and passes plainHttpAccepted when the user goes on.
bool NeedsPlainHttpConsent(const QUrl &url);

struct TDavAccess {
    QString user;
    QString password; // held in memory only, for the Authorization header
    std::vector<cardstore::TServerFingerprint> fingerprints; // accepted by the user
    bool plainHttpAccepted = false;
};

class TDavClient : public QObject {
    Q_OBJECT

public:
    explicit TDavClient(QObject *parent = nullptr);
    ~TDavClient() override;

    // Who asks, the certificates accepted; for the calls that follow.
    void setAccess(const TDavAccess &access);
    void setLimits(const TDavLimits &limits);

    // Each returns false (and does nothing) while a call runs.
    // The books at an address: /.well-known/carddav, the current user's
    // principal, its address-book home and the books there; or the book the
    // address names itself.
    bool discover(const QUrl &address);
    // The vCards of a book: href and ETag.
    bool list(const QUrl &book);
    // The vCards of these hrefs (addressbook-multiget in batches; GET one by
    // one when the server has no multiget).
    bool fetch(const QUrl &book, const std::vector<std::string> &hrefs);
    // The operations in order, each one request; stops at the first fault
    // (a 412 or a 404 is a result, not a fault).
    bool send(const QUrl &book, const std::vector<cardstore::TServerOp> &ops);
    // Stops the call: the request in flight is aborted, finished() comes
    // with Cancelled (and the results of the operations already done).
    void cancel();

    bool busy() const { return m_busy; }

signals:
    void progress(int done, int total);
    // Send: after each operation answered (index into ops).
    void opDone(int index, const cardstore::TServerResult &result);
    void finished(const pavixsync::TDavOutcome &outcome);

private:
    // Runs work on the worker's thread, unless a call runs.
    bool start(std::function<void(TDavWorker *)> work);
    void ended(const TDavOutcome &outcome);

    QThread *m_thread = nullptr;
    TDavWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_busy = false;
};

} // namespace pavixsync

Q_DECLARE_METATYPE(pavixsync::TDavOutcome)
Q_DECLARE_METATYPE(cardstore::TServerResult)
