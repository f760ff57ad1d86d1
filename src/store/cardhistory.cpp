#include "cardhistory.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

namespace cardstore {

namespace {

bool ValidCard(int n) { return n >= 1 && n <= CardCount; }

// A card's bytes up to its last one that is not 0: most of a card is the
// zeros after its texts, and an empty card is nothing at all. Restored
// byte for byte by Unpacked.
std::string Packed(const TCard &card)
{
    std::size_t end = CardSize;
    while (end > 0 && card.bytes[end - 1] == 0)
        --end;
    return std::string(reinterpret_cast<const char *>(card.bytes.data()), end);
}

bool AllZeros(const TCard &card)
{
    return std::all_of(card.bytes.begin(), card.bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TCard Unpacked(const std::string &packed)
{
    TCard card;
    std::memcpy(card.bytes.data(), packed.data(), std::min(packed.size(), std::size_t(CardSize)));
    return card;
}

// What a string holds beyond the string itself.
std::size_t HeapOf(const std::string &text)
{
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

} // namespace

// One change of the table, and what it takes to take it back.
struct TOp {
    enum TKind { okSet, okOpenGap, okCloseGap, okSwap, okLink } kind = okSet;
    int a = 0;
    int b = 0;
    // okSet: the card written over leaves the table, and its identity with it.
    bool leaves = false;
    // The identity the change takes from its place (read each time it is
    // done), and the new one it gives there (an empty card's, made the
    // first time and the same at each redo); okLink: the identity it gives.
    std::uint32_t idBefore = 0;
    std::uint32_t idAfter = 0;
    std::string before; // okSet: card a before; okOpenGap: card 999 pushed out; okCloseGap: card a removed
    std::string after;  // okSet: card a after
};

struct TCardHistory::TStep {
    std::string name;
    std::vector<TOp> ops;
    int shownBefore = 0;
    int shownAfter = 0;
    struct TLeft {
        int card;
        std::string bytes;
    };
    std::vector<TLeft> left;
    std::int64_t when = 0;
    bool trashed = false;

    std::size_t size() const
    {
        std::size_t total =
            sizeof(TStep) + HeapOf(name) + ops.capacity() * sizeof(TOp) + left.capacity() * sizeof(TLeft);
        for (const TOp &op : ops)
            total += HeapOf(op.before) + HeapOf(op.after);
        for (const TLeft &card : left)
            total += HeapOf(card.bytes);
        return total;
    }
};

struct TCardStep::TData {
    TCardHistory::TStep step;
    bool shownSet = false;

    // The first change of the step names the cards shown before and after
    // it, unless they were set already.
    void ShowFirst(int before, int after)
    {
        if (shownSet)
            return;
        step.shownBefore = before;
        step.shownAfter = after;
        shownSet = true;
    }

    // A change of the step: made on the table, kept to be undone, and its
    // cards shown (but for a link, which changes no card).
    void Record(TCardTable &table, TCardHistory::TIdentities &identities, TOp op, int a, int b);
};

namespace {

// Cards n..999 all zeros, length bytes and text alike.
bool AllZerosFrom(const TCardTable &table, int n)
{
    for (int i = n; i <= CardCount; ++i)
        if (!AllZeros(table.card(i)))
            return false;
    return true;
}

} // namespace

struct TCardHistory::TIdentities {
    TCardIdentities ids{};
    std::uint32_t next = 1;

    TIdentities()
    {
        for (std::uint32_t &id : ids)
            id = next++;
    }
    std::uint32_t Fresh() { return next++; }
};

namespace {

std::uint32_t &IdOf(TCardIdentities &ids, int n) { return ids[static_cast<std::size_t>(n - 1)]; }

// The identities move as their cards do.
void OpenIdGapAt(TCardIdentities &ids, int n)
{
    std::copy_backward(ids.begin() + (n - 1), ids.end() - 1, ids.end());
}

void CloseIdGapAt(TCardIdentities &ids, int n)
{
    std::copy(ids.begin() + n, ids.end(), ids.begin() + (n - 1));
}

std::uint32_t FreshOnce(TCardHistory::TIdentities &identities, std::uint32_t &id)
{
    if (id == 0)
        id = identities.Fresh();
    return id;
}

void Apply(TCardTable &table, TCardHistory::TIdentities &identities, TOp &op)
{
    TCardIdentities &ids = identities.ids;
    switch (op.kind) {
    case TOp::okSet:
        table.card(op.a) = Unpacked(op.after);
        if (op.leaves) {
            op.idBefore = IdOf(ids, op.a);
            IdOf(ids, op.a) = FreshOnce(identities, op.idAfter);
        }
        break;
    case TOp::okOpenGap:
        OpenGapAt(table, op.a);
        EmptyCard(table.card(op.a));
        op.idBefore = IdOf(ids, CardCount);
        OpenIdGapAt(ids, op.a);
        IdOf(ids, op.a) = FreshOnce(identities, op.idAfter);
        break;
    case TOp::okCloseGap:
        CloseGapAt(table, op.a);
        op.idBefore = IdOf(ids, op.a);
        CloseIdGapAt(ids, op.a);
        IdOf(ids, CardCount) = FreshOnce(identities, op.idAfter);
        break;
    case TOp::okSwap:
        SwapCards(table, op.a, op.b);
        std::swap(IdOf(ids, op.a), IdOf(ids, op.b));
        break;
    case TOp::okLink:
        op.idBefore = IdOf(ids, op.a);
        IdOf(ids, op.a) = op.idAfter;
        break;
    }
}

void TakeBack(TCardTable &table, TCardHistory::TIdentities &identities, const TOp &op)
{
    TCardIdentities &ids = identities.ids;
    switch (op.kind) {
    case TOp::okSet:
        table.card(op.a) = Unpacked(op.before);
        if (op.leaves)
            IdOf(ids, op.a) = op.idBefore;
        break;
    case TOp::okOpenGap:
        CloseGapAt(table, op.a);
        table.card(CardCount) = Unpacked(op.before);
        CloseIdGapAt(ids, op.a);
        IdOf(ids, CardCount) = op.idBefore;
        break;
    case TOp::okCloseGap:
        // Card 999 is the empty card the close left there.
        OpenGapAt(table, op.a);
        table.card(op.a) = Unpacked(op.before);
        OpenIdGapAt(ids, op.a);
        IdOf(ids, op.a) = op.idBefore;
        break;
    case TOp::okSwap:
        SwapCards(table, op.a, op.b);
        std::swap(IdOf(ids, op.a), IdOf(ids, op.b));
        break;
    case TOp::okLink: IdOf(ids, op.a) = op.idBefore; break;
    }
}

} // namespace

// --- TCardStep -------------------------------------------------------------------

void TCardStep::TData::Record(TCardTable &table, TCardHistory::TIdentities &identities, TOp op, int a, int b)
{
    Apply(table, identities, op);
    const bool link = op.kind == TOp::okLink;
    step.ops.push_back(std::move(op));
    if (!link)
        ShowFirst(a, b);
}

TCardStep::TCardStep(TCardHistory &history, std::string name)
    : m_history(&history)
    , m_data(new TData)
{
    m_data->step.name = std::move(name);
    history.m_open = true;
    history.m_typing = false;
}

TCardStep::TCardStep(TCardStep &&other) noexcept
    : m_history(std::exchange(other.m_history, nullptr))
    , m_data(std::exchange(other.m_data, nullptr))
{ }

TCardStep::~TCardStep()
{
    if (!m_history)
        return;
    rollBack();
    m_history->m_open = false;
    delete m_data;
    m_history->changed();
}

void TCardStep::rollBack()
{
    const std::vector<TOp> &ops = m_data->step.ops;
    for (auto op = ops.rbegin(); op != ops.rend(); ++op)
        TakeBack(m_history->m_table, *m_history->m_ids, *op);
}

void TCardStep::Put(int n, const TCard &card, TLeaves leaves)
{
    if (!m_history || !ValidCard(n))
        return;
    TCard &place = m_history->m_table.card(n);
    if (std::memcmp(place.bytes.data(), card.bytes.data(), CardSize) == 0)
        return;
    TOp op;
    op.kind = TOp::okSet;
    op.a = n;
    op.before = Packed(place);
    op.after = Packed(card);
    if (leaves == TLeaves::Yes && !IsCardEmpty(place))
        m_data->step.left.push_back({n, op.before});
    // An empty card has nothing to go on as: what is written into it is a
    // new card (an import, a card put back, a contact read), even in the
    // place of a card that was emptied.
    op.leaves = leaves == TLeaves::Yes || IsCardEmpty(place);
    m_data->Record(m_history->m_table, *m_history->m_ids, std::move(op), n, n);
}

void TCardStep::Delete(int n)
{
    if (!m_history || !ValidCard(n))
        return;
    TCardTable &table = m_history->m_table;
    TOp op;
    op.kind = TOp::okCloseGap;
    op.a = n;
    op.before = Packed(table.card(n));
    // Over cards n..999 that are all zeros the delete changes nothing.
    if (AllZerosFrom(table, n))
        return;
    if (!IsCardEmpty(table.card(n)))
        m_data->step.left.push_back({n, op.before});
    m_data->Record(table, *m_history->m_ids, std::move(op), n, n);
}

void TCardStep::Insert(int n)
{
    if (!m_history || !ValidCard(n))
        return;
    TCardTable &table = m_history->m_table;
    TOp op;
    op.kind = TOp::okOpenGap;
    op.a = n;
    op.before = Packed(table.card(CardCount));
    // Over cards n..999 that are all zeros the insert changes nothing.
    if (AllZerosFrom(table, n))
        return;
    m_data->Record(table, *m_history->m_ids, std::move(op), n, n);
}

void TCardStep::Swap(int a, int b)
{
    if (!m_history || !ValidCard(a) || !ValidCard(b) || a == b)
        return;
    const TCardTable &table = m_history->m_table;
    if (std::memcmp(table.card(a).bytes.data(), table.card(b).bytes.data(), CardSize) == 0)
        return;
    TOp op;
    op.kind = TOp::okSwap;
    op.a = a;
    op.b = b;
    m_data->Record(m_history->m_table, *m_history->m_ids, std::move(op), a, b);
}

void TCardStep::Link(int n, std::uint32_t id)
{
    if (!m_history || !ValidCard(n) || IdOf(m_history->m_ids->ids, n) == id)
        return;
    TOp op;
    op.kind = TOp::okLink;
    op.a = n;
    op.idAfter = id;
    m_data->Record(m_history->m_table, *m_history->m_ids, std::move(op), n, n);
}

void TCardStep::NoteLeft(int n, const TCard &card)
{
    if (m_history && ValidCard(n) && !IsCardEmpty(card))
        m_data->step.left.push_back({n, Packed(card)});
}

void TCardStep::SetShownCard(int n) { SetShownCards(n, n); }

void TCardStep::SetShownCards(int beforeStep, int afterStep)
{
    if (!m_history)
        return;
    m_data->step.shownBefore = beforeStep;
    m_data->step.shownAfter = afterStep;
    m_data->shownSet = true;
}

void TCardStep::Rename(std::string name)
{
    if (m_history)
        m_data->step.name = std::move(name);
}

bool TCardStep::changedAnything() const { return m_history && !m_data->step.ops.empty(); }

bool TCardStep::Commit()
{
    if (!m_history)
        return false;
    TCardHistory &history = *m_history;
    const bool kept = !m_data->step.ops.empty();
    history.m_open = false;
    m_history = nullptr;
    if (kept)
        history.commit(std::move(m_data->step));
    delete m_data;
    m_data = nullptr;
    if (!kept)
        history.changed();
    return kept;
}

// --- TCardHistory ----------------------------------------------------------------

TCardHistory::TCardHistory(TCardTable &table)
    : m_table(table)
    , m_ids(std::make_unique<TIdentities>())
{ }

TCardHistory::~TCardHistory() = default;

TCardStep TCardHistory::Begin(std::string name) { return TCardStep(*this, std::move(name)); }

std::int64_t TCardHistory::now() const
{
    return m_clock ? m_clock() : static_cast<std::int64_t>(std::time(nullptr));
}

void TCardHistory::SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }

void TCardHistory::commit(TStep &&step)
{
    m_typing = false;
    // A new change after undos: the steps undone can no longer be redone.
    while (m_steps.size() > m_done) {
        m_bytes -= m_steps.back().size();
        m_steps.pop_back();
    }
    step.when = now();
    m_bytes += step.size();
    m_steps.push_back(std::move(step));
    ++m_done;
    // Too much memory: the oldest steps go, their cards still owed to the
    // trash kept apart.
    std::size_t dropped = 0;
    while (m_bytes > MaxBytes && m_steps.size() - dropped > MinSteps && dropped < m_done) {
        TStep &old = m_steps[dropped];
        if (!old.trashed)
            for (const TStep::TLeft &card : old.left)
                m_owed.push_back({card.card, Unpacked(card.bytes), old.when, old.name});
        m_bytes -= old.size();
        ++dropped;
    }
    if (dropped > 0) {
        m_steps.erase(m_steps.begin(), m_steps.begin() + static_cast<std::ptrdiff_t>(dropped));
        m_done -= dropped;
    }
    changed();
}

bool TCardHistory::CanUndo() const { return m_done > 0 && !m_open; }

bool TCardHistory::CanRedo() const { return m_done < m_steps.size() && !m_open; }

std::size_t TCardHistory::steps() const { return m_steps.size(); }

std::string TCardHistory::UndoName() const { return CanUndo() ? m_steps[m_done - 1].name : std::string(); }

std::string TCardHistory::RedoName() const { return CanRedo() ? m_steps[m_done].name : std::string(); }

THistoryMove TCardHistory::Undo()
{
    THistoryMove move;
    if (!CanUndo())
        return move;
    m_typing = false;
    TStep &step = m_steps[--m_done];
    for (auto op = step.ops.rbegin(); op != step.ops.rend(); ++op)
        TakeBack(m_table, *m_ids, *op);
    move.done = true;
    move.card = step.shownBefore;
    move.name = step.name;
    changed();
    return move;
}

THistoryMove TCardHistory::Redo()
{
    THistoryMove move;
    if (!CanRedo())
        return move;
    m_typing = false;
    TStep &step = m_steps[m_done++];
    for (TOp &op : step.ops)
        Apply(m_table, *m_ids, op);
    // Left again now; the trash keeps the time it left last.
    if (!step.trashed)
        step.when = now();
    move.done = true;
    move.card = step.shownAfter;
    move.name = step.name;
    changed();
    return move;
}

void TCardHistory::Type(int n, TCardField f, std::string_view text, const std::string &name)
{
    if (!ValidCard(n) || FieldCapacity(f) == 0 || m_open)
        return;
    TCard card = m_table.card(n);
    SetCardField(card, f, text);
    if (m_typing && m_typingCard == n && m_typingField == f && m_done == m_steps.size() && m_done > 0) {
        // The same typing goes on: the step's card is the one typed now.
        TStep &step = m_steps.back();
        TOp &op = step.ops.front();
        m_bytes -= step.size();
        m_table.card(n) = card;
        op.after = Packed(card);
        if (op.after == op.before) {
            // Typed back to what it was: no step is left.
            m_steps.pop_back();
            --m_done;
            m_typing = false;
            changed();
            return;
        }
        m_bytes += step.size();
        return;
    }
    TCardStep step = Begin(name);
    step.Put(n, card);
    if (step.Commit()) {
        m_typing = true;
        m_typingCard = n;
        m_typingField = f;
    }
}

std::uint32_t TCardHistory::IdentityOf(int n) const
{
    return ValidCard(n) ? m_ids->ids[static_cast<std::size_t>(n - 1)] : 0;
}

int TCardHistory::CardOfIdentity(std::uint32_t id) const
{
    if (id == 0)
        return 0;
    const TCardIdentities &ids = m_ids->ids;
    const auto at = std::find(ids.begin(), ids.end(), id);
    return at == ids.end() ? 0 : static_cast<int>(at - ids.begin()) + 1;
}

const TCardIdentities &TCardHistory::identities() const { return m_ids->ids; }

std::uint32_t TCardHistory::NewIdentity() { return m_ids->Fresh(); }

void TCardHistory::NewIdentities()
{
    for (std::uint32_t &id : m_ids->ids)
        id = m_ids->Fresh();
}

void TCardHistory::Clear()
{
    // Cards owed to the trash stay owed: a new load does not bring them back.
    for (std::size_t i = 0; i < m_done; ++i)
        if (!m_steps[i].trashed)
            for (const TStep::TLeft &card : m_steps[i].left)
                m_owed.push_back({card.card, Unpacked(card.bytes), m_steps[i].when, m_steps[i].name});
    m_steps.clear();
    m_done = 0;
    m_bytes = 0;
    m_typing = false;
    changed();
}

std::vector<TLeftCard> TCardHistory::PendingLeftCards() const
{
    std::vector<TLeftCard> cards = m_owed;
    for (std::size_t i = 0; i < m_done; ++i) {
        const TStep &step = m_steps[i];
        if (step.trashed)
            continue;
        for (const TStep::TLeft &card : step.left)
            cards.push_back({card.card, Unpacked(card.bytes), step.when, step.name});
    }
    return cards;
}

void TCardHistory::MarkLeftCardsTrashed()
{
    m_owed.clear();
    for (std::size_t i = 0; i < m_done; ++i)
        m_steps[i].trashed = true;
}

} // namespace cardstore
