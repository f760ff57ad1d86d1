/*
 * Runs syncs between a desk's card session and a CardDAV server without a window. The session
 * makes the plans and keeps the account and journal, the client talks to the server, and wait()
 * turns each request into a blocking call. A sync lists the book, fetches contacts, plans, takes
 * answers, then journals, sends and applies the results. Planning goes through ensureBook(), which
 * gives the client its access and the account its book; apply() and sendOnly() count on that
 * having been done.
 */
#include "syncdriver.h"

#include "davclient.h"

#include <QEventLoop>

#include <algorithm>

using namespace cardstore;
using namespace pavixsync;

TBookSync::TBookSync(TPavixDesk &desk, TLogin login)
    : m_desk(desk)
    , m_login(std::move(login))
    , m_client(std::make_unique<TDavClient>())
{ }

TBookSync::~TBookSync() = default;

QString TBookSync::bookUrl() const { return QString::fromStdString(m_desk.session().bookAccount().bookUrl); }

bool TBookSync::wait(bool started, TDavOutcome &outcome)
{
    // The request was started while the arguments were evaluated, before finished is connected
    // below. It must therefore end from the event loop, or exec() would not return.
    if (!started) {
        m_faultWords = QStringLiteral("the client was busy");
        return false;
    }
    QEventLoop loop;
    // The loop is the connection's context, so the connection goes with it and the lambda cannot
    // run later on dead references.
    QObject::connect(m_client.get(), &TDavClient::finished, &loop, [&](const TDavOutcome &end) {
        outcome = end;
        loop.quit();
    });
    loop.exec();
    m_fault = int(outcome.fault);
    m_faultWords = outcome.words();
    // Kept for acceptFingerprint(). Later requests leave these two alone unless they meet another
    // untrusted certificate.
    if (outcome.fault == TDavFault::UntrustedCertificate) {
        m_fingerprint = outcome.sha256;
        m_fingerprintServer = outcome.server;
    }
    return outcome.ok();
}

bool TBookSync::discover(QString &book)
{
    TDavOutcome outcome;
    if (!wait(m_client->discover(AddressUrl(m_login.address)), outcome))
        return false;
    if (outcome.books.isEmpty()) {
        m_faultWords = QStringLiteral("no book found");
        return false;
    }
    // With several books, the first one listed is taken.
    book = outcome.books.front().url.toString();
    return true;
}

bool TBookSync::list(std::vector<TServerEntry> &listing)
{
    TDavOutcome outcome;
    if (!wait(m_client->list(QUrl(bookUrl())), outcome))
        return false;
    listing = outcome.entries;
    return true;
}

bool TBookSync::fetch(const std::vector<std::string> &hrefs, std::vector<TServerContact> &fetched)
{
    fetched.clear();
    if (hrefs.empty())
        return true;
    TDavOutcome outcome;
    if (!wait(m_client->fetch(QUrl(bookUrl()), hrefs), outcome))
        return false;
    fetched = outcome.contacts;
    return true;
}

bool TBookSync::send(const std::vector<TServerOp> &ops, std::vector<TServerResult> &results)
{
    if (ops.empty())
        return true;
    TDavOutcome outcome;
    const bool done = wait(m_client->send(QUrl(bookUrl()), ops), outcome);
    // Results are added even when the send failed, so operations done before the fault still reach
    // ApplySync. Appending also lets apply() gather two sends in one list.
    results.insert(results.end(), outcome.results.begin(), outcome.results.end());
    return done;
}

bool TBookSync::ensureBook()
{
    TDavAccess access;
    access.user = m_login.user;
    access.password = m_login.password;
    access.fingerprints = m_desk.session().bookAccount().fingerprints;
    // Set at each planning, even when the book is known, so a fingerprint accepted since the last
    // attempt counts.
    m_client->setAccess(access);
    if (!m_desk.session().bookAccount().bookUrl.empty())
        return true;
    // Worked on as a copy and stored only once a book is found: a failed discovery leaves the
    // session's account as it was.
    TBookAccount account = m_desk.session().bookAccount();
    account.address = m_login.address.toStdString();
    account.user = m_login.user.toStdString();
    QString book;
    if (!discover(book))
        return false;
    account.bookUrl = book.toStdString();
    return bool(m_desk.session().SetBookAccount(account));
}

bool TBookSync::planFromServer(const THrefsToFetch &hrefs, const TPlanner &planner, TSyncPlan &plan)
{
    m_fault = 0;
    m_faultWords.clear();
    if (!ensureBook())
        return false;
    std::vector<TServerEntry> listing;
    if (!list(listing))
        return false;
    std::vector<TServerContact> fetched;
    if (!fetch(hrefs(listing), fetched))
        return false;
    plan = planner(listing, fetched);
    // A refused plan stays in the caller's hands with its refusal, though the result is false.
    if (plan.refused) {
        m_faultWords = QString::fromStdString(plan.refusal);
        return false;
    }
    return true;
}

bool TBookSync::preview(TSyncPlan &plan)
{
    // A failure before the planner runs leaves the caller an empty plan, not the former one.
    plan = {};
    m_fingerprint.clear();
    return planFromServer(
        [this](const std::vector<TServerEntry> &listing) { return m_desk.session().HrefsToFetch(listing); },
        [this](const std::vector<TServerEntry> &listing, const std::vector<TServerContact> &fetched) {
            return m_desk.session().PlanSync(listing, fetched);
        },
        plan);
}

