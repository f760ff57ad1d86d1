// "Fichier → Carnet d'adresses en ligne...": the real dialog of the real
// window against a real Radicale on 127.0.0.1 (davservers.h), the password
// in a real gnome-keyring on a private bus (keyring_session.sh): the
// preview, the apply, a conflict answered each way, deletions asked again,
// a wrong password, a certificate refused then accepted, a plain address
// warned about, "Annuler" while the network works (a silent server of the
// test's own), and "Mémoriser".
//
// What the server holds is read and written with Qt's own HTTP client, never
// through the program's (bookdriver.h).

#include "bookdriver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace cardstore;

class TestBookDialog : public QObject {
    Q_OBJECT

private slots:
    void menuAndControls();
    void previewChangesNothing();
    void severalBooks();
    void applyThenNothingToDo();
    void conflictAnswered_data();
    void conflictAnswered();
    void conflictWithADeletion();
    void manyDeletionsAskAgain();
    void keyboardOnly();
    void undoLastSync();
    void wrongPassword();
    void certificateRefusedThenAccepted();
    void plainHttpWarned();
    void cancelWhileWorking();
    void passwordRemembered();
    void noKeyringSaysSo();
};

// The item in "Fichier" before "Quitter", and the dialog's controls with
// their texts, names for a screen reader and tab order.
void TestBookDialog::menuAndControls()
{
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    QAction *item = MenuItem(w, "MenuItem26");
    QCOMPARE(item->text(), QString::fromUtf8("Carnet d'adresses en &ligne..."));
    QStringList texts, names, order;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        texts << d->windowTitle() << d->rememberTick()->text() << d->previewButton()->text()
              << d->syncButton()->text() << d->applyButton()->text() << d->undoButton()->text()
              << d->closeButton()->text() << d->cancelButton()->text();
        names << d->addressEdit()->accessibleName() << d->userEdit()->accessibleName()
              << d->passwordEdit()->accessibleName() << d->changeList()->accessibleName();
        for (QWidget *f = d->addressEdit(); order.size() < 4; f = f->nextInFocusChain())
            if (f->focusPolicy() & Qt::TabFocus && f->isVisibleTo(d) && f->isEnabled())
                order << f->objectName();
        // Every control the keyboard reaches has a name for a screen reader.
        for (QWidget *control : d->findChildren<QWidget *>()) {
            if (!(control->focusPolicy() & Qt::TabFocus))
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(
                accessible && !accessible->text(QAccessible::Name).isEmpty(),
                qPrintable(control->objectName() + QLatin1Char(' ') + control->metaObject()->className()));
        }
        QVERIFY(!d->applyButton()->isEnabled());
        QVERIFY(!d->undoButton()->isEnabled());
        QCOMPARE(d->passwordEdit()->echoMode(), QLineEdit::Password);
    }));
    QCOMPARE(texts,
             QStringList({QString::fromUtf8("Carnet d'adresses en ligne"), QString::fromUtf8("Mémoriser"),
                          QString::fromUtf8("&Aperçu"), "&Synchroniser", "&Appliquer",
                          QString::fromUtf8("Annuler la dernière synchronisation"), "Fermer", "Annuler"}));
    QCOMPARE(names, QStringList({"Adresse", "Utilisateur", "Mot de passe", "Changements"}));
    QCOMPARE(order, QStringList({"bookAddress", "bookUser", "bookPassword", "bookRemember"}));
}

// "Aperçu" lists each change in words; nothing is sent, no card changes.
void TestBookDialog::previewChangesNothing()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    QCOMPARE(PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44")), 201);
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    const QByteArray before = TableBytes(w->table());
    QStringList lines;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->previewButton()->click();
        QVERIFY(Idle(d));
        lines = Lines(d);
        QVERIFY2(!d->applyButton()->isEnabled(), "Aperçu only shows");
    }));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.filter(QStringLiteral("Dupont")).size(), 1);
    QCOMPARE(lines.filter(QString::fromUtf8("Pharmacie du Marché")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("Martin")).size(), 1);
    QCOMPARE(BookNames(server), QStringList({"Paul Martin"}));
    QCOMPARE(TableBytes(w->table()), before);
}

