// The online address book's promises, kept against real servers: Pavix's
// card session and the real client on one side, Radicale (or Xandikos) in
// the middle, and "the telephone" (vdirsyncer, syncing the same book into a
// folder) on the other. Each scenario gets a book of its own on one Radicale
// shared by the whole suite; the scenarios that stop, break or replace the
// server start their own.

#include "davservers.h"
#include "syncdriver.h"
#include "telephone.h"

#include <QSet>
#include <QTest>

#include <fstream>
#include <memory>

using namespace cardstore;

// Lets a TSyncAnswer be stored in a QVariant, which is how QTest keeps the column conflicts_data
// declares with this type.
Q_DECLARE_METATYPE(cardstore::TSyncAnswer)

namespace {

// One scenario's three parties on one book.
struct TWorld {
    // address: what the user types, the book's own URL when empty.
    TWorld(const TDavServer &server, const QString &book, const QString &password = {},
           const QString &address = {})
        : phone({book, server.user(), server.password(), server.certificate()})
        , sync(desk,
               {address.isEmpty() ? book : address, server.user(),
                password.isEmpty() ? server.password() : password})
    { }
    // Declared before sync because sync is built from it: members are constructed in declaration
    // order, not in the order of the initialiser list, and destroyed in reverse, so desk outlives
    // sync.
    TPavixDesk desk;
    // The telephone gets the book argument and the server's right password, whatever password or
    // address the scenario overrides; those two reach only sync.
    TTelephone phone;
    // An empty password means the server's own, so a scenario gives one only when it wants a wrong
    // one.
    TBookSync sync;
};

// Every value of the named property in the telephone's folder, sorted.
QStringList Values(const TTelephone &phone, const QByteArray &name)
{
    // The value is what follows the first colon: "TEL;TYPE=HOME,VOICE:01 42 00 00 20" gives "01 42
    // 00 00 20", whatever parameters the server or the client put before it. Duplicates are kept,
    // so a caller can count them.
    QStringList out;
    for (const QList<QByteArray> &lines : phone.allContacts())
        for (const QByteArray &line : lines)
            if (PropertyName(line) == name)
                out << QString::fromUtf8(line.mid(line.indexOf(':') + 1));
    // The order of the files says nothing about the contacts. A caller comparing with a list of
    // its own must have that list sorted too, as conflicts() does.
    out.sort();
    return out;
}

// A card of the small scenarios: a name and one number.
void PutPerson(TPavixDesk &desk, int n, const std::string &nom, const std::string &tel)
{
    // The first name is the same on each card, so scenarios tell contacts apart by Nom and find
    // the telephone's file by it.
    desk.put(n, {{cfNom, nom}, {cfPrenom, "Anne"}, {cfTel1, tel}});
}

void PutPeople(TPavixDesk &desk, int count)
{
    // Three names, and names[n - 1] is read without a check, so count must not go above 3; 0 puts
    // no card. The accent in the third carries a non-ASCII letter through the server and back.
    static const char *const names[] = {"Arnaud", "Bernard", "Carré"};
    for (int n = 1; n <= count; ++n)
        PutPerson(desk, n, names[n - 1], "01 42 00 00 0" + std::to_string(n));
}

QString Failed(const char *what, const TBookSync &sync)
{
    // Both places are filled in one call, so a percent sign inside the fault's words is not taken
    // for a place to fill.
    return QStringLiteral("%1: %2").arg(QLatin1String(what), sync.faultWords());
}

// The process's peak resident size so far (VmHWM), in bytes.
qint64 PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    // Read word by word, as the file is a list of labels each followed by its value. If the file
    // cannot be opened the loop ends at once and the result is 0.
    while (status >> word)
        if (word == "VmHWM:") {
            // The kernel gives the figure in units of 1024 bytes: 20480 becomes 20971520. It is a
            // high-water mark and does not fall when memory is freed, so the difference of two
            // readings is how far the peak rose between them.
            qint64 kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

} // namespace

// A macro and not a function: QVERIFY2 leaves the function it stands in, so a failure must be met
// in the scenario's own body to end it. #call puts the text of the failing call in front of the
// fault's words.
#define SYNC_OK(call, sync) QVERIFY2(call, qPrintable(Failed(#call, sync)))
// One sync of the telephone with the book, in both directions: it pushes what a scenario wrote or
// removed in the folder and fetches what Pavix sent. A change made with write() or remove() is not
// on the server before this has run.
#define PHONE_OK(phone) QVERIFY2((phone).sync(), qPrintable((phone).output()))
// Cards 1 to count (at most 3) hold Arnaud, Bernard and Carré, numbers
// 01 42 00 00 01 to 03, synced to the book and fetched by the telephone.
#define PEOPLE_SYNCED(w, count) \
    do { \
        PutPeople((w)->desk, count); \
        SYNC_OK((w)->sync.syncAll(), (w)->sync); \
        PHONE_OK((w)->phone); \
    } while (false)
// The next plan has nothing to do.
#define NOTHING_LEFT(w, plan) \
    do { \
        SYNC_OK((w)->sync.preview(plan), (w)->sync); \
        QVERIFY2(Actions(plan) == 0, qPrintable(PlanWords(plan))); \
    } while (false)

// QTest runs each private slot as a test, in the order declared, except initTestCase, which runs
// once before them, and the slots ending in _data, which fill the table for the slot of the same
// name. That slot then runs once per row, each time from its first line, so a row must not count
// on what an earlier one left. Scenarios share only the server and the list of unused books;
// within one, the usual path is to fill the desk, sync, sync the telephone, change one or both
// sides, then check the plan before the result.
class TScenarioTest : public QObject {
    Q_OBJECT

private:
    // A book of the shared Radicale that no other scenario uses.
    QString freshBook();
    // Each call uses up a book, so a scenario with data rows takes one per row. Scenarios with a
    // server of their own build a TWorld directly instead.
    std::unique_ptr<TWorld> world();

    // Lives as long as the test object. A scenario must not stop it, as those after it need it
    // running.
    std::unique_ptr<TDavServer> m_radicale;
    // Holds the names to create until the server has started, then the addresses of the books not
    // yet handed out.
    QStringList m_books;

private slots:
    // If a check fails in here, QTest runs none of the scenarios.
    void initTestCase();

