// Finding cards the way a user remembers them: every word of a text somewhere
// in a card, whatever the capitals, accents, ligatures, apostrophes and
// hyphens, and telephone numbers in any form and grouping. Plain standard
// C++: what makes two letters the same (the fold) is handed in by the
// caller, which has the Unicode tables.
#pragma once

#include "card.h"
#include "cardkeys.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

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
    // blanks, folded for matching) occurs inside one of their fields, each
    // word in any field. Words of digits one after another ("06 12 34",
    // "+33 (0)6 12") are one telephone number, as typed so far: it matches
    // the digits of a telephone field as written there, or of the number in
    // its national or international form ("0612", "33612" and "+33612" all
    // find "06 12 34 56 78"); a number typed with + or 00 matches the
    // international form only. The same words also match as written, in any
    // field. A text without words finds nothing. Updates first; reads the
    // table only.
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
