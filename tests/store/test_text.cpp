/*
 * Checks the text helpers against tables of exact results: changing the case of ASCII letters,
 * pairing the digits of a telephone number, deciding whether a telephone field may be grouped at
 * all, and building the line with the day and date. GroupPhoneDigits picks the digits out of
 * whatever it is given, while GroupPhoneField refuses a text that holds anything but digits and
 * separators or that would outgrow the field. No state passes from one test to another.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace cardstore;

namespace {

TEST(AsciiCase, ExamplesKeepAccentedLettersAsTheyAre)
{
    struct TCase {
        std::string text;
        std::string lower;
        std::string upper;
    } cases[] = {
        {"rue de l'église", "rue de l'église", "RUE DE L'éGLISE"},
        {"ÉCOLE", "École", "ÉCOLE"},
        {"Dupont-Martin", "dupont-martin", "DUPONT-MARTIN"},
        {"0123 +-() .;@", "0123 +-() .;@", "0123 +-() .;@"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AsciiLowerCase(c.text), c.lower) << c.text;
        EXPECT_EQ(AsciiUpperCase(c.text), c.upper) << c.text;
    }
}

TEST(AsciiCase, OnlyTheTwentySixLettersChange)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // The result goes through unsigned char because plain char may be signed: byte 233 would
        // otherwise come back as -23 and never equal b.
        const int lower = static_cast<unsigned char>(AsciiLowerCase(byte)[0]);
        const int upper = static_cast<unsigned char>(AsciiUpperCase(byte)[0]);
        EXPECT_EQ(lower, b >= 'A' && b <= 'Z' ? b + 32 : b) << "byte " << b;
        EXPECT_EQ(upper, b >= 'a' && b <= 'z' ? b - 32 : b) << "byte " << b;
    }
}

TEST(GroupPhoneDigits, PairsOverTheFirstTwentyDigits)
{
    struct TCase {
        std::string text;
        std::string grouped;
    } cases[] = {
        {"0123456789", "01 23 45 67 89"},
        {"01.23.45.67.89", "01 23 45 67 89"},
        {"06-12-34-56-78", "06 12 34 56 78"},
        {"+33 1 23 45 67 89", "33 12 34 56 78 9"},
        {"(0)1 23-45", "01 23 45"},
        {"123", "12 3"},
        {"12", "12"},
        {"7", "7"},
        {"abc", ""},
        {"", ""},
        {"tél. 01 ½ 23 €", "01 23"},
        {"12345678901234", "12 34 56 78 90 12 34"},
        {"123456789012345", "12 34 56 78 90 12 34 5"},
        {"12345678901234567890", "12 34 56 78 90 12 34 56 78 90"},
        {"123456789012345678901", "12 34 56 78 90 12 34 56 78 90 1"},
        {"123456789012345678901234", "12 34 56 78 90 12 34 56 78 90 1234"},
    };
    for (const auto &c : cases) {
        const std::string grouped = GroupPhoneDigits(c.text);
        EXPECT_EQ(grouped, c.grouped) << c.text;
        // The blanks put in by the first pass are not digits, so a second pass must drop them and
        // put them back in the same places.
        EXPECT_EQ(GroupPhoneDigits(grouped), grouped) << "grouping twice: " << c.text;

        const std::size_t n = static_cast<std::size_t>(
            std::count_if(c.text.begin(), c.text.end(), [](char d) { return d >= '0' && d <= '9'; }));
        // One blank follows each pair that has another digit after it, up to ten: 5 digits give (5
        // - 1) / 2 = 2 blanks, and 24 digits give 11, cut to 10, so 34 bytes in all. Zero is
        // handled apart because n is unsigned: n - 1 would wrap round and the result would be 10
        // blanks.
        const std::size_t blanks = n == 0 ? 0 : std::min<std::size_t>((n - 1) / 2, 10);
        EXPECT_EQ(grouped.size(), n + blanks) << c.text;
    }
}

// What the "Es" buttons may group: a number written with separators only.
// What an "Es" button does: only digits and separators are grouped, and
// only when the grouped number fits in the field; anything else stays as
// typed.
TEST(GroupPhoneField, GroupsOnlyWhatLosesNothing)
{
    const struct {
        const char *text;
        const char *grouped; // nullptr: left as typed
    } cases[] = {
        {"0123456789", "01 23 45 67 89"},
        {"01 23 45 67 89", "01 23 45 67 89"},
        {"01.23.45.67.89", "01 23 45 67 89"},
        {"06-12-34-56-78", "06 12 34 56 78"},
        {"01/23/45", "01 23 45"},
        {" 7 ", "7"},
        {"12345678901", "12 34 56 78 90 1"},
        // 14 digits grouped take 20 bytes, the field's room; 15 take 22.
        {"01234567890123", "01 23 45 67 89 01 23"},
        {"012345678901234", nullptr},
        {"", nullptr},
        {" - . / ", nullptr},
        {"inconnu", nullptr},
        {"+33 (0)1 23 45 67 89", nullptr},
        {"+33 1 23 45 67 89", nullptr},
        {"(0)1 23-45", nullptr},
        {"01 23 45 poste 12", nullptr},
        {"01\t23", nullptr},
        {"0\xC2\xA0"
         "1",
         nullptr}, // a no-break space
    };
    for (const auto &c : cases) {
        // The answer must be the same in all four telephone fields.
        for (const TCardField f : {cfTel1, cfTel2, cfTel3, cfTel4}) {
            const TPhoneGrouping grouping = GroupPhoneField(f, c.text);
            EXPECT_EQ(grouping.grouped, c.grouped != nullptr) << c.text;
            // The text is compared only where grouping is expected; for a refusal the flag alone
            // counts.
            if (c.grouped != nullptr) {
                EXPECT_EQ(grouping.text, c.grouped) << c.text;
            }
        }
    }
}

TEST(DateLine, DayNameTwoBlanksAndTheDate)
{
    const char *names[] = {"Dimanche", "Lundi", "Mardi", "Mecredi", "Jeudi", "Vendredi", "Samedi"};
    for (int d = 1; d <= 7; ++d) {
        // Days are numbered from 1 for Sunday to 7 for Saturday, while the array starts at 0.
        EXPECT_STREQ(DayNames[static_cast<std::size_t>(d - 1)], names[d - 1]);
        EXPECT_LE(std::string(DayNames[static_cast<std::size_t>(d - 1)]).size(), 8u);
    }

    // The third case has its date in another order: DateLine must copy the date as given, without
    // parsing it.
    struct TCase {
        int day;
        std::string date;
        std::string line;
    } cases[] = {
        {4, "03/01/2024", "Mecredi  03/01/2024"},
        {1, "07/01/2024", "Dimanche  07/01/2024"},
        {7, "2024-01-06", "Samedi  2024-01-06"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DateLine(c.day, c.date), c.line);
}

} // namespace
