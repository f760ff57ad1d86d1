// The forgiving search: words, telephone digits, the first field that
// matched, card order, and the folded texts kept between keystrokes. The
// fold here knows the 26 ASCII capitals and three letters of its own; the
// window's real Unicode fold is tested with the window.

#include "cardfinder.h"
#include "storetest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace cardstore;
using storetest::MakeCard;
using storetest::TestFold;

namespace {

std::unique_ptr<TCardTable> Fixture()
{
    auto table = std::make_unique<TCardTable>();
    table->card(3) =
        MakeCard({{cfNom, "Ménard"}, {cfPrenom, "Paul"}, {cfTel1, "06 12 34 56 78"}, {cfTel2, "01 99"}});
    table->card(7) = MakeCard({{cfDesignation, "Société Générale"}, {cfRue, "12 rue de la Paix"}});
    table->card(12) = MakeCard({{cfNom, "Dupont"},
                                {cfPrenom, "Anne"},
                                {cfTel2, "01.45.67.89.10"},
                                {cfMail1, "anne.dupont@exemple.fr"}});
    table->card(20) =
        MakeCard({{cfCommentaire, "bœuf bourguignon"}, {cfNom, "Anne"}, {cfTel3, "03-21/00 11 22"}});
    table->card(999) = MakeCard({{cfNom, "MENARD"}, {cfVillePays, "Paris"}, {cfTel4, "0612"}});
    // Text bytes left after a field's end: looked at by no search.
    table->card(500) = MakeCard({{cfRue, "menard rue longue"}});
    SetCardField(table->card(500), cfRue, "rue");
    return table;
}

using TFound = std::vector<std::pair<int, TCardField>>;

TFound Found(const std::vector<TFoundCard> &found)
{
    TFound pairs;
    for (const TFoundCard &card : found)
        pairs.push_back({card.card, card.field});
    return pairs;
}

TEST(CardFinder, WordsAgainstCards)
{
    struct TCase {
        const char *text;
        TFound found;
    } cases[] = {
        {"menard", {{3, cfNom}, {999, cfNom}}},
        {"MÉNARD", {{3, cfNom}, {999, cfNom}}},
        {"Ménard paul", {{3, cfNom}}},
        {"paul ménard", {{3, cfNom}}},
        {"  paul \t menard  ", {{3, cfNom}}},
        {"societe", {{7, cfDesignation}}},
        {"boeuf", {{20, cfCommentaire}}},
        {"BŒUF", {{20, cfCommentaire}}},
        // Several words in several fields: each word anywhere in the card.
        {"anne dupont", {{12, cfNom}}},
        {"anne", {{12, cfPrenom}, {20, cfNom}}},
        {"anne exemple", {{12, cfPrenom}}},
        {"anne paix", {}},
        // Only inside one field: not across two of them.
        {"menardpaul", {}},
        {"dpaul", {}},
        // Digits against telephone numbers, whatever the separators.
        {"0612", {{3, cfTel1}, {999, cfTel4}}},
        {"06.12", {{3, cfTel1}, {999, cfTel4}}},
        {"06-12", {{3, cfTel1}, {999, cfTel4}}},
        {"06/12", {{3, cfTel1}, {999, cfTel4}}},
        {"06 12", {{3, cfTel1}, {999, cfTel4}}}, // two words: "06" and "12"
        {"06 12 34", {{3, cfTel1}}},
        {"12", {{3, cfTel1}, {7, cfRue}, {20, cfTel3}, {999, cfTel4}}},
        {"0145678910", {{12, cfTel2}}},
        {"1.45", {{12, cfTel2}}},
        {"0321001122", {{20, cfTel3}}},
        {"5678", {{3, cfTel1}, {12, cfTel2}}},
        // A number in its national or international form, in any grouping.
        {"+33612345678", {{3, cfTel1}}},
        {"33612", {{3, cfTel1}}},
        {"0033 6 12", {{3, cfTel1}}},
        {"+33 (0)6 12 34", {{3, cfTel1}}},
        {"+33 6", {{3, cfTel1}, {40, cfTel2}}},
        {"0698", {{40, cfTel2}}},
        {"06 98 76", {{40, cfTel2}}},
        {"+3369876", {{40, cfTel2}}},
        {"698765432", {{40, cfTel2}}},
        // Typed with + or 00, a number is international: "+0612" is none.
        {"+0612", {}},
        {"00612", {}},
        // Digits go through telephone numbers only, not across two of them.
        {"7801", {}},
        // A digit word also matches as it is written, in any field.
        {"12 rue", {{7, cfRue}}},
        // A word with letters keeps its dots as written.
        {"a.dupont", {}},
        {"anne.dupont", {{12, cfMail1}}},
        // Apostrophes as one, hyphens and blanks as one.
        {"o'neil", {{40, cfNom}}},
        {"o’neil", {{40, cfNom}}},
        {"jean-pierre", {{40, cfPrenom}}},
        {"jean pierre o'neil", {{40, cfNom}}},
        {"pierre-jean", {{40, cfPrenom}}},
        // The first field that holds any word, in record order.
        {"paris menard", {{999, cfNom}}},
        {"paul 0612", {{3, cfPrenom}}},
        {"generale rue", {{7, cfDesignation}}},
        // Nothing and no words.
        {"zzz", {}},
        {"menard zzz", {}},
        {"", {}},
        {"   ", {}},
        {"longue", {}},
    };
    const auto table = Fixture();
    table->card(40) = MakeCard({{cfNom, "O’Neil"}, {cfPrenom, "Jean Pierre"}, {cfTel2, "+33 6 98 76 54 32"}});
    TCardFinder finder(TestFold);
    for (const TCase &c : cases)
        EXPECT_EQ(Found(finder.Find(*table, c.text)), c.found) << '"' << c.text << '"';
}

// Empty fields are never folded; a card is folded again only after its bytes
// changed, and what it holds then is what is found.
TEST(CardFinder, FoldsEachCardAgainOnlyWhenItChanged)
{
    auto table = Fixture();
    std::vector<std::string> folded;
    TCardFinder finder([&folded](std::string_view text) {
        folded.emplace_back(text);
        return TestFold(text);
    });
    EXPECT_EQ(Found(finder.Find(*table, "paul")), (TFound{{3, cfPrenom}}));
    EXPECT_EQ(folded.size(), 1u + 4 + 2 + 4 + 3 + 3 + 1); // the text and the 17 fields
    folded.clear();

    SetCardField(table->card(3), cfPrenom, "Pierre");
    SetCardField(table->card(4), cfCategorie, "Paul");
    EXPECT_EQ(Found(finder.Find(*table, "paul")), (TFound{{4, cfCategorie}}));
    EXPECT_EQ(folded,
              (std::vector<std::string>{"paul", "Ménard", "Pierre", "06 12 34 56 78", "01 99", "Paul"}));
    folded.clear();

    EXPECT_EQ(Found(finder.Find(*table, "PIERRE")), (TFound{{3, cfPrenom}}));
    EXPECT_EQ(folded, std::vector<std::string>{"PIERRE"});

    EmptyAllCards(*table);
    EXPECT_EQ(Found(finder.Find(*table, "paul")), TFound{});
}

TEST(CardFinder, AFoundCardsLine)
{
    struct TCase {
        TCard card;
        TCardField field;
        const char *line;
    } cases[] = {
        {MakeCard({{cfNom, "Ménard"}, {cfPrenom, "Paul"}}), cfNom, "Ménard Paul"},
        {MakeCard({{cfNom, "Ménard"}, {cfPrenom, "Paul"}}), cfPrenom, "Ménard Paul"},
        {MakeCard({{cfNom, "Ménard"}, {cfTel1, "06 12"}}), cfTel1, "Ménard — Tel1 : 06 12"},
        {MakeCard({{cfPrenom, "Paul"}, {cfMail2, "p@x.fr"}}), cfMail2, "Paul — Mail2 : p@x.fr"},
        {MakeCard({{cfDesignation, "Mairie"}, {cfVillePays, "Lille"}}), cfVillePays,
         "Mairie — Ville & Pays : Lille"},
        {MakeCard({{cfDesignation, "Mairie"}}), cfDesignation, "Mairie"},
        {MakeCard({{cfDesignation, "Pharmacie"}, {cfNom, "Roux"}, {cfPrenom, "Léa"}}), cfDesignation,
         "Roux Léa — Pharmacie"},
        {MakeCard({{cfDesignation, "Pharmacie"}, {cfNom, "Roux"}, {cfRue, "rue Haute"}}), cfRue,
         "Roux — Pharmacie — Rue : rue Haute"},
        {MakeCard({{cfCommentaire, "bœuf"}}), cfCommentaire, "Commentaire : bœuf"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(FoundCardText(c.card, c.field), c.line);
}

} // namespace
