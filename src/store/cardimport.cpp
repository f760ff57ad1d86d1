#include "cardimport.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>
#include <utility>

namespace cardstore {

namespace {

bool IsNumberOrMail(TCardField f) { return f >= cfTel1 && f <= cfMail2; }

// Characters, not bytes: what the user counts on screen.
int CharactersOf(std::string_view text)
{
    int characters = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++characters;
    return characters;
}

std::size_t Capacity(TCardField f) { return static_cast<std::size_t>(FieldCapacity(f)); }

// What tells two cards apart for an import: the 13 texts, each after its
// length, the numbers and the mails moved up past empty ones, since a vCard
// lists them without their places. A card and the contact that its export
// gives have the same key.
std::string FieldsKey(const TCard &card)
{
    std::string key;
    const auto add = [&key](std::string_view text) {
        key += static_cast<char>(text.size());
        key += text;
    };
    const auto addList = [&](std::initializer_list<TCardField> fields) {
        std::size_t empty = 0;
        for (TCardField f : fields) {
            if (FieldText(card, f).empty())
                ++empty;
            else
                add(FieldText(card, f));
        }
        key.append(empty, '\0');
    };
    for (TCardField f : {cfDesignation, cfCommentaire, cfCategorie, cfNom, cfPrenom, cfRue, cfVillePays})
        add(FieldText(card, f));
    addList({cfTel1, cfTel2, cfTel3, cfTel4});
    addList({cfMail1, cfMail2});
    return key;
}

// FNV-1a: the same on every system, so a count never depends on the build.
std::uint64_t HashOf(std::string_view key)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

// The keys of the new contacts past the empty cards, only to count them:
// 64-bit hashes in a table of fixed size (16 MiB), filled to half at most.
// Two different contacts share a hash once in about 10^13 pairs, and then
// one of them is counted as a copy: the count only ever tells the user how
// far past the free cards the file goes.
class THashCount {
public:
    // False when the table is full: the key could not be counted.
    bool Insert(std::uint64_t hash, bool &inserted)
    {
        if (m_slots.empty())
            m_slots.assign(Slots, 0);
        std::size_t at = static_cast<std::size_t>(hash) & (Slots - 1);
        while (m_slots[at] != 0) {
            if (m_slots[at] == hash) {
                inserted = false;
                return true;
            }
            at = (at + 1) & (Slots - 1);
        }
        if (m_used >= Slots / 2)
            return false;
        m_slots[at] = hash;
        ++m_used;
        inserted = true;
        return true;
    }

private:
    static constexpr std::size_t Slots = std::size_t{1} << 21;
    std::vector<std::uint64_t> m_slots;
    std::size_t m_used = 0;
};

} // namespace

std::size_t FitWholeCharacters(std::string_view text, std::size_t room)
{
    if (text.size() <= room)
        return text.size();
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

TCard CardOfContact(const TContact &contact, const TFitText &fit, std::vector<TFieldNote> *notes)
{
    TCard card;
    const auto note = [notes](TCardField f, TFieldNoteKind kind, std::string_view whole) {
        if (notes)
            notes->push_back({0, f, kind, CharactersOf(whole)});
    };
    const auto cut = [&fit](std::string_view text, std::size_t capacity) {
        return text.substr(0, std::min(fit(text, capacity), capacity));
    };
    // The comment's own text first: a mail or number goes after it only
    // when all of it is kept.
    const std::size_t commentRoom = Capacity(cfCommentaire);
    const std::string &ownComment = contact.field(cfCommentaire);
    std::string comment;
    const bool commentCut = ownComment.size() > commentRoom;
    const std::size_t before = notes ? notes->size() : 0;
    for (TCardField f : AllFields) {
        const std::string &text = contact.field(f);
        if (f == cfCommentaire) {
            if (commentCut) {
                comment.assign(cut(text, commentRoom));
                note(f, fnCut, text);
            } else {
                comment = text;
            }
            continue;
        }
        if (text.size() <= Capacity(f)) {
            SetCardField(card, f, text);
        } else if (IsNumberOrMail(f)) {
            // Cut, it would be another mail or number, and a wrong one.
            const std::size_t joined = comment.empty() ? text.size() : comment.size() + 2 + text.size();
            if (!commentCut && joined <= commentRoom) {
                if (!comment.empty())
                    comment += ", ";
                comment += text;
                note(f, fnMovedToComment, text);
            } else {
                note(f, fnLeftOut, text);
            }
        } else {
            SetCardField(card, f, cut(text, Capacity(f)));
            note(f, fnCut, text);
        }
    }
    SetCardField(card, cfCommentaire, comment);
    if (notes)
        std::stable_sort(notes->begin() + static_cast<std::ptrdiff_t>(before), notes->end(),
                         [](const TFieldNote &a, const TFieldNote &b) { return a.field < b.field; });
    return card;
}

class TContactPlacement::TImpl {
public:
    struct TKept {
        TCard card;
        std::vector<TFieldNote> notes;
        bool overflow = false;
        bool guessed = false;
    };

    TImpl(const TCardTable &table, TFitText fit)
        : m_fit(std::move(fit))
    {
        for (const TCard &card : table.cards) {
            if (IsCardEmpty(card))
                ++m_report.emptyCards;
            else
                m_present.insert(FieldsKey(card));
        }
    }

    void Add(const TContact &contact)
    {
        ++m_report.contacts;
        m_notes.clear();
        const TCard card = CardOfContact(contact, m_fit, &m_notes);
        if (IsCardEmpty(card)) {
            ++m_report.emptyContacts;
            return;
        }
        std::string key = FieldsKey(card);
        if (m_present.count(key) > 0) {
            ++m_report.duplicates;
            return;
        }
        // One more than the empty cards is kept: enough to read them all,
        // or the first ones, and to know that they do not all fit.
        if (m_kept.size() <= static_cast<std::size_t>(m_report.emptyCards)) {
            m_present.insert(std::move(key));
            m_kept.push_back({card, m_notes, contact.overflow, contact.guessed});
            ++m_report.newContacts;
            return;
        }
        if (m_report.moreNewContacts)
            return;
        bool inserted = false;
        if (!m_past.Insert(HashOf(key), inserted))
            m_report.moreNewContacts = true;
        else if (inserted)
            ++m_report.newContacts;
        else
            ++m_report.duplicates;
    }

    bool tooMany() const { return m_report.newContacts > m_report.emptyCards; }

    const TImportReport &PlaceInto(TCardTable &table, std::size_t count)
    {
        int n = 1;
        for (std::size_t i = 0; i < m_kept.size() && i < count; ++i) {
            while (n <= CardCount && !IsCardEmpty(table.card(n)))
                ++n;
            if (n > CardCount)
                break;
            const TKept &kept = m_kept[i];
            table.card(n) = kept.card;
            m_report.cards.push_back(n);
            for (TFieldNote note : kept.notes) {
                note.card = n;
                m_report.notes.push_back(note);
            }
            if (kept.overflow)
                m_report.overflowCards.push_back(n);
            if (kept.guessed)
                m_report.guessedCards.push_back(n);
        }
        m_kept.clear();
        m_kept.shrink_to_fit();
        return m_report;
    }

    TImportReport m_report;

private:
    TFitText m_fit;
    std::unordered_set<std::string> m_present;
    std::vector<TKept> m_kept;
    std::vector<TFieldNote> m_notes;
    THashCount m_past;
};

TContactPlacement::TContactPlacement(const TCardTable &table, TFitText fit)
    : m_impl(std::make_unique<TImpl>(table, std::move(fit)))
{ }

TContactPlacement::~TContactPlacement() = default;

void TContactPlacement::Add(const TContact &contact) { m_impl->Add(contact); }
const TImportReport &TContactPlacement::report() const { return m_impl->m_report; }
bool TContactPlacement::tooMany() const { return m_impl->tooMany(); }

const TImportReport &TContactPlacement::PlaceInto(TCardTable &table, std::size_t count)
{
    return m_impl->PlaceInto(table, count);
}

TImportReport ImportContacts(TCardTable &table, const TContactReader &read, const TImportOptions &options)
{
    TContactPlacement placement(table, options.fit ? options.fit : TFitText(FitWholeCharacters));
    const TContactRead end =
        read([&placement](const TContact &contact) { placement.Add(contact); },
             options.progress ? options.progress : TReadProgress([](auto, auto) { return true; }));
    TImportReport report = placement.report();
    report.brokenOff = end.brokenOff;
    report.fault = end.fault;
    if (end.outcome != imRead) {
        report.outcome = end.outcome;
        return report;
    }
    if (report.contacts == 0) {
        report.outcome = end.brokenOff > 0 ? imBrokenOff : imNoContacts;
        return report;
    }
    std::size_t count = static_cast<std::size_t>(report.newContacts);
    bool firstOnly = false;
    if (placement.tooMany()) {
        if (report.emptyCards == 0 || !options.readFirst || !options.readFirst(report)) {
            report.outcome = imTooFew;
            return report;
        }
        firstOnly = true;
        count = static_cast<std::size_t>(report.emptyCards);
    }
    report = placement.PlaceInto(table, count);
    report.brokenOff = end.brokenOff;
    report.firstOnly = firstOnly;
    report.outcome = imRead;
    return report;
}

} // namespace cardstore