// A server with two books: "Carnet" lists them, the one chosen is listed and
// kept for the next time.
void TestBookDialog::severalBooks()
{
    TDavServer server(TDavServer::TKind::Radicale, TDavServer::Http, {"carnet", "travail"});
    QVERIFY2(server.started(), qPrintable(server.failure()));
    QCOMPARE(server.books().size(), 2);
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    QStringList books;
    QString state;
    int lines = -1;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        QVERIFY(!d->bookChoice()->isVisible());
        Fill(d, server.url().toString(), server.user(), server.password());
        d->previewButton()->click();
        QVERIFY(Idle(d));
        QVERIFY(d->bookChoice()->isVisible());
        state = d->stateText();
        for (int i = 0; i < d->bookChoice()->count(); ++i)
            books << d->bookChoice()->itemData(i).toString();
        d->bookChoice()->setCurrentIndex(int(books.indexOf(server.books().at(1).toString())));
        d->previewButton()->click();
        QVERIFY(Idle(d));
        lines = d->changeList()->count();
    }));
    QCOMPARE(
        state,
        QString::fromUtf8("Le serveur a plusieurs carnets d'adresses : choisissez-en un dans « Carnet », "
                          "puis « Aperçu » ou « Synchroniser »."));
    books.sort();
    QStringList expected = {server.books().at(0).toString(), server.books().at(1).toString()};
    expected.sort();
    QCOMPARE(books, expected);
    QCOMPARE(lines, 2);
    QCOMPARE(QString::fromStdString(w->session().bookAccount().bookUrl), server.books().at(1).toString());
}

// "Synchroniser", "Appliquer": both sides hold both; the server's contact is
// in a card, unsaved, one step of the history; the next sync has nothing to
// do and makes no double on either side.
void TestBookDialog::applyThenNothingToDo()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    QCOMPARE(PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44")), 201);
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    Sync(w, server);
    QCOMPARE(BookNames(server).size(), 3);
    QCOMPARE(FieldBytes(w->table().card(3), cfNom), QByteArray("Martin"));
    QCOMPARE(List(w)->item(2)->text(), QStringLiteral("Martin Paul"));
    QVERIFY(w->hasUnsavedChanges());
    QCOMPARE(QString::fromStdString(w->session().UndoName()),
             QStringLiteral("Synchroniser le carnet en ligne"));
    QVERIFY(QFile::exists(QString::fromLatin1(BookFileName)));

    QStringList lines;
    QString state;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        QCOMPARE(d->addressEdit()->text(), server.url().toString());
        d->passwordEdit()->setText(server.password());
        d->previewButton()->click();
        QVERIFY(Idle(d));
        lines = Lines(d);
        state = d->stateText();
    }));
    QCOMPARE(lines, QStringList());
    QCOMPARE(state,
             QString::fromUtf8("Rien à synchroniser : les fiches et le carnet en ligne sont d'accord."));
    QCOMPARE(BookNames(server).size(), 3);
}

void TestBookDialog::conflictAnswered_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("serverNames");
    QTest::addColumn<QStringList>("cardNames");
    QTest::newRow("Pavix's") << "bookKeepPavix" << QStringList({"Paul Martin-Pavix"})
                             << QStringList({"Martin-Pavix"});
    QTest::newRow("the server's") << "bookTakeServer" << QStringList({"Paul Martin-Serveur"})
                                  << QStringList({"Martin-Serveur"});
    QTest::newRow("both") << "bookKeepBoth" << QStringList({"Paul Martin-Pavix", "Paul Martin-Serveur"})
                          << QStringList({"Martin-Pavix", "Martin-Serveur"});
}

