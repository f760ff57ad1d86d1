// The cards that are probably one person twice (imports bring them under
// another spelling), why, and the merge of two of them. Plain standard C++;
// the letter fold comes from the caller, as for the finder.
//
// Found: the same mobile, the same mail, the same name and first name
// (folded, in either order) unless the towns differ, the same designation
// with the same number. Never: two people who share only a surname, a
// landline (a family's, a company's switchboard) or an address.
#pragma once

#include "card.h"
#include "cardkeys.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace cardstore {

struct TDouble {
    int first = 0;  // the lower card number, 1..999
    int second = 0; // the higher
    int strength = 0;
    std::string reason; // "même téléphone (06 12 34 56 78)", "même mail", ...
};

// The line of a double in the list: "Fiches 12 et 45 : même mail".
std::string DoubleLine(const TDouble &pair);

// Keeps what each card is known by (its numbers, mails, name key), read
// again only for cards whose bytes changed, and looks only at the cards that
// share a key: the 999 cards are never compared two by two.
class TDoubleFinder {
public:
    explicit TDoubleFinder(TTextFold fold);
    ~TDoubleFinder();
    TDoubleFinder(const TDoubleFinder &) = delete;
    TDoubleFinder &operator=(const TDoubleFinder &) = delete;

    // The probable doubles of the table, strongest first (then in card
    // order), without the pairs hidden.
    std::vector<TDouble> Find(const TCardTable &table);
    // How many of the cards listed form a double with a card not listed: the
    // cards an import has just filled that look like cards already there.
    int CountLookAlikes(const TCardTable &table, const std::vector<int> &cards);
    // "Pas un double": the pair is not proposed again while the two cards
    // hold what they hold now, wherever they move.
    void Hide(const TCardTable &table, int first, int second);

private:
    struct TKeys;
    void Update(const TCardTable &table);
    std::vector<TDouble> Pairs(const TCardTable &table, const std::vector<bool> *among);
    bool Hidden(const TCardTable &table, int first, int second) const;

    TTextFold m_fold;
    std::vector<TKeys> m_keys;
    std::set<std::string> m_hidden;
};

// --- The merge of two cards ---------------------------------------------------
// For each field, whose value the result keeps, and whether the value not
// kept, when it differs, goes to a free telephone or mail slot of the result
// or else to its Commentaire.
struct TMergeChoice {
    std::array<bool, FieldCount> fromSecond{};
    std::array<bool, FieldCount> keepOther{};
};

// The non-empty value of each field, the first card's when both have one
// (and the first's empty slot stays empty when the second's number or mail
// is elsewhere on the first already); every value not kept goes along.
TMergeChoice DefaultMergeChoice(const TCard &first, const TCard &second);

// Whether two values of field f are the same for the user: one number, one
// mail address, one text folded for matching.
bool SameValue(const TTextFold &fold, TCardField f, std::string_view a, std::string_view b);

struct TMergeValue {
    TCardField field{};
    std::string text;
};

struct TMerge {
    TCard card;                        // the result
    std::vector<TMergeValue> unplaced; // values to go along that found no room
    std::vector<TMergeValue> dropped;  // values the user chose not to keep
};

TMerge MergeCards(const TTextFold &fold, const TCard &first, const TCard &second, const TMergeChoice &choice);

} // namespace cardstore