    void firstSyncOf999Cards();
    void contactsFromTheTelephoneComeInAsOneUnsavedStep();
    void editInPavixReachesTheTelephone();
    void editOnTheTelephoneReachesPavix();
    void conflicts_data();
    void conflicts();
    void deletions_data();
    void deletions();
    void manyDeletionsAskAgain_data();
    void manyDeletionsAskAgain();
    void photoAndBirthdayKeptWhole();
    void valueCutOnReadingNotWrittenBackCut();
    void interruptedSyncResumes_data();
    void interruptedSyncResumes();
    void changedMeanwhileIsAConflictNextTime();
    void identityFollowsTheCard();
    void restartInBetween_data();
    void restartInBetween();
    void undoLastSyncPutsTheServerBack();
    void serverRefusals_data();
    void serverRefusals();
    void untrustedCertificateRefusedThenAccepted();
    void xandikos_data();
    void xandikos();
    void gigabyteAnswerRefused_data();
    void gigabyteAnswerRefused();
};

void TScenarioTest::initTestCase()
{
    // The number is padded to two digits: 7 gives carnet07. A full run takes 33 books, one per
    // data row (ten of them for conflicts), so 7 of the 40 are left over; a new scenario with more
    // rows than that needs a higher count.
    for (int i = 1; i <= 40; ++i)
        m_books << QStringLiteral("carnet%1").arg(i, 2, 10, QLatin1Char('0'));
    m_radicale = std::make_unique<TDavServer>(TDavServer::TKind::Radicale, TDavServer::Http, m_books);
    QVERIFY2(m_radicale->started(), qPrintable(m_radicale->failure()));
    // Read only once the server is known to have started: the names are replaced by the addresses
    // it gives, which TWorld needs to reach a book.
    m_books = m_radicale->value("DAV_BOOKS").split(QLatin1Char(' '));
}

QString TScenarioTest::freshBook()
{
    // Ends the whole program and not just one test: QVERIFY returns without a value, so it cannot
    // be used in a function that returns a string.
    if (m_books.isEmpty())
        qFatal("the suite needs more books: raise the count in initTestCase");
    // Taken out of the list, so no book is handed out twice. That is why scenarios can leave their
    // contacts behind without cleaning up.
    return m_books.takeFirst();
}

std::unique_ptr<TWorld> TScenarioTest::world() { return std::make_unique<TWorld>(*m_radicale, freshBook()); }

// --- The first sync and edits on either side ------------------------------------

void TScenarioTest::firstSyncOf999Cards()
{
    auto w = world();
    PutSampleCards(w->desk, CardCount);
    TSyncPlan plan;
    TSyncApplied applied;
    // Ask leaves conflicts unanswered and false withholds consent to deletions. Neither matters
    // for a first sync into an empty book, where the plan should hold creations only.
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan, &applied), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::CreateOnServer), CardCount);
    QCOMPARE(applied.sent, CardCount);
    // Sending is not enough: a card without its link to the contact would not be known as the same
    // one at the next sync.
    QCOMPARE(w->desk.session().LinkedCards(), CardCount);

    PHONE_OK(w->phone);
    // The casts to int here and below are for QCOMPARE, which wants the same type on both sides,
    // while size() returns another integer type.
    QCOMPARE(int(w->phone.files().size()), CardCount);
    const QStringList names = Values(w->phone, "FN");
    // The set drops repeated names, so a full count shows that no card was sent twice in the place
    // of another, which the number of files alone would not tell.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), CardCount);
    // One name checked whole, accent and padded number included, to show that the text came
    // through in the right encoding.
    QVERIFY(names.contains(QStringLiteral("Prénom042 Nom042")));

    // Nothing to do on either side afterwards.
    NOTHING_LEFT(w, plan);
    // The telephone is asked as well: if Pavix had rewritten a contact without need, it would have
    // something to fetch here.
    PHONE_OK(w->phone);
    QCOMPARE(w->phone.actions(), QStringList());
}

void TScenarioTest::contactsFromTheTelephoneComeInAsOneUnsavedStep()
{
    auto w = world();
    // Card 2 is left blank on purpose, between two used ones, so that there is a gap for a new
    // contact to fill.
    PutPerson(w->desk, 1, "Arnaud", "01 42 00 00 01");
    PutPerson(w->desk, 3, "Carré", "01 42 00 00 03");
    SYNC_OK(w->sync.syncAll(), w->sync);
    QVERIFY(w->desk.save());
    // The file as it stood before the telephone's changes, to show later that the sync alone does
    // not write it.
    const QByteArray saved = w->desk.fileBytes("Pavix.dat");

    // The telephone first fetches the two contacts, as it needs Arnaud's file to change it. The
    // changes below stay in its folder until its second sync.
    PHONE_OK(w->phone);
    w->phone.write(QStringLiteral("b.vcf"),
                   TelephoneContact("tel-b", "Bernard", "Bea", {"TEL;TYPE=CELL:06 11 22 33 44"}));
    w->phone.write(QStringLiteral("d.vcf"),
                   TelephoneContact("tel-d", "Dubois", "Dan", {"EMAIL:dan@exemple.fr"}));
    const QString arnaud = w->phone.fileWith("Arnaud");
    w->phone.write(arnaud,
                   ReplacingLine(w->phone.contact(arnaud), "TEL", "TEL;TYPE=HOME,VOICE:01 42 99 99 99"));
    PHONE_OK(w->phone);

    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::NewFromServer), 2);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateFromServer), 1);
    // New contacts into the next empty cards, in the table only.
    QCOMPARE(w->desk.field(1, cfTel1), std::string("01 42 99 99 99"));
    QCOMPARE(w->desk.cardsNamed("Bernard").size(), std::size_t(1));
    QCOMPARE(w->desk.cardsNamed("Dubois").size(), std::size_t(1));
    QCOMPARE(w->desk.field(w->desk.cardsNamed("Dubois")[0], cfMail1), std::string("dan@exemple.fr"));
    // The two contacts may arrive in either order, so the sum is checked and not each place. Cards
    // 1 and 3 are taken, so two different cards adding up to 6 can only be 2 and 4.
    QCOMPARE(w->desk.cardsNamed("Bernard")[0] + w->desk.cardsNamed("Dubois")[0], 2 + 4);
    // The sync changed the table but not the file, so closing without saving would lose what came
    // in. The next check makes sure that the session knows it.
    QCOMPARE(w->desk.fileBytes("Pavix.dat"), saved);
    QVERIFY(w->desk.session().HasUnsavedChanges());

    // One step of the history takes all of it back, and gives it again.
    QCOMPARE(w->desk.session().UndoName(), std::string(SyncStepName));
    QVERIFY(w->desk.session().Undo().done);
    QCOMPARE(w->desk.usedCards(), 2);
    QCOMPARE(w->desk.field(1, cfTel1), std::string("01 42 00 00 01"));
    // Undoing leads back to the state that was saved, so there is nothing left to save. Three
    // changes came in, and one Undo takes back the two new cards and the new number together.
    QVERIFY(!w->desk.session().HasUnsavedChanges());
    QVERIFY(w->desk.session().Redo().done);
    QCOMPARE(w->desk.usedCards(), 4);

    // "Sauver" writes it as any edit; the next sync has nothing to do.
    QVERIFY(w->desk.save());
    QVERIFY(w->desk.fileBytes("Pavix.dat") != saved);
    NOTHING_LEFT(w, plan);
}

