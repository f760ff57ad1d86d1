// The test servers for Qt Test suites: one CardDAV server started by
// davservers.py on 127.0.0.1 on a free port, in a fresh temporary folder,
// stopped (and its folder removed) when the object goes.
//
//   TDavServer radicale(TDavServer::TKind::Radicale, TDavServer::Https);
//   QVERIFY2(radicale.started(), qPrintable(radicale.failure()));
//   client.discover(radicale.url(), radicale.user(), radicale.password());
//
// The server's standard input is a pipe of this process: a test that
// crashes or is killed takes its server with it. Link `pavix_davservers`.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QMetaType>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

class TDavServer {
public:
    enum class TKind { Radicale, Xandikos, XandikosBare, Endless, EndlessLength, Elsewhere, Minimal, Silent };
    enum TScheme { Http, Https };

    // books: Radicale's address books of user(), by name (several for the
    // choice of a book); the first is book().
    explicit TDavServer(TKind kind, TScheme scheme = Http, const QStringList &books = {"carnet"})
    {
        static const char *const kinds[] = {"radicale",       "xandikos",  "xandikos-bare", "endless",
                                            "endless-length", "elsewhere", "minimal",       "silent"};
        QStringList args{QStringLiteral(PAVIX_DAVSERVERS_SCRIPT),
                         QString::fromLatin1(kinds[static_cast<int>(kind)]), "--books", books.join(',')};
        if (scheme == Https)
            args << "--https";
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start("/usr/bin/python3", args);
        waitFor("ready");
    }

    // A server started outside this process (the Windows suites under Wine
    // get theirs from the shell that runs them): the DAV_* values from the
    // environment, each name after `prefix` ("RADICALE_DAV_URL").
    TDavServer(const QProcessEnvironment &environment, const QString &prefix)
    {
        for (const QString &name : environment.keys())
            if (name.startsWith(prefix + "DAV_"))
                m_values.insert(name.mid(prefix.size()), environment.value(name));
        m_ready = m_values.contains("DAV_URL");
        if (!m_ready)
            m_failure = "no " + prefix + "DAV_URL in the environment";
    }

    ~TDavServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    TDavServer(const TDavServer &) = delete;
    TDavServer &operator=(const TDavServer &) = delete;

    bool started() const { return m_ready; }
    QString failure() const { return m_failure; }

    // One of the values davservers.py prints ("DAV_BOOK").
    QString value(const QString &key) const { return m_values.value(key); }

    QUrl url() const { return QUrl(value("DAV_URL")); }
    QUrl book() const { return QUrl(value("DAV_BOOK")); }
    QList<QUrl> books() const
    {
        QList<QUrl> urls;
        for (const QString &u : value("DAV_BOOKS").split(' ', Qt::SkipEmptyParts))
            urls << QUrl(u);
        return urls;
    }
    QUrl principal() const { return QUrl(value("DAV_PRINCIPAL")); }
    QString user() const { return value("DAV_USER"); }
    QString password() const { return value("DAV_PASSWORD"); }
    QString wrongPassword() const { return value("DAV_WRONG_PASSWORD"); }
    // Radicale's second user, and their book (403 for user()).
    QString otherUser() const { return value("DAV_OTHER_USER"); }
    QString otherPassword() const { return value("DAV_OTHER_PASSWORD"); }
    QUrl otherBook() const { return QUrl(value("DAV_OTHER_BOOK")); }
    // Https: the certificate's file (PEM) and its SHA-256 fingerprint as
    // "AB:CD:...".
    QString certificate() const { return value("DAV_CERT"); }
    QString fingerprint() const { return value("DAV_FINGERPRINT"); }
    QString folder() const { return value("DAV_FOLDER"); }
    int port() const { return value("DAV_PORT").toInt(); }
    // The end of the server's own log (Radicale's, Xandikos'), for a
    // failure's message: why it answered 500, say.
    QString log() const
    {
        for (const char *name : {"radicale.log", "xandikos.log"}) {
            QFile file(folder() + '/' + name);
            if (file.open(QIODevice::ReadOnly))
                return QString::fromUtf8(file.readAll().right(3000));
        }
        return {};
    }

    // The server away (connections refused, its data kept), then back on
    // the same port.
    bool stop() { return command("stop", "stopped"); }
    bool start() { return command("start", "ready"); }

private:
    bool command(const char *what, const char *answer)
    {
        if (m_process.state() != QProcess::Running)
            return false;
        m_process.write(QByteArray(what) + '\n');
        return waitFor(answer);
    }

    // Reads the server's lines until `answer` (a minute at most: Radicale
    // starts in a second, a busy machine takes longer).
    bool waitFor(const char *answer)
    {
        m_ready = false;
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line == QLatin1String(answer))
                    return m_ready = true;
                if (line.startsWith("failed:")) {
                    m_failure = line;
                    return false;
                }
                const qsizetype equals = line.indexOf('=');
                if (line.startsWith("DAV_") && equals > 0)
                    m_values.insert(line.left(equals), line.mid(equals + 1));
            }
            if (m_process.state() == QProcess::NotRunning) {
                m_failure = "davservers.py ended: " + m_process.errorString();
                return false;
            }
            m_process.waitForReadyRead(200);
        }
        m_failure = QString("davservers.py: no \"%1\" within a minute").arg(answer);
        return false;
    }

    QProcess m_process;
    QMap<QString, QString> m_values;
    bool m_ready = false;
    QString m_failure;
};

// For `_data` columns.
Q_DECLARE_METATYPE(TDavServer::TKind)
Q_DECLARE_METATYPE(TDavServer::TScheme)
