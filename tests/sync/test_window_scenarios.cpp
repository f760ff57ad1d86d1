// The online address book used the way a user uses it: the real window,
// "Fichier → Carnet d'adresses en ligne..." and its dialog, typing in the
// card's boxes, "Sauver", "Annuler", quitting and starting again; Radicale on
// 127.0.0.1, and the telephone (vdirsyncer) syncing the same book.

#include "bookdriver.h"
#include "telephone.h"

#include <QProgressBar>
#include <QRegularExpression>

using namespace cardstore;

namespace {

std::unique_ptr<TCardTable> People(int count)
{
    auto table = NewTable();
    for (int n = 1; n <= count; ++n) {
        const std::string nom = "Nom" + std::to_string(100 + n);
        const std::string tel = "01 42 00 01 " + std::to_string(10 + n % 90);
        table->card(n) = MakeCard({{cfNom, nom.c_str()}, {cfPrenom, "Anne"}, {cfTel1, tel.c_str()}});
    }
    return table;
}

TTelephone::TAccount PhoneAccount(const TDavServer &server)
{
    return {server.book().toString(), server.user(), server.password(), server.certificate()};
}

QByteArray DataFileBytes()
{
    QFile file(QString::fromLatin1(DataFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int CardsNamed(TWdMain *w, const QByteArray &nom)
{
    int count = 0;
    for (int n = 1; n <= CardCount; ++n)
        count += FieldBytes(w->table().card(n), cfNom) == nom ? 1 : 0;
    return count;
}

} // namespace

#define PHONE_OK(phone) QVERIFY2((phone).sync(), qPrintable((phone).output()))

class TWindowScenarioTest : public QObject {
    Q_OBJECT

private slots:
    void photoKeptWhileTheNumberIsTypedInTheWindow();
    void fromTheServerOneStepUnsavedUntilSauver();
    void quitWithoutSavingAndStartAgainMakesNoDouble();
    void cancelledPartWayThenResumed();
};

// The telephone adds a photo and a birthday; the user types a new number
// into the card's box and syncs: the telephone gets the number, and its
// photo and birthday come back byte for byte.
void TWindowScenarioTest::photoKeptWhileTheNumberIsTypedInTheWindow()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*People(2)));
    TWdMain *w = started.window.get();
    Sync(w, server);
    TTelephone phone(PhoneAccount(server));
    PHONE_OK(phone);
    const QString file = phone.fileWith("Nom101");
    QVERIFY(!file.isEmpty());
    phone.write(file, WithLine(WithLine(phone.contact(file), "BDAY:1969-07-20"), PhotoLine()));
    PHONE_OK(phone);
    QVERIFY2(phone.refetch(), qPrintable(phone.output()));
    const QList<QByteArray> kept{"PHOTO", "BDAY", "UID"};
    const QList<QByteArray> before = LinesNamed(phone.contact(phone.fileWith("Nom101")), kept);
    QCOMPARE(int(before.size()), 3);

    Sync(w, server);
    ClickLine(List(w), 0);
    TypeOver(FieldEdit(w, cfTel1), QStringLiteral("06 07 08 09 10"));
    ClickLine(List(w), 1);
    Sync(w, server);

    QVERIFY2(phone.refetch(), qPrintable(phone.output()));
    QCOMPARE(int(phone.files().size()), 2);
    const QByteArray after = phone.contact(phone.fileWith("Nom101"));
    QCOMPARE(LinesNamed(after, kept), before);
    QCOMPARE(int(LinesNamed(after, {"TEL"}).size()), 1);
    QVERIFY2(LinesNamed(after, {"TEL"})[0].endsWith(":06 07 08 09 10"), after.constData());
}

