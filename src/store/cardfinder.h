// Finding cards the way a user remembers them: every word of a text somewhere
// in a card, whatever the capitals, accents and ligatures, and telephone
// numbers whatever their separators. Plain standard C++: what makes two
// letters the same (the fold) is handed in by the caller, which has the
// Unicode tables.
#pragma once

#include "card.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// Turns a UTF-8 text into UTF-8 in which the letters a user takes for the
// same letter are the same bytes (no capitals, no accents, ligatures written
// out). Folding a text in pieces must give the pieces of its fold: each field
// is folded on its own, the typed text as a whole.
using TTextFold = std::function<std::string(std::string_view)>;

struct TFoundCard {
    int card = 0;       // 1..999
    TCardField field{}; // the first field, in record order, that holds one of the words
};

// Keeps the folded texts of the 999 cards, so that each keystroke only
// compares bytes: a card is folded again when its bytes have changed since.
class TCardFinder {
public:
    explicit TCardFinder(TTextFold fold);
    ~TCardFinder();
    TCardFinder(const TCardFinder &) = delete;
    TCardFinder &operator=(const TCardFinder &) = delete;

    // Folds the cards that changed since they were last folded (all of them
    // the first time).
    void Update(const TCardTable &table);

    // The cards, in card order, in which every word of text (split at
    // blanks) occurs inside one of their fields, each word in any field. A
    // word of digits, possibly with dots, dashes or slashes, also matches the
    // digits of a telephone field whatever separates them there. A text
    // without words finds nothing. Updates first; reads the table only.
    std::vector<TFoundCard> Find(const TCardTable &table, std::string_view text);

private:
    struct TFoldedCard;
    TTextFold m_fold;
    std::vector<TFoldedCard> m_cards;
};

// What the line of a found card says after its number: Nom and Prénom, the
// designation when there is one, then the field that matched with its name
// ("Tel1 : 06 12 34 56 78") when it is none of those, joined by " — ".
std::string FoundCardText(const TCard &card, TCardField field);

} // namespace cardstore
