// An address book held in memory with the rules of a CardDAV server that
// matter to the store (an ETag per contact, changed by every write;
// If-Match and If-None-Match answered 412 when they do not hold), and a
// sync run through the session as the controller runs it. The real servers
// are tested in tests/sync; here the rules of the store are.
#pragma once

#include "addressbook.h"
#include "cardsession.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace booktest {

using namespace cardstore;

struct TMemoryBook {
    struct TContact {
        std::string etag;
        std::string vcard;
    };
    std::map<std::string, TContact> contacts;
    int writes = 0;
    // Answers the next operations with no answer from this one on (the
    // network gone): -1 never.
    int cutAfter = -1;

    std::string NewEtag() { return "\"e" + std::to_string(++writes) + "\""; }

    void Put(const std::string &href, const std::string &vcard) { contacts[href] = {NewEtag(), vcard}; }

    std::vector<TServerEntry> Listing() const
    {
        std::vector<TServerEntry> listing;
        for (const auto &[href, contact] : contacts)
            listing.push_back({href, contact.etag});
        return listing;
    }

    std::vector<TServerContact> Fetch(const std::vector<std::string> &hrefs) const
    {
        std::vector<TServerContact> fetched;
        for (const std::string &href : hrefs)
            if (const auto at = contacts.find(href); at != contacts.end())
                fetched.push_back({href, at->second.etag, at->second.vcard});
        return fetched;
    }

    std::vector<TServerResult> Send(const std::vector<TServerOp> &ops)
    {
        std::vector<TServerResult> results;
        for (const TServerOp &op : ops) {
            if (cutAfter >= 0 && static_cast<int>(results.size()) >= cutAfter)
                break;
            const auto at = contacts.find(op.href);
            TServerResult result;
            if ((op.ifNoneMatch && at != contacts.end()) ||
                (!op.ifMatch.empty() && (at == contacts.end() || at->second.etag != op.ifMatch))) {
                result.status = 412;
            } else if (op.verb == TServerVerb::Delete) {
                if (at == contacts.end()) {
                    result.status = 404;
                } else {
                    contacts.erase(at);
                    result.status = 204;
                }
            } else {
                result.status = at == contacts.end() ? 201 : 204;
                Put(op.href, op.body);
                result.etag = contacts[op.href].etag;
            }
            results.push_back(result);
        }
        return results;
    }
};

inline TBookAccount Account()
{
    TBookAccount account;
    account.address = "http://127.0.0.1:5232/";
    account.user = "anne";
    account.bookUrl = "http://127.0.0.1:5232/anne/contacts/";
    return account;
}

// One whole sync: the plan, the answers given by answer (nothing by
// default), then the operations and their results.
struct TSyncRun {
    TSyncPlan plan;
    TSyncStart start;
    TSyncApplied applied;
};

inline TSyncPlan Plan(TCardSession &session, const TMemoryBook &book)
{
    const std::vector<TServerEntry> listing = book.Listing();
    return session.PlanSync(listing, book.Fetch(session.HrefsToFetch(listing)));
}

inline TSyncRun Sync(TCardSession &session, TMemoryBook &book,
                     const std::function<void(TSyncPlan &)> &answer = {})
{
    TSyncRun run;
    run.plan = Plan(session, book);
    if (answer)
        answer(run.plan);
    run.start = session.StartSync(run.plan);
    run.applied = session.ApplySync(run.plan, run.start.ops, book.Send(run.start.ops));
    return run;
}

inline int Count(const TSyncPlan &plan, TSyncKind kind)
{
    int count = 0;
    for (const TSyncChange &change : plan.changes)
        count += change.kind == kind;
    return count;
}

// The kinds of the plan's changes, Match aside, in order: "Create Update".
inline std::string Kinds(const TSyncPlan &plan)
{
    static const char *const Names[] = {"Create",   "Update", "Delete",  "New",    "FromServer",  "Empty",
                                        "Conflict", "Match",  "Restore", "Remove", "ChangedSince"};
    std::string kinds;
    for (const TSyncChange &change : plan.changes) {
        if (change.kind == TSyncKind::Match)
            continue;
        if (!kinds.empty())
            kinds += ' ';
        kinds += Names[static_cast<int>(change.kind)];
    }
    return kinds;
}

} // namespace booktest