void TScenarioTest::editInPavixReachesTheTelephone()
{
    auto w = world();
    PEOPLE_SYNCED(w, 2);

    w->desk.type(2, cfTel1, "01 42 00 00 22");
    w->desk.type(2, cfMail1, "bernard@exemple.fr");
    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    // The kind and the total are both checked: one update and one action in all means that Arnaud,
    // unchanged, is not sent again.
    QCOMPARE(Actions(plan), 1);

    PHONE_OK(w->phone);
    QCOMPARE(int(w->phone.files().size()), 2);
    const QByteArray bernard = w->phone.contact(w->phone.fileWith("Bernard"));
    // Exactly one number: the new one took the place of the old and was not added beside it.
    QCOMPARE(int(LinesNamed(bernard, {"TEL"}).size()), 1);
    // Only the end of the line is compared, as the parameters before the colon are not this
    // scenario's concern.
    QVERIFY(LinesNamed(bernard, {"TEL"})[0].endsWith(":01 42 00 00 22"));
    QVERIFY(LinesNamed(bernard, {"EMAIL"})[0].endsWith(":bernard@exemple.fr"));
    QVERIFY(
        LinesNamed(w->phone.contact(w->phone.fileWith("Arnaud")), {"TEL"})[0].endsWith(":01 42 00 00 01"));
}

void TScenarioTest::editOnTheTelephoneReachesPavix()
{
    auto w = world();
    PEOPLE_SYNCED(w, 1);
    const QString file = w->phone.fileWith("Arnaud");
    // The line is changed in the telephone's own copy, which keeps the contact's other lines, so
    // the server sees the same contact changed and not a new one.
    QByteArray contact = ReplacingLine(w->phone.contact(file), "TEL", "TEL;TYPE=HOME,VOICE:01 42 00 00 11");
    contact = ReplacingLine(contact, "NOTE", "NOTE:Rappeler lundi");
    w->phone.write(file, contact);
    PHONE_OK(w->phone);

    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateFromServer), 1);
    QCOMPARE(Actions(plan), 1);
    QCOMPARE(w->desk.field(1, cfTel1), std::string("01 42 00 00 11"));
    QCOMPARE(w->desk.field(1, cfCommentaire), std::string("Rappeler lundi"));
    // The name was not edited on the telephone and must come through the update untouched.
    QCOMPARE(w->desk.field(1, cfNom), std::string("Arnaud"));
    // What came from the server is agreed: nothing goes back.
    NOTHING_LEFT(w, plan);
}

// --- Conflicts, each way and each answer ---------------------------------------------

enum class TConflictWay { BothChanged, EmptiedInPavix, DeletedOnTelephone };
// Needed for the "way" column, as for TSyncAnswer above. It has to follow the enum, at file scope.
Q_DECLARE_METATYPE(TConflictWay)

void TScenarioTest::conflicts_data()
{
    QTest::addColumn<TConflictWay>("way");
    QTest::addColumn<TSyncAnswer>("answer");
    // Card 1's number afterwards ("" = emptied), the numbers the server holds.
    QTest::addColumn<QString>("card");
    // Written in any order, since conflicts() sorts it before comparing. It includes Bernard's
    // number, which no row changes, so damage to the other contact would show.
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<int>("usedCards");
    const QString pavix = QStringLiteral("01 42 00 00 10");
    const QString phone = QStringLiteral("01 42 00 00 20");
    const QString old = QStringLiteral("01 42 00 00 01");
    const QString other = QStringLiteral("01 42 00 00 02");
    using W = TConflictWay;
    using A = TSyncAnswer;
    QTest::newRow("both changed, keep Pavix's")
        << W::BothChanged << A::KeepPavix << pavix << QStringList{pavix, other} << 2;
    QTest::newRow("both changed, take the server's")
        << W::BothChanged << A::TakeServer << phone << QStringList{phone, other} << 2;
    // Card 1 keeps Pavix's number and the server's version becomes a contact and a card of its
    // own: two cards become three. This answer is tried only where both sides still hold the
    // contact.
    QTest::newRow("both changed, keep both")
        << W::BothChanged << A::KeepBoth << pavix << QStringList{pavix, phone, other} << 3;
    QTest::newRow("both changed, not answered")
        << W::BothChanged << A::Ask << pavix << QStringList{phone, other} << 2;
    // Pavix's side is an empty card, so keeping it means deleting the contact from the server,
    // although the telephone has just changed it.
    QTest::newRow("emptied in Pavix, changed there: keep Pavix's")
        << W::EmptiedInPavix << A::KeepPavix << QString() << QStringList{other} << 1;
    QTest::newRow("emptied in Pavix, changed there: take the server's")
        << W::EmptiedInPavix << A::TakeServer << phone << QStringList{phone, other} << 2;
    // Nothing moves on either side: the card stays empty and the contact stays with the
    // telephone's number.
    QTest::newRow("emptied in Pavix, changed there: not answered")
        << W::EmptiedInPavix << A::Ask << QString() << QStringList{phone, other} << 1;
    // The contact is gone from the server, so keeping Pavix's card puts it back there with the
    // number typed in Pavix.
    QTest::newRow("deleted there, changed in Pavix: keep Pavix's")
        << W::DeletedOnTelephone << A::KeepPavix << pavix << QStringList{pavix, other} << 2;
    // The server's side is the deletion, so the card is emptied and the number typed in Pavix goes
    // with it.
    QTest::newRow("deleted there, changed in Pavix: take the server's")
        << W::DeletedOnTelephone << A::TakeServer << QString() << QStringList{other} << 1;
    QTest::newRow("deleted there, changed in Pavix: not answered")
        << W::DeletedOnTelephone << A::Ask << pavix << QStringList{other} << 2;
}

