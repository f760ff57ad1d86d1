#include "cardstore.h"

namespace cardstore {

const std::array<const char *, FieldCount> FoundFieldNames = {
    "Désignation", "Commentaire", "Catégorie", "Nom",   "Prénom", "Rue",   "Ville & Pays",
    "Tel1",        "Tel2",        "Tel3",      "Tel4",  "Mail1",  "Mail2",
};

bool FieldContains(std::string_view field, std::string_view needle)
{
    // Position 1 is always tried, so an empty needle is found even in an
    // empty field, and a needle longer than the field never is.
    std::size_t p = 0;
    for (;;) {
        if (field.substr(p, needle.size()) == needle)
            return true;
        ++p;
        if (needle.size() > field.size() || p > field.size() - needle.size())
            return false;
    }
}

TSearchResult SearchCards(const TCardTable &table, std::string_view text, int currentCard,
                          int &foundField, const std::function<void()> &betweenCards)
{
    const std::string needle = AsciiLowerCase(text);
    foundField = 0;

    // Callers pass 0..999; anything else is held to that range rather than
    // reaching outside the table.
    if (currentCard < 0)
        currentCard = 0;
    if (currentCard > CardCount)
        currentCard = CardCount;

    TSearchResult result;
    int i = currentCard + 1;
    bool wrapped = false;
    if (i > CardCount) {
        i = 1;
        wrapped = true;
    }

    for (;;) {
        // Read from the table each time: betweenCards may have let the
        // window change any card since the previous one.
        const TCard &card = table.card(i);
        for (int f = 1; f <= FieldCount; ++f) {
            const std::string lowered = AsciiLowerCase(GetCardField(card, static_cast<TCardField>(f)));
            if (FieldContains(lowered, needle)) {
                result.hit = true;
                result.card = i;
                result.field = f;
                foundField = f;
                break;
            }
        }

        ++i;
        // Tested before the wrap below, with the wrapped mark as it stood:
        // with no card current this lets card 1 be examined a second time.
        const bool complete = wrapped && i >= currentCard;
        if (i > CardCount) {
            i = 1;
            wrapped = true;
        }

        if (betweenCards)
            betweenCards();

        if (result.hit || complete)
            return result;
    }
}

} // namespace cardstore
