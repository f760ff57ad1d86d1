#include "addressbook.h"

#include "addressbookplan.h"
#include "addressbookvcard.h"
#include "datafile.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace cardstore {

std::string BookFileOf(const std::string &dataPath) { return FileBesideDataFile(dataPath, BookFileName); }

std::string BookJournalOf(const std::string &dataPath)
{
    return FileBesideDataFile(dataPath, BookJournalFileName);
}

std::string TBookAccount::FingerprintOf(const std::string &server) const
{
    for (const TServerFingerprint &known : fingerprints)
        if (known.server == server)
            return known.sha256;
    return {};
}

void TBookAccount::AcceptFingerprint(const std::string &server, const std::string &sha256)
{
    // Kept as 64 small hexadecimal digits, however it was shown
    // ("AB:CD:..." or with blanks).
    std::string digits;
    for (const char c : sha256) {
        if (c >= 'A' && c <= 'F')
            digits += static_cast<char>(c - 'A' + 'a');
        else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            digits += c;
        else if (c != ':' && c != ' ')
            return;
    }
    if (digits.size() != 64 || server.empty())
        return;
    for (TServerFingerprint &known : fingerprints)
        if (known.server == server) {
            known.sha256 = digits;
            return;
        }
    fingerprints.push_back({server, digits});
}

bool TSyncChange::Deletes() const
{
    switch (kind) {
    case TSyncKind::DeleteOnServer:
    case TSyncKind::DeleteFromServer:
    case TSyncKind::RemoveFromServer: return true;
    case TSyncKind::Conflict:
        return (conflict == TConflict::DeletedInPavix && answer == TSyncAnswer::KeepPavix) ||
            (conflict == TConflict::DeletedOnServer && answer == TSyncAnswer::TakeServer);
    default: return false;
    }
}

int TSyncPlan::ToDo() const
{
    return static_cast<int>(std::count_if(changes.begin(), changes.end(), [this](const TSyncChange &change) {
        if (change.kind == TSyncKind::ChangedSince)
            return false;
        if (change.answer == TSyncAnswer::Ask || change.answer == TSyncAnswer::Skip)
            return false;
        return !change.Deletes() || DeletionsMayGo();
    }));
}

// --- The plan ---------------------------------------------------------------------------

namespace {

// A listing's hrefs longer than this are no contact Pavix writes or keeps
// (the carnet's own bound): they are left alone.
constexpr std::size_t MaxHref = MaxBookValueBytes;

std::string Quoted(const std::string &name) { return name.empty() ? "sans nom" : name; }

std::string OnCard(int n, const TCard &card)
{
    return "fiche " + std::to_string(n) + ", " + SyncCardName(card);
}

// The 13 texts, for finding a card of the same content.
std::string TextsKey(const TCard &card)
{
    std::string key;
    for (const TCardField f : AllFields) {
        key += FieldText(card, f);
        key += '\0';
    }
    return key;
}

// Who a card is: its names (or its Désignation when it has none), ASCII
// letters in small ones and blanks collapsed; "" for none.
std::string NameOf(const TCard &card)
{
    auto folded = [](std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == ' ' || c == '\t') {
                if (!out.empty() && out.back() != ' ')
                    out += ' ';
            } else {
                out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        if (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    const std::string nom = folded(FieldText(card, cfNom));
    const std::string prenom = folded(FieldText(card, cfPrenom));
    if (nom.empty() && prenom.empty())
        return folded(FieldText(card, cfDesignation));
    return nom + '\0' + prenom;
}

std::string KeptWords(const std::vector<TCardField> &kept)
{
    static const char *const Names[] = {"Désignation", "Commentaire", "Catégorie", "Nom",    "Prénom",
                                        "Rue",         "Ville/Pays",  "Tél. 1",    "Tél. 2", "Tél. 3",
                                        "Tél. 4",      "E-mail 1",    "E-mail 2"};
    if (kept.empty())
        return {};
    std::string words = " (";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            words += i + 1 == kept.size() ? " et " : ", ";
        words += Names[FieldIndex(kept[i])];
    }
    words += kept.size() == 1 ? " trop long pour la fiche : le serveur garde le sien)"
                              : " trop longs pour la fiche : le serveur garde les siens)";
    return words;
}

} // namespace

std::string SyncCardName(const TCard &card)
{
    std::string name = CardListLine(card);
    const std::size_t first = name.find_first_not_of(' ');
    name.erase(0, std::min(first, name.size()));
    name.erase(name.find_last_not_of(' ') + 1);
    return Quoted(name);
}

std::string BookPathOf(const std::string &bookUrl)
{
    std::string path;
    const std::size_t scheme = bookUrl.find("://");
    if (scheme == std::string::npos) {
        path = bookUrl;
    } else {
        const std::size_t slash = bookUrl.find('/', scheme + 3);
        path = slash == std::string::npos ? "/" : bookUrl.substr(slash);
    }
    path.erase(std::min(path.find_first_of("?#"), path.size()));
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    if (path.back() != '/')
        path += '/';
    return path;
}

namespace {

// Where each link's card is now (0: gone), by a single pass over the ids.
std::vector<int> CardsOfLinks(const TCardIdentities &ids, const std::vector<TBookLink> &links)
{
    std::unordered_map<std::uint32_t, int> where;
    for (int n = 1; n <= CardCount; ++n)
        if (ids[FieldIndex(n)] != 0)
            where.emplace(ids[FieldIndex(n)], n);
    std::vector<int> cards(links.size(), 0);
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links[i].id != 0)
            if (const auto at = where.find(links[i].id); at != where.end())
                cards[i] = at->second;
    return cards;
}

} // namespace