// A contact changed on both sides: both versions shown, never decided alone;
// each answer does what it says. The server's PHOTO and BDAY stay whole.
void TestBookDialog::conflictAnswered()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, serverNames);
    QFETCH(QStringList, cardNames);
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    const QByteArray keep = "BDAY:1980-02-29\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\r\n";
    QCOMPARE(PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44", keep)), 201);
    TStartedWindow started;
    QVERIFY(started.start(*NewTable()));
    TWdMain *w = started.window.get();
    Sync(w, server);
    QCOMPARE(FieldBytes(w->table().card(1), cfNom), QByteArray("Martin"));

    w->session().StoreField(1, cfNom, "Martin-Pavix");
    // (Radicale answers 201 to a PUT over a contact too.)
    const int put =
        PutContact(server, "paul.vcf", VCard("paul-1", "Martin-Serveur", "Paul", "06 11 22 33 44", keep));
    QVERIFY2(put == 201 || put == 204, qPrintable(QString::number(put)));
    QString pavixSide, serverSide;
    bool unansweredBlocks = false;
    Sync(w, server, [&](TBookDialog *d) {
        QCOMPARE(d->changeList()->count(), 1);
        d->changeList()->setCurrentRow(0);
        QVERIFY(d->conflictBox()->isVisible());
        pavixSide = d->pavixSideText();
        serverSide = d->serverSideText();
        unansweredBlocks = d->plan().changes.at(0).answer == TSyncAnswer::Ask;
        Control<QRadioButton>(d, answer)->click();
    });
    QVERIFY(unansweredBlocks);
    QVERIFY2(pavixSide.contains(QStringLiteral("Nom : Martin-Pavix")), qPrintable(pavixSide));
    QVERIFY2(serverSide.contains(QStringLiteral("Nom : Martin-Serveur")), qPrintable(serverSide));

    QStringList names;
    for (int n = 1; n <= 3; ++n)
        if (!FieldBytes(w->table().card(n), cfNom).isEmpty())
            names << QString::fromUtf8(FieldBytes(w->table().card(n), cfNom));
    names.sort();
    QCOMPARE(names, cardNames);
    QCOMPARE(BookNames(server), serverNames);
    for (const QByteArray &vcard : BookContents(server))
        if (vcard.contains("UID:paul-1"))
            QVERIFY2(vcard.contains("BDAY:1980-02-29") && vcard.contains("PHOTO;"), vcard.constData());
}

// Changed in Pavix, deleted on the server: the server's side says it is
// gone; keeping Pavix's puts the card back on the server.
void TestBookDialog::conflictWithADeletion()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    QCOMPARE(PutContact(server, "paul.vcf", VCard("paul-1", "Martin", "Paul", "06 11 22 33 44")), 201);
    TStartedWindow started;
    QVERIFY(started.start(*NewTable()));
    TWdMain *w = started.window.get();
    Sync(w, server);
    w->session().StoreField(1, cfNom, "Martin-Pavix");
    QCOMPARE(Request(server, "DELETE", server.book().resolved(QUrl(QStringLiteral("paul.vcf")))).status, 200);
    QString serverSide;
    bool conflict = false;
    Sync(w, server, [&](TBookDialog *d) {
        d->changeList()->setCurrentRow(0);
        conflict = d->conflictBox()->isEnabled();
        serverSide = d->serverSideText();
        d->keepPavixChoice()->click();
    });
    QVERIFY(conflict);
    QCOMPARE(serverSide, QString::fromUtf8("(Le contact a été supprimé sur le serveur.)"));
    QCOMPARE(BookNames(server), QStringList({"Paul Martin-Pavix"}));
    QCOMPARE(FieldBytes(w->table().card(1), cfNom), QByteArray("Martin-Pavix"));
}

// Twelve cards deleted in Pavix: each a tick, and a second question; without
// "Supprimer" none goes.
void TestBookDialog::manyDeletionsAskAgain()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    auto table = NewTable();
    for (int n = 1; n <= 12; ++n)
        table->card(n) = MakeCard({{cfNom, "Carte"}, {cfPrenom, QByteArray::number(n).constData()}});
    TStartedWindow started;
    QVERIFY(started.start(*table));
    TWdMain *w = started.window.get();
    Sync(w, server);
    QCOMPARE(BookNames(server).size(), 12);
    for (int n = 1; n <= 12; ++n)
        w->session().ClearCard(n, TConsent::Given);

    for (const char *reply : {"Annuler", "Supprimer"}) {
        TBoxAnswerer answerer({QString::fromUtf8(reply)});
        Sync(w, server);
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY2(answerer.texts().value(0).startsWith(QStringLiteral("Vous allez supprimer 12 contacts")),
                 qPrintable(answerer.texts().value(0)));
        QCOMPARE(BookNames(server).size(), QByteArray(reply) == "Annuler" ? 12 : 0);
    }
}

