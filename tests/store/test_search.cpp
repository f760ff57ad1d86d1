/*
 * Checks the card search at three levels: the byte match inside one field, the table of names
 * reported for a found field, and the scan over the whole card table. The scan tests build a
 * TCardTable, fill chosen cards, run SearchCards from a current card and compare the hit card, the
 * hit field and the number of cards examined. That number comes from the betweenCards callback,
 * which is also used to alter the table while a scan is running. Card and field numbers start at
 * 1, and 0 stands for no hit or no current card.
 */
#include "cardsearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

TEST(FieldContains, ConsecutiveBytesAnywhereInTheField)
{
    // The match is on raw bytes and case matters at this level. The two accented needles share
    // their first byte and differ in the second, so both bytes must agree. The last case passes
    // explicit lengths, because a std::string built from the bare literal would stop at the zero
    // byte.
    struct TCase {
        std::string field;
        std::string needle;
        bool contains;
    } cases[] = {
        {"rue des lilas", "lilas", true},
        {"rue des lilas", "rue", true},
        {"rue des lilas", "s l", true},
        {"rue des lilas", "lilas ", false},
        {"aab", "ab", true},
        {"abc", "abc", true},
        {"ab", "abc", false},
        {"abc", "", true},
        {"", "", true},
        {"", "a", false},
        {"caf\xC3\xA9", "\xC3\xA9", true},
        {"caf\xC3\xA9", "\xC3\x89", false},
        {std::string("a\0b", 3), std::string("\0b", 2), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldContains(c.field, c.needle), c.contains) << c.field << " / " << c.needle;
}

TEST(FoundFieldNames, OneNamePerField)
{
    // Listed in field order, one per field: the loop is bounded by FieldCount and not by this
    // array, so a new field needs its name added here too.
    const char *names[] = {"Désignation", "Commentaire",  "Catégorie", "Nom",  "Prénom",
                           "Rue",         "Ville & Pays", "Tel1",      "Tel2", "Tel3",
                           "Tel4",        "Mail1",        "Mail2"};
    for (int f = 0; f < FieldCount; ++f)
        EXPECT_STREQ(FoundFieldNames[static_cast<std::size_t>(f)], names[f]);
}

// The cards a search must examine, in order, for each current card.
std::vector<int> ExpectedOrder(int current)
{
    std::vector<int> order;
    // With no current card the scan covers 1 to 999 and then looks at card 1 a second time, 1000
    // looks in all.
    if (current == 0) {
        for (int n = 1; n <= 999; ++n)
            order.push_back(n);
        order.push_back(1);
    } else {
        // A current card is left out of both loops, so starting from 500 gives 501 to 999, then 1
        // to 499: 998 cards.
        for (int n = current + 1; n <= 999; ++n)
            order.push_back(n);
        for (int n = 1; n < current; ++n)
            order.push_back(n);
        // Card 1 is the exception: as the current card it still gets a look, after 2 to 999, which
        // makes 999.
        if (current == 1)
            order.push_back(1);
    }
    return order;
}

// Every card but the one expected next holds the text: the moment the scan
// looks at any other card it hits. After each examined card the text goes
// back into that card and out of the next expected one, so a scan that keeps
// to the order finds nothing and calls betweenCards once per card.
TEST(SearchCards, ScanOrderForEveryKindOfCurrentCard)
{
    for (int current : {0, 1, 2, 500, 998, 999}) {
        SCOPED_TRACE("current card " + std::to_string(current));
        const std::vector<int> order = ExpectedOrder(current);
        auto table = std::make_unique<TCardTable>();
        for (int n = 1; n <= CardCount; ++n)
            SetCardField(table->card(n), cfTel4, "needle");
        // The first expected card has to be emptied before the search starts, since the callback
        // runs only after a card has been examined.
        SetCardField(table->card(order[0]), cfTel4, "");

        std::size_t calls = 0;
        const TSearchResult result = SearchCards(*table, "NEEDLE", current, [&] {
            ++calls;
            // Guards the indexing below. A failed ASSERT leaves only the callback, so the scan
            // itself carries on.
            ASSERT_LE(calls, order.size());
            SetCardField(table->card(order[calls - 1]), cfTel4, "needle");
            if (calls < order.size())
                SetCardField(table->card(order[calls]), cfTel4, "");
        });
        EXPECT_FALSE(result.hit) << "unexpected card " << result.card << " after " << calls << " cards";
        // The absence of a hit does not prove the order by itself: a scan that stopped early would
        // find nothing either, so the count must match as well.
        EXPECT_EQ(calls, order.size());
        EXPECT_EQ(result.card, 0);
        EXPECT_EQ(result.field, 0);
    }
}

struct TEntry {
    int card;
    TCardField field;
    std::string text;
};

struct TSearchCase {
    const char *name;
    std::vector<TEntry> entries;
    std::string text;
    int current;
    int hitCard; // 0: no hit
    // Numbered from 1 (cfDesignation) to 13 (cfMail2); 0 goes with no hit.
    int hitField;
    // Follows from the scan order. For "wraps after 999", starting at 20, cards 21 to 999 make 979
    // looks and cards 1 to 10 make 10 more: 989. A search without a hit gives the full length,
    // 1000, 999 or 998 depending on the current card.
    std::size_t examined;
};

const TSearchCase SearchCases[] = {
    {"ASCII letters ignore case", {{5, cfRue, "Rue des Lilas"}}, "LILAS", 1, 5, 6, 4},
    {"field lower-cased too", {{5, cfNom, "DUPONT"}}, "dupont", 1, 5, 4, 4},
    {"lowest field wins",
     {{12, cfRue, "Place du Centre"}, {12, cfDesignation, "Pharmacie du Centre"}},
     "centre",
     1,
     12,
     1,
     11},
    {"last field", {{3, cfMail2, "a@b.fr"}}, "A@B", 0, 3, 13, 3},
    {"fields are tested one by one",
     {{3, cfDesignation, "ab"}, {3, cfCommentaire, "cd"}},
     "bc",
     1,
     0,
     0,
     999},
    {"small e acute", {{4, cfRue, "Café de la gare"}}, "é", 0, 4, 6, 4},
    {"capital E acute is another letter", {{4, cfRue, "Café de la gare"}}, "É", 0, 0, 0, 1000},
    {"small e acute misses the capital", {{4, cfCategorie, "ÉCOLE"}}, "é", 0, 0, 0, 1000},
    {"capital E acute then ASCII", {{4, cfCategorie, "École"}}, "ÉCOLE", 0, 4, 3, 4},
    {"after the current card", {{10, cfNom, "x"}, {20, cfNom, "x"}}, "x", 15, 20, 4, 5},
    {"wraps after 999", {{10, cfNom, "x"}, {20, cfNom, "x"}}, "x", 20, 10, 4, 989},
    {"moves on from a hit", {{10, cfNom, "x"}, {20, cfNom, "x"}}, "x", 10, 20, 4, 10},
    {"current card alone is skipped", {{500, cfTel1, "0612"}}, "0612", 500, 0, 0, 998},
    {"card 1 current is examined last", {{1, cfTel1, "0612"}}, "0612", 1, 1, 8, 999},
    {"card 999 current is skipped", {{999, cfTel1, "0612"}}, "0612", 999, 0, 0, 998},
    {"card 999 current, card 1 first", {{1, cfTel1, "0612"}}, "0612", 999, 1, 8, 1},
    {"empty text hits the next card", {}, "", 7, 8, 1, 1},
    {"empty text after 999", {}, "", 999, 1, 1, 1},
    {"empty text with no card current", {}, "", 0, 1, 1, 1},
    {"empty text ignores content", {{8, cfTel2, "x"}}, "", 7, 8, 1, 1},
};

TEST(SearchCards, Cases)
{
    for (const auto &c : SearchCases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<TCardTable>();
        for (const auto &e : c.entries)
            SetCardField(table->card(e.card), e.field, e.text);
        // Copied before the search so that the byte comparison below shows the search left the
        // table unchanged.
        const auto before = std::make_unique<TCardTable>(*table);

        std::size_t examined = 0;
        const TSearchResult result = SearchCards(*table, c.text, c.current, [&] { ++examined; });
        EXPECT_EQ(result.hit, c.hitCard != 0);
        EXPECT_EQ(result.card, c.hitCard);
        EXPECT_EQ(result.field, c.hitField);
        // betweenCards runs after every examined card, the hit card included.
        EXPECT_EQ(examined, c.examined);
        EXPECT_EQ(std::memcmp(table->data(), before->data(), TableSize), 0);

        // The same without a betweenCards step.
        const TSearchResult quiet = SearchCards(*table, c.text, c.current);
        EXPECT_EQ(quiet.card, c.hitCard);
        EXPECT_EQ(quiet.field, c.hitField);
    }
}

TEST(SearchCards, HitReportedUnderTheFieldsName)
{
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(5), cfRue, "Rue des Lilas");
    SetCardField(table->card(42), cfTel2, "01 23 45");
    TSearchResult result = SearchCards(*table, "LILAS", 1);
    ASSERT_TRUE(result.hit);
    EXPECT_STREQ(FoundFieldName(result.field), "Rue");
    EXPECT_STREQ(FoundFieldNames[FieldIndex(result.field)], "Rue");
    result = SearchCards(*table, "23 4", 1);
    ASSERT_TRUE(result.hit);
    EXPECT_EQ(result.card, 42);
    EXPECT_STREQ(FoundFieldName(result.field), "Tel2");
    // A value-initialized field is 0, the number a search without a hit returns, and its name is
    // the empty string.
    EXPECT_STREQ(FoundFieldName(TCardField{}), "");
}

