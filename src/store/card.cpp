#include "card.h"

#include <algorithm>
#include <cstring>

namespace cardstore {

namespace {

constexpr std::array<int, FieldCount> Capacities = {50, 50, 30, 30, 30, 50, 50, 20, 20, 20, 20, 30, 30};

constexpr std::array<int, FieldCount> MakeOffsets()
{
    std::array<int, FieldCount> offsets{};
    int at = 0;
    for (std::size_t i = 0; i < FieldCount; ++i) {
        offsets[i] = at;
        at += 1 + Capacities[i];
    }
    return offsets;
}
constexpr std::array<int, FieldCount> Offsets = MakeOffsets();
static_assert(Offsets[FieldCount - 1] + 1 + Capacities[FieldCount - 1] == CardSize,
              "the 13 fields fill the card exactly");

bool ValidField(int f) { return f >= 1 && f <= FieldCount; }

// The length byte as far as it can be trusted: a damaged file may hold any
// value there, and reading past the capacity would run into the next field
// (or, for the last field, out of the card).
std::size_t UsableLength(const TCard &card, int f)
{
    const std::size_t stored = card.bytes[static_cast<std::size_t>(Offsets[FieldIndex(f)])];
    return std::min(stored, static_cast<std::size_t>(Capacities[FieldIndex(f)]));
}

} // namespace

int FieldCapacity(int f) { return ValidField(f) ? Capacities[FieldIndex(f)] : 0; }

int FieldOffset(int f) { return ValidField(f) ? Offsets[FieldIndex(f)] : -1; }

std::string_view FieldText(const TCard &card, TCardField f)
{
    if (!ValidField(f))
        return {};
    const auto *text = card.bytes.data() + Offsets[FieldIndex(f)] + 1;
    return std::string_view(reinterpret_cast<const char *>(text), UsableLength(card, f));
}

std::string GetCardField(const TCard &card, TCardField f) { return std::string(FieldText(card, f)); }

void SetCardField(TCard &card, TCardField f, std::string_view text)
{
    if (!ValidField(f))
        return;
    const std::size_t capacity = static_cast<std::size_t>(Capacities[FieldIndex(f)]);
    const std::size_t k = std::min(text.size(), capacity);
    auto *field = card.bytes.data() + Offsets[FieldIndex(f)];
    if (k > 0)
        std::memcpy(field + 1, text.data(), k);
    // What the field held after its new text goes: a former longer text must
    // not stay readable in the file.
    std::memset(field + 1 + k, 0, capacity - k);
    field[0] = static_cast<std::uint8_t>(k);
}

bool IsCardEmpty(const TCard &card)
{
    for (const int lengthAt : Offsets)
        if (card.bytes[static_cast<std::size_t>(lengthAt)] != 0)
            return false;
    return true;
}

void EmptyCard(TCard &card)
{
    // Every byte, texts included: an emptied card keeps nothing of what it held.
    card.bytes.fill(0);
}

std::string CardListLine(const TCard &card)
{
    // One allocation for the whole line: the list is rewritten whole after
    // every insert, delete and move, 999 lines at a time.
    const std::string_view nom = FieldText(card, cfNom);
    const std::string_view prenom = FieldText(card, cfPrenom);
    // A card without a name (a pharmacy, a town hall, a garage an address
    // book brings) would be a blank line: its designation says what it is.
    if (nom.empty() && prenom.empty() && !FieldText(card, cfDesignation).empty())
        return std::string(FieldText(card, cfDesignation));
    std::string line(nom.size() + 1 + prenom.size(), ' ');
    nom.copy(line.data(), nom.size());
    prenom.copy(line.data() + nom.size() + 1, prenom.size());
    return line;
}

void EmptyAllCards(TCardTable &table)
{
    for (auto &card : table.cards)
        EmptyCard(card);
}

namespace {
bool ValidCard(int n) { return n >= 1 && n <= CardCount; }
} // namespace

void SwapCards(TCardTable &table, int a, int b)
{
    if (!ValidCard(a) || !ValidCard(b))
        return;
    const TCard temporary = table.card(a);
    table.card(a) = table.card(b);
    table.card(b) = temporary;
}

void OpenGapAt(TCardTable &table, int n)
{
    if (!ValidCard(n))
        return;
    for (int i = CardCount; i >= n + 1; --i)
        table.card(i) = table.card(i - 1);
}

void CloseGapAt(TCardTable &table, int n)
{
    if (!ValidCard(n))
        return;
    for (int i = n; i <= CardCount - 1; ++i)
        table.card(i) = table.card(i + 1);
    EmptyCard(table.card(CardCount));
}

TCardCounts CountCards(const TCardTable &table)
{
    TCardCounts counts;
    for (const auto &card : table.cards) {
        if (IsCardEmpty(card))
            ++counts.empty;
        else
            ++counts.used;
    }
    return counts;
}

} // namespace cardstore
