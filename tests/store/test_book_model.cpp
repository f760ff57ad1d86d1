// The links of the online address book through random session commands,
// undo and redo, against a plain model: which contact each place holds.
// After any sequence, the plan must ask to update exactly the contacts
// whose cards changed, to delete exactly those whose cards left the table
// (unless a card of their texts is back), and to create exactly the cards
// no contact has: a card's number is never its identity.
//
// RC_PARAMS="seed=N" replays a run.

#include "addressbookvcard.h"
#include "booktest.h"
#include "cardsession.h"
#include "datafile.h"
#include "storetest.h"

#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <map>
#include <set>

using namespace cardstore;
using namespace booktest;
namespace fs = std::filesystem;

namespace {

constexpr int Linked = 8;
constexpr int Places = 14; // commands work on the first places

std::string Texts(const TCard &card)
{
    std::string key;
    for (const TCardField f : AllFields) {
        key += FieldText(card, f);
        key += '\0';
    }
    return key;
}

class TFolder {
public:
    TFolder()
        : m_path(fs::temp_directory_path() / ("pavix-book-model-" + std::to_string(std::random_device()())))
    {
        fs::create_directories(m_path);
    }
    ~TFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    std::string Path(const std::string &name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

} // namespace

RC_GTEST_PROP(BookModel, LinksFollowTheCardsThroughCommandsUndoAndRedo, ())
{
    TFolder folder;
    TCardTable cards;
    for (int n = 1; n <= Linked; ++n) {
        SetCardField(cards.card(n), cfNom, "Nom" + std::to_string(n));
        SetCardField(cards.card(n), cfTel1, "01 00 00 00 0" + std::to_string(n));
    }
    storetest::WriteBytes(folder.Path(DataFileName), storetest::TableBytes(cards));
    TCardSession session(folder.Path(DataFileName), folder.Path("Pavix.csv"), folder.Path("Pavix.vcf"));
    session.StartUp();
    RC_ASSERT(session.LoadAtStartUp().outcome == slLoaded);
    RC_ASSERT(static_cast<bool>(session.SetBookAccount(Account())));
    TMemoryBook book;
    Sync(session, book);
    RC_ASSERT(book.contacts.size() == static_cast<std::size_t>(Linked));

    // The model: the contact (its href) each place holds, "" for none.
    std::vector<std::string> labels(CardCount + 1);
    std::map<std::string, std::string> original; // href -> texts when linked
    for (const auto &[href, contact] : book.contacts) {
        const TCard card = ReadServerCard(contact.vcard).card;
        for (int n = 1; n <= Linked; ++n)
            if (SameTexts(card, session.table().card(n)))
                labels[static_cast<std::size_t>(n)] = href;
        original[href] = Texts(card);
    }
    std::vector<std::vector<std::string>> undone, redone;

    const int steps = *rc::gen::inRange(1, 40);
    for (int step = 0; step < steps; ++step) {
        session.EndTyping();
        const std::size_t before = session.history().undoable();
        const int n = *rc::gen::inRange(1, Places + 1);
        std::vector<std::string> next = labels;
        const int command = *rc::gen::inRange(0, 9);
        switch (command) {
        case 0:
            session.InsertBlankCard(n);
            next.insert(next.begin() + n, std::string());
            next.pop_back();
            break;
        case 1:
            session.DeleteCard(n);
            next.erase(next.begin() + n);
            next.emplace_back();
            break;
        case 2:
            if (session.MoveCardUp(n) != n)
                std::swap(next[static_cast<std::size_t>(n)], next[static_cast<std::size_t>(n - 1)]);
            break;
        case 3:
            if (session.MoveCardDown(n) != n)
                std::swap(next[static_cast<std::size_t>(n)], next[static_cast<std::size_t>(n + 1)]);
            break;
        case 4:
            if (!IsCardEmpty(session.table().card(n)))
                session.StoreField(n, cfPrenom, *rc::gen::element<std::string>("Anne", "Jean", ""));
            break;
        case 5: {
            const int from = *rc::gen::inRange(1, Places + 1);
            session.CopyCard(from);
            session.PasteInto(n);
            next[static_cast<std::size_t>(n)].clear();
            break;
        }
        case 6:
            session.ClearCard(n);
            next[static_cast<std::size_t>(n)].clear();
            break;
        case 7:
            if (session.CanUndo()) {
                session.Undo();
                redone.push_back(labels);
                labels = undone.back();
                undone.pop_back();
            }
            continue;
        case 8:
            if (session.CanRedo()) {
                session.Redo();
                undone.push_back(labels);
                labels = redone.back();
                redone.pop_back();
            }
            continue;
        }
        // A command that changed nothing is no step, and moved nothing.
        if (session.history().undoable() > before) {
            undone.push_back(labels);
            redone.clear();
            labels = next;
        }
    }

    // What the plan must say, from the model alone.
    std::set<std::string> present;
    std::multiset<std::string> unlinkedTexts;
    std::set<std::string> updates;
    int creations = 0;
    for (int n = 1; n <= CardCount; ++n) {
        const TCard &card = session.table().card(n);
        const std::string &label = labels[static_cast<std::size_t>(n)];
        if (IsCardEmpty(card))
            continue;
        if (label.empty()) {
            unlinkedTexts.insert(Texts(card));
            ++creations;
            continue;
        }
        present.insert(label);
        if (Texts(card) != original[label])
            updates.insert(label);
    }
    std::set<std::string> deletions;
    for (const auto &[href, texts] : original) {
        if (present.count(href))
            continue;
        // A card of its texts that no contact has is the same card.
        if (const auto at = unlinkedTexts.find(texts); at != unlinkedTexts.end()) {
            unlinkedTexts.erase(at);
            --creations;
            continue;
        }
        deletions.insert(href);
    }
    const TSyncPlan plan = Plan(session, book);
    std::set<std::string> planUpdates, planDeletions;
    int planCreations = 0;
    for (const TSyncChange &change : plan.changes) {
        switch (change.kind) {
        case TSyncKind::UpdateOnServer: planUpdates.insert(change.href); break;
        case TSyncKind::DeleteOnServer: planDeletions.insert(change.href); break;
        case TSyncKind::CreateOnServer: ++planCreations; break;
        case TSyncKind::Match: break;
        default: RC_FAIL("unexpected: " + change.words);
        }
    }
    RC_ASSERT(planUpdates == updates);
    RC_ASSERT(planDeletions == deletions);
    RC_ASSERT(planCreations == creations);
}
