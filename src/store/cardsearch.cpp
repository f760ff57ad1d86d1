#include "cardsearch.h"

#include "text.h"

#include <cstring>

namespace cardstore {

const std::array<const char *, FieldCount> FoundFieldNames = {
    "Désignation", "Commentaire", "Catégorie", "Nom",  "Prénom", "Rue",   "Ville & Pays",
    "Tel1",        "Tel2",        "Tel3",      "Tel4", "Mail1",  "Mail2",
};

const char *FoundFieldName(TCardField f)
{
    return f >= cfDesignation && f <= cfMail2 ? FoundFieldNames[FieldIndex(f)] : "";
}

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

std::size_t FindBytes(std::string_view text, std::size_t from, std::string_view needle)
{
#if defined(__GLIBC__)
    // glibc's memmem skips ahead on what it has seen; the standard find
    // stops at every occurrence of the needle's first byte.
    const void *at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char *>(at) - text.data())
              : std::string_view::npos;
#else
    return text.find(needle, from);
#endif
}

namespace {

// The first field of card that holds needle, or 0 (no field);
// the same answer as FieldContains on each lowered field in turn. The whole
// card is lowered into a scratch copy and searched in one go; a find counts
// only when it lies inside the text of one field, not across a length byte
// or in the room after a text, where the search goes on past it.
TCardField FirstFieldHolding(const TCard &card, std::string_view needle)
{
    if (needle.empty())
        return cfDesignation; // found at position 1 of the first field
    char lowered[CardSize];
    std::memcpy(lowered, card.bytes.data(), CardSize);
    AsciiLowerCaseInPlace(lowered, CardSize);

    const std::string_view all(lowered, CardSize);
    std::size_t from = 0;
    int f = cfDesignation; // the field of the last find, never moving back
    while (from + needle.size() <= all.size()) {
        const std::size_t at = FindBytes(all, from, needle);
        if (at == std::string_view::npos)
            return TCardField{};
        while (f < FieldCount && static_cast<std::size_t>(FieldOffset(f + 1)) <= at)
            ++f;
        const std::size_t start = static_cast<std::size_t>(FieldOffset(f)) + 1;
        const std::size_t end = start + FieldText(card, static_cast<TCardField>(f)).size();
        if (at >= start && at + needle.size() <= end)
            return static_cast<TCardField>(f);
        from = at + 1;
    }
    return TCardField{};
}

} // namespace

TSearchResult SearchCards(const TCardTable &table, std::string_view text, int currentCard,
                          const std::function<void()> &betweenCards)
{
    const std::string needle = AsciiLowerCase(text);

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
        const TCardField f = FirstFieldHolding(table.card(i), needle);
        if (f != 0) {
            result.hit = true;
            result.card = i;
            result.field = f;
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