void TScenarioTest::conflicts()
{
    QFETCH(TConflictWay, way);
    QFETCH(TSyncAnswer, answer);
    QFETCH(QString, card);
    QFETCH(QStringList, server);
    QFETCH(int, usedCards);

    auto w = world();
    PEOPLE_SYNCED(w, 2);
    const QString file = w->phone.fileWith("Arnaud");
    if (way == TConflictWay::DeletedOnTelephone)
        w->phone.remove(file);
    else
        w->phone.write(file,
                       ReplacingLine(w->phone.contact(file), "TEL", "TEL;TYPE=HOME,VOICE:01 42 00 00 20"));
    // The telephone's change must be on the server before the preview. Pavix's own is made after
    // it and not synced, so the two sides part from the same agreed state.
    PHONE_OK(w->phone);
    // This consent is for emptying the card in Pavix only. What happens to the contact on the
    // server is still for the sync to ask.
    if (way == TConflictWay::EmptiedInPavix)
        w->desk.session().ClearCard(1, TConsent::Given);
    else
        w->desk.type(1, cfTel1, "01 42 00 00 10");

    TSyncPlan plan;
    SYNC_OK(w->sync.preview(plan), w->sync);
    QVERIFY2(CountKind(plan, TSyncKind::Conflict) == 1, qPrintable(PlanWords(plan)));
    QCOMPARE(Actions(plan), 0); // a conflict waits for its answer
    // Indexed by the value of way, so this order must follow the enumerators of TConflictWay:
    // EmptiedInPavix is 1 and picks DeletedInPavix.
    const TConflict expected[] = {TConflict::BothChanged, TConflict::DeletedInPavix,
                                  TConflict::DeletedOnServer};
    for (const TSyncChange &change : plan.changes)
        if (change.kind == TSyncKind::Conflict)
            QCOMPARE(int(change.conflict), int(expected[int(way)]));
    // Consent to deletions is given in each row, so the rows left at Ask also show that such
    // consent does not settle a conflict.
    SYNC_OK(w->sync.syncAll(answer, true), w->sync);

    QCOMPARE(QString::fromStdString(w->desk.field(1, cfTel1)), card);
    QCOMPARE(w->desk.usedCards(), usedCards);
    PHONE_OK(w->phone);
    // Values() returns its list sorted, so the expected one is put in the same order: "10" and
    // "02" at the end of the numbers become "02", "10".
    server.sort();
    QCOMPARE(Values(w->phone, "TEL"), server);
    // Answered, it is settled: the next plan is empty. Unanswered, it is
    // asked again, never decided alone.
    SYNC_OK(w->sync.preview(plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::Conflict), answer == TSyncAnswer::Ask ? 1 : 0);
    if (answer != TSyncAnswer::Ask)
        QVERIFY2(Actions(plan) == 0, qPrintable(PlanWords(plan)));
}

// --- Deletions ---------------------------------------------------------------------

enum class TDeletionWay { EmptiedInPavix, DeletedInPavix, DeletedOnTelephone };
Q_DECLARE_METATYPE(TDeletionWay)

void TScenarioTest::deletions_data()
{
    QTest::addColumn<TDeletionWay>("way");
    QTest::addColumn<bool>("consent");
    QTest::addColumn<QStringList>("server"); // the names the book holds afterwards
    QTest::addColumn<QStringList>("cards");  // Pavix's cards 1..3 afterwards (Nom)
    // These lists are compared as they stand, so they must be in alphabetical order, the order in
    // which Values() gives the names.
    const QStringList all{QStringLiteral("Arnaud"), QStringLiteral("Bernard"), QStringLiteral("Carré")};
    const QStringList noBernard{QStringLiteral("Arnaud"), QStringLiteral("Carré")};
    using W = TDeletionWay;
    QTest::newRow("emptied in Pavix, not agreed")
        << W::EmptiedInPavix << false << all << QStringList{all[0], QString(), all[2]};
    QTest::newRow("emptied in Pavix, agreed")
        << W::EmptiedInPavix << true << noBernard << QStringList{all[0], QString(), all[2]};
    // Carré moves from card 3 to card 2 and keeps his contact. Only Bernard's is to go, not the
    // one that used to belong to the last card.
    QTest::newRow("deleted in Pavix (the cards after it move up), agreed")
        << W::DeletedInPavix << true << noBernard << QStringList{all[0], all[2], QString()};
    // The contact is already gone from the server. Withholding consent only protects Pavix's card,
    // so here the two sides stay different.
    QTest::newRow("deleted on the telephone, not agreed")
        << W::DeletedOnTelephone << false << noBernard << all;
    QTest::newRow("deleted on the telephone, agreed")
        << W::DeletedOnTelephone << true << noBernard << QStringList{all[0], QString(), all[2]};
}

void TScenarioTest::deletions()
{
    QFETCH(TDeletionWay, way);
    QFETCH(bool, consent);
    QFETCH(QStringList, server);
    QFETCH(QStringList, cards);

    auto w = world();
    PEOPLE_SYNCED(w, 3);
    // A deletion in Pavix needs nothing more to be seen by the preview. One on the telephone has
    // to reach the server first, hence the extra sync in that case.
    switch (way) {
    case TDeletionWay::EmptiedInPavix: w->desk.session().ClearCard(2, TConsent::Given); break;
    case TDeletionWay::DeletedInPavix: w->desk.session().DeleteCard(2, TConsent::Given); break;
    case TDeletionWay::DeletedOnTelephone:
        w->phone.remove(w->phone.fileWith("Bernard"));
        PHONE_OK(w->phone);
        break;
    }

    TSyncPlan plan;
    SYNC_OK(w->sync.preview(plan), w->sync);
    // The two kinds differ in direction: DeleteFromServer is a deletion met on the server and
    // still to be made in Pavix, DeleteOnServer one made in Pavix and still to be made on the
    // server.
    const TSyncKind kind =
        way == TDeletionWay::DeletedOnTelephone ? TSyncKind::DeleteFromServer : TSyncKind::DeleteOnServer;
    QVERIFY2(CountKind(plan, kind) == 1, qPrintable(PlanWords(plan)));
    // Nothing else: the cards that moved up are the same contacts.
    QVERIFY2(Actions(plan) == 0, qPrintable(PlanWords(plan))); // a deletion waits for consent
    // Contacts that match are entries of the plan too, so they are taken off before counting: one
    // entry must be left, the deletion.
    QCOMPARE(int(plan.changes.size()) - CountKind(plan, TSyncKind::Match), 1);
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, consent), w->sync);

    for (int n = 1; n <= 3; ++n)
        QCOMPARE(QString::fromStdString(w->desk.field(n, cfNom)), cards[n - 1]);
    PHONE_OK(w->phone);
    // The value of N is the name in parts, "Arnaud;Anne;;;", and the part before the first
    // semicolon is the family name.
    QStringList names = Values(w->phone, "N");
    for (QString &name : names)
        name = name.section(QLatin1Char(';'), 0, 0);
    QCOMPARE(names, server);
    // Without consent it is asked again next time; with it, it is done.
    SYNC_OK(w->sync.preview(plan), w->sync);
    QCOMPARE(CountKind(plan, kind), consent ? 0 : 1);
}

void TScenarioTest::manyDeletionsAskAgain_data()
{
    // The rows stand around two limits, more than 10 deletions and more than a tenth of the cards.
    // 10 of 100 and 2 of 20 are exactly a tenth and are asked once; 3 of 20 is 15 % and is asked
    // again.
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("onTelephone");
    QTest::addColumn<bool>("askAgain");
    QTest::newRow("11 of 40 emptied in Pavix: more than 10") << 40 << 11 << false << true;
    QTest::newRow("10 of 100 emptied in Pavix: a tenth, asked once") << 100 << 10 << false << false;
    QTest::newRow("3 of 20 emptied in Pavix: more than a tenth") << 20 << 3 << false << true;
    QTest::newRow("2 of 20 emptied in Pavix: asked once") << 20 << 2 << false << false;
    QTest::newRow("11 of 40 deleted on the telephone: more than 10") << 40 << 11 << true << true;
    QTest::newRow("3 of 20 deleted on the telephone: more than a tenth") << 20 << 3 << true << true;
}

