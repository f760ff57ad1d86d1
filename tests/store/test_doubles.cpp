// The doubles: a labelled corpus made here (true doubles written another
// way, and look-alikes that a careful person would not merge), the reasons'
// texts, the pairs hidden, the cards an import brought, and the merge of two
// cards. The letter fold knows the capitals and the accented letters French
// names use; the window's Unicode fold is tested with the window.

#include "doubles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace cardstore;

namespace {

// Folds UTF-8 text from left to right: a letter of the table becomes its plain lower-case form, an
// ASCII capital its small letter, and other bytes pass unchanged. "Lætitia" gives "laetitia"; the
// typographic apostrophe of "O’Neil" is kept.
std::string TestFold(std::string_view text)
{
    static const std::pair<std::string_view, std::string_view> letters[] = {
        {"é", "e"}, {"É", "e"},  {"è", "e"},  {"È", "e"},  {"ê", "e"},  {"ë", "e"}, {"à", "a"},
        {"â", "a"}, {"ç", "c"},  {"Ç", "c"},  {"ô", "o"},  {"î", "i"},  {"ï", "i"}, {"ü", "u"},
        {"û", "u"}, {"œ", "oe"}, {"Œ", "oe"}, {"æ", "ae"}, {"Æ", "ae"},
    };
    std::string folded;
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto &[from, to] : letters) {
            // Near the end of the text substr returns fewer bytes than asked for, so a two-byte
            // letter cannot match there by accident.
            if (text.substr(i, from.size()) == from) {
                folded += to;
                i += from.size();
                done = true;
                break;
            }
        }
        // One byte at a time is enough here: the bytes of a multi-byte UTF-8 character lie outside
        // A to Z, so they are copied as they are and the character stays whole.
        if (!done) {
            const char c = text[i++];
            folded += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    }
    return folded;
}

using TFields = std::vector<std::pair<TCardField, std::string>>;

// Builds a card holding just the given fields, so that a test can state a whole card in one
// expression.
TCard Card(const TFields &fields)
{
    TCard card;
    for (const auto &[f, text] : fields)
        SetCardField(card, f, text);
    return card;
}

// One labelled pair of the corpus.
struct TLabelled {
    TFields first, second;
    // What the finder must answer for this pair: exactly one proposal if true, none if false.
    bool same = false; // a true double
    // Names the pair in failure messages. The value "unrelated" also decides which counter the
    // corpus test uses, so the two spellings must stay equal.
    std::string kind;
};

// Corpus takes indexes into this list and the next modulo 12, and into the towns modulo 8.
// Changing the length of a list means changing those numbers too.
const char *const FirstNames[] = {"Paul",  "Anne", "Jean-Pierre", "Hélène", "François", "Lætitia",
                                  "Chloé", "Marc", "Sophie",      "Jérôme", "Zoé",      "Benoît"};
const char *const Surnames[] = {"Ménard",   "Dupont", "O’Neil",  "Lefèvre",  "Gaillard",  "Bérénger",
                                "Rousseau", "Noël",   "Mercier", "Fournier", "Chevalier", "Lemaître"};
const char *const Towns[] = {"Paris", "Lyon", "Marseille", "Lille", "Nantes", "Rennes", "Dijon", "Brest"};