// What the telephone added comes in as one step of the window's history,
// unsaved: "Annuler" takes it all back, "Rétablir" gives it again, and only
// "Sauver" writes it into Pavix.dat.
void TWindowScenarioTest::fromTheServerOneStepUnsavedUntilSauver()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*People(1)));
    TWdMain *w = started.window.get();
    Sync(w, server);
    {
        TBoxAnswerer answerer;
        Button(w, "SpeedButton1")->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w->hasUnsavedChanges(), 5000);
    const QByteArray saved = DataFileBytes();
    TTelephone phone(PhoneAccount(server));
    PHONE_OK(phone);
    phone.write(QStringLiteral("b.vcf"),
                TelephoneContact("tel-b", "Bernard", "Bea", {"TEL;TYPE=CELL:06 11 22 33 44"}));
    phone.write(QStringLiteral("d.vcf"),
                TelephoneContact("tel-d", "Dubois", "Dan", {"EMAIL:dan@exemple.fr"}));
    PHONE_OK(phone);

    Sync(w, server);
    QCOMPARE(CardsNamed(w, "Bernard"), 1);
    QCOMPARE(CardsNamed(w, "Dubois"), 1);
    QCOMPARE(DataFileBytes(), saved);
    QVERIFY(w->hasUnsavedChanges());
    QAction *undo = MenuItem(w, "MenuItem15");
    QVERIFY2(undo->isEnabled() && undo->text().contains(QStringLiteral("Synchroniser le carnet en ligne")),
             qPrintable(undo->text()));
    undo->trigger();
    QCOMPARE(CardsNamed(w, "Bernard") + CardsNamed(w, "Dubois"), 0);
    MenuItem(w, "MenuItem16")->trigger();
    QCOMPARE(CardsNamed(w, "Bernard") + CardsNamed(w, "Dubois"), 2);
    QCOMPARE(DataFileBytes(), saved);

    TBoxAnswerer answerer;
    Button(w, "SpeedButton1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(DataFileBytes() != saved, 5000);
    QCOMPARE(DataFileBytes(), TableBytes(w->table()));
    QVERIFY(!w->hasUnsavedChanges());
}

// The telephone's contacts came in, the user quit without saving and
// started Pavix again: the next sync brings them in once more, and neither
// side holds a double.
void TWindowScenarioTest::quitWithoutSavingAndStartAgainMakesNoDouble()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TStartedWindow started;
    QVERIFY(started.start(*People(3)));
    TTelephone phone(PhoneAccount(server));
    phone.write(QStringLiteral("b.vcf"),
                TelephoneContact("tel-b", "Bernard", "Bea", {"TEL;TYPE=CELL:06 11 22 33 44"}));
    PHONE_OK(phone);
    Sync(started.window.get(), server);
    QCOMPARE(CardsNamed(started.window.get(), "Bernard"), 1);
    PHONE_OK(phone);
    QCOMPARE(int(phone.files().size()), 4);

    // Quit without saving (the close box's question answered "Non"), start again.
    {
        TBoxAnswerer answerer({QStringLiteral("&Non")});
        started.window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!started.window->isVisible(), 5000);
    }
    started.window.reset();
    StartWindow(started.window);
    TWdMain *w = started.window.get();
    QCOMPARE(CardsNamed(w, "Bernard"), 0);
    QCOMPARE(CardsNamed(w, "Nom101"), 1);

    Sync(w, server);
    QCOMPARE(CardsNamed(w, "Bernard"), 1);
    for (const char *nom : {"Nom101", "Nom102", "Nom103"})
        QCOMPARE(CardsNamed(w, nom), 1);
    PHONE_OK(phone);
    QCOMPARE(int(phone.files().size()), 4);
    QCOMPARE(int(BookNames(server).size()), 4);
}

// "Annuler" while the cards go to the server: what was sent stays sent, and
// the next "Synchroniser" sends only the rest; the telephone sees each card
// once.
void TWindowScenarioTest::cancelledPartWayThenResumed()
{
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    const int cards = 150;
    TStartedWindow started;
    QVERIFY(started.start(*People(cards)));
    TWdMain *w = started.window.get();
    int sentBefore = -1;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        Fill(d, server.url().toString(), server.user(), server.password());
        d->syncButton()->click();
        QVERIFY(Idle(d));
        QCOMPARE(d->changeList()->count(), cards);
        d->applyButton()->click();
        // Part-way: some cards are on the server, not all.
        QTRY_VERIFY_WITH_TIMEOUT(d->progressBar()->value() >= 10, 60000);
        d->cancelButton()->click();
        QVERIFY(Idle(d));
        sentBefore = int(BookNames(server).size());
    }));
    QVERIFY2(sentBefore > 0 && sentBefore < cards, qPrintable(QString::number(sentBefore)));

    QStringList lines;
    QVERIFY(InDialog(w, [&](TBookDialog *d) {
        d->passwordEdit()->setText(server.password());
        d->previewButton()->click();
        QVERIFY(Idle(d));
        lines = Lines(d);
    }));
    // (A card whose PUT was on its way when "Annuler" came is on the
    // server and is recognised there by its contents: not created again.)
    QCOMPARE(int(lines.filter(QRegularExpression(QStringLiteral("^Créer sur le serveur"))).size()),
             cards - sentBefore);
    Sync(w, server);
    TTelephone phone(PhoneAccount(server));
    PHONE_OK(phone);
    QCOMPARE(int(phone.files().size()), cards);
    QStringList names = BookNames(server);
    names.removeDuplicates();
    QCOMPARE(int(names.size()), cards);
    QCOMPARE(w->session().LinkedCards(), cards);
}

QTEST_MAIN(TWindowScenarioTest)
#include "test_window_scenarios.moc"
