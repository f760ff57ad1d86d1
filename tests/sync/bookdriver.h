#pragma once

// Driving "Carnet d'adresses en ligne" the way a user does, and reading the
// book as the server holds it with Qt's own HTTP client (never the
// program's): for the dialog's tests and the scenario suite.
//
//   TDavServer server(TDavServer::TKind::Radicale);
//   PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44"));
//   Sync(window, server);                        // Synchroniser, every deletion ticked, Appliquer
//   InDialog(window, [&](TBookDialog *d) { ... d->previewButton()->click(); Idle(d); Lines(d); });
//   BookNames(server)                            // the FN of each contact, sorted

#include "bookdialog.h"
#include "davservers.h"
#include "drive.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <functional>
#include <memory>

// --- The server, seen from the test ------------------------------------------------

struct TDavAnswer {
    int status = 0;
    QByteArray body;
};

inline TDavAnswer Request(const TDavServer &server, const QByteArray &verb, const QUrl &url,
                          const QByteArray &body = {}, const QByteArray &depth = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    const QByteArray credentials = (server.user() + QLatin1Char(':') + server.password()).toUtf8().toBase64();
    request.setRawHeader("Authorization", "Basic " + credentials);
    if (!depth.isEmpty())
        request.setRawHeader("Depth", depth);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          verb == "PUT" ? QByteArray("text/vcard; charset=utf-8")
                                        : QByteArray("application/xml"));
    if (!server.certificate().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(server.certificate()));
        request.setSslConfiguration(ssl);
    }
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    TDavAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return answer;
}

// The contacts' vCards the book holds, by href.
inline QMap<QString, QByteArray> BookContents(const TDavServer &server)
{
    const QByteArray ask =
        "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>";
    const TDavAnswer listing = Request(server, "PROPFIND", server.book(), ask, "1");
    QMap<QString, QByteArray> contents;
    static const QRegularExpression href(QStringLiteral("<(?:[A-Za-z]+:)?href>([^<]+\\.vcf)</"));
    for (auto it = href.globalMatch(QString::fromUtf8(listing.body)); it.hasNext();) {
        const QString path = it.next().captured(1);
        contents.insert(path, Request(server, "GET", server.book().resolved(QUrl(path))).body);
    }
    return contents;
}

// The FN lines of the book, sorted: who is there.
inline QStringList BookNames(const TDavServer &server)
{
    QStringList names;
    static const QRegularExpression fn(QStringLiteral("(?:^|\\n)FN:([^\\r\\n]*)"));
    for (const QByteArray &vcard : BookContents(server))
        names << fn.match(QString::fromUtf8(vcard)).captured(1);
    names.sort();
    return names;
}

inline QByteArray VCard(const char *uid, const char *family, const char *given, const char *tel,
                        const QByteArray &more = {})
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + uid + "\r\nN:" + family + ";" + given +
        ";;;\r\nFN:" + given + " " + family + "\r\nTEL;TYPE=CELL:" + tel + "\r\n" + more + "END:VCARD\r\n";
}

inline int PutContact(const TDavServer &server, const QString &name, const QByteArray &vcard)
{
    return Request(server, "PUT", server.book().resolved(QUrl(name)), vcard).status;
}

// --- The cards ---------------------------------------------------------------------

// A person and a shop, a number each: what the dialog's tests sync.
inline std::unique_ptr<cardstore::TCardTable> TwoCards()
{
    auto table = NewTable();
    table->card(1) = MakeCard(
        {{cardstore::cfNom, "Dupont"}, {cardstore::cfPrenom, "Anne"}, {cardstore::cfTel1, "01 23 45 67 89"}});
    table->card(2) =
        MakeCard({{cardstore::cfDesignation, "Pharmacie du Marché"}, {cardstore::cfTel1, "03 21 00 00 00"}});
    return table;
}

// --- The dialog, driven -------------------------------------------------------------

// Waits (bounded) until the dialog has nothing running.
inline bool Idle(TBookDialog *dialog)
{
    QDeadlineTimer deadline(60000);
    while (dialog->busy() && !deadline.hasExpired())
        QTest::qWait(10);
    return !dialog->busy();
}

inline void Fill(TBookDialog *dialog, const QString &address, const QString &user, const QString &password)
{
    dialog->addressEdit()->setText(address);
    dialog->userEdit()->setText(user);
    dialog->passwordEdit()->setText(password);
}

inline QStringList Lines(const TBookDialog *dialog)
{
    QStringList lines;
    for (int i = 0; i < dialog->changeList()->count(); ++i)
        lines << dialog->changeList()->item(i)->text();
    return lines;
}

// Ticks every deletion listed.
inline void TickAll(TBookDialog *dialog)
{
    for (int i = 0; i < dialog->changeList()->count(); ++i) {
        QListWidgetItem *item = dialog->changeList()->item(i);
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(Qt::Checked);
    }
}

// Opens the dialog from the menu, runs act in it, then closes it.
inline bool InDialog(TWdMain *w, const std::function<void(TBookDialog *)> &act)
{
    TDialogDriver<TBookDialog> driver([&](TBookDialog *dialog) {
        act(dialog);
        Idle(dialog);
        dialog->closeButton()->click();
    });
    MenuItem(w, "MenuItem26")->trigger();
    return driver.opened();
}

// One whole sync with every deletion ticked and the conflicts as answered.
inline QString Sync(TWdMain *w, const TDavServer &server,
                    const std::function<void(TBookDialog *)> &answer = {})
{
    QString state;
    InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->syncButton()->click();
        if (!Idle(d))
            return;
        TickAll(d);
        if (answer)
            answer(d);
        d->applyButton()->click();
        Idle(d);
        state = d->stateText();
    });
    return state;
}

// Fills the form, asks "Aperçu" and gives the preview's lines; false when
// the dialog did not open or did not finish.
inline bool PreviewLines(TWdMain *w, const TDavServer &server, QStringList &lines)
{
    bool idle = false;
    const bool opened = InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->previewButton()->click();
        idle = Idle(d);
        lines = Lines(d);
    });
    return opened && idle;
}

// "Mémoriser" ticked on a preview the server took: at the next opening the
// password is there and the box ticked; unticked then, at the one after,
// neither. The caller sees a failure with QTest::currentTestFailed().
inline void RememberThenForget(TWdMain *w, const TDavServer &server)
{
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->rememberTick()->click();
        d->previewButton()->click();
        QVERIFY(Idle(d));
        QCOMPARE(d->keyringText(), QString());
    }));
    QString password;
    bool ticked = false;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        QVERIFY(Idle(d));
        password = d->passwordEdit()->text();
        ticked = d->rememberTick()->isChecked();
        d->rememberTick()->click();
    }));
    QCOMPARE(password, server.password());
    QVERIFY(ticked);
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        QVERIFY(Idle(d));
        password = d->passwordEdit()->text();
        ticked = d->rememberTick()->isChecked();
    }));
    QCOMPARE(password, QString());
    QVERIFY(!ticked);
}