void TScenarioTest::manyDeletionsAskAgain()
{
    QFETCH(int, cards);
    QFETCH(int, deleted);
    QFETCH(bool, onTelephone);
    QFETCH(bool, askAgain);

    auto w = world();
    PutSampleCards(w->desk, cards);
    SYNC_OK(w->sync.syncAll(), w->sync);
    PHONE_OK(w->phone);
    for (int i = 1; i <= deleted; ++i) {
        // The pattern goes from the property's name to the semicolon, "N:Nom007;" for 7, so it
        // finds the family name itself and not the same text inside the full name.
        if (onTelephone)
            w->phone.remove(
                w->phone.fileWith(QStringLiteral("N:Nom%1;").arg(i, 3, 10, QLatin1Char('0')).toUtf8()));
        else
            w->desk.session().ClearCard(i, TConsent::Given);
    }
    if (onTelephone)
        PHONE_OK(w->phone);

    TSyncPlan plan;
    SYNC_OK(w->sync.preview(plan), w->sync);
    // The count and the flag belong to the plan, so they are known from the preview, before any
    // answer has been given.
    QCOMPARE(plan.deletions, deleted);
    QCOMPARE(plan.askAgain, askAgain);
    // Agreed once but not asked again: nothing is deleted where a second
    // question is due.
    const TSyncKind kind = onTelephone ? TSyncKind::DeleteFromServer : TSyncKind::DeleteOnServer;
    // This is the answer to the first question only. The second, due when askAgain is set, is left
    // unanswered here, whereas the syncAll() with consent further down confirms both.
    AnswerAll(plan, kind, TSyncAnswer::Apply);
    TSyncApplied applied;
    SYNC_OK(w->sync.apply(plan, &applied), w->sync);
    // The deletions this sync really made, on the side that did not start them. For 11 of 40
    // emptied in Pavix that is 0: the table shows 29 used cards and the book still holds 40.
    // Deleted on the telephone it is the reverse, 40 cards and 29 files. After the confirmation
    // both sides are at 29.
    const int gone = askAgain ? 0 : deleted;
    QCOMPARE(w->desk.usedCards(), onTelephone ? cards - gone : cards - deleted);
    PHONE_OK(w->phone);
    QCOMPARE(int(w->phone.files().size()), onTelephone ? cards - deleted : cards - gone);

    // Confirmed the second time: all of them go.
    if (askAgain) {
        SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, true), w->sync);
        QCOMPARE(w->desk.usedCards(), cards - deleted);
        PHONE_OK(w->phone);
        QCOMPARE(int(w->phone.files().size()), cards - deleted);
    }
}

// --- What the server knows and Pavix does not ------------------------------------

void TScenarioTest::photoAndBirthdayKeptWhole()
{
    auto w = world();
    PutPerson(w->desk, 1, "Arnaud", "01 42 00 00 01");
    // Gives the contact an address from Pavix, so that the work address added below is a second
    // one beside it.
    w->desk.type(1, cfRue, "3 rue Haute");
    SYNC_OK(w->sync.syncAll(), w->sync);
    PHONE_OK(w->phone);
    const QString file = w->phone.fileWith("Arnaud");
    QByteArray contact = w->phone.contact(file);
    for (const QByteArray &line :
         {PhotoLine(), QByteArray("BDAY:1975-06-21"), QByteArray("URL:https://exemple.fr/anne"),
          QByteArray("ADR;TYPE=WORK:;;1 place du Travail;Lyon;;69001;France"),
          QByteArray("X-ANNIVERSAIRE-RAPPEL:oui"), QByteArray("item1.X-ABLABEL:Chantier")})
        contact = WithLine(contact, line);
    w->phone.write(file, contact);
    PHONE_OK(w->phone);
    // The server's own form of the contact, before Pavix touches it.
    QVERIFY2(w->phone.refetch(), qPrintable(w->phone.output()));
    // The lines that must come back unchanged. TEL and ADR are left out because Pavix writes those
    // itself; UID is in, to show that the contact was updated and not replaced by a new one.
    const QList<QByteArray> keep{"PHOTO", "BDAY", "URL", "X-ANNIVERSAIRE-RAPPEL", "X-ABLABEL", "UID"};
    const QByteArray before = w->phone.contact(w->phone.fileWith("Arnaud"));
    // Makes sure the photo did reach the server. If it were missing before and after, the
    // comparison below would find nothing different.
    QCOMPARE(int(LinesNamed(before, {"PHOTO"}).size()), 1);

    // Run before the edit so that the telephone's additions are already agreed, and the edit is
    // then a change on one side only.
    SYNC_OK(w->sync.syncAll(), w->sync); // the ETag changed, the card did not
    w->desk.type(1, cfTel1, "01 42 00 00 99");
    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);

    QVERIFY2(w->phone.refetch(), qPrintable(w->phone.output()));
    // Still one contact: the update did not create a second beside the first.
    QCOMPARE(int(w->phone.files().size()), 1);
    const QByteArray after = w->phone.contact(w->phone.files()[0]);
    QCOMPARE(LinesNamed(after, keep), LinesNamed(before, keep));
    // The second address is not Pavix's: kept as it was, beside the first.
    const QList<QByteArray> addresses = LinesNamed(after, {"ADR"});
    QCOMPARE(int(addresses.size()), 2);
    QVERIFY(addresses.contains("ADR;TYPE=WORK:;;1 place du Travail;Lyon;;69001;France"));
    QVERIFY(LinesNamed(after, {"TEL"})[0].endsWith(":01 42 00 00 99"));
}

