// The address book's password in a real keyring: gnome-keyring on a private
// session bus (keyring_session.sh), and no keyring at all (no session bus).

#include "bookpassword.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using pavixsync::TBookPassword;
using pavixsync::TKeyringState;
using pavixsync::TPasswordResult;

namespace {

// One request, waited for (bounded: a keyring that never answers fails the
// test instead of hanging it).
TPasswordResult Ask(TBookPassword &keyring, const std::function<void()> &request)
{
    QSignalSpy spy(&keyring, &TBookPassword::finished);
    request();
    if (spy.isEmpty() && !spy.wait(20000))
        return {TPasswordResult::TKind::Read, TKeyringState::Refused, QStringLiteral("<no answer>")};
    return spy.takeFirst().at(0).value<TPasswordResult>();
}

TPasswordResult Read(const QString &key)
{
    TBookPassword keyring;
    return Ask(keyring, [&] { keyring.read(key); });
}

TKeyringState Keep(const QString &key, const QString &password)
{
    TBookPassword keyring;
    return Ask(keyring, [&] { keyring.keep(key, password); }).state;
}

TKeyringState Forget(const QString &key)
{
    TBookPassword keyring;
    return Ask(keyring, [&] { keyring.forget(key); }).state;
}

// The files that hold bytes: every file under the folder, the keyring's own
// (encrypted) included.
QStringList FilesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
            found << path;
    }
    return found;
}

} // namespace

class TBookPasswordTest : public QObject {
    Q_OBJECT

private slots:
    void keptReadForgotten_data();
    void keptReadForgotten();
    void accountsApart();
    void keepTwiceThenForgetInOrder();
    void neverInAFile();
    void noKeyring();
};

void TBookPasswordTest::keptReadForgotten_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << QStringLiteral("s3cret");
    QTest::newRow("accents, blanks, symbols") << QStringLiteral("Pâques €  \"x\" ; 'y' \\ %s");
    QTest::newRow("long") << QString(300, QLatin1Char('k'));
}

// Kept, it is there for the next run (another object, as after a restart);
// forgotten, it is gone, and forgetting again is no fault.
void TBookPasswordTest::keptReadForgotten()
{
    QFETCH(QString, password);
    const QString key =
        pavixsync::BookPasswordKey(QStringLiteral(" https://dav.exemple.fr/ "), QStringLiteral("marie"));
    QCOMPARE(key, QStringLiteral("marie@https://dav.exemple.fr/"));
    QCOMPARE(Read(key).state, TKeyringState::NotFound);
    QCOMPARE(Keep(key, password), TKeyringState::Done);
    const TPasswordResult read = Read(key);
    QCOMPARE(read.state, TKeyringState::Done);
    QCOMPARE(read.password, password);
    QCOMPARE(Forget(key), TKeyringState::Done);
    QCOMPARE(Read(key).state, TKeyringState::NotFound);
    QCOMPARE(Forget(key), TKeyringState::Done);
}

// Two users of one server, and one user of two servers: three passwords.
void TBookPasswordTest::accountsApart()
{
    const QString a =
        pavixsync::BookPasswordKey(QStringLiteral("http://127.0.0.1:5232/"), QStringLiteral("marie"));
    const QString b =
        pavixsync::BookPasswordKey(QStringLiteral("http://127.0.0.1:5232/"), QStringLiteral("paul"));
    const QString c =
        pavixsync::BookPasswordKey(QStringLiteral("http://127.0.0.1:5233/"), QStringLiteral("marie"));
    QCOMPARE(Keep(a, QStringLiteral("A")), TKeyringState::Done);
    QCOMPARE(Keep(b, QStringLiteral("B")), TKeyringState::Done);
    QCOMPARE(Keep(c, QStringLiteral("C")), TKeyringState::Done);
    QCOMPARE(Read(a).password, QStringLiteral("A"));
    QCOMPARE(Read(b).password, QStringLiteral("B"));
    QCOMPARE(Read(c).password, QStringLiteral("C"));
    QCOMPARE(Forget(b), TKeyringState::Done);
    QCOMPARE(Read(a).password, QStringLiteral("A"));
    QCOMPARE(Read(b).state, TKeyringState::NotFound);
    QCOMPARE(Forget(a), TKeyringState::Done);
    QCOMPARE(Forget(c), TKeyringState::Done);
}

// "Mémoriser" ticked, unticked and ticked again at once: the requests end in
// the order they were made, so the keyring holds what the tick last said.
void TBookPasswordTest::keepTwiceThenForgetInOrder()
{
    const QString key = pavixsync::BookPasswordKey(QStringLiteral("https://a.exemple/"), QStringLiteral("u"));
    TBookPassword keyring;
    QSignalSpy spy(&keyring, &TBookPassword::finished);
    keyring.keep(key, QStringLiteral("one"));
    keyring.forget(key);
    keyring.keep(key, QStringLiteral("two"));
    QVERIFY(keyring.busy());
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 20000);
    QVERIFY(!keyring.busy());
    const QList<TPasswordResult::TKind> kinds = {spy.at(0).at(0).value<TPasswordResult>().kind,
                                                 spy.at(1).at(0).value<TPasswordResult>().kind,
                                                 spy.at(2).at(0).value<TPasswordResult>().kind};
    QCOMPARE(kinds,
             (QList<TPasswordResult::TKind>{TPasswordResult::TKind::Kept, TPasswordResult::TKind::Forgotten,
                                            TPasswordResult::TKind::Kept}));
    QCOMPARE(Read(key).password, QStringLiteral("two"));
    QCOMPARE(Forget(key), TKeyringState::Done);
}

// Kept, the password is in no file of the home folder (the keyring's file is
// encrypted) or of the current folder. It is made at run time, so that the
// test's own program does not hold it.
void TBookPasswordTest::neverInAFile()
{
    const QString home = qEnvironmentVariable("PAVIX_KEYRING_HOME");
    if (home.isEmpty())
        QSKIP("needs keyring_session.sh's private home");
    const QString password =
        QStringLiteral("Zébu-%1-mot-de-passe-témoin").arg(QCoreApplication::applicationPid() * 7919);
    const QString key = pavixsync::BookPasswordKey(QStringLiteral("https://b.exemple/"), QStringLiteral("v"));
    QCOMPARE(Keep(key, password), TKeyringState::Done);
    QCOMPARE(Read(key).password, password);
    for (const QString &folder : {home, QDir::currentPath()}) {
        QCOMPARE(FilesHolding(folder, password.toUtf8()), QStringList());
        QCOMPARE(
            FilesHolding(folder,
                         QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)),
            QStringList());
    }
    QCOMPARE(Forget(key), TKeyringState::Done);
}

// No session bus, so no keyring: each request says so at once, and nothing
// is written anywhere instead.
void TBookPasswordTest::noKeyring()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("runs without a session bus (test_sync_bookpassword_no_keyring)");
    const QString key = pavixsync::BookPasswordKey(QStringLiteral("https://c.exemple/"), QStringLiteral("w"));
    QCOMPARE(Keep(key, QStringLiteral("x")), TKeyringState::NoKeyring);
    QCOMPARE(Read(key).state, TKeyringState::NoKeyring);
    QCOMPARE(Read(key).password, QString());
}

QTEST_GUILESS_MAIN(TBookPasswordTest)
#include "test_bookpassword.moc"