std::vector<std::string> BookHrefsToFetch(const TCardTable &table, const TCardIdentities &ids,
                                          const std::vector<TBookLink> &links,
                                          const std::vector<TServerEntry> &listing)
{
    const std::vector<int> cards = CardsOfLinks(ids, links);
    std::unordered_map<std::string, std::size_t> byHref;
    for (std::size_t i = 0; i < links.size(); ++i)
        byHref.emplace(links[i].href, i);
    std::vector<std::string> hrefs;
    std::set<std::string> seen;
    for (const TServerEntry &entry : listing) {
        if (entry.href.empty() || entry.href.size() > MaxHref || !seen.insert(entry.href).second)
            continue;
        const auto at = byHref.find(entry.href);
        bool fetch = true;
        if (at != byHref.end()) {
            const TBookLink &link = links[at->second];
            const int n = cards[at->second];
            const bool unchanged =
                n != 0 && !IsCardEmpty(table.card(n)) && SameTexts(table.card(n), link.agreed);
            // The same ETag and the same card: nothing to read. A card
            // changed or gone needs the server's vCard (the update's base,
            // the journal's state before).
            fetch = link.etag.empty() || link.etag != entry.etag || !unchanged;
        }
        if (fetch)
            hrefs.push_back(entry.href);
    }
    return hrefs;
}

