// Names and numbers as a user takes them: the telephone rules, the name fold
// and the mail key, each a table. The letter fold here knows the ASCII
// capitals and é, É, œ, Œ; the window's Unicode fold is tested with the window.

#include "cardkeys.h"
#include "storetest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace cardstore;
using storetest::TestFold;

namespace {

std::string Dotted(std::string text)
{
    for (char &c : text) {
        if (c == ' ')
            c = '.';
    }
    return text;
}

struct TPhoneCase {
    const char *text;
    const char *international; // nullptr: not a number
    const char *national;
    bool mobile;
};

TEST(PhoneNumbers, ReadAsOneNumber)
{
    const TPhoneCase cases[] = {
        // One French mobile, however written.
        {"06 12 34 56 78", "33612345678", "0612345678", true},
        {"0612345678", "33612345678", "0612345678", true},
        {"06.12.34.56.78", "33612345678", "0612345678", true},
        {"06-12-34-56-78", "33612345678", "0612345678", true},
        {"+33 6 12 34 56 78", "33612345678", "0612345678", true},
        {"+33612345678", "33612345678", "0612345678", true},
        {"0033612345678", "33612345678", "0612345678", true},
        {"+33 (0)6 12 34 56 78", "33612345678", "0612345678", true},
        {"Tél. 06 12 34 56 78 (bureau)", "33612345678", "0612345678", true},
        // French landlines and other numbers: not mobiles.
        {"01 45 67 89 10", "33145678910", "0145678910", false},
        {"+33 (0)1 45 67 89 10", "33145678910", "0145678910", false},
        {"04/78/00/11/22", "33478001122", "0478001122", false},
        {"09 72 10 20 30", "33972102030", "0972102030", false},
        // Other countries, written with their code.
        {"+44 20 7946 0958", "442079460958", "02079460958", false},
        {"+32 475 12 34 56", "32475123456", "0475123456", true},
        {"0041 44 668 18 00", "41446681800", "0446681800", false},
        {"+1 212 555 0123", "12125550123", "12125550123", false}, // 1, the trunk prefix
        // Texts that are not numbers, and numbers too short or too long.
        {"", nullptr, nullptr, false},
        {"bureau", nullptr, nullptr, false},
        {"12 rue de la Paix", nullptr, nullptr, false},
        {"01 99", nullptr, nullptr, false},
        {"0612", nullptr, nullptr, false},
        {"3615", nullptr, nullptr, false},
        {"06 12 34 56 78 90 12 34", nullptr, nullptr, false},
        {"+33 6 12", nullptr, nullptr, false},
    };
    for (const TPhoneCase &c : cases) {
        const std::optional<TPhoneNumber> phone = ReadPhoneNumber(c.text);
        if (!c.international) {
            EXPECT_FALSE(phone) << '"' << c.text << "\" read as " << phone->international;
            continue;
        }
        ASSERT_TRUE(phone) << '"' << c.text << '"';
        EXPECT_EQ(phone->international, c.international) << '"' << c.text << '"';
        EXPECT_EQ(phone->national, c.national) << '"' << c.text << '"';
        EXPECT_EQ(IsMobile(*phone), c.mobile) << '"' << c.text << '"';
    }
}

// French numbers written the French way are read without libphonenumber's
// pattern matching: the same numbers as it reads, for every first digit and
// every writing.
TEST(PhoneNumbers, FrenchNumbersAsLibphonenumberReadsThem)
{
    for (int first = 1; first <= 9; ++first) {
        for (const char *rest : {"12345678", "00000000", "99999999", "45678910"}) {
            const std::string digits = "0" + std::to_string(first) + rest;
            const std::string spaced = digits.substr(0, 2) + " " + digits.substr(2, 2) + " " +
                digits.substr(4, 2) + " " + digits.substr(6, 2) + " " + digits.substr(8, 2);
            const std::optional<TPhoneNumber> library = ReadPhoneNumberByLibrary(digits);
            ASSERT_TRUE(library) << digits;
            for (const std::string &text : {digits, spaced, Dotted(spaced)}) {
                const std::optional<TPhoneNumber> quick = ReadPhoneNumber(text);
                ASSERT_TRUE(quick) << text;
                EXPECT_EQ(quick->international, library->international) << text;
                EXPECT_EQ(quick->national, library->national) << text;
            }
        }
    }
}

TEST(NameFold, ForMatching)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Ménard", "menard"},
        {"MENARD", "menard"},
        {"O’Neil", "o'neil"},
        {"O'Neil", "o'neil"},
        {"OʼNeil", "o'neil"},
        {"Jean-Pierre", "jean pierre"},
        {"Jean Pierre", "jean pierre"},
        {"  Jean \t  Pierre  ", "jean pierre"},
        {"Jean‑Pierre", "jean pierre"},      // non-breaking hyphen
        {"Marie–Claire", "marie claire"},    // en dash
        {"Jean\u00A0Pierre", "jean pierre"}, // no-break space
        {"Lœtitia", "loetitia"},
        {"-", ""},
        {"", ""},
    };
    for (const auto &[text, folded] : cases)
        EXPECT_EQ(FoldForMatching(TestFold, text), folded) << '"' << text << '"';
}

TEST(NameFold, NameAndFirstNameInEitherOrder)
{
    struct TCase {
        const char *nom, *prenom, *key;
    } cases[] = {
        {"Dupont", "Jean-Pierre", "dupont jean pierre"},
        {"Jean Pierre", "DUPONT", "dupont jean pierre"},
        {"Dupont Jean Pierre", "", "dupont jean pierre"},
        {"", "Jean-Pierre Dupont", "dupont jean pierre"},
        {"Ménard", "Paul", "menard paul"},
        {"Paul", "Menard", "menard paul"},
        {"O’Neil", "Mary", "mary o'neil"},
        {"Dupont", "", "dupont"},
        {"", "", ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(NameKey(TestFold, c.nom, c.prenom), c.key) << c.nom << " / " << c.prenom;
}

TEST(MailKey, WithoutCapitalsOrBlanks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Paul.Menard@Exemple.FR", "paul.menard@exemple.fr"},
        {"  paul.menard@exemple.fr ", "paul.menard@exemple.fr"},
        {"paul.menard", ""},
        {"@exemple.fr", ""},
        {"paul@", ""},
        {"", ""},
    };
    for (const auto &[text, key] : cases)
        EXPECT_EQ(MailKey(text), key) << '"' << text << '"';
}

} // namespace
