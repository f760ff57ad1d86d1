#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace QKeychain {
class Job;
} // namespace QKeychain

namespace pavixsync {

// What the keyring answered to one request.
enum class TKeyringState {
    Done,      // read, kept or forgotten
    NotFound,  // nothing kept under that account (a read)
    NoKeyring, // no keyring answers (no Secret Service on the session bus, say)
    Refused    // the keyring said no: locked and left locked, access denied
};

struct TPasswordResult {
    enum class TKind { Read, Kept, Forgotten };
    TKind kind = TKind::Read;
    TKeyringState state = TKeyringState::NoKeyring;
    // The password read (kind Read, state Done); empty otherwise.
    QString password;
};

// The keyring's entry of one address book: the address the user typed and
// the user's name, so that two accounts on one server keep two passwords.
QString BookPasswordKey(const QString &address, const QString &user);

// The online address book's password, kept in the system's keyring (the
// Secret Service on Linux, the Credential Store on Windows) and nowhere
// else: never in a file beside the cards, never in a log. Each request runs
// in the background and ends with finished(); one at a time (a request made
// while another runs waits behind it), so that a "keep" and a "forget" made
// in quick succession end in the order they were asked.
class TBookPassword : public QObject {
    Q_OBJECT

public:
    explicit TBookPassword(QObject *parent = nullptr);
    ~TBookPassword() override;

    void read(const QString &key);
    void keep(const QString &key, const QString &password);
    void forget(const QString &key);

    // True while a request has not finished.
    bool busy() const { return !m_queue.empty() || m_running; }

signals:
    void finished(const pavixsync::TPasswordResult &result);

private:
    struct TRequest {
        TPasswordResult::TKind kind;
        QString key;
        QString password;
    };
    void startNext();
    void jobFinished(QKeychain::Job *job, TPasswordResult::TKind kind);

    std::vector<TRequest> m_queue;
    bool m_running = false;
};

} // namespace pavixsync

Q_DECLARE_METATYPE(pavixsync::TPasswordResult)