TSyncPlan PlanBookSync(const TCardTable &table, const TCardIdentities &ids,
                       const std::vector<TBookLink> &links, const TBookAccount &account,
                       const std::vector<TServerEntry> &listing, const std::vector<TServerContact> &fetched)
{
    TSyncPlan plan;
    if (account.bookUrl.empty()) {
        plan.refused = true;
        plan.refusal = "Aucun carnet d'adresses n'est choisi : indiquez son adresse.";
        return plan;
    }
    const std::string bookPath = BookPathOf(account.bookUrl);

    // The server's side: each href once, as listed, and its vCard as fetched.
    std::map<std::string, std::string> listed;
    for (const TServerEntry &entry : listing)
        if (!entry.href.empty() && entry.href.size() <= MaxHref)
            listed.emplace(entry.href, entry.etag);
    plan.serverContacts = static_cast<int>(listed.size());
    std::unordered_map<std::string, const TServerContact *> got;
    for (const TServerContact &contact : fetched)
        if (listed.count(contact.href))
            got[contact.href] = &contact;
    std::unordered_map<std::string, TServerCard> read;
    auto serverCard = [&](const std::string &href) -> const TServerCard * {
        const auto at = got.find(href);
        if (at == got.end())
            return nullptr;
        auto done = read.find(href);
        if (done == read.end())
            done = read.emplace(href, ReadServerCard(at->second->vcard)).first;
        return done->second.read ? &done->second : nullptr;
    };

    // Pavix's side: where each link's card is, and the cards no link has.
    const std::vector<int> cards = CardsOfLinks(ids, links);
    std::vector<bool> linkedCard(CardCount + 1, false);
    for (const int n : cards)
        if (n != 0)
            linkedCard[static_cast<std::size_t>(n)] = true;
    std::unordered_map<std::string, std::vector<int>> unlinkedByTexts;
    for (int n = CardCount; n >= 1; --n)
        if (!linkedCard[static_cast<std::size_t>(n)] && !IsCardEmpty(table.card(n)))
            unlinkedByTexts[TextsKey(table.card(n))].push_back(n);
    auto takeUnlinked = [&](const TCard &texts) -> int {
        const auto at = unlinkedByTexts.find(TextsKey(texts));
        if (at == unlinkedByTexts.end() || at->second.empty())
            return 0;
        const int n = at->second.back();
        at->second.pop_back();
        linkedCard[static_cast<std::size_t>(n)] = true;
        return n;
    };
    // The empty cards no link holds, in order, for the contacts new to Pavix.
    int nextEmpty = 0;
    auto emptyCard = [&]() -> int {
        while (++nextEmpty <= CardCount)
            if (!linkedCard[static_cast<std::size_t>(nextEmpty)] && IsCardEmpty(table.card(nextEmpty)))
                return nextEmpty;
        nextEmpty = CardCount;
        return 0;
    };

    auto add = [&](TSyncChange change) { plan.changes.push_back(std::move(change)); };

    std::set<std::string> linkedHrefs;
    std::vector<int> cardOf = cards;
    // A link whose card left the table, and a card of the same texts that no
    // link has (put back from the trash, a return to a save, a card read
    // again): the same card.
    for (std::size_t i = 0; i < links.size(); ++i) {
        const TBookLink &link = links[i];
        if (cardOf[i] != 0 && !IsCardEmpty(table.card(cardOf[i])))
            continue;
        int n = takeUnlinked(link.agreed);
        if (n == 0)
            if (const TServerCard *server = listed.count(link.href) ? serverCard(link.href) : nullptr)
                n = takeUnlinked(server->card);
        if (n == 0)
            continue;
        cardOf[i] = n;
        TSyncChange change;
        change.kind = TSyncKind::Match;
        change.card = n;
        change.href = link.href;
        change.uid = link.uid;
        change.link = ids[FieldIndex(n)];
        change.agreed = link.agreed;
        change.pavixCard = table.card(n);
        change.words = "Relier : " + OnCard(n, table.card(n)) + " (le contact du serveur)";
        // Matched on the agreed texts, the link goes on as it was; matched on
        // the server's, the card is agreed as it is now.
        change.etag = link.etag;
        if (const TServerCard *server = listed.count(link.href) ? serverCard(link.href) : nullptr) {
            change.serverCard = server->card;
            if (SameTexts(server->card, table.card(n))) {
                change.agreed = table.card(n);
                change.etag = got[link.href]->etag;
            }
        }
        change.answer = TSyncAnswer::Apply;
        add(std::move(change));
        // Nothing else this time: a difference left between the sides is in
        // the next plan.
        linkedHrefs.insert(link.href);
    }

    for (std::size_t i = 0; i < links.size(); ++i) {
        const TBookLink &link = links[i];
        if (!linkedHrefs.insert(link.href).second)
            continue;
        const int n = cardOf[i];
        const bool gone = n == 0 || IsCardEmpty(table.card(n));
        const bool pavixChanged = !gone && !SameTexts(table.card(n), link.agreed);
        TSyncChange change;
        change.card = gone ? 0 : n;
        change.href = link.href;
        change.uid = link.uid;
        change.link = n != 0 ? ids[FieldIndex(n)] : 0;
        change.agreed = link.agreed;
        if (n != 0)
            change.pavixCard = table.card(n);
        const auto there = listed.find(link.href);
        if (there == listed.end()) {
            if (link.pending) {
                // A new contact that was never written (a sync cut short
                // before its PUT): written now, or forgotten with its card.
                if (gone) {
                    plan.forget.push_back(link.href);
                    continue;
                }
                change.kind = TSyncKind::CreateOnServer;
                change.newUid = link.uid;
                change.newHref = link.href;
                change.words = "Créer sur le serveur : " + OnCard(n, table.card(n));
                add(std::move(change));
                continue;
            }
            if (gone) {
                plan.forget.push_back(link.href);
                continue;
            }
            if (pavixChanged) {
                change.kind = TSyncKind::Conflict;
                change.conflict = TConflict::DeletedOnServer;
                change.answer = TSyncAnswer::Ask;
                change.newUid = link.uid;
                change.newHref = link.href;
                change.words = "Conflit : " + OnCard(n, table.card(n)) +
                    ", changée dans Pavix et supprimée sur le serveur";
            } else {
                change.kind = TSyncKind::DeleteFromServer;
                change.answer = TSyncAnswer::Ask;
                change.words = "Vider la " + OnCard(n, table.card(n)) + " (supprimée sur le serveur)";
            }
            add(std::move(change));
            continue;
        }
        const std::string &etag = there->second;
        change.etag = etag;
        const TServerCard *server = serverCard(link.href);
        bool serverChanged = false;
        if (!link.etag.empty() && etag == link.etag) {
            serverChanged = false;
        } else if (server) {
            serverChanged = !SameTexts(server->card, link.agreed);
        } else {
            // Listed under another ETag and not fetched (or no vCard): nothing
            // is decided about it this time.
            continue;
        }
        if (server) {
            change.serverCard = server->card;
            change.serverVCard = got[link.href]->vcard;
        }
        if (gone) {
            if (serverChanged) {
                change.kind = TSyncKind::Conflict;
                change.conflict = TConflict::DeletedInPavix;
                change.answer = TSyncAnswer::Ask;
                change.words = "Conflit : " + SyncCardName(change.serverCard) +
                    ", supprimée dans Pavix et changée sur le serveur";
            } else {
                change.kind = TSyncKind::DeleteOnServer;
                change.answer = TSyncAnswer::Ask;
                const TCard &name = server ? server->card : link.agreed;
                change.words = "Supprimer du serveur : " + SyncCardName(name) +
                    (n == 0 ? " (fiche supprimée dans Pavix)"
                            : " (fiche " + std::to_string(n) + " vidée dans Pavix)");
            }
            add(std::move(change));
            continue;
        }
        if (pavixChanged && serverChanged) {
            if (server && SameTexts(server->card, table.card(n))) {
                // Both sides made the same change (a sync cut short after its
                // PUT): agreed as it is.
                change.kind = TSyncKind::Match;
                change.agreed = table.card(n);
                change.words = "Relier : " + OnCard(n, table.card(n)) + " (identique sur le serveur)";
            } else {
                change.kind = TSyncKind::Conflict;
                change.conflict = TConflict::BothChanged;
                change.answer = TSyncAnswer::Ask;
                change.newUid = NewContactUid();
                change.newHref = bookPath + HrefNameOf(change.newUid);
                change.words =
                    "Conflit : " + OnCard(n, table.card(n)) + ", changée dans Pavix et sur le serveur";
            }
            add(std::move(change));
        } else if (pavixChanged) {
            if (!server) // the update's base is the server's vCard
                continue;
            change.kind = TSyncKind::UpdateOnServer;
            MergeIntoServerVCard(change.serverVCard, link.agreed, table.card(n), &change.kept);
            change.words =
                "Mettre à jour sur le serveur : " + OnCard(n, table.card(n)) + KeptWords(change.kept);
            add(std::move(change));
        } else if (serverChanged) {
            change.kind = TSyncKind::UpdateFromServer;
            change.words = "Mettre à jour depuis le serveur : " + OnCard(n, table.card(n));
            add(std::move(change));
        } else if (etag != link.etag) {
            plan.etagsSeen.emplace_back(link.href, etag);
        }
    }

    // Contacts no link has: the same as a card no link has (linked), or new
    // to Pavix.
    std::vector<TSyncChange> newcomers;
    for (const auto &[href, etag] : listed) {
        if (linkedHrefs.count(href))
            continue;
        const TServerCard *server = serverCard(href);
        if (!server || IsCardEmpty(server->card))
            continue; // no vCard, or nothing a card keeps
        TSyncChange change;
        change.href = href;
        change.etag = etag;
        change.uid = server->uid;
        change.serverCard = server->card;
        change.serverVCard = got[href]->vcard;
        change.agreed = server->card;
        if (const int n = takeUnlinked(server->card)) {
            change.kind = TSyncKind::Match;
            change.card = n;
            change.link = ids[FieldIndex(n)];
            change.pavixCard = table.card(n);
            change.agreed = table.card(n);
            change.words = "Relier : " + OnCard(n, table.card(n)) + " (identique sur le serveur)";
            add(std::move(change));
        } else {
            newcomers.push_back(std::move(change));
        }
    }
    // A contact and a card no link has, alone of their name on each side,
    // but not alike (a book filled by the telephone before Pavix's first
    // sync, the numbers written otherwise): the user says which is right,
    // rather than both sides getting a double.
    std::unordered_map<std::string, std::vector<int>> cardsByName;
    for (int n = 1; n <= CardCount; ++n)
        if (!linkedCard[static_cast<std::size_t>(n)] && !IsCardEmpty(table.card(n)))
            cardsByName[NameOf(table.card(n))].push_back(n);
    std::unordered_map<std::string, int> contactsByName;
    for (const TSyncChange &change : newcomers)
        ++contactsByName[NameOf(change.serverCard)];
    for (TSyncChange &change : newcomers) {
        const std::string name = NameOf(change.serverCard);
        const auto alike = cardsByName.find(name);
        if (!name.empty() && alike != cardsByName.end() && alike->second.size() == 1 &&
            contactsByName[name] == 1) {
            const int n = alike->second.front();
            linkedCard[static_cast<std::size_t>(n)] = true;
            change.kind = TSyncKind::Conflict;
            change.conflict = TConflict::BothChanged;
            change.answer = TSyncAnswer::Ask;
            change.card = n;
            change.link = ids[FieldIndex(n)];
            change.pavixCard = table.card(n);
            change.newUid = NewContactUid();
            change.newHref = bookPath + HrefNameOf(change.newUid);
            change.words = "Conflit : " + OnCard(n, table.card(n)) + ", différente sur le serveur";
        } else {
            change.kind = TSyncKind::NewFromServer;
            change.card = emptyCard();
            change.words = change.card != 0
                ? "Lire dans la fiche vide " + std::to_string(change.card) + " : " +
                    SyncCardName(change.serverCard)
                : "Lire dans une fiche vide : " + SyncCardName(change.serverCard) +
                    " (aucune fiche n'est vide)";
            if (change.card == 0)
                change.answer = TSyncAnswer::Skip;
        }
        add(std::move(change));
    }

    // Cards no link has: new contacts.
    for (int n = 1; n <= CardCount; ++n) {
        if (linkedCard[static_cast<std::size_t>(n)] || IsCardEmpty(table.card(n)))
            continue;
        TSyncChange change;
        change.kind = TSyncKind::CreateOnServer;
        change.card = n;
        change.pavixCard = table.card(n);
        change.link = ids[FieldIndex(n)];
        change.newUid = NewContactUid();
        change.newHref = bookPath + HrefNameOf(change.newUid);
        change.href = change.newHref;
        change.uid = change.newUid;
        change.words = "Créer sur le serveur : " + OnCard(n, table.card(n));
        add(std::move(change));
    }

    // The list as the dialog shows it: conflicts first, then what goes to
    // the server, then what comes from it, each kind in card order.
    auto rank = [](const TSyncChange &change) {
        switch (change.kind) {
        case TSyncKind::Conflict: return 0;
        case TSyncKind::CreateOnServer: return 1;
        case TSyncKind::UpdateOnServer: return 2;
        case TSyncKind::DeleteOnServer: return 3;
        case TSyncKind::NewFromServer: return 4;
        case TSyncKind::UpdateFromServer: return 5;
        case TSyncKind::DeleteFromServer: return 6;
        default: return 7;
        }
    };
    std::stable_sort(plan.changes.begin(), plan.changes.end(),
                     [&](const TSyncChange &a, const TSyncChange &b) { return rank(a) < rank(b); });

    // Deletions: more than ten, or more than a tenth of the book, are asked
    // about twice. Conflicts whose answers may delete count.
    for (const TSyncChange &change : plan.changes)
        plan.deletions += change.kind == TSyncKind::DeleteOnServer ||
            change.kind == TSyncKind::DeleteFromServer ||
            (change.kind == TSyncKind::Conflict && change.conflict != TConflict::BothChanged);
    // The book: its contacts as listed, or as linked when more (those the
    // server deleted still count).
    const int book = std::max(plan.serverContacts, static_cast<int>(links.size()));
    plan.askAgain = plan.deletions > TSyncPlan::MaxQuietDeletions || plan.deletions * 10 > book;
    return plan;
}

