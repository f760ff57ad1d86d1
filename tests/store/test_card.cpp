/*
 * Checks cards and the card table in memory, with no file read or written. A card is a run of
 * fields, each a length byte followed by a fixed number of text bytes, and 999 cards make a table.
 * The field tests write through SetCardField and read back through GetCardField, turning to the
 * raw bytes where stale text or a neighbouring field could be touched. The table tests number the
 * cards, run one operation and look where the numbers ended up. Each test builds its own cards, so
 * their order does not matter.
 */
#include "storetest.h"

#include <cstring>
#include <memory>
#include <string>

using namespace cardstore;
using storetest::Layout;

namespace {

std::string Label(int n) { return "card " + std::to_string(n); }

// Every card carries its number in its first and its last field.
std::unique_ptr<TCardTable> LabelledTable()
{
    // On the heap because a table takes 442557 bytes, a lot for a stack frame.
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= CardCount; ++n) {
        SetCardField(table->card(n), cfDesignation, Label(n));
        SetCardField(table->card(n), cfMail2, Label(n));
    }
    return table;
}

// n is the place looked at, label the number that the card there was given in LabelledTable.
// Checking the first and the last field shows a card that was moved only in part.
void ExpectLabel(const TCardTable &table, int n, int label)
{
    EXPECT_EQ(GetCardField(table.card(n), cfDesignation), Label(label)) << "at card " << n;
    EXPECT_EQ(GetCardField(table.card(n), cfMail2), Label(label)) << "at card " << n;
}

TEST(CardLayout, FieldsSitWhereTheFileExpectsThem)
{
    int total = 0;
    for (const auto &f : Layout) {
        EXPECT_EQ(FieldOffset(f.field), f.lengthAt) << f.field;
        EXPECT_EQ(FieldCapacity(f.field), f.capacity) << f.field;
        // The 1 is the field's length byte. The sum must equal CardSize, so a card has no padding
        // between or after its fields.
        total += 1 + f.capacity;
    }
    EXPECT_EQ(total, CardSize);
    // 999 cards of 443 bytes: 999 * 443 = 442557.
    EXPECT_EQ(TableSize, 442557u);
    // Fields are numbered 1 to 13. Outside them the offset is -1, which cannot be mistaken for a
    // position in the card, and the capacity is 0.
    for (int outside : {0, 14, -1}) {
        EXPECT_EQ(FieldOffset(outside), -1);
        EXPECT_EQ(FieldCapacity(outside), 0);
    }
}

TEST(SetCardField, CutsToTheCapacityInBytes)
{
    // One byte short of the 30 that cfNom holds: the two bytes of "é" bring the text to 31, so the
    // cut falls inside that character.
    const std::string letters29(29, 'x');
    // In the last case the length 6 is given explicitly, because a string built from the bare
    // literal would end at its zero byte.
    struct TCase {
        TCardField field;
        std::string text;
        std::string stored;
    } cases[] = {
        {cfDesignation, std::string(50, 'a'), std::string(50, 'a')},
        {cfDesignation, std::string(50, 'a') + "b", std::string(50, 'a')},
        // A character straddling the capacity keeps only its first byte.
        {cfNom, letters29 + "é", letters29 + "\xC3"},
        {cfTel1, "0123456789012345678901", "01234567890123456789"},
        {cfMail2, std::string(31, 'm'), std::string(30, 'm')},
        {cfRue, " ", " "},
        {cfVillePays, "", ""},
        // Nothing is validated: separators, control bytes and broken UTF-8
        // are stored like letters.
        {cfCommentaire, std::string("a;b\0c\xFF", 6), std::string("a;b\0c\xFF", 6)},
    };
    for (const auto &c : cases) {
        TCard card;
        SetCardField(card, c.field, c.text);
        EXPECT_EQ(GetCardField(card, c.field), c.stored) << c.field << " " << c.text;
        // The length byte counts the bytes kept, not those offered: 51 letters for cfDesignation
        // leave 50 here.
        EXPECT_EQ(card.bytes[static_cast<std::size_t>(FieldOffset(c.field))], c.stored.size());
        // Text running past its field would land in the next one's length byte, and that field
        // would no longer read as empty.
        for (int other = 1; other <= FieldCount; ++other) {
            if (other != c.field) {
                EXPECT_EQ(GetCardField(card, static_cast<TCardField>(other)), "");
            }
        }
    }
}