bool TBookSync::apply(TSyncPlan &plan, TSyncApplied *applied, std::size_t splitAt,
                      const std::function<void()> &between)
{
    // The journal comes before any operation is sent; if it could not be written, nothing goes to
    // the server.
    TSyncStart start = m_desk.session().StartSync(plan);
    if (!start.journal) {
        m_faultWords = QStringLiteral("the journal could not be written");
        return false;
    }
    std::vector<TServerResult> results;
    if (between) {
        // The split is capped at the number of operations: splitAt 10 with 4 operations sends all
        // 4 first, and the second send has nothing to do.
        const auto split = start.ops.begin() + std::ptrdiff_t(std::min(splitAt, start.ops.size()));
        // The second part goes only after the whole first part was done,
        // as one send would have it.
        if (send(std::vector<TServerOp>(start.ops.begin(), split), results)) {
            between();
            send(std::vector<TServerOp>(split, start.ops.end()), results);
        }
    } else {
        // The outcome is not tested here, because ApplySync must also record a send that stopped
        // halfway.
        send(start.ops, results);
    }
    const TSyncApplied done = m_desk.session().ApplySync(plan, start.ops, results);
    if (applied)
        *applied = done;
    // True says that the book file was written, not that each operation succeeded; a failed send
    // is told by m_faultWords and the results.
    return bool(done.bookFile);
}

bool TBookSync::sendOnly(const TSyncPlan &plan)
{
    // Journals and sends but never calls ApplySync, which leaves the desk as an interruption
    // between the two would.
    TSyncStart start = m_desk.session().StartSync(plan);
    if (!start.journal)
        return false;
    std::vector<TServerResult> results;
    return send(start.ops, results);
}

bool TBookSync::syncAll(TSyncAnswer conflicts, bool deletions, TSyncPlan *planned, TSyncApplied *applied)
{
    TSyncPlan plan;
    if (!preview(plan))
        return false;
    // Conflicts all get the given answer, whatever they held. A deletion is changed only if still
    // at Ask, and without `deletions` it stays there.
    for (TSyncChange &change : plan.changes) {
        if (change.kind == TSyncKind::Conflict)
            change.answer = conflicts;
        else if (deletions && change.Deletes() && change.answer == TSyncAnswer::Ask)
            change.answer = TSyncAnswer::Apply;
    }
    plan.deletionsConfirmed = deletions;
    // Copied before apply(), which takes the plan by non-const reference.
    if (planned)
        *planned = plan;
    return apply(plan, applied);
}

bool TBookSync::undoLastSync(TSyncPlan *planned, TSyncApplied *applied)
{
    TSyncPlan plan;
    if (!planFromServer(
            [this](const std::vector<TServerEntry> &) { return m_desk.session().LastSyncHrefs(); },
            [this](const std::vector<TServerEntry> &listing, const std::vector<TServerContact> &fetched) {
                return m_desk.session().PlanUndoLastSync(listing, fetched);
            },
            plan))
        return false;
    // Nobody is there to be asked, so open questions are answered Apply and deletions confirmed.
    for (TSyncChange &change : plan.changes)
        if (change.answer == TSyncAnswer::Ask)
            change.answer = TSyncAnswer::Apply;
    plan.deletionsConfirmed = true;
    if (planned)
        *planned = plan;
    return apply(plan, applied);
}

void TBookSync::acceptFingerprint()
{
    TBookAccount account = m_desk.session().bookAccount();
    account.address = m_login.address.toStdString();
    account.user = m_login.user.toStdString();
    // The account gets the digits in lower case without colons, "AB:CD" becoming "abcd". remove()
    // changes m_fingerprint itself. The next ensureBook() hands the accepted fingerprint to the
    // client.
    account.AcceptFingerprint(m_fingerprintServer.toStdString(),
                              m_fingerprint.remove(QLatin1Char(':')).toLower().toStdString());
    m_desk.session().SetBookAccount(account);
}

int CountKind(const TSyncPlan &plan, TSyncKind kind)
{
    return int(std::count_if(plan.changes.begin(), plan.changes.end(),
                             [&](const TSyncChange &change) { return change.kind == kind; }));
}

void AnswerAll(TSyncPlan &plan, TSyncKind kind, TSyncAnswer answer)
{
    // Replaces answers already given, not only those at Ask.
    for (TSyncChange &change : plan.changes)
        if (change.kind == kind)
            change.answer = answer;
}

int Actions(const TSyncPlan &plan)
{
    int count = 0;
    for (const TSyncChange &change : plan.changes) {
        if (change.kind == TSyncKind::Match || change.kind == TSyncKind::ChangedSince)
            continue;
        if (change.answer == TSyncAnswer::Ask || change.answer == TSyncAnswer::Skip)
            continue;
        // An answered deletion counts only once the plan lets deletions go. One match, two changes
        // at Apply, one at Ask and one deletion held back give 2.
        if (change.Deletes() && !plan.DeletionsMayGo())
            continue;
        ++count;
    }
    return count;
}

QString PlanWords(const TSyncPlan &plan)
{
    QString out = QStringLiteral("the plan:");
    // The words are filled in last, so a "%1" inside a card's text is not taken for a place to
    // fill.
    for (const TSyncChange &change : plan.changes)
        out +=
            QStringLiteral("\n  [%1] %2").arg(int(change.answer)).arg(QString::fromStdString(change.words));
    return out;
}
