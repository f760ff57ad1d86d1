// One card and the table of the 999: the layout of a card's 13 fields, as
// in the data file, and the moves of whole cards. Plain standard C++, as is
// all of the store; the card session (cardsession.h) owns the one table and
// hands it to the store's routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cardstore {

constexpr int CardCount = 999;
constexpr int CardSize = 443;
constexpr int FieldCount = 13;

// Field numbers 1..13 in record order.
enum TCardField : int {
    cfDesignation = 1,
    cfCommentaire,
    cfCategorie,
    cfNom,
    cfPrenom,
    cfRue,
    cfVillePays,
    cfTel1,
    cfTel2,
    cfTel3,
    cfTel4,
    cfMail1,
    cfMail2,
};

// The 13 fields in record order, for going through a card.
inline constexpr std::array<TCardField, FieldCount> AllFields = {
    cfDesignation, cfCommentaire, cfCategorie, cfNom,  cfPrenom, cfRue,   cfVillePays,
    cfTel1,        cfTel2,        cfTel3,      cfTel4, cfMail1,  cfMail2,
};

// Where field f (1..13) stands in anything kept in record order, such as
// FoundFieldNames or a row of boxes: 0..12. The one place a field number
// becomes an index.
constexpr std::size_t FieldIndex(int f) { return static_cast<std::size_t>(f - 1); }

// Capacity in bytes of field f (1..13); 0 for any other number.
int FieldCapacity(int f);
// Position of field f's length byte inside a card; -1 for any other number.
int FieldOffset(int f);

// One card: 13 length-prefixed byte strings, exactly as in the data file.
struct TCard {
    std::array<std::uint8_t, CardSize> bytes{};
};
static_assert(sizeof(TCard) == CardSize, "a card is 443 bytes with no padding");

// Cards 1..999 as one block: card n starts at byte (n - 1) * CardSize.
// card(n) is the one place a card number becomes an index.
struct TCardTable {
    std::array<TCard, CardCount> cards{};

    TCard &card(int n) { return cards[static_cast<std::size_t>(n - 1)]; }
    const TCard &card(int n) const { return cards[static_cast<std::size_t>(n - 1)]; }
    std::uint8_t *data() { return cards[0].bytes.data(); }
    const std::uint8_t *data() const { return cards[0].bytes.data(); }
};
constexpr std::size_t TableSize = static_cast<std::size_t>(CardCount) * CardSize;
static_assert(sizeof(TCardTable) == TableSize, "the table is the file image");

// --- One card ----------------------------------------------------------------
// A length byte above its field's capacity (only a damaged file brings one) is
// read as the capacity, so no read ever leaves its field.
std::string GetCardField(const TCard &card, TCardField f);
// The same text without a copy: a view into the card, valid as long as the
// card is not changed.
std::string_view FieldText(const TCard &card, TCardField f);
// Stores the first min(size, capacity) bytes of text, and zeros in the rest
// of the field; may split a UTF-8 character at the capacity. Does nothing
// for a field number outside 1..13.
void SetCardField(TCard &card, TCardField f, std::string_view text);
bool IsCardEmpty(const TCard &card);
// All 443 bytes 0.
void EmptyCard(TCard &card);
// Nom, one blank, Prenom; for a card with neither, its Designation when it
// has one.
std::string CardListLine(const TCard &card);

// --- The table (card numbers 1..999) ------------------------------------------
void EmptyAllCards(TCardTable &table);
void SwapCards(TCardTable &table, int a, int b);
// Cards n..998 move to n+1..999; the former card 999 is lost; card n keeps its
// content.
void OpenGapAt(TCardTable &table, int n);
// Cards n+1..999 move to n..998; card 999 becomes empty, all zeros.
void CloseGapAt(TCardTable &table, int n);

struct TCardCounts {
    int used = 0;
    int empty = 0;
};
TCardCounts CountCards(const TCardTable &table);

} // namespace cardstore