// The whole sync with keys alone: the password typed, Return for "Aperçu",
// Tab to "Synchroniser" and Space, Space ticks the deletion in the list, Tab
// to "Appliquer" and Space, Return to the second question.
void TestBookDialog::keyboardOnly()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    Sync(w, server);
    QCOMPARE(BookNames(server).size(), 2);
    w->session().ClearCard(2, TConsent::Given);
    QStringList previewed;
    // One of two contacts: more than a tenth of the book, asked again.
    TBoxAnswerer answerer({QStringLiteral("<Return>")});
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
        // Tab until the button has the focus (a bounded number of times).
        const auto tabTo = [&](QWidget *to) {
            for (int i = 0; i < 20 && QApplication::focusWidget() != to; ++i)
                press(Qt::Key_Tab);
            return QApplication::focusWidget() == to;
        };
        QVERIFY(Idle(d));
        QCOMPARE(QApplication::focusWidget(), d->passwordEdit());
        QTest::keyClicks(d->passwordEdit(), server.password());
        press(Qt::Key_Return);
        QVERIFY(Idle(d));
        previewed = Lines(d);
        QVERIFY(tabTo(d->syncButton()));
        press(Qt::Key_Space);
        QVERIFY(Idle(d));
        QCOMPARE(QApplication::focusWidget(), d->changeList());
        press(Qt::Key_Space);
        QCOMPARE(d->changeList()->item(0)->checkState(), Qt::Checked);
        QVERIFY(tabTo(d->applyButton()));
        press(Qt::Key_Space);
        QVERIFY(Idle(d));
    }));
    QCOMPARE(answerer.texts(),
             QStringList({QString::fromUtf8("Vous allez supprimer 1 contact ou fiche, sur 2 du carnet.\n"
                                            "Les supprimer vraiment ?")}));
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(BookNames(server), QStringList({"Anne Dupont"}));
}

// "Annuler la dernière synchronisation": asked, listed, applied: the server
// holds again what it held before the sync; the cards stay.
void TestBookDialog::undoLastSync()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    const QByteArray paul = VCard("paul-1", "Martin", "Paul", "06 11 22 33 44");
    QCOMPARE(PutContact(server, "paul.vcf", paul), 201);
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    Sync(w, server);
    QCOMPARE(BookNames(server).size(), 3);

    // Two of three contacts removed: more than a tenth of the book, asked again.
    TBoxAnswerer answerer({QStringLiteral("Remettre"), QStringLiteral("Supprimer")});
    QStringList lines;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        QVERIFY(d->undoButton()->isEnabled());
        d->passwordEdit()->setText(server.password());
        d->undoButton()->click();
        QVERIFY(Idle(d));
        lines = Lines(d);
        QVERIFY(d->applyButton()->isEnabled());
        TickAll(d);
        d->applyButton()->click();
        QVERIFY(Idle(d));
        QVERIFY(!d->undoButton()->isEnabled());
    }));
    QCOMPARE(answerer.texts().value(0),
             QString::fromUtf8(
                 "Remettre les contacts du carnet en ligne comme avant la dernière synchronisation ?"));
    QCOMPARE(answerer.texts().size(), 2);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(BookNames(server), QStringList({"Paul Martin"}));
    QCOMPARE(FieldBytes(w->table().card(1), cfNom), QByteArray("Dupont"));
}

// A wrong password: the client's sentence, nothing changed, nothing kept.
void TestBookDialog::wrongPassword()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    QString state;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.wrongPassword());
        d->syncButton()->click();
        QVERIFY(Idle(d));
        state = d->stateText();
        QVERIFY(!d->applyButton()->isEnabled());
        QCOMPARE(d->changeList()->count(), 0);
        QCOMPARE(QApplication::focusWidget(), d->passwordEdit());
    }));
    QVERIFY2(state.contains(QStringLiteral("mot de passe")), qPrintable(state));
    QCOMPARE(BookNames(server), QStringList());
}