TEST(SearchCards, TextLongerThanAnyFieldNeverHits)
{
    // Filling every field of every card with the same letter means a match running over from one
    // field into the next would show up as a hit for the 51 letters.
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= CardCount; ++n)
        for (const TCardField f : AllFields)
            SetCardField(table->card(n), f, std::string(50, 'a'));
    EXPECT_FALSE(SearchCards(*table, std::string(51, 'a'), 0).hit);
    // The counterpart at the limit: 50 letters fit the first field exactly as stored, so card 1,
    // field 1 is hit at once.
    const TSearchResult full = SearchCards(*table, std::string(50, 'A'), 0);
    EXPECT_EQ(full.card, 1);
    EXPECT_EQ(full.field, 1);
}

// The window's event loop runs between cards and may change the table: the
// scan sees the cards as they are when it reaches them.
TEST(SearchCards, ChangesMadeBetweenCardsAreSeen)
{
    struct TChange {
        // Counted from 1: the change is made in the callback that follows the examination of that
        // many cards.
        std::size_t afterCall;
        int card;
    };
    struct TCase {
        const char *name;
        std::vector<TChange> changes;
        int hitCard;
        std::size_t examined;
    } cases[] = {
        {"card 1 filled during the scan is found on the second look", {{999, 1}}, 1, 1000},
        {"a card already passed is not looked at again", {{3, 2}}, 0, 1000},
        {"a card ahead is found", {{3, 2}, {5, 10}}, 10, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto table = std::make_unique<TCardTable>();
        std::size_t calls = 0;
        const TSearchResult result = SearchCards(*table, "Neuf", 0, [&] {
            ++calls;
            for (const auto &change : c.changes)
                if (change.afterCall == calls)
                    SetCardField(table->card(change.card), cfVillePays, "Neufchâtel");
        });
        EXPECT_EQ(result.card, c.hitCard);
        EXPECT_EQ(result.field, c.hitCard ? cfVillePays : 0);
        EXPECT_EQ(calls, c.examined);
    }
}

} // namespace