// Raises ASCII letters only: "Ménard" becomes "MéNARD". Callers that want full capitals pass the
// text through Plain first, which gives "MENARD".
std::string Upper(std::string text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

// Strips the accents TestFold knows, for a name typed without them.
std::string Plain(const std::string &text)
{
    // The fold lower-cases everything, and only the first letter is raised again: "Hélène" gives
    // "Helene", but "Jean-Pierre" gives "Jean-pierre".
    std::string plain;
    const std::string folded = TestFold(text);
    // Folding never lengthens a text, since a two-byte letter becomes one or two bytes, so the
    // folded size ends the loop. An empty text never reaches folded[0].
    for (std::size_t i = 0; i < text.size() && i < folded.size(); ++i)
        plain += (i == 0 && folded[0] >= 'a' && folded[0] <= 'z') ? char(folded[0] - 'a' + 'A') : folded[i];
    return plain;
}

// Replaces each occurrence of from, which must not be empty or the search would match for ever.
// The search resumes after the inserted text: Bracketed turns "+33 " into "+33 (0)", which
// contains "+33 " itself and would otherwise be found again without end.
std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// "06 12 34 56 78" and its other forms for the mobile or landline k.
std::string Digits(int k) { return std::to_string(50000000 + k * 7919 % 49999999); }
// Expects the eight digits that Digits gives: it adds a remainder below 49999999 to 50000000, so
// the length is constant. For k = 100, 791900 is added, which makes 50791900, and with the lead
// "06" the number reads "06 50 79 19 00".
std::string Grouped(const std::string &lead, const std::string &d)
{
    return lead + " " + d.substr(0, 2) + " " + d.substr(2, 2) + " " + d.substr(4, 2) + " " + d.substr(6, 2);
}
// The kind is the digit after the leading 0. The same kind and k give the same line in all the
// forms below, and that is what makes two cards of the corpus share a number.
std::string National(char kind, int k) { return Grouped(std::string("0") + kind, Digits(k)); }
std::string Dotted(char kind, int k) { return Replace(National(kind, k), " ", "."); }
// The leading 0 gives way to the country code: kind '6' and k = 100 give "+33 6 50 79 19 00".
std::string International(char kind, int k)
{
    const std::string d = Digits(k);
    return std::string("+33 ") + kind + " " + d.substr(0, 2) + " " + d.substr(2, 2) + " " + d.substr(4, 2) +
        " " + d.substr(6, 2);
}
std::string Zeros(char kind, int k) { return std::string("0033") + kind + Digits(k); }
// Keeps the 0 in brackets after the country code, as in "+33 (0)6 50 79 19 00". A comparison has
// to drop that 0 to meet the national form.
std::string Bracketed(char kind, int k) { return Replace(International(kind, k), "+33 ", "+33 (0)"); }

// Folding first leaves plain ASCII for the names used here, so Upper later changes every letter of
// the address. The apostrophe is removed: "Lætitia" and "O’Neil" give "laetitia.oneil@" and the
// domain.
std::string Mail(const std::string &prenom, const std::string &nom, const std::string &domain)
{
    return Replace(Replace(TestFold(prenom), " ", "-"), "’", "") + "." +
        Replace(Replace(TestFold(nom), " ", "-"), "’", "") + "@" + domain;
}

// Each of the twelve rounds adds 8 true doubles, 10 look-alikes and 8 unrelated pairs, 312 pairs
// in all. Nothing is random, so a failure comes back the same on the next run.
std::vector<TLabelled> Corpus()
{
    std::vector<TLabelled> corpus;
    const int names = 12;
    for (int i = 0; i < 12; ++i) {
        const std::string prenom = FirstNames[i % names];
        // 5 and 12 share no factor, so the twelve rounds go through all the surnames once. The
        // surname in other is the next one in the list and so always differs from nom.
        const std::string nom = Surnames[(i * 5 + 1) % names];
        const std::string other = Surnames[(i * 5 + 2) % names];
        const std::string town = Towns[i % 8];
        // Three places further in a list of eight, so never the same town as the one above.
        const std::string far = Towns[(i + 3) % 8];
        // Four places further in the list of twelve: a first name that differs from prenom in
        // every round.
        const std::string sibling = FirstNames[(i + 4) % names];
        // Gives each round its own numbers. The largest k used below is 6117, whose product with
        // 7919 is 48440523, still under the modulus in Digits, so two different values of k never
        // give the same digits.
        const int k = 100 + i;

        // True doubles, written another way.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}, {cfTel1, National('6', k)}},
                          {{cfNom, Upper(Plain(nom))}, {cfPrenom, prenom}, {cfTel2, International('6', k)}},
                          true,
                          "the same mobile, national and international"});
        // The first card has no surname at all: the shared mobile and the first name must be
        // enough.
        corpus.push_back({{{cfPrenom, prenom}, {cfTel1, Zeros('7', k)}},
                          {{cfNom, nom}, {cfPrenom, prenom}, {cfTel3, Dotted('7', k)}},
                          true,
                          "the same mobile, 0033 and dots"});
        // Here the second card holds the first name and the surname together in Nom, and the
        // number sits in another slot, Tel4 against Tel1.
        corpus.push_back({{{cfNom, nom}, {cfTel1, Bracketed('6', k)}, {cfVillePays, town}},
                          {{cfNom, prenom + " " + nom}, {cfTel4, National('6', k)}},
                          true,
                          "the same mobile, with (0)"});
        // Nom and Prenom are exchanged between the cards, so a field-by-field comparison of the
        // names would fail; the mail has to match across case and slots.
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfMail1, Mail(prenom, nom, "exemple.fr")}},
             {{cfNom, prenom}, {cfPrenom, nom}, {cfMail2, Upper(Mail(prenom, nom, "exemple.fr"))}},
             true,
             "the same mail, capitals, names swapped"});
        // The postal code in front of the town must not make "75011 Paris" and "Paris" two
        // different towns, or the pair would be taken for homonyms.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}, {cfVillePays, "75011 " + town}},
                          {{cfNom, prenom}, {cfPrenom, Upper(nom)}, {cfVillePays, town}},
                          true,
                          "the same name, swapped and in capitals"});
        // Some rounds differ more than others: "Lætitia" and "O’Neil" become "Laetitia" and
        // "O'Neil", while a name without accent, hyphen or apostrophe gives two identical cards.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}},
                          {{cfNom, Replace(Replace(nom, "’", "'"), "-", " ")},
                           {cfPrenom, Replace(Plain(prenom), "-", " ")}},
                          true,
                          "the same name, without accents, hyphens or typographic apostrophes"});
        corpus.push_back(
            {{{cfNom, nom + " " + prenom}},
             {{cfNom, Upper(nom)}, {cfPrenom, Replace(prenom, "-", " ")}, {cfRue, "3 rue Haute"}},
             true,
             "the name and first name in one field"});
        // Neither card names a person, so the shared landline counts here, unlike in the families
        // and colleagues below.
        corpus.push_back({{{cfDesignation, "Boulangerie " + nom}, {cfTel1, National('1', k)}},
                          {{cfDesignation, Upper("Boulangerie " + Plain(nom))}, {cfTel2, Dotted('1', k)}},
                          true,
                          "the same company with the same number"});

        // Look-alikes: never proposed.
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfVillePays, town}, {cfTel1, National('6', k)}},
             {{cfNom, nom}, {cfPrenom, prenom}, {cfVillePays, far}, {cfTel1, National('6', k + 500)}},
             false,
             "homonyms in other towns"});
        // The towns must be compared even behind postal codes: with the same full name on both
        // cards, they are the only thing that tells these two people apart.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}, {cfVillePays, "13001 " + town}},
                          {{cfNom, Upper(nom)}, {cfPrenom, prenom}, {cfVillePays, "29200 " + far}},
                          false,
                          "homonyms in other towns, written another way"});
        // The number matches in two forms and so does the surname; the different first names must
        // outweigh both.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}, {cfTel1, National('1', k)}},
                          {{cfNom, nom}, {cfPrenom, sibling}, {cfTel2, International('1', k)}},
                          false,
                          "a family sharing a landline and a surname"});
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfTel1, National('2', k)}, {cfRue, "8 rue Basse"}},
             {{cfNom, nom}, {cfPrenom, sibling}, {cfTel1, Dotted('2', k)}, {cfRue, "8 rue Basse"}},
             false,
             "a family: one landline, one address"});
        // Company and switchboard number are the same, but the names and the mail addresses
        // differ. Sharing a mail domain is not sharing a mail.
        corpus.push_back({{{cfDesignation, "Mercier SA"},
                           {cfNom, nom},
                           {cfPrenom, prenom},
                           {cfTel1, National('1', k + 40)},
                           {cfMail1, Mail(prenom, nom, "mercier.fr")}},
                          {{cfDesignation, "MERCIER SA"},
                           {cfNom, other},
                           {cfPrenom, sibling},
                           {cfTel1, National('1', k + 40)},
                           {cfMail1, Mail(sibling, other, "mercier.fr")}},
                          false,
                          "colleagues of one company"});
        // Without its country code the first number is 475 12 34 10 in round 0, and the second
        // without its leading 0 has the same digits. The country code must therefore take part in
        // the comparison.
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfTel1, "+32 475 12 34 " + std::to_string(10 + i)}},
             {{cfNom, other}, {cfPrenom, sibling}, {cfTel1, "04 75 12 34 " + std::to_string(10 + i)}},
             false,
             "a Belgian number and a French one with the same digits"});
        // Neither number is French, so cutting them down to their last digits would make them
        // equal. The first name is shared as well, which must not tip the balance.
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfTel1, "+44 20 7946 0" + std::to_string(100 + i)}},
             {{cfNom, other}, {cfPrenom, prenom}, {cfTel1, "+41 20 7946 0" + std::to_string(100 + i)}},
             false,
             "numbers of two other countries with the same digits"});
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}},
                          {{cfNom, nom}, {cfPrenom, sibling}},
                          false,
                          "only a surname"});
        // An absent first name is not a match: the second card could be anyone of that surname.
        corpus.push_back({{{cfNom, nom}, {cfPrenom, prenom}},
                          {{cfNom, Upper(nom)}},
                          false,
                          "only a surname, the other card without a first name"});
        corpus.push_back(
            {{{cfNom, nom}, {cfPrenom, prenom}, {cfRue, "12 rue de la Paix"}, {cfVillePays, town}},
             {{cfNom, other}, {cfPrenom, sibling}, {cfRue, "12 rue de la Paix"}, {cfVillePays, town}},
             false,
             "only an address"});

        // Unrelated cards.
        for (int u = 0; u < 8; ++u) {
            // The second card takes the next surname and the next first name, so neither name is
            // shared within a pair, even where a and b wrap round at 12.
            const int a = (i * 3 + u) % names;
            const int b = (i * 7 + u * 5 + 3) % names;
            // The two numbers are 5000 steps of k apart. As u stays below 10, k * 10 + u also
            // differs from one unrelated pair to the next.
            corpus.push_back(
                {{{cfNom, Surnames[a]}, {cfPrenom, FirstNames[b]}, {cfTel1, National('6', k * 10 + u)}},
                 {{cfNom, Surnames[(a + 1) % names]},
                  {cfPrenom, FirstNames[(b + 1) % names]},
                  {cfTel1, National('6', k * 10 + u + 5000)}},
                 false,
                 "unrelated"});
        }
    }
    return corpus;
}

