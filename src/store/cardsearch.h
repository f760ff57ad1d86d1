// The search box's search over all cards: the next card holding a text,
// and the field it was found in.
#pragma once

#include "card.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace cardstore {

extern const std::array<const char *, FieldCount> FoundFieldNames; // [FieldIndex(f)]
// The name a hit in field f is reported under; "" for no field.
const char *FoundFieldName(TCardField f);

struct TSearchResult {
    bool hit = false;
    int card = 0;       // 1..999 on a hit
    TCardField field{}; // on a hit; 0, no field, on a miss
};

// Both arguments already lower-cased.
bool FieldContains(std::string_view field, std::string_view needle);
// The first place of needle (not empty) in text at or after from, or npos:
// the search box's and "Trouver une fiche"'s one scan over all cards' texts.
std::size_t FindBytes(std::string_view text, std::size_t from, std::string_view needle);

// Looks for the next card after currentCard (0..999, 0 = no line selected)
// holding text in one of its fields, wrapping after card 999; the result
// names the card and the field of a hit. betweenCards runs after every
// examined card (the window lets its event loop run there); the table is
// read afresh at each card, since betweenCards may change it.
TSearchResult SearchCards(const TCardTable &table, std::string_view text, int currentCard,
                          const std::function<void()> &betweenCards = {});

} // namespace cardstore
