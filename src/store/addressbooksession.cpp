// The card session's side of the online address book: the links follow
// the cards' identities (cardhistory.h), so every command, undo and redo
// carries them without knowing of them.
//
// When "Pavix.carnet" is written, and why a restart never makes a double
// nor sends an older card:
// - at each save, right after the data file: each link then names the
//   place its card has in the file and a check of its bytes there;
// - right after each sync (and each change of the account), whether or not
//   the table has unsaved changes: the links name the places their cards
//   have in the data file as it is on disk, not in the table. A card
//   agreed with the server after its last save is marked "ancienne" there:
//   after a restart without saving, its link takes the file's card as
//   agreed and compares the server's content (the contact is then changed
//   on the server, and its newer text comes back; the file's older card is
//   never sent). A link whose card is not in the data file at all (a
//   contact read from the server and not saved) is forgotten by a
//   restart: the contact is new to Pavix again, or is matched by content
//   with a card that holds the same.
// A carnet that could not be written is no loss either: the next plan
// matches unlinked cards and contacts by content before proposing to
// create or read any.

#include "addressbookfile.h"
#include "addressbookplan.h"
#include "addressbookvcard.h"
#include "cardsession.h"

#include <algorithm>
#include <set>

namespace cardstore {

namespace {

int PlaceOf(const TCardIdentities &ids, std::uint32_t id)
{
    if (id == 0)
        return 0;
    const auto at = std::find(ids.begin(), ids.end(), id);
    return at == ids.end() ? 0 : static_cast<int>(at - ids.begin()) + 1;
}

TBookLink *LinkOf(std::vector<TBookLink> &links, const std::string &href)
{
    for (TBookLink &link : links)
        if (link.href == href)
            return &link;
    return nullptr;
}

void Forget(std::vector<TBookLink> &links, const std::string &href)
{
    links.erase(
        std::remove_if(links.begin(), links.end(), [&](const TBookLink &link) { return link.href == href; }),
        links.end());
}

} // namespace

void TCardSession::loadBook(bool wholeFile)
{
    TSessionBook &book = *m_book;
    // The table is the file's now: every card a new identity.
    m_history.NewIdentities();
    book.journal = {};
    book.journalRead = false;
    TBookRecord read;
    book.check = ReadBookFile(book.path, read);
    book.inUse = book.check.state != TBookFileState::Missing;
    book.record = TBookRecord();
    book.record.account = read.account;
    if (book.check.state == TBookFileState::Read) {
        std::vector<bool> taken(CardCount + 1, false);
        std::vector<TBookLink *> moved;
        auto place = [&](TBookLink &link, int n) {
            taken[static_cast<std::size_t>(n)] = true;
            link.id = m_history.IdentityOf(n);
            if (link.fileOlder) {
                // Agreed after the save: the file's card is older than the
                // server's, which is compared by content.
                link.agreed = m_table->card(n);
                link.etag.clear();
                link.fileOlder = false;
            }
        };
        for (TBookLink &link : read.links) {
            if (link.saved == TSavedPlace::Unsaved)
                continue;
            if (link.saved == TSavedPlace::Card && !taken[static_cast<std::size_t>(link.savedCard)] &&
                CardCheck(m_table->card(link.savedCard)) == link.savedCheck)
                place(link, link.savedCard);
            else
                moved.push_back(&link);
        }
        // Moved by another window's save: the card of the same bytes.
        for (TBookLink *link : moved) {
            if (link->saved == TSavedPlace::Card)
                for (int n = 1; n <= CardCount && link->id == 0; ++n)
                    if (!taken[static_cast<std::size_t>(n)] && !IsCardEmpty(m_table->card(n)) &&
                        CardCheck(m_table->card(n)) == link->savedCheck)
                        place(*link, n);
            if (link->id == 0) {
                // Its card left the file: deleted in Pavix.
                link->id = m_history.NewIdentity();
                link->saved = TSavedPlace::Left;
            }
        }
        // A data file that is missing or was read in part says nothing of
        // what was deleted: its links are forgotten, and their contacts are
        // matched by content or read again, never deleted for it.
        for (TBookLink &link : read.links)
            if (link.saved != TSavedPlace::Unsaved && wholeFile)
                book.record.links.push_back(std::move(link));
    }
    book.savedIds = m_history.identities();
}

void TCardSession::bookSaved(TSaveResult &result)
{
    TSessionBook &book = *m_book;
    book.savedIds = m_history.identities();
    // The file holds the table's cards now: a difference from the agreed
    // card is a change made in Pavix.
    for (TBookLink &link : book.record.links)
        link.fileOlder = false;
    if (book.inUse && book.Writable())
        result.bookFault = writeBook().fault;
}

TFileResult TCardSession::writeBook()
{
    TSessionBook &book = *m_book;
    if (!book.Writable())
        return {ffProtected};
    for (TBookLink &link : book.record.links) {
        const int m = PlaceOf(book.savedIds, link.id);
        if (m != 0 && !IsCardEmpty(m_savedImage->card(m))) {
            link.saved = TSavedPlace::Card;
            link.savedCard = m;
            link.savedCheck = CardCheck(m_savedImage->card(m));
        } else if (link.saved == TSavedPlace::Card) {
            link.saved = TSavedPlace::Left;
        }
    }
    book.inUse = true;
    return WriteBookFile(book.path, book.record);
}

const TBookFileCheck &TCardSession::bookFile() const { return m_book->check; }

const TBookAccount &TCardSession::bookAccount() const { return m_book->record.account; }

TFileResult TCardSession::SetBookAccount(const TBookAccount &account)
{
    // A damaged carnet is never written over: the user moves it away.
    if (!m_book->Writable())
        return {ffProtected};
    m_book->record.account = account;
    return writeBook();
}

int TCardSession::LinkedCards() const
{
    int linked = 0;
    for (const TBookLink &link : m_book->record.links)
        linked += m_history.CardOfIdentity(link.id) != 0;
    return linked;
}

std::vector<std::string> TCardSession::HrefsToFetch(const std::vector<TServerEntry> &listing) const
{
    if (!m_book->Writable())
        return {};
    return BookHrefsToFetch(*m_table, m_history.identities(), m_book->record.links, listing);
}

TSyncPlan TCardSession::PlanSync(const std::vector<TServerEntry> &listing,
                                 const std::vector<TServerContact> &fetched) const
{
    if (!m_book->Writable()) {
        TSyncPlan plan;
        plan.refused = true;
        plan.refusal = m_book->check.words;
        return plan;
    }
    if (!m_loaded || saveRefused()) {
        TSyncPlan plan;
        plan.refused = true;
        plan.refusal = !m_loaded
            ? "Les fiches ne sont pas encore lues : la synchronisation attend leur lecture."
            : "Les fiches n'ont pas pu être lues en entier : la synchronisation est arrêtée "
              "pour ne rien supprimer ni doubler sur le serveur.";
        return plan;
    }
    TSyncPlan plan = PlanBookSync(*m_table, m_history.identities(), m_book->record.links,
                                  m_book->record.account, listing, fetched);
    plan.serial = ++m_book->plans;
    return plan;
}

TSyncStart TCardSession::StartSync(const TSyncPlan &plan)
{
    TSyncStart start;
    if (plan.refused || !m_book->Writable())
        return start;
    std::vector<TServerOp> ops = ServerOps(plan);
    if (ops.empty())
        return start;
    TSessionBook &book = *m_book;
    if (plan.undo) {
        start.ops = std::move(ops);
        return start;
    }
    // The states before, on disk before anything is sent.
    TSyncJournal journal;
    journal.when = m_clock();
    for (const TServerOp &op : ops) {
        const TSyncChange &change = plan.changes[op.change];
        TJournalEntry entry;
        entry.href = op.href;
        entry.existed = !op.ifNoneMatch;
        if (entry.existed) {
            entry.etagBefore = change.etag;
            entry.vcardBefore = change.serverVCard;
        }
        entry.verb = op.verb;
        entry.body = op.body;
        journal.entries.push_back(std::move(entry));
    }
    start.journal = WriteJournalFile(book.journalPath, journal);
    if (!start.journal)
        return start;
    book.journal = std::move(journal);
    book.journalRead = true;
    book.journalCheck = TBookFileCheck{TBookFileState::Read, ffNone, 0, {}};
    // A new contact is linked before it is sent: cut short, the next plan
    // sends it again under the same href, or finds it there with the card
    // it was sent from, rather than reading it back as a contact new to
    // Pavix. Pavix's side of "keep both" leaves the server's contact now:
    // killed before ApplySync, a restart would otherwise still link the
    // card to the old contact and offer the new one, Pavix's own card, for
    // an empty card. The old contact is then read into an empty card by
    // ApplySync, or by the next plan, as the user asked.
    bool pending = false;
    for (const TServerOp &op : ops) {
        const TSyncChange &change = plan.changes[op.change];
        const bool keepBoth = change.kind == TSyncKind::Conflict &&
            change.conflict == TConflict::BothChanged && change.answer == TSyncAnswer::KeepBoth;
        const bool create = change.kind == TSyncKind::CreateOnServer || keepBoth ||
            (change.kind == TSyncKind::Conflict && change.conflict == TConflict::DeletedOnServer);
        if (!op.ifNoneMatch || !create)
            continue;
        if (keepBoth)
            Forget(book.record.links, change.href);
        TBookLink *link = LinkOf(book.record.links, op.href);
        if (!link) {
            book.record.links.emplace_back();
            link = &book.record.links.back();
            link->uid = change.newUid;
            link->href = op.href;
            link->agreed = change.pavixCard;
            link->id = change.link;
            // Sent as it is in the table: when the data file holds an
            // older card (or none) there, a restart without saving takes
            // the server's copy as the newer text and never sends the
            // file's older card over it.
            const int m = PlaceOf(book.savedIds, link->id);
            link->fileOlder = !(m != 0 && SameTexts(m_savedImage->card(m), change.pavixCard));
        }
        link->pending = true;
        pending = true;
    }
    if (pending)
        writeBook();
    start.ops = std::move(ops);
    return start;
}

TSyncApplied TCardSession::ApplySync(const TSyncPlan &plan, const std::vector<TServerOp> &ops,
                                     const std::vector<TServerResult> &results)
{
    TSyncApplied applied;
    TSessionBook &book = *m_book;
    if (plan.refused || !book.Writable() || plan.serial == 0 || plan.serial <= book.applied)
        return applied;
    book.applied = plan.serial;
    m_history.EndTyping();
    std::vector<TBookLink> &links = book.record.links;
    // Agreed now: the data file holds an older card unless it holds this one.
    auto agree = [&](TBookLink &link, const TCard &card) {
        link.agreed = card;
        link.pending = false;
        const int m = PlaceOf(book.savedIds, link.id);
        link.fileOlder = !(m != 0 && SameTexts(m_savedImage->card(m), card));
    };
    auto linkOf = [&](const std::string &href, const std::string &uid) -> TBookLink & {
        if (TBookLink *link = LinkOf(links, href))
            return *link;
        links.emplace_back();
        links.back().href = href;
        links.back().uid = uid;
        return links.back();
    };
    auto gives = [&](const TSyncChange &change) {
        if (change.answer == TSyncAnswer::Ask || change.answer == TSyncAnswer::Skip)
            return false;
        return !change.Deletes() || plan.DeletionsMayGo();
    };

    // What comes from the server: one step of the history.
    if (!plan.undo) {
        std::set<std::uint32_t> linked;
        for (const TBookLink &link : links)
            linked.insert(link.id);
        int nextEmpty = 0;
        auto emptyCard = [&](int wanted) -> int {
            auto free = [&](int n) {
                return n >= 1 && n <= CardCount && IsCardEmpty(m_table->card(n)) &&
                    !linked.count(m_history.IdentityOf(n));
            };
            if (free(wanted))
                return wanted;
            while (++nextEmpty <= CardCount)
                if (free(nextEmpty))
                    return nextEmpty;
            nextEmpty = CardCount;
            return 0;
        };
        TCardStep step = BeginStep(SyncStepName);
        auto into = [&](int n, const TCard &card, bool leaves) {
            step.Put(n, card, leaves ? TLeaves::Yes : TLeaves::No);
            applied.cards.push_back(n);
        };
        // The server's contact into an empty card, its link following it.
        auto intoEmpty = [&](const TSyncChange &change, int wanted) {
            const int n = emptyCard(wanted);
            if (n == 0) {
                ++applied.failed;
                return false;
            }
            into(n, change.serverCard, false);
            TBookLink &link = linkOf(change.href, change.uid);
            link.id = m_history.IdentityOf(n);
            link.etag = change.etag;
            linked.insert(link.id);
            agree(link, change.serverCard);
            return true;
        };
        for (const TSyncChange &change : plan.changes) {
            if (!gives(change))
                continue;
            const int n = m_history.CardOfIdentity(change.link);
            // A card changed since the plan was shown is not written over:
            // the next plan shows it again.
            const bool fromServer = change.kind == TSyncKind::UpdateFromServer ||
                change.kind == TSyncKind::DeleteFromServer ||
                (change.kind == TSyncKind::Conflict && change.answer == TSyncAnswer::TakeServer);
            if (fromServer && n != 0 && !SameTexts(m_table->card(n), change.pavixCard)) {
                ++applied.failed;
                continue;
            }
            switch (change.kind) {
            case TSyncKind::Match: {
                TBookLink &link = linkOf(change.href, change.uid);
                link.id = change.link;
                link.etag = change.etag;
                linked.insert(link.id);
                agree(link, change.agreed);
                break;
            }
            case TSyncKind::NewFromServer: intoEmpty(change, change.card); break;
            case TSyncKind::UpdateFromServer:
                if (n != 0) {
                    into(n, change.serverCard, false);
                    TBookLink &link = linkOf(change.href, change.uid);
                    link.etag = change.etag;
                    agree(link, change.serverCard);
                }
                break;
            case TSyncKind::DeleteFromServer:
                if (n != 0)
                    into(n, TCard{}, true);
                Forget(links, change.href);
                break;
            case TSyncKind::Conflict:
                switch (change.conflict) {
                case TConflict::BothChanged:
                    if (change.answer == TSyncAnswer::TakeServer && n != 0) {
                        // Pavix's card goes to the trash at the next save.
                        step.NoteLeft(n, m_table->card(n));
                        into(n, change.serverCard, false);
                        TBookLink &link = linkOf(change.href, change.uid);
                        link.id = change.link;
                        link.etag = change.etag;
                        agree(link, change.serverCard);
                    } else if (change.answer == TSyncAnswer::KeepBoth) {
                        // The server's into an empty card with its link;
                        // Pavix's card is a new contact (sent).
                        if (!intoEmpty(change, 0))
                            Forget(links, change.href);
                    }
                    break;
                case TConflict::DeletedInPavix:
                    if (change.answer == TSyncAnswer::TakeServer || change.answer == TSyncAnswer::KeepBoth)
                        intoEmpty(change, 0);
                    break;
                case TConflict::DeletedOnServer:
                    if (change.answer == TSyncAnswer::TakeServer) {
                        if (n != 0)
                            into(n, TCard{}, true);
                        Forget(links, change.href);
                    }
                    break;
                case TConflict::None: break;
                }
                break;
            default: break;
            }
        }
        for (const auto &[href, etag] : plan.etagsSeen)
            if (TBookLink *link = LinkOf(links, href)) {
                link->etag = etag;
                link->pending = false;
            }
        for (const std::string &href : plan.forget)
            Forget(links, href);
        if (!applied.cards.empty())
            step.SetShownCard(applied.cards.front());
        step.Commit();
    }

    // What the server did.
    const bool journalOfThese = !plan.undo && book.journal.entries.size() == ops.size();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const TServerOp &op = ops[i];
        const TServerResult result = i < results.size() ? results[i] : TServerResult{};
        if (journalOfThese) {
            book.journal.entries[i].done = result.Done();
            book.journal.entries[i].etagAfter = result.etag;
        }
        if (op.change >= plan.changes.size())
            continue;
        const TSyncChange &change = plan.changes[op.change];
        if (!result.Done()) {
            if (result.ChangedMeanwhile()) {
                ++applied.changedMeanwhile;
                // A new contact whose href is taken: the contact there and
                // the card are compared as changed on both sides next time.
                if (op.ifNoneMatch && !plan.undo)
                    if (TBookLink *link = LinkOf(links, op.href)) {
                        link->pending = false;
                        link->etag.clear();
                        link->agreed = TCard{};
                    }
            } else {
                ++applied.failed;
            }
            continue;
        }
        ++applied.sent;
        if (op.verb == TServerVerb::Delete) {
            Forget(links, op.href);
            continue;
        }
        if (plan.undo) {
            // Put back as it was: agreed as it was, the card as it is now
            // (its difference from it is a change in Pavix again).
            const TServerCard before = ReadServerCard(op.body);
            TBookLink &link = linkOf(op.href, before.uid);
            if (m_history.CardOfIdentity(link.id) == 0 && link.id == 0) {
                link.id = m_history.NewIdentity();
                link.saved = TSavedPlace::Left;
            }
            link.etag = result.etag;
            agree(link, before.card);
            continue;
        }
        TBookLink &link = linkOf(op.href, op.ifNoneMatch ? change.newUid : change.uid);
        if (op.ifNoneMatch || link.id == 0)
            link.id = change.link;
        link.etag = result.etag;
        agree(link, change.pavixCard);
    }
    applied.bookFile = writeBook();
    if (journalOfThese) {
        applied.journal = WriteJournalFile(book.journalPath, book.journal);
    } else if (plan.undo && !ops.empty()) {
        // Undone: the contacts put back leave the journal; those not done
        // stay for another try.
        TSyncJournal left;
        left.when = book.journal.when;
        std::set<std::string> done;
        for (std::size_t i = 0; i < ops.size() && i < results.size(); ++i)
            if (results[i].Done())
                done.insert(ops[i].href);
        for (const TSyncChange &change : plan.changes)
            if (change.kind == TSyncKind::ChangedSince)
                done.insert(change.href);
        for (TJournalEntry &entry : book.journal.entries)
            if (!done.count(entry.href))
                left.entries.push_back(std::move(entry));
        book.journal = std::move(left);
        applied.journal = WriteJournalFile(book.journalPath, book.journal);
    }
    return applied;
}

namespace {

const TSyncJournal &JournalOf(TSessionBook &book)
{
    if (!book.journalRead) {
        book.journalCheck = ReadJournalFile(book.journalPath, book.journal);
        book.journalRead = true;
    }
    return book.journal;
}

} // namespace

bool TCardSession::CanUndoLastSync() const
{
    return !JournalOf(*m_book).entries.empty() && m_book->Writable();
}

std::vector<std::string> TCardSession::LastSyncHrefs() const { return JournalHrefs(JournalOf(*m_book)); }

TSyncPlan TCardSession::PlanUndoLastSync(const std::vector<TServerEntry> &listing,
                                         const std::vector<TServerContact> &fetched) const
{
    const TSyncJournal &journal = JournalOf(*m_book);
    if (m_book->journalCheck.state == TBookFileState::Damaged ||
        m_book->journalCheck.state == TBookFileState::NotRead) {
        TSyncPlan plan;
        plan.undo = true;
        plan.refused = true;
        plan.refusal = m_book->journalCheck.words;
        return plan;
    }
    TSyncPlan plan = PlanJournalUndo(journal, listing, fetched);
    plan.serial = ++m_book->plans;
    return plan;
}

} // namespace cardstore