// HTTPS with a certificate the system does not know: its fingerprint shown;
// refused, nothing is read; accepted, the sync runs and the next one asks no
// more.
void TestBookDialog::certificateRefusedThenAccepted()
{
    TDavServer server(TDavServer::TKind::Radicale, TDavServer::Https);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    const QString fingerprint = server.fingerprint().toUpper();
    for (const char *reply : {"Annuler", "Accepter ce certificat", ""}) {
        TBoxAnswerer answerer({QString::fromUtf8(reply)});
        QStringList lines;
        QString state;
        QVERIFY(InDialog(w, [&](TBookDialog *d) {
            Fill(d, server.url().toString(), server.user(), server.password());
            d->previewButton()->click();
            QVERIFY(Idle(d));
            lines = Lines(d);
            state = d->stateText();
        }));
        if (*reply == 0) {
            QCOMPARE(answerer.texts(), QStringList());
            QCOMPARE(lines.size(), 2);
            continue;
        }
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY2(answerer.texts().value(0).contains(fingerprint), qPrintable(answerer.texts().value(0)));
        QCOMPARE(answerer.buttons().value(0), QStringList({"Accepter ce certificat", "Annuler"}));
        if (QByteArray(reply) == "Annuler") {
            QCOMPARE(state, QString::fromUtf8("Certificat refusé : rien n'a été lu ni envoyé."));
            QCOMPARE(lines, QStringList());
        } else {
            QCOMPARE(lines.size(), 2);
        }
    }
}

// Plain HTTP to another computer: asked first; "Annuler" sends nothing.
void TestBookDialog::plainHttpWarned()
{
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    TBoxAnswerer answerer({QStringLiteral("Annuler")});
    bool idle = false;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        // 192.0.2.1: an address of documentation, never a host.
        Fill(d, QStringLiteral("http://192.0.2.1/dav/"), QStringLiteral("u"), QStringLiteral("p"));
        d->previewButton()->click();
        idle = !d->busy();
    }));
    QVERIFY(idle);
    QCOMPARE(answerer.texts().size(), 1);
    QVERIFY2(answerer.texts().value(0).contains(QStringLiteral("n'est pas chiffrée")),
             qPrintable(answerer.texts().value(0)));
    QCOMPARE(answerer.buttons().value(0), QStringList({"Continuer en clair", "Annuler"}));
}

// A server that takes the request and never answers: the progress bar and
// "Annuler" show, the window behind keeps its clock ticking; "Annuler" stops
// the wait and changes nothing.
void TestBookDialog::cancelWhileWorking()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    int ticks = 0;
    connect(Control<QTimer>(w, QStringLiteral("Timer2")), &QTimer::timeout, &silent, [&] { ++ticks; });
    const QByteArray before = TableBytes(w->table());
    bool showed = false, ticked = false, stopped = false;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), QStringLiteral("u"),
             QStringLiteral("p"));
        d->previewButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
        showed = d->busy() && d->progressBar()->isVisible() && d->cancelButton()->isVisible() &&
            !d->previewButton()->isEnabled();
        const int ticksBefore = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks > ticksBefore, 10000);
        ticked = d->busy();
        d->cancelButton()->click();
        stopped = Idle(d);
        QVERIFY(!d->progressBar()->isVisible());
    }));
    QVERIFY(showed);
    QVERIFY(ticked);
    QVERIFY(stopped);
    QCOMPARE(TableBytes(w->table()), before);
}

// "Mémoriser": kept in the keyring once the server took it, there at the
// next opening (ticked); unticked, forgotten at once.
void TestBookDialog::passwordRemembered()
{
    if (qEnvironmentVariable("PAVIX_KEYRING_HOME").isEmpty())
        QSKIP("needs keyring_session.sh");
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    RememberThenForget(w, server);
    if (QTest::currentTestFailed())
        return;
    // And never in a file beside the cards.
    for (const QString &name : QDir::current().entryList(QDir::Files))
        QVERIFY2(!FileBytes(name).contains(server.password().toUtf8()), qPrintable(name));
}

// Without a keyring (no session bus): said in one sentence, and the sync
// works all the same.
void TestBookDialog::noKeyringSaysSo()
{
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("runs without a session bus (test_sync_bookdialog_no_keyring)");
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*TwoCards()));
    TWdMain *w = started.window.get();
    QString keyring;
    int lines = 0;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->rememberTick()->click();
        d->previewButton()->click();
        QVERIFY(Idle(d));
        keyring = d->keyringText();
        lines = d->changeList()->count();
        QVERIFY2(!d->rememberTick()->isChecked(), "nothing is kept: the tick says so");
    }));
    QCOMPARE(keyring,
             QString::fromUtf8("Aucun trousseau de clés ne répond sur ce système : le mot de passe n'est "
                               "pas mémorisé et sera demandé à chaque lancement."));
    QCOMPARE(lines, 2);
}

QTEST_MAIN(TestBookDialog)
#include "test_bookdialog.moc"