// Puts each labelled pair alone in a table and counts what the finder proposes by label, so that a
// failure names the kind of pair and the totals show how far off the rules are.
TEST(Doubles, LabelledCorpus)
{
    const std::vector<TLabelled> corpus = Corpus();
    int doubles = 0, found = 0, lookAlikes = 0, proposed = 0, unrelated = 0, proposedUnrelated = 0;
    // One finder serves all the tables, so the answer for one pair must not depend on the pairs
    // looked at before.
    TDoubleFinder finder(TestFold);
    for (const TLabelled &pair : corpus) {
        // The pair needs a table to itself: the corpus reuses the same names from pair to pair,
        // and those cards would match one another.
        auto table = std::make_unique<TCardTable>();
        table->card(17) = Card(pair.first);
        table->card(604) = Card(pair.second);
        const std::vector<TDouble> pairs = finder.Find(*table);
        // The lower card number has to come first in the pair; the same two cards the other way
        // round would count as not found.
        const bool isProposed = pairs.size() == 1 && pairs[0].first == 17 && pairs[0].second == 604;
        // Two cards make one pair at most, so a second entry would be the same pair reported
        // twice, for instance once per reason.
        EXPECT_LE(pairs.size(), 1u);
        if (pair.same) {
            ++doubles;
            found += isProposed ? 1 : 0;
            EXPECT_TRUE(isProposed) << "a true double not found: " << pair.kind << ": "
                                    << FieldText(table->card(17), cfNom) << " / "
                                    << FieldText(table->card(604), cfNom);
        } else if (pair.kind != "unrelated") {
            ++lookAlikes;
            proposed += isProposed ? 1 : 0;
            // The message is built only on failure, and the empty case is covered all the same
            // before pairs[0] is read.
            EXPECT_FALSE(isProposed) << "a look-alike proposed: " << pair.kind << ": "
                                     << (pairs.empty() ? std::string() : DoubleLine(pairs[0]));
        } else {
            ++unrelated;
            proposedUnrelated += isProposed ? 1 : 0;
            // Reading pairs[0] is sound here because the message is evaluated only when isProposed
            // is true, which implies one entry.
            EXPECT_FALSE(isProposed) << DoubleLine(pairs[0]);
        }
    }
    // Printed on success too, so a change in the rules can be followed by its figures.
    std::printf("Doubles corpus: %zu pairs; true doubles found %d of %d; look-alikes proposed %d of %d; "
                "unrelated pairs proposed %d of %d\n",
                corpus.size(), found, doubles, proposed, lookAlikes, proposedUnrelated, unrelated);
    // The corpus is what the figures say it is.
    EXPECT_GE(corpus.size(), 300u);
    // Lower bounds under the real 96 doubles and 120 look-alikes. They keep the checks on found
    // and proposed from passing on a corpus that has shrunk to little or nothing.
    EXPECT_GE(doubles, 50);
    EXPECT_GE(lookAlikes, 100);
    // The floor: every true double, no look-alike.
    EXPECT_EQ(found, doubles);
    EXPECT_EQ(proposed, 0);
}