void TScenarioTest::valueCutOnReadingNotWrittenBackCut()
{
    auto w = world();
    const QByteArray family = "De La Tour d'Auvergne-Lauraguais"; // 32 bytes: the Nom keeps 30
    // A comma escaped, as vCard wants it in a text (Radicale itself would cut
    // the note at a bare one).
    const QByteArray note = "Contact de la fédération\\, à rappeler après la réunion de printemps";
    w->phone.write(
        QStringLiteral("long.vcf"),
        TelephoneContact("long-1", family, "Henri", {"TEL;TYPE=CELL:06 11 22 33 44", "NOTE:" + note}));
    PHONE_OK(w->phone);
    SYNC_OK(w->sync.syncAll(), w->sync);
    QCOMPARE(w->desk.usedCards(), 1);
    // The card holds "De La Tour d'Auvergne-Lauragua": the last two of the 32 bytes are lost in
    // Pavix, but must not be lost on the server.
    QCOMPARE(w->desk.field(1, cfNom), family.left(30).toStdString());
    // The backslash before the comma belongs to the vCard and is gone from the card. Only the
    // length and the beginning are checked, so the test does not fix where exactly the cut falls.
    const std::string comment = w->desk.field(1, cfCommentaire);
    QVERIFY(comment.size() <= 50);
    QVERIFY2(QByteArray::fromStdString(comment).startsWith("Contact de la fédération, à rappeler"),
             comment.c_str());

    // Another field is edited, which makes Pavix write the contact while its own name and note are
    // the shortened ones.
    w->desk.type(1, cfTel1, "06 99 88 77 66");
    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    QVERIFY2(w->phone.refetch(), qPrintable(w->phone.output()));
    const QByteArray after = w->phone.contact(w->phone.files()[0]);
    // The name is whole again, with its 32 bytes, and so is the note with its escaped comma: a
    // field not edited in Pavix keeps the server's value, not the card's cut one.
    QCOMPARE(LinesNamed(after, {"N"}), QList<QByteArray>{"N:" + family + ";Henri;;;"});
    QCOMPARE(LinesNamed(after, {"NOTE"}), QList<QByteArray>{"NOTE:" + note});
    QCOMPARE(int(Values(w->phone, "TEL").size()), 1);
    QVERIFY(Values(w->phone, "TEL")[0].endsWith(QLatin1String("06 99 88 77 66")));
}

// --- Cut short, raced, restarted ---------------------------------------------------

void TScenarioTest::interruptedSyncResumes_data()
{
    QTest::addColumn<bool>("killed");
    QTest::newRow("the server stopped after 10 of 30 operations") << false;
    QTest::newRow("Pavix killed after sending, before taking the answers") << true;
}

void TScenarioTest::interruptedSyncResumes()
{
    QFETCH(bool, killed);
    // A server of its own, as one of the rows stops it.
    TDavServer server(TDavServer::TKind::Radicale);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TWorld w(server, server.book().toString());
    PutSampleCards(w.desk, 20);
    SYNC_OK(w.sync.syncAll(), w.sync);
    QVERIFY(w.desk.save());
    // Ten cards changed and ten new: twenty operations, with one from the
    // telephone to take in.
    for (int n = 1; n <= 10; ++n)
        w.desk.type(n, cfTel2, "06 00 00 00 " + std::to_string(10 + n));
    // The last card comes first, then the first: cards 21 to 30 are filled, and the twenty already
    // synced are left alone.
    PutSampleCards(w.desk, 30, 21);
    w.phone.write(QStringLiteral("t.vcf"),
                  TelephoneContact("tel-t", "Tellier", "Tom", {"TEL:01 40 40 40 40"}));
    PHONE_OK(w.phone);

    // Saved before the sync, so that restart() finds the ten changes and the ten new cards again.
    // Only what the interrupted sync did is then lost.
    QVERIFY(w.desk.save());

    TSyncPlan plan;
    SYNC_OK(w.sync.preview(plan), w.sync);
    // Ten updates, ten creations and the telephone's one contact.
    QCOMPARE(Actions(plan), 21);
    if (killed) {
        // Everything sent, then the program dies before it takes the
        // answers: neither the links nor the table know of it.
        SYNC_OK(w.sync.sendOnly(plan), w.sync);
        w.desk.restart();
    } else {
        // Ten operations done, then the server goes away: the other ten
        // find no server.
        TSyncApplied applied;
        // After ten operations apply() calls the function given, which stops the server. It still
        // counts as done: operations that find no server are reported in applied.failed and not as
        // a fault of the whole. The QVERIFY inside leaves only the lambda.
        SYNC_OK(w.sync.apply(plan, &applied, 10, [&] { QVERIFY(server.stop()); }), w.sync);
        QCOMPARE(applied.sent, 10);
        QCOMPARE(applied.failed, 10);
        QVERIFY(server.start());
    }

    // Resumed: only what is left is done, nothing twice.
    SYNC_OK(w.sync.preview(plan), w.sync);
    // Killed: only the telephone's contact is left to read (the cards sent
    // are recognised by their contents). Stopped: the ten not sent.
    QVERIFY2(Actions(plan) == (killed ? 1 : 10), qPrintable(PlanWords(plan)));
    SYNC_OK(w.sync.syncAll(), w.sync);
    SYNC_OK(w.sync.preview(plan), w.sync);
    QVERIFY2(Actions(plan) == 0, qPrintable(PlanWords(plan)));
    PHONE_OK(w.phone);
    // Thirty sample cards and Tellier. A creation sent a second time after the interruption would
    // make it more.
    QCOMPARE(int(w.phone.files().size()), 31);
    const QStringList names = Values(w.phone, "FN");
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 31);
    QCOMPARE(w.desk.usedCards(), 31);
    QCOMPARE(w.desk.cardsNamed("Tellier").size(), std::size_t(1));
    // The changed numbers end in 11 to 20. Each must be found once: none would mean a lost update,
    // two a contact that was doubled.
    for (int n = 1; n <= 10; ++n)
        QCOMPARE(Values(w.phone, "TEL").filter(QStringLiteral("06 00 00 00 %1").arg(10 + n)).size(), 1);
}