// Erased text is gone: the bytes after a field's new text are 0, up to the
// field's end, and the fields around it keep every byte.
TEST(SetCardField, ShorterTextLeavesZerosAfterIt)
{
    for (const auto &f : Layout) {
        TCard card;
        card.bytes.fill(0xEE); // stale bytes everywhere, as an older file may hold
        const std::string before(reinterpret_cast<const char *>(card.bytes.data()), CardSize);
        // The texts get shorter on the same card, so "xy" must clear the letters left by the full
        // field, and the empty text must clear "xy".
        for (const std::string &text :
             {std::string(static_cast<std::size_t>(f.capacity), 'a'), std::string("xy"), std::string()}) {
            SetCardField(card, f.field, text);
            const auto at = static_cast<std::size_t>(f.lengthAt);
            EXPECT_EQ(card.bytes[at], text.size());
            const std::string field(reinterpret_cast<const char *>(&card.bytes[at + 1]),
                                    static_cast<std::size_t>(f.capacity));
            EXPECT_EQ(field, text + std::string(static_cast<std::size_t>(f.capacity) - text.size(), '\0'))
                << "field " << f.field;
            const std::string now(reinterpret_cast<const char *>(card.bytes.data()), CardSize);
            EXPECT_EQ(now.substr(0, at), before.substr(0, at));
            // The first byte after the field. For the field that ends the card this equals
            // CardSize, where substr gives an empty string and does not throw.
            const std::size_t after = at + 1 + static_cast<std::size_t>(f.capacity);
            EXPECT_EQ(now.substr(after), before.substr(after));
        }
    }
}

// An unknown field number is ignored on writing and reads as empty text; the whole card is
// compared, so a stray write anywhere would show.
TEST(SetCardField, FieldNumberOutsideTheCardChangesNothing)
{
    TCard card;
    SetCardField(card, cfNom, "Dupont");
    const TCard before = card;
    for (int outside : {0, 14, 255}) {
        SetCardField(card, static_cast<TCardField>(outside), "zzz");
        EXPECT_EQ(GetCardField(card, static_cast<TCardField>(outside)), "");
    }
    EXPECT_EQ(card.bytes, before.bytes);
}

// A damaged file may carry any length byte; reads stop at the capacity and
// never reach the next field's length byte or leave the card.
TEST(GetCardField, LengthAboveCapacityIsReadAsTheCapacity)
{
    // 51, 31 and 21 are each one above a capacity in use (50, 30 and 20), and 255 is the most a
    // byte can hold.
    for (int stored : {255, 51, 31, 21}) {
        TCard card;
        // Each field is filled with a letter of its own, 'b' for field 1 and so on, so a read that
        // strays into another field brings back a wrong letter.
        for (const auto &f : Layout) {
            card.bytes[static_cast<std::size_t>(f.lengthAt)] = static_cast<std::uint8_t>(stored);
            for (int i = 1; i <= f.capacity; ++i)
                card.bytes[static_cast<std::size_t>(f.lengthAt + i)] =
                    static_cast<std::uint8_t>('a' + f.field);
        }
        for (const auto &f : Layout) {
            // With 31 stored, a field of 50 gives 31 bytes, one of 30 gives 30 and one of 20 gives
            // 20.
            const std::size_t expected = static_cast<std::size_t>(std::min(stored, f.capacity));
            EXPECT_EQ(GetCardField(card, f.field), std::string(expected, static_cast<char>('a' + f.field)))
                << "field " << f.field << " length " << stored;
        }
        if (stored == 255) {
            // Surname and first name are cut to 30 bytes each, and the blank between them makes
            // 61.
            EXPECT_EQ(CardListLine(card).size(), 61u);
        }

        // Writing a field corrects its own length byte and changes nothing
        // outside its own bytes (318 to 338).
        const TCard before = card;
        SetCardField(card, cfTel2, "12");
        EXPECT_EQ(GetCardField(card, cfTel2), "12");
        for (std::size_t i = 0; i < card.bytes.size(); ++i) {
            // cfTel2 has its length byte at 318 and its 20 text bytes from 319 to 338. The other
            // fields keep their excessive lengths: a write does not repair the rest of the card.
            if (i < 318 || i > 338) {
                ASSERT_EQ(card.bytes[i], before.bytes[i]) << "byte " << i;
            }
        }
    }
}

TEST(IsCardEmpty, OnlyTheLengthBytesCount)
{
    for (const auto &f : Layout) {
        TCard card;
        SetCardField(card, f.field, " ");
        EXPECT_FALSE(IsCardEmpty(card)) << "a single blank in field " << f.field;
        EmptyCard(card);
        EXPECT_TRUE(IsCardEmpty(card));
        // Emptying clears the text bytes too: nothing of the card stays.
        EXPECT_EQ(card.bytes[static_cast<std::size_t>(f.lengthAt + 1)], 0);
    }
    // Only the length bytes make a card used.
    TCard textOnly;
    // Text bytes without a length are leftovers, and must not make the card count as used.
    textOnly.bytes.fill(0xFF);
    for (const auto &f : Layout)
        textOnly.bytes[static_cast<std::size_t>(f.lengthAt)] = 0;
    EXPECT_TRUE(IsCardEmpty(textOnly));
    TCard full;
    // Every length is now 255, above any capacity, and the card still counts as used.
    full.bytes.fill(0xFF);
    EXPECT_FALSE(IsCardEmpty(full));
    EmptyCard(full);
    EXPECT_TRUE(IsCardEmpty(full));
    EXPECT_EQ(CardListLine(full), " ");
    EXPECT_EQ(full.bytes, TCard().bytes);
}