// --- What is sent ---------------------------------------------------------------------------

std::vector<TServerOp> ServerOps(const TSyncPlan &plan)
{
    std::vector<TServerOp> ops;
    std::vector<TServerOp> deletions;
    for (std::size_t i = 0; i < plan.changes.size(); ++i) {
        const TSyncChange &change = plan.changes[i];
        if (change.answer == TSyncAnswer::Ask || change.answer == TSyncAnswer::Skip)
            continue;
        if (change.Deletes() && !plan.DeletionsMayGo())
            continue;
        TServerOp op;
        op.change = i;
        auto create = [&](const TCard &card) {
            op.verb = TServerVerb::Put;
            op.href = change.newHref;
            op.ifNoneMatch = true;
            op.body = NewContactVCard(card, change.newUid);
            ops.push_back(op);
        };
        auto update = [&](const TCard &base) {
            op.verb = TServerVerb::Put;
            op.href = change.href;
            op.ifMatch = change.etag;
            op.body = MergeIntoServerVCard(change.serverVCard, base, change.pavixCard);
            ops.push_back(op);
        };
        auto remove = [&]() {
            op.verb = TServerVerb::Delete;
            op.href = change.href;
            op.ifMatch = change.etag;
            deletions.push_back(op);
        };
        switch (change.kind) {
        case TSyncKind::CreateOnServer: create(change.pavixCard); break;
        case TSyncKind::UpdateOnServer: update(change.agreed); break;
        case TSyncKind::DeleteOnServer: remove(); break;
        case TSyncKind::Conflict:
            switch (change.conflict) {
            case TConflict::BothChanged:
                // Pavix's card over the server's: every field where they
                // differ is written (a value the card could not hold whole
                // stays the server's).
                if (change.answer == TSyncAnswer::KeepPavix)
                    update(change.serverCard);
                else if (change.answer == TSyncAnswer::KeepBoth)
                    create(change.pavixCard);
                break;
            case TConflict::DeletedInPavix:
                if (change.answer == TSyncAnswer::KeepPavix)
                    remove();
                break;
            case TConflict::DeletedOnServer:
                if (change.answer == TSyncAnswer::KeepPavix || change.answer == TSyncAnswer::KeepBoth)
                    create(change.pavixCard);
                break;
            case TConflict::None: break;
            }
            break;
        case TSyncKind::RestoreOnServer:
            op.verb = TServerVerb::Put;
            op.href = change.href;
            op.ifMatch = change.etag;
            op.ifNoneMatch = change.etag.empty();
            op.body = change.serverVCard;
            ops.push_back(op);
            break;
        case TSyncKind::RemoveFromServer: remove(); break;
        case TSyncKind::NewFromServer:
        case TSyncKind::UpdateFromServer:
        case TSyncKind::DeleteFromServer:
        case TSyncKind::Match:
        case TSyncKind::ChangedSince: break;
        }
    }
    // Deletions last: a sync cut short has written what it adds before it
    // takes anything away.
    ops.insert(ops.end(), deletions.begin(), deletions.end());
    return ops;
}