void TScenarioTest::changedMeanwhileIsAConflictNextTime()
{
    auto w = world();
    PEOPLE_SYNCED(w, 1);
    // Typed before the preview, so the plan holds an update based on the server's contact as it
    // was then.
    w->desk.type(1, cfTel1, "01 42 00 00 10");
    TSyncPlan plan;
    SYNC_OK(w->sync.preview(plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    // Between the preview and "Appliquer" the telephone changes it.
    const QString file = w->phone.fileWith("Arnaud");
    w->phone.write(file, ReplacingLine(w->phone.contact(file), "TEL", "TEL;TYPE=HOME,VOICE:01 42 00 00 20"));
    PHONE_OK(w->phone);
    TSyncApplied applied;
    // The call itself succeeds: a contact that changed since the preview is counted in
    // changedMeanwhile and left alone, while the rest of a plan could still go through.
    SYNC_OK(w->sync.apply(plan, &applied), w->sync);
    QCOMPARE(applied.changedMeanwhile, 1);
    QCOMPARE(applied.sent, 0);
    PHONE_OK(w->phone);
    // The telephone's number is still there, so the outdated plan did not write over it.
    QCOMPARE(Values(w->phone, "TEL"), QStringList{QStringLiteral("01 42 00 00 20")});

    // A conflict next time, never the same PUT again.
    SYNC_OK(w->sync.preview(plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::Conflict), 1);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 0);
    SYNC_OK(w->sync.syncAll(TSyncAnswer::KeepPavix), w->sync);
    PHONE_OK(w->phone);
    QCOMPARE(Values(w->phone, "TEL"), QStringList{QStringLiteral("01 42 00 00 10")});
    NOTHING_LEFT(w, plan);
}

void TScenarioTest::identityFollowsTheCard()
{
    auto w = world();
    PEOPLE_SYNCED(w, 3);
    // "Inserrer", moves and a deletion of a blank card: numbers change,
    // contacts do not.
    w->desk.session().InsertBlankCard(1);             // Arnaud 2, Bernard 3, Carré 4
    w->desk.session().MoveCardDown(3);                // Carré 3, Bernard 4
    w->desk.session().DeleteCard(1, TConsent::Given); // Arnaud 1, Carré 2, Bernard 3
    // Confirms the numbering traced above before card 3 is used as Bernard's.
    QCOMPARE(w->desk.field(3, cfNom), std::string("Bernard"));
    TSyncPlan plan;
    NOTHING_LEFT(w, plan);

    // Card 3 was Carré's at the first sync and is Bernard's now. A link kept by card number would
    // send this to Carré's contact, which is why his number is checked as well at the end.
    w->desk.type(3, cfTel1, "01 42 00 00 33");
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    QCOMPARE(Actions(plan), 1);
    PHONE_OK(w->phone);
    QCOMPARE(int(w->phone.files().size()), 3);
    QVERIFY(
        LinesNamed(w->phone.contact(w->phone.fileWith("Bernard")), {"TEL"})[0].endsWith(":01 42 00 00 33"));
    QVERIFY(LinesNamed(w->phone.contact(w->phone.fileWith("Carré")), {"TEL"})[0].endsWith(":01 42 00 00 03"));
}

void TScenarioTest::restartInBetween_data()
{
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved, then restarted") << true;
    QTest::newRow("restarted without saving what came from the server") << false;
}

void TScenarioTest::restartInBetween()
{
    QFETCH(bool, saved);
    auto w = world();
    PutSampleCards(w->desk, 5);
    // The file holds the five cards before anything was synced. In the row that does not save
    // again, this is what the restart goes back to.
    QVERIFY(w->desk.save());
    w->phone.write(QStringLiteral("b.vcf"),
                   TelephoneContact("tel-b", "Bernard", "Bea", {"TEL:06 11 22 33 44"}));
    w->phone.write(QStringLiteral("d.vcf"),
                   TelephoneContact("tel-d", "Dubois", "Dan", {"TEL:06 55 66 77 88"}));
    PHONE_OK(w->phone);
    SYNC_OK(w->sync.syncAll(), w->sync);
    // Five cards sent and two contacts taken in, in the same sync.
    QCOMPARE(w->desk.usedCards(), 7);
    if (saved)
        QVERIFY(w->desk.save());
    w->desk.restart();
    QCOMPARE(w->desk.usedCards(), saved ? 7 : 5);

    // After the restart: no double on either side, whatever was saved.
    TSyncPlan plan;
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, false, &plan), w->sync);
    // The five cards are already on the server and must be known as such, even where the file was
    // last saved before they were sent.
    QCOMPARE(CountKind(plan, TSyncKind::CreateOnServer), 0);
    // In the unsaved row two contacts of the server have no card any more. That must not be read
    // as the user having deleted them; they are brought in again instead, as the next check says.
    QCOMPARE(CountKind(plan, TSyncKind::DeleteOnServer), 0);
    QCOMPARE(CountKind(plan, TSyncKind::NewFromServer), saved ? 0 : 2);
    QCOMPARE(w->desk.usedCards(), 7);
    QCOMPARE(w->desk.cardsNamed("Bernard").size(), std::size_t(1));
    PHONE_OK(w->phone);
    QCOMPARE(int(w->phone.files().size()), 7);
    NOTHING_LEFT(w, plan);
}