TEST(Doubles, ReasonsAndOrder)
{
    auto table = std::make_unique<TCardTable>();
    // The cards are laid out so that card order and strength disagree: the phone pair 12 and 45
    // must come before the mail pair 3 and 80, although 3 is the lowest number.
    table->card(12) = Card({{cfNom, "Ménard"}, {cfTel1, "06 12 34 56 78"}});
    table->card(45) = Card({{cfDesignation, "Chez Paul"}, {cfTel3, "+33 6 12 34 56 78"}});
    table->card(3) = Card({{cfNom, "Roux"}, {cfMail1, "a.roux@exemple.fr"}});
    table->card(80) = Card({{cfNom, "Anne"}, {cfMail2, "A.Roux@Exemple.fr"}});
    table->card(7) = Card({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
    // Only one of these two cards has a town, which is no contradiction, unlike the homonyms of
    // the corpus with two different towns.
    table->card(9) = Card({{cfNom, "Dupont"}, {cfPrenom, "Jean"}, {cfVillePays, "Brest"}});
    table->card(20) = Card({{cfNom, "Menard"}, {cfPrenom, "Paul"}});
    table->card(21) = Card({{cfNom, "Ménard"}, {cfPrenom, "Paul"}});
    TDoubleFinder finder(TestFold);
    std::vector<std::string> lines;
    for (const TDouble &pair : finder.Find(*table))
        lines.push_back(DoubleLine(pair));
    // Comparing the whole list fixes the wording, the order and the absence of other pairs. The
    // phone is quoted as card 12 writes it, and names are quoted only when they are close, not
    // identical.
    const std::vector<std::string> expected = {
        "Fiches 12 et 45 : même téléphone (06 12 34 56 78)",
        "Fiches 3 et 80 : même mail",
        "Fiches 7 et 9 : même nom et prénom",
        "Fiches 20 et 21 : nom et prénom proches (Menard Paul, Ménard Paul)",
    };
    EXPECT_EQ(lines, expected);

    // Several reasons on one line, the strongest first; the pair comes first.
    table->card(21) = Card({{cfNom, "Ménard"}, {cfPrenom, "Paul"}, {cfMail1, "pm@exemple.fr"}});
    // With a shared mail added to close names, this pair moves from last place to first, ahead of
    // the phone pair, which is still in the table.
    table->card(20) = Card({{cfNom, "Menard"}, {cfPrenom, "Paul"}, {cfMail1, "PM@exemple.fr"}});
    const std::vector<TDouble> pairs = finder.Find(*table);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(DoubleLine(pairs[0]),
              "Fiches 20 et 21 : même mail, nom et prénom proches (Menard Paul, Ménard Paul)");
}

TEST(Doubles, PairsHiddenWhereverTheyMove)
{
    auto table = std::make_unique<TCardTable>();
    table->card(2) = Card({{cfNom, "Noël"}, {cfPrenom, "Zoé"}});
    table->card(5) = Card({{cfNom, "NOEL"}, {cfPrenom, "Zoe"}});
    table->card(8) = Card({{cfNom, "Roux"}, {cfMail1, "z@exemple.fr"}});
    table->card(9) = Card({{cfNom, "Roux"}, {cfMail1, "Z@exemple.fr"}});
    TDoubleFinder finder(TestFold);
    ASSERT_EQ(finder.Find(*table).size(), 2u);
    // Hides by card number, but the checks below show that the hiding is tied to what the cards
    // hold, not to their places.
    finder.Hide(*table, 2, 5);
    std::vector<TDouble> pairs = finder.Find(*table);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, 8);
    // The two cards moved: still hidden; one of them changed: proposed again.
    SwapCards(*table, 2, 30);
    EXPECT_EQ(finder.Find(*table).size(), 1u);
    // The address plays no part in why the two cards were paired, yet changing it is enough to
    // bring the pair back, so the count returns to 2.
    SetCardField(table->card(30), cfRue, "1 place Neuve");
    EXPECT_EQ(finder.Find(*table).size(), 2u);
}

TEST(Doubles, TheCardsAnImportBrought)
{
    auto table = std::make_unique<TCardTable>();
    table->card(1) = Card({{cfNom, "Ménard"}, {cfPrenom, "Paul"}});
    table->card(2) = Card({{cfNom, "Roux"}, {cfTel1, "06 11 22 33 44"}});
    table->card(3) = Card({{cfNom, "Dupont"}, {cfPrenom, "Anne"}});
    // Read now: two look like cards there, and 12 and 13 like each other.
    table->card(10) = Card({{cfNom, "MENARD"}, {cfPrenom, "Paul"}});
    // Only the number links this card to card 2: the names "R." and "Roux" differ, and so do the
    // slots and the forms of the number.
    table->card(11) = Card({{cfNom, "R."}, {cfTel2, "+33 6 11 22 33 44"}});
    table->card(12) = Card({{cfNom, "Neuf"}, {cfMail1, "n@exemple.fr"}});
    table->card(13) = Card({{cfNom, "Neuf"}, {cfMail1, "N@exemple.fr"}});
    TDoubleFinder finder(TestFold);
    // Counts cards 10 and 11, which resemble cards 1 and 2. Cards 12 and 13 resemble only each
    // other, both are in the list given, and so neither counts.
    EXPECT_EQ(finder.CountLookAlikes(*table, {10, 11, 12, 13}), 2);
    EXPECT_EQ(finder.CountLookAlikes(*table, {}), 0);
}

// --- The merge ---------------------------------------------------------------

TEST(Merge, DefaultsKeepEveryValue)
{
    // Each field of the two cards tests one outcome: kept, taken over, recognised as the same,
    // moved to a free slot, or added to the comment.
    const TCard first = Card({{cfNom, "Ménard"},
                              {cfPrenom, "Paul"},
                              {cfTel1, "06 12 34 56 78"},
                              {cfTel2, "01 45 67 89 10"},
                              {cfRue, "3 rue Haute"},
                              {cfMail1, "paul@exemple.fr"}});
    const TCard second = Card({{cfNom, "MENARD"},
                               {cfPrenom, "Paul"},
                               {cfTel1, "+33 6 12 34 56 78"},
                               {cfTel2, "04 78 00 11 22"},
                               {cfRue, "8 rue Basse"},
                               {cfVillePays, "Lyon"},
                               {cfMail1, "PAUL@exemple.fr"},
                               {cfMail2, "pm@travail.fr"}});
    const TMergeChoice choice = DefaultMergeChoice(first, second);
    // Where both cards have a text the first one wins; the second is chosen only for a field the
    // first leaves empty, such as the town.
    EXPECT_FALSE(choice.fromSecond[FieldIndex(cfNom)]);
    EXPECT_TRUE(choice.fromSecond[FieldIndex(cfVillePays)]);
    // The fold lets the merge see "MENARD" and "Ménard" as one value, so the second spelling is
    // not saved anywhere.
    const TMerge merge = MergeCards(TestFold, first, second, choice);
    EXPECT_EQ(FieldText(merge.card, cfNom), "Ménard");
    EXPECT_EQ(FieldText(merge.card, cfVillePays), "Lyon");
    EXPECT_EQ(FieldText(merge.card, cfTel1), "06 12 34 56 78");
    EXPECT_EQ(FieldText(merge.card, cfTel2), "01 45 67 89 10");
    EXPECT_EQ(FieldText(merge.card, cfTel3), "04 78 00 11 22"); // a free slot
    EXPECT_EQ(FieldText(merge.card, cfMail1), "paul@exemple.fr");
    EXPECT_EQ(FieldText(merge.card, cfMail2), "pm@travail.fr");
    // Both cards have an address and there is only one field for it, so the second one goes to the
    // comment. The exact text also shows that nothing else was added there.
    EXPECT_EQ(FieldText(merge.card, cfCommentaire), "8 rue Basse");
    EXPECT_TRUE(merge.unplaced.empty());
    EXPECT_TRUE(merge.dropped.empty());
}

// Only blanks around a field's text are nothing: a tab is the field's own
// text, as the vCard export writes it into FN, so a field holding a tab is
// not empty for the merge and keeps it.
TEST(Merge, ATabIsTheFieldsOwnTextNotABlank)
{
    const TCard first = Card({{cfNom, "Ménard"}, {cfRue, "\t"}, {cfVillePays, "  "}});
    const TCard second = Card({{cfNom, "Ménard"}, {cfRue, "8 rue Basse"}, {cfVillePays, "Lyon"}});
    const TMergeChoice choice = DefaultMergeChoice(first, second);
    // The tab counts as a text of the first card, so the second card's address does not replace
    // it, whereas the two spaces in the town below count as nothing.
    EXPECT_FALSE(choice.fromSecond[FieldIndex(cfRue)]);
    EXPECT_TRUE(choice.fromSecond[FieldIndex(cfVillePays)]);
}

TEST(Merge, WhatFindsNoRoomIsListed)
{
    // Leaves no way out for a fifth number: the four phone slots are taken, and the 45 characters
    // in the comment leave too little room for it.
    const TCard first = Card({{cfCommentaire, std::string(45, 'c')},
                              {cfTel1, "01 11 11 11 11"},
                              {cfTel2, "01 22 22 22 22"},
                              {cfTel3, "01 33 33 33 33"},
                              {cfTel4, "01 44 44 44 44"},
                              {cfRue, "3 rue Haute"}});
    const TCard second = Card({{cfTel1, "01 55 55 55 55"}, {cfRue, "8 rue Basse"}, {cfCategorie, "Amis"}});
    TMergeChoice choice = DefaultMergeChoice(first, second);
    // Gives up the second address on purpose. It must then be listed in dropped, a choice made,
    // and not in unplaced, which is for texts that found no room.
    choice.keepOther[FieldIndex(cfRue)] = false;
    const TMerge merge = MergeCards(TestFold, first, second, choice);
    // The counts are asserted, not just expected, because the entries are read by index right
    // after.
    ASSERT_EQ(merge.unplaced.size(), 1u);
    EXPECT_EQ(merge.unplaced[0].field, cfTel1);
    EXPECT_EQ(merge.unplaced[0].text, "01 55 55 55 55");
    ASSERT_EQ(merge.dropped.size(), 1u);
    EXPECT_EQ(merge.dropped[0].text, "8 rue Basse");
    EXPECT_EQ(FieldText(merge.card, cfCategorie), "Amis");
}

} // namespace