// --- The undo of the last sync -------------------------------------------------------------------

std::vector<std::string> JournalHrefs(const TSyncJournal &journal)
{
    std::vector<std::string> hrefs;
    std::set<std::string> seen;
    for (const TJournalEntry &entry : journal.entries)
        if (seen.insert(entry.href).second)
            hrefs.push_back(entry.href);
    return hrefs;
}

TSyncPlan PlanJournalUndo(const TSyncJournal &journal, const std::vector<TServerEntry> &listing,
                          const std::vector<TServerContact> &fetched)
{
    TSyncPlan plan;
    plan.undo = true;
    if (journal.entries.empty()) {
        plan.refused = true;
        plan.refusal = "Aucune synchronisation à annuler.";
        return plan;
    }
    std::map<std::string, std::string> listed;
    for (const TServerEntry &entry : listing)
        listed.emplace(entry.href, entry.etag);
    plan.serverContacts = static_cast<int>(listed.size());
    std::map<std::string, const TServerContact *> got;
    for (const TServerContact &contact : fetched)
        got[contact.href] = &contact;
    std::set<std::string> seen;
    for (const TJournalEntry &entry : journal.entries) {
        // An href the sync changed twice is put back as the first change
        // found it.
        if (!seen.insert(entry.href).second)
            continue;
        TSyncChange change;
        change.href = entry.href;
        const auto there = listed.find(entry.href);
        const bool now = there != listed.end();
        const TServerContact *contact = got.count(entry.href) ? got[entry.href] : nullptr;
        // As the sync left it: its ETag then (when the answer gave one), or
        // the very bytes it sent; a deletion left nothing.
        bool asLeft = false;
        if (entry.verb == TServerVerb::Delete)
            asLeft = !now;
        else if (now && entry.done && !entry.etagAfter.empty())
            asLeft = there->second == entry.etagAfter;
        else if (now && contact)
            asLeft = contact->vcard == entry.body;
        const std::string name = SyncCardName(
            ReadServerCard(entry.existed ? std::string_view(entry.vcardBefore) : std::string_view(entry.body))
                .card);
        if (!now && !entry.existed)
            continue; // created and gone again, or never created: as before
        if (now && !asLeft) {
            change.kind = TSyncKind::ChangedSince;
            change.answer = TSyncAnswer::Skip;
            change.words = "Laissé tel quel : " + name + " (changé sur le serveur depuis)";
            if (contact)
                change.serverCard = ReadServerCard(contact->vcard).card;
            plan.changes.push_back(std::move(change));
            continue;
        }
        if (now && entry.existed && entry.verb == TServerVerb::Put && contact &&
            contact->vcard == entry.vcardBefore)
            continue; // already as it was
        change.etag = now ? there->second : std::string();
        if (entry.existed) {
            change.kind = TSyncKind::RestoreOnServer;
            change.serverVCard = entry.vcardBefore;
            change.serverCard = ReadServerCard(entry.vcardBefore).card;
            change.words = "Remettre sur le serveur : " + name;
        } else {
            // Asked for by the user with the list shown; many of them are
            // asked about again.
            change.kind = TSyncKind::RemoveFromServer;
            if (contact)
                change.serverCard = ReadServerCard(contact->vcard).card;
            change.words = "Retirer du serveur : " + name + " (créé par la dernière synchronisation)";
        }
        plan.changes.push_back(std::move(change));
    }
    for (const TSyncChange &change : plan.changes)
        plan.deletions += change.kind == TSyncKind::RemoveFromServer;
    plan.askAgain =
        plan.deletions > TSyncPlan::MaxQuietDeletions || plan.deletions * 10 > plan.serverContacts;
    return plan;
}

} // namespace cardstore