void TScenarioTest::undoLastSyncPutsTheServerBack()
{
    auto w = world();
    PEOPLE_SYNCED(w, 3);
    const QString arnaud = w->phone.fileWith("Arnaud");
    w->phone.write(arnaud, WithLine(WithLine(w->phone.contact(arnaud), "BDAY:1975-06-21"), PhotoLine(800)));
    PHONE_OK(w->phone);
    // Takes in the birthday and the photo first. Only the last sync can be undone, so these
    // additions must belong to an earlier one and be part of what is restored.
    SYNC_OK(w->sync.syncAll(), w->sync);
    QVERIFY2(w->phone.refetch(), qPrintable(w->phone.output()));
    const QList<QList<QByteArray>> before = w->phone.allContacts();

    // A sync that updates one, deletes one and creates one.
    w->desk.type(1, cfTel1, "01 42 00 00 10");
    w->desk.session().ClearCard(2, TConsent::Given);
    PutPerson(w->desk, 4, "Dubois", "01 42 00 00 04");
    TSyncPlan plan;
    // Consent is given, as otherwise the deletion of Bernard's contact would wait and there would
    // be nothing of that kind to undo.
    SYNC_OK(w->sync.syncAll(TSyncAnswer::Ask, true, &plan), w->sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    QCOMPARE(CountKind(plan, TSyncKind::DeleteOnServer), 1);
    QCOMPARE(CountKind(plan, TSyncKind::CreateOnServer), 1);
    PHONE_OK(w->phone);
    // Arnaud, Carré and Dubois: one deleted and one created leave the number at three, so the
    // count alone would not show the change.
    QCOMPARE(int(w->phone.files().size()), 3);
    QVERIFY(w->desk.session().CanUndoLastSync());

    TSyncPlan undo;
    SYNC_OK(w->sync.undoLastSync(&undo), w->sync);
    QVERIFY(undo.undo);
    QCOMPARE(CountKind(undo, TSyncKind::RestoreOnServer), 2); // the update and the deletion
    // Dubois, whom the undone sync had created.
    QCOMPARE(CountKind(undo, TSyncKind::RemoveFromServer), 1);
    QVERIFY2(w->phone.refetch(), qPrintable(w->phone.output()));
    QList<QList<QByteArray>> after = w->phone.allContacts();
    // The same contacts with the same lines (their file names may differ).
    auto sorted = [](QList<QList<QByteArray>> contacts) {
        // Puts the contacts in order but not the lines inside each one, so the lines are still
        // compared in the order allContacts() gives them.
        std::sort(contacts.begin(), contacts.end());
        return contacts;
    };
    QCOMPARE(sorted(after), sorted(before));
    // Once taken back, the sync cannot be undone a second time.
    QVERIFY(!w->desk.session().CanUndoLastSync());
}

// --- Refusals ----------------------------------------------------------------------

void TScenarioTest::serverRefusals_data()
{
    // An empty address means a fresh book of the shared server, so only the first row uses one up.
    QTest::addColumn<QString>("address"); // relative to the server's URL
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("words"); // a word the French sentence holds
    QTest::newRow("wrong password (401)") << QString() << true << QStringLiteral("mot de passe");
    QTest::newRow("another user's book (403)")
        << QStringLiteral("bruno/carnet/") << false << QStringLiteral("droit");
    QTest::newRow("not an address book (404)")
        << QStringLiteral("alice/nulle-part/") << false << QStringLiteral("carnet");
}

void TScenarioTest::serverRefusals()
{
    QFETCH(QString, address);
    QFETCH(bool, wrongPassword);
    QFETCH(QString, words);
    // The address has no slash in front and is simply appended, so the server's URL has to end
    // with one.
    const QString book = address.isEmpty() ? freshBook() : m_radicale->url().toString() + address;
    TWorld w(*m_radicale, book, wrongPassword ? m_radicale->wrongPassword() : QString());
    PutPerson(w.desk, 1, "Arnaud", "01 42 00 00 01");
    // Saved so that the last check speaks of the refused sync alone: the card put above would
    // otherwise count as an unsaved change.
    QVERIFY(w.desk.save());
    TSyncPlan plan;
    QVERIFY(!w.sync.preview(plan));
    QVERIFY2(w.sync.faultWords().contains(words, Qt::CaseInsensitive), qPrintable(w.sync.faultWords()));
    // A refused book must not be taken for an empty one, so the plan stays without any change.
    QVERIFY(plan.changes.empty());
    QCOMPARE(w.desk.session().LinkedCards(), 0);
    QVERIFY(!w.desk.session().HasUnsavedChanges());
}

void TScenarioTest::untrustedCertificateRefusedThenAccepted()
{
    TDavServer server(TDavServer::TKind::Radicale, TDavServer::Https);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TWorld w(server, server.book().toString());
    PutPerson(w.desk, 1, "Arnaud", "01 42 00 00 01");
    TSyncPlan plan;
    // Refused: the fingerprint is shown, nothing is sent, nothing kept.
    QVERIFY(!w.sync.preview(plan));
    // The two fingerprints may be written differently, so colons and capitals are removed from
    // both: "AB:CD" becomes "abcd".
    QString fingerprint = server.fingerprint().remove(QLatin1Char(':')).toLower();
    QCOMPARE(w.sync.untrustedFingerprint().remove(QLatin1Char(':')).toLower(), fingerprint);
    QVERIFY(w.desk.session().bookAccount().fingerprints.empty());
    // Refused a second time: having been shown the fingerprint is not the same as having accepted
    // it.
    QVERIFY(!w.sync.preview(plan));
    // Accepted: the sync goes, and after a restart it is remembered.
    w.sync.acceptFingerprint();
    SYNC_OK(w.sync.syncAll(), w.sync);
    // The accepted fingerprint has to be in the file to be found after the restart, where the
    // preview then goes through without asking again.
    QVERIFY(w.desk.save());
    w.desk.restart();
    QCOMPARE(w.desk.session().bookAccount().fingerprints.size(), std::size_t(1));
    SYNC_OK(w.sync.preview(plan), w.sync);
    QVERIFY2(Actions(plan) == 0, qPrintable(PlanWords(plan)));
    PHONE_OK(w.phone);
    QCOMPARE(int(w.phone.files().size()), 1);
}

void TScenarioTest::xandikos_data()
{
    QTest::addColumn<bool>("principal");
    QTest::newRow("without a principal: the book's own URL") << false;
    QTest::newRow("with its principal: the server's address, the book found") << true;
}

void TScenarioTest::xandikos()
{
    QFETCH(bool, principal);
    TDavServer server(principal ? TDavServer::TKind::Xandikos : TDavServer::TKind::XandikosBare);
    QVERIFY2(server.started(), qPrintable(server.failure()));
    // With a principal, sync is given only the server's address and has to find the book. Without
    // one the address is empty, and TWorld falls back to the book's own URL.
    TWorld w(server, server.book().toString(), {}, principal ? server.url().toString() : QString());
    PutPerson(w.desk, 1, "Arnaud", "01 42 00 00 01");
    PutPerson(w.desk, 2, "Bernard", "01 42 00 00 02");
    SYNC_OK(w.sync.syncAll(), w.sync);
    // In both rows the account ends up with the book's own URL, whichever address was typed.
    QCOMPARE(QString::fromStdString(w.desk.session().bookAccount().bookUrl), server.book().toString());
    PHONE_OK(w.phone);
    QCOMPARE(int(w.phone.files().size()), 2);
    const QString file = w.phone.fileWith("Bernard");
    w.phone.write(file,
                  WithLine(ReplacingLine(w.phone.contact(file), "TEL", "TEL;TYPE=CELL:06 22 22 22 22"),
                           "BDAY:1990-01-01"));
    PHONE_OK(w.phone);
    // Both sides have changed, but not the same contact: Bernard on the telephone, Arnaud in
    // Pavix. That makes one update each way and no conflict.
    w.desk.type(1, cfMail1, "arnaud@exemple.fr");
    TSyncPlan plan;
    SYNC_OK(w.sync.syncAll(TSyncAnswer::Ask, false, &plan), w.sync);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateFromServer), 1);
    QCOMPARE(CountKind(plan, TSyncKind::UpdateOnServer), 1);
    QCOMPARE(w.desk.field(2, cfTel1), std::string("06 22 22 22 22"));
    PHONE_OK(w.phone);
    QCOMPARE(Values(w.phone, "EMAIL"), QStringList{QStringLiteral("arnaud@exemple.fr")});
    // The birthday added on the telephone is still there after the sync, although Pavix took in
    // the same contact's new number.
    QCOMPARE(Values(w.phone, "BDAY"), QStringList{QStringLiteral("1990-01-01")});
}

void TScenarioTest::gigabyteAnswerRefused_data()
{
    // Kept as an int, which QTest can store without a further metatype declaration, and turned
    // back into a TKind in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("endless, chunked") << int(TDavServer::TKind::Endless);
    QTest::newRow("1 GiB announced") << int(TDavServer::TKind::EndlessLength);
}

void TScenarioTest::gigabyteAnswerRefused()
{
    QFETCH(int, kind);
    // The braces matter: with round brackets this line would be read as the declaration of a
    // function taking a parameter named kind.
    TDavServer server{TDavServer::TKind(kind)};
    QVERIFY2(server.started(), qPrintable(server.failure()));
    TWorld w(server, server.book().toString());
    // Read after the server has started and the world is built, so that what they need is not
    // counted as growth.
    const qint64 peakBefore = PeakResidentBytes();
    TSyncPlan plan;
    QVERIFY(!w.sync.preview(plan));
    QVERIFY2(w.sync.faultWords().contains(QLatin1String("trop"), Qt::CaseInsensitive),
             qPrintable(w.sync.faultWords()));
    // Bounded by the client's limit (4 MiB for a listing), not by the
    // answer: the process grows by a few MiB, never towards 1 GiB.
    const qint64 grown = PeakResidentBytes() - peakBefore;
    // 33554432 bytes, eight times the client's limit. That leaves room for what else the preview
    // uses, yet is far below what keeping the whole answer would take.
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file below is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TScenarioTest)
#include "test_scenarios.moc"
