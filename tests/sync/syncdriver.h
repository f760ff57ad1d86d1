#pragma once

// A sync run the way the dialog's controller runs it, without the window:
// the real client (src/sync) against a real server, the real session's
// plan and apply (addressbook.h), the user's answers given by the test.
//
//   preview(): the book listed, the contacts the plan needs fetched, the
//              plan made; nothing sent, no card changed.
//   apply():   the journal written, the operations sent one after the other
//              (afterOp runs after each answer: the interrupted-sync
//              scenario stops the server there), the answers applied.

#include "pavixdesk.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace pavixsync {
class TDavClient;
struct TDavOutcome;
} // namespace pavixsync

struct TLogin {
    QString address; // what the user typed in "Adresse"
    QString user;
    QString password;
};

class TBookSync {
public:
    TBookSync(TPavixDesk &desk, TLogin login);
    ~TBookSync();

    // Discovery (when the account has no book yet), list, fetch, plan.
    // False when the client failed: fault()/faultWords() say why, nothing
    // was planned.
    bool preview(cardstore::TSyncPlan &plan);
    // StartSync, send, ApplySync. False only when the journal could not be
    // written or the answers not taken; a send that stopped part-way still
    // has its answers applied (fault() says why it stopped). With
    // between, the operations go in two calls: the first splitAt, then
    // between() (the scenario stops the server there), then the rest.
    bool apply(cardstore::TSyncPlan &plan, cardstore::TSyncApplied *applied = nullptr,
               std::size_t splitAt = 0, const std::function<void()> &between = {});
    // StartSync and every operation sent, the answers NOT applied: what a
    // program killed right after sending leaves behind.
    bool sendOnly(const cardstore::TSyncPlan &plan);
    // preview() then apply() with every answer left as the plan made it,
    // except: conflicts answered `conflicts`, deletions (Ask) answered
    // Apply when deletions is true (and confirmed when asked again).
    bool syncAll(cardstore::TSyncAnswer conflicts = cardstore::TSyncAnswer::Ask, bool deletions = false,
                 cardstore::TSyncPlan *planned = nullptr, cardstore::TSyncApplied *applied = nullptr);
    // "Annuler la dernière synchronisation": the contacts the last sync
    // changed fetched, the undo planned and applied.
    bool undoLastSync(cardstore::TSyncPlan *planned = nullptr, cardstore::TSyncApplied *applied = nullptr);

    // The untrusted certificate's SHA-256 fingerprint of the last failed
    // call, empty when the failure was not the certificate.
    QString untrustedFingerprint() const { return m_fingerprint; }
    // Accepts that fingerprint for the server, as the user does in the
    // dialog; kept in the account.
    void acceptFingerprint();
    int fault() const { return m_fault; } // the client's fault enum, 0 when none
    QString faultWords() const { return m_faultWords; }

private:
    bool ensureBook();
    using THrefsToFetch =
        std::function<std::vector<std::string>(const std::vector<cardstore::TServerEntry> &)>;
    using TPlanner = std::function<cardstore::TSyncPlan(const std::vector<cardstore::TServerEntry> &,
                                                        const std::vector<cardstore::TServerContact> &)>;
    // The book's listing, the contacts hrefs names from it, and the plan the
    // planner makes of both; false with the fault or the refusal noted.
    bool planFromServer(const THrefsToFetch &hrefs, const TPlanner &planner, cardstore::TSyncPlan &plan);
    // The client's calls, each waited for in a local event loop; false with
    // the fault noted when the client failed.
    bool discover(QString &book);
    bool list(std::vector<cardstore::TServerEntry> &listing);
    bool fetch(const std::vector<std::string> &hrefs, std::vector<cardstore::TServerContact> &fetched);
    bool send(const std::vector<cardstore::TServerOp> &ops, std::vector<cardstore::TServerResult> &results);
    // Runs one call of the client to its end; false when it failed.
    bool wait(bool started, pavixsync::TDavOutcome &outcome);
    QString bookUrl() const;

    TPavixDesk &m_desk;
    TLogin m_login;
    int m_fault = 0;
    QString m_faultWords;
    QString m_fingerprint;
    QString m_fingerprintServer;
    std::unique_ptr<pavixsync::TDavClient> m_client;
};

// Counting a plan's changes of one kind, and answering them.
int CountKind(const cardstore::TSyncPlan &plan, cardstore::TSyncKind kind);
void AnswerAll(cardstore::TSyncPlan &plan, cardstore::TSyncKind kind, cardstore::TSyncAnswer answer);
// Changes that would do something (Match and ChangedSince left out): the
// count of "Nothing to do" is 0.
int Actions(const cardstore::TSyncPlan &plan);
// The plan in words, one change a line: for failure messages.
QString PlanWords(const cardstore::TSyncPlan &plan);