namespace {

// The second card's number in a slot the first has empty, and on the first
// card already in another slot: not copied a second time.
TEST(Merge, ANumberOnBothCardsOnce)
{
    const TCard first = Card({{cfNom, "Ménard"}, {cfTel1, "06 12 34 56 78"}, {cfMail2, "pm@exemple.fr"}});
    const TCard second = Card({{cfNom, "MENARD"},
                               {cfTel2, "+33 6 12 34 56 78"},
                               {cfTel3, "04 78 00 11 22"},
                               {cfMail1, "PM@exemple.fr"}});
    const TMerge merge = MergeCards(TestFold, first, second, DefaultMergeChoice(first, second));
    EXPECT_EQ(FieldText(merge.card, cfTel1), "06 12 34 56 78");
    // The slot is empty on the first card, and yet the second card's number is not copied into it,
    // as it is the number already in Tel1 in its international form.
    EXPECT_EQ(FieldText(merge.card, cfTel2), "");
    // A number that is new keeps its own slot when that is free; it does not move up into the
    // empty Tel2.
    EXPECT_EQ(FieldText(merge.card, cfTel3), "04 78 00 11 22");
    EXPECT_EQ(FieldText(merge.card, cfMail1), "");
    EXPECT_EQ(FieldText(merge.card, cfMail2), "pm@exemple.fr");
    // Repeated values are not leftovers: neither the number, the mail nor the other spelling of
    // the name ends up in the comment.
    EXPECT_EQ(FieldText(merge.card, cfCommentaire), "");
}

} // namespace