// Names are joined as they stand, without trimming: " Le Gall " and " Anne" end up three blanks
// apart, and a lone surname keeps the blank after it. The designation replaces the line only when
// both names are empty; if it is empty too, a single blank remains.
TEST(CardListLine, SurnameBlankFirstName)
{
    struct TCase {
        std::string nom;
        std::string prenom;
        std::string designation;
        std::string line;
    } cases[] = {
        {"", "", "", " "},
        {"Dupont", "", "Garage", "Dupont "},
        {"", "Jean", "Garage", " Jean"},
        {"Dupont", "Jean", "Garage", "Dupont Jean"},
        {" Le Gall ", " Anne", "", " Le Gall   Anne"},
        {std::string(30, 'N'), std::string(30, 'P'), "", std::string(30, 'N') + " " + std::string(30, 'P')},
        // Without a name, the designation shows what the card is.
        {"", "", "Pharmacie du Marché", "Pharmacie du Marché"},
        {"", "", " Mairie ", " Mairie "},
    };
    for (const auto &c : cases) {
        TCard card;
        SetCardField(card, cfNom, c.nom);
        SetCardField(card, cfPrenom, c.prenom);
        SetCardField(card, cfDesignation, c.designation);
        EXPECT_EQ(CardListLine(card), c.line);
    }
}

TEST(CardTable, FreshTableIsEmpty)
{
    auto table = std::make_unique<TCardTable>();
    const TCardCounts counts = CountCards(*table);
    EXPECT_EQ(counts.used, 0);
    EXPECT_EQ(counts.empty, 999);
}

TEST(CardTable, CountCardsCountsABlankAsUsed)
{
    // The first, a middle and the last card are used, each through a different field, so a count
    // that skips an end of the table or looks at one field only is caught.
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfRue, " ");
    SetCardField(table->card(500), cfMail2, "x");
    SetCardField(table->card(999), cfDesignation, "y");
    TCardCounts counts = CountCards(*table);
    EXPECT_EQ(counts.used, 3);
    EXPECT_EQ(counts.empty, 996);

    EmptyAllCards(*table);
    counts = CountCards(*table);
    EXPECT_EQ(counts.used, 0);
    EXPECT_EQ(counts.empty, 999);
}

// Card n is copied down but not emptied: with n = 2, cards 2 and 3 both hold "card 2", and a
// caller wanting a blank card must empty n itself. The former card 999 drops off the end, except
// with n = 999, where nothing moves.
TEST(CardTable, OpenGapMovesCardsDownFromN)
{
    for (int n : {1, 2, 500, 998, 999}) {
        auto table = LabelledTable();
        OpenGapAt(*table, n);
        for (int i = 1; i <= CardCount; ++i)
            ExpectLabel(*table, i, i <= n ? i : i - 1);
    }
}

TEST(CardTable, CloseGapMovesCardsUpAndEmptiesTheLast)
{
    for (int n : {1, 2, 500, 998, 999}) {
        auto table = LabelledTable();
        CloseGapAt(*table, n);
        // With n = 2, card 2 takes "card 3" and card 998 takes "card 999". The loop stops before
        // the last card, which has no label left and is checked below.
        for (int i = 1; i < CardCount; ++i)
            ExpectLabel(*table, i, i < n ? i : i + 1);
        EXPECT_TRUE(IsCardEmpty(table->card(CardCount))) << "n = " << n;
        // The card freed at the end keeps nothing of the cards that were there.
        EXPECT_EQ(table->card(CardCount).bytes, TCard().bytes) << "n = " << n;
    }
}

TEST(CardTable, SwapCardsExchangesWholeCards)
{
    // {5, 5} checks that swapping a card with itself does not lose it.
    struct TCase {
        int a;
        int b;
    } cases[] = {{5, 5}, {1, 999}, {999, 1}, {3, 7}};
    for (const auto &c : cases) {
        auto table = LabelledTable();
        // A mark in a middle field of one card only, so the swap is seen to carry more than the
        // two labelled fields.
        SetCardField(table->card(c.a), cfTel3, "only in a");
        const TCard formerA = table->card(c.a);
        const TCard formerB = table->card(c.b);
        SwapCards(*table, c.a, c.b);
        EXPECT_EQ(table->card(c.a).bytes, formerB.bytes) << c.a << "," << c.b;
        EXPECT_EQ(table->card(c.b).bytes, formerA.bytes) << c.a << "," << c.b;
        for (int i = 1; i <= CardCount; ++i) {
            if (i != c.a && i != c.b)
                ExpectLabel(*table, i, i);
        }
    }
}

// Valid numbers run from 1 to 999, so 0 and 1000 are the nearest wrong ones. SwapCards gets the
// bad number on either side, since one valid card must not be enough for it to write.
TEST(CardTable, CardNumbersOutsideTheTableAreIgnored)
{
    auto table = LabelledTable();
    const auto before = std::make_unique<TCardTable>(*table);
    for (int outside : {0, 1000, -3}) {
        SwapCards(*table, outside, 1);
        SwapCards(*table, 1, outside);
        OpenGapAt(*table, outside);
        CloseGapAt(*table, outside);
    }
    EXPECT_EQ(std::memcmp(table->data(), before->data(), TableSize), 0);
}

} // namespace
