#include "bookpassword.h"

#include <qt6keychain/keychain.h>

namespace pavixsync {

namespace {

// The keyring's service name: every entry of the program under one name,
// as the keyring's own tools list them ("Pavix").
const QString Service = QStringLiteral("Pavix");

TKeyringState StateOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return TKeyringState::Done;
    case QKeychain::EntryNotFound: return TKeyringState::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return TKeyringState::Refused;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError: break;
    }
    // Without a Secret Service on the bus libsecret's lookup fails with an
    // error of its own, which QtKeychain hands on as OtherError: for the
    // user both mean that the password cannot be kept on this system.
    return TKeyringState::NoKeyring;
}

} // namespace

QString BookPasswordKey(const QString &address, const QString &user)
{
    return user + QLatin1Char('@') + address.trimmed();
}

TBookPassword::TBookPassword(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<TPasswordResult>();
}

TBookPassword::~TBookPassword() = default;

void TBookPassword::read(const QString &key)
{
    m_queue.push_back({TPasswordResult::TKind::Read, key, QString()});
    startNext();
}

void TBookPassword::keep(const QString &key, const QString &password)
{
    m_queue.push_back({TPasswordResult::TKind::Kept, key, password});
    startNext();
}

void TBookPassword::forget(const QString &key)
{
    m_queue.push_back({TPasswordResult::TKind::Forgotten, key, QString()});
    startNext();
}

void TBookPassword::startNext()
{
    if (m_running || m_queue.empty())
        return;
    TRequest request = std::move(m_queue.front());
    m_queue.erase(m_queue.begin());
    QKeychain::Job *job = nullptr;
    switch (request.kind) {
    case TPasswordResult::TKind::Read: job = new QKeychain::ReadPasswordJob(Service, this); break;
    case TPasswordResult::TKind::Kept: {
        auto *write = new QKeychain::WritePasswordJob(Service, this);
        write->setTextData(request.password);
        job = write;
        break;
    }
    case TPasswordResult::TKind::Forgotten: job = new QKeychain::DeletePasswordJob(Service, this); break;
    }
    // Never the plain-text fallback of QSettings: a keyring or nothing.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(request.key);
    m_running = true;
    const TPasswordResult::TKind kind = request.kind;
    connect(job, &QKeychain::Job::finished, this,
            [this, kind](QKeychain::Job *done) { jobFinished(done, kind); });
    job->start();
}

void TBookPassword::jobFinished(QKeychain::Job *job, TPasswordResult::TKind kind)
{
    TPasswordResult result;
    result.kind = kind;
    result.state = StateOf(job->error());
    // Forgetting what was never kept leaves the keyring as asked.
    if (kind == TPasswordResult::TKind::Forgotten && result.state == TKeyringState::NotFound)
        result.state = TKeyringState::Done;
    if (kind == TPasswordResult::TKind::Read && result.state == TKeyringState::Done)
        result.password = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
    m_running = false;
    emit finished(result);
    startNext();
}

} // namespace pavixsync
