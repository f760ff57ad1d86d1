#include "mailing.h"

#include "datafile.h"
#include "platform.h"
#include "utf8scan.h"

#include <algorithm>
#include <cstdint>

namespace cardstore {

namespace {

// --- UTF-8 ------------------------------------------------------------------------

// The characters of text; a byte that starts no character, and the half
// character that the byte cut of a full field may leave at its end, read as
// nothing.
std::u32string Decode(std::string_view text)
{
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t more = b < 0x80 ? 0
            : (b & 0xE0) == 0xC0          ? 1
            : (b & 0xF0) == 0xE0          ? 2
            : (b & 0xF8) == 0xF0          ? 3
                                          : 4;
        if (more == 4) {
            ++i;
            continue;
        }
        if (i + more >= text.size() && more > 0)
            break;
        char32_t c = more == 0 ? b : b & (0x3F >> more);
        bool good = true;
        for (std::size_t k = 1; k <= more && good; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            good = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (good)
            out += c;
        i += good ? more + 1 : 1;
    }
    return out;
}

std::string Encode(const std::u32string &text)
{
    std::string out;
    for (const char32_t c : text)
        AppendCodePoint(c, out);
    return out;
}

char32_t Upper(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: capital and small letters in pairs, the capital on
    // the even code from U+0100, on the odd one from U+0139 and U+0179.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~char32_t(1);
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    return c;
}

// The letters without their accents of U+00C0..U+00FF and U+0100..U+017F;
// "*" where the character is no letter.
constexpr const char *Latin1Bases[] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "*", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "*", "o", "u", "u", "u", "u", "y", "th", "y",
};
constexpr const char *ExtendedABases = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"
                                       "??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTt"
                                       "UuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof("AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"
                     "??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTt"
                     "UuUuUuUuUuUuWwYyYZzZzZzs") == 0x80 + 1,
              "one letter for each of U+0100..U+017F");

// The character as La Poste's last lines write it: capitals without accents.
void AppendPostal(char32_t c, std::string &out)
{
    const char *base = nullptr;
    char single[2] = {0, 0};
    if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) {
        base = Latin1Bases[c - 0xC0];
    } else if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x132 || c == 0x133)
            base = "IJ";
        else if (c == 0x152 || c == 0x153)
            base = "OE";
        else {
            single[0] = ExtendedABases[c - 0x100];
            base = single;
        }
    }
    if (!base) {
        AppendCodePoint(Upper(c), out);
        return;
    }
    for (const char *p = base; *p; ++p)
        out += (*p >= 'a' && *p <= 'z') ? char(*p - 0x20) : *p;
}

// --- The lines ----------------------------------------------------------------------

bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x202F; }

// Marks the sorting machines read as noise from the street line on; the
// apostrophe and the hyphen belong to names ("l'Église", "Saint-Denis").
bool IsPunctuation(char32_t c)
{
    switch (c) {
    case ',':
    case '.':
    case ';':
    case ':':
    case '!':
    case '?':
    case '"':
    case '(':
    case ')':
    case '[':
    case ']':
    case '*':
    case '_':
    case 0xAB:
    case 0xBB:
    case 0x2026:
    case 0x201C:
    case 0x201D: return true;
    default: return false;
    }
}

// The words of text, punctuation read as blanks.
std::vector<std::u32string> Words(const std::u32string &text, bool dropPunctuation)
{
    std::vector<std::u32string> words;
    std::u32string word;
    for (const char32_t c : text) {
        if (IsBlank(c) || (dropPunctuation && IsPunctuation(c)) || c < 0x20) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::u32string Join(const std::vector<std::u32string> &words, std::size_t from = 0,
                    std::size_t to = std::u32string::npos)
{
    std::u32string out;
    for (std::size_t i = from; i < words.size() && i < to; ++i) {
        if (!out.empty())
            out += U' ';
        out += words[i];
    }
    return out;
}

std::u32string Field(const TCard &card, TCardField f)
{
    return Join(Words(Decode(FieldText(card, f)), false));
}

std::string Postal(const std::u32string &text)
{
    std::string out;
    for (const char32_t c : text)
        AppendPostal(c, out);
    return out;
}

bool AllDigits(std::u32string_view text)
{
    return !text.empty() &&
        std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= '0' && c <= '9'; });
}

bool HasDigit(const std::u32string &text)
{
    return std::any_of(text.begin(), text.end(), [](char32_t c) { return c >= '0' && c <= '9'; });
}

// The countries whose letters stand before a postcode ("B-1000"), and those
// written after the town without a comma ("Liège Belgique"), as Postal
// writes them.
struct TCountryPrefix {
    const char *prefix;
    const char *country;
};
constexpr TCountryPrefix CountryPrefixes[] = {
    {"F", "FRANCE"},  {"B", "BELGIQUE"}, {"CH", "SUISSE"},  {"L", "LUXEMBOURG"}, {"D", "ALLEMAGNE"},
    {"E", "ESPAGNE"}, {"I", "ITALIE"},   {"P", "PORTUGAL"}, {"MC", "MONACO"},    {"NL", "PAYS BAS"},
};
constexpr const char *CountryNames[] = {"FRANCE",   "BELGIQUE",    "SUISSE",   "LUXEMBOURG", "ALLEMAGNE",
                                        "ESPAGNE",  "ITALIE",      "PORTUGAL", "MONACO",     "ANDORRE",
                                        "PAYS BAS", "ROYAUME UNI", "CANADA"};

// A postcode word: digits, or a country's letters, a hyphen and digits. The
// digits and the country (empty when none) through the out parameters.
bool PostcodeWord(const std::u32string &word, std::u32string &digits, std::string &country)
{
    const std::size_t dash = word.find(U'-');
    if (dash == std::u32string::npos) {
        if (!AllDigits(word) || word.size() < 3 || word.size() > 6)
            return false;
        digits = word;
        country.clear();
        return true;
    }
    const std::u32string rest = word.substr(dash + 1);
    if (!AllDigits(rest) || rest.size() < 3 || rest.size() > 6)
        return false;
    const std::string prefix = Postal(word.substr(0, dash));
    for (const TCountryPrefix &p : CountryPrefixes) {
        if (prefix == p.prefix) {
            digits = rest;
            country = p.country;
            return true;
        }
    }
    return false;
}

struct TTownLines {
    std::string town;    // "75011 PARIS"
    std::string country; // "" in France
    bool postcode = false;
    bool townName = false;
};

TTownLines ReadTown(const std::u32string &villePays)
{
    TTownLines out;
    std::u32string rest = villePays;
    std::string country;
    // "Ville, Pays": the country after the last comma, unless digits stand
    // there ("Paris, 75011").
    const std::size_t comma = rest.rfind(U',');
    if (comma != std::u32string::npos) {
        const std::u32string after = Join(Words(rest.substr(comma + 1), true));
        if (!HasDigit(after)) {
            country = Postal(after);
            rest = rest.substr(0, comma);
        }
    }
    std::vector<std::u32string> words = Words(rest, true);
    // A known country after the town without a comma.
    if (country.empty() && words.size() >= 2) {
        for (std::size_t take = 2; take >= 1; --take) {
            if (words.size() <= take)
                continue;
            const std::string tail = Postal(Join(words, words.size() - take));
            const bool known = std::any_of(std::begin(CountryNames), std::end(CountryNames),
                                           [&tail](const char *name) { return tail == name; });
            if (known) {
                country = tail;
                words.resize(words.size() - take);
                break;
            }
        }
    }
    std::u32string digits;
    std::string prefixCountry;
    if (!words.empty() && PostcodeWord(words.front(), digits, prefixCountry)) {
        words.erase(words.begin());
    } else if (!words.empty() && PostcodeWord(words.back(), digits, prefixCountry)) {
        words.pop_back();
    }
    if (country.empty())
        country = prefixCountry;
    if (country == "FRANCE")
        country.clear();
    // In France a postcode is five digits; abroad any digits stand for one,
    // the country's own way of writing it kept ("SW1A 1AA").
    out.postcode = country.empty() ? digits.size() == 5 : !digits.empty() || HasDigit(Join(words));
    out.townName = !words.empty();
    const std::u32string town =
        digits.empty() ? Join(words) : digits + (words.empty() ? U"" : U" " + Join(words));
    out.town = Postal(town);
    out.country = country;
    return out;
}

// The street in at most two lines, cut at a blank; false when it does not
// go into two.
bool StreetLines(const std::u32string &street, std::vector<std::string> &lines)
{
    if (int(street.size()) <= AddressLineMax) {
        lines.push_back(Encode(street));
        return true;
    }
    std::size_t cut = street.rfind(U' ', std::size_t(AddressLineMax));
    if (cut == std::u32string::npos || cut == 0) {
        lines.push_back(Encode(street));
        return false;
    }
    const std::u32string second = street.substr(cut + 1);
    lines.push_back(Encode(street.substr(0, cut)));
    lines.push_back(Encode(second));
    return int(second.size()) <= AddressLineMax;
}

const char *FaultText(TAddressFault fault)
{
    switch (fault) {
    case TAddressFault::NoAddress: return "pas d'adresse";
    case TAddressFault::NoRecipient: return "pas de destinataire";
    case TAddressFault::NoStreet: return "pas de rue";
    case TAddressFault::NoPostcode: return "pas de code postal";
    case TAddressFault::NoTown: return "pas de ville";
    case TAddressFault::NameTooLong: return "nom trop long";
    case TAddressFault::DesignationTooLong: return "désignation trop longue";
    case TAddressFault::StreetTooLong: return "rue trop longue";
    case TAddressFault::TownTooLong: return "ligne de la ville trop longue";
    case TAddressFault::DoesNotFit: return "ne tient pas sur l'étiquette";
    }
    return "";
}

} // namespace

std::string Utf8UpperCase(std::string_view text)
{
    std::string out;
    for (const char32_t c : Decode(text))
        AppendCodePoint(Upper(c), out);
    return out;
}

std::string Utf8PostalCase(std::string_view text) { return Postal(Decode(text)); }

int Utf8Length(std::string_view text) { return int(Decode(text).size()); }

bool HasAddress(const TCard &card)
{
    return !Field(card, cfRue).empty() || !Field(card, cfVillePays).empty();
}

TAddressBlock AddressBlock(const TCard &card)
{
    TAddressBlock block;
    auto fault = [&block](TAddressFault f) { block.faults.push_back(f); };
    const std::u32string nom = Field(card, cfNom);
    const std::u32string prenom = Field(card, cfPrenom);
    const std::u32string designation = Field(card, cfDesignation);

    std::string name = Encode(prenom);
    if (!nom.empty())
        name += (name.empty() ? "" : " ") + Utf8UpperCase(Encode(nom));
    if (!name.empty()) {
        block.lines.push_back(name);
        if (Utf8Length(name) > AddressLineMax)
            fault(TAddressFault::NameTooLong);
    }
    if (!designation.empty()) {
        block.lines.push_back(Encode(designation));
        if (int(designation.size()) > AddressLineMax)
            fault(TAddressFault::DesignationTooLong);
    }
    if (block.lines.empty())
        fault(TAddressFault::NoRecipient);

    if (!HasAddress(card)) {
        fault(TAddressFault::NoAddress);
        return block;
    }
    const std::u32string street = Join(Words(Decode(FieldText(card, cfRue)), true));
    if (street.empty())
        fault(TAddressFault::NoStreet);
    else if (!StreetLines(street, block.lines))
        fault(TAddressFault::StreetTooLong);

    const TTownLines town = ReadTown(Decode(FieldText(card, cfVillePays)));
    if (!town.postcode)
        fault(TAddressFault::NoPostcode);
    else if (!town.townName)
        fault(TAddressFault::NoTown);
    if (!town.town.empty()) {
        block.lines.push_back(town.town);
        if (Utf8Length(town.town) > AddressLineMax)
            fault(TAddressFault::TownTooLong);
    }
    if (!town.country.empty())
        block.lines.push_back(town.country);
    return block;
}

std::string AddressFaultLine(int card, const std::vector<TAddressFault> &faults)
{
    std::string line = "  Fiche " + std::to_string(card) + " : ";
    for (std::size_t i = 0; i < faults.size(); ++i)
        line += (i ? ", " : "") + std::string(FaultText(faults[i]));
    return line + ".   ";
}

std::vector<int> MailingCards(const TCardTable &table, const TMailingSelection &selection,
                              const TTextOrder &compare)
{
    std::vector<int> cards;
    const std::vector<int> order = selection.directoryOrder ? DirectoryOrder(table, compare) : [&table] {
        std::vector<int> all;
        for (int n = 1; n <= CardCount; ++n) {
            if (!IsCardEmpty(table.card(n)))
                all.push_back(n);
        }
        return all;
    }();
    for (const int n : order) {
        const TCard &card = table.card(n);
        bool take = false;
        switch (selection.which) {
        case TMailingCards::WithAddress: take = HasAddress(card); break;
        case TMailingCards::Category:
            take = !selection.category.empty() &&
                compare(Encode(Field(card, cfCategorie)),
                        Encode(Join(Words(Decode(selection.category), false)))) == 0;
            break;
        case TMailingCards::Current: take = n == selection.current; break;
        case TMailingCards::Range: take = n >= selection.from && n <= selection.to; break;
        }
        if (take)
            cards.push_back(n);
    }
    return cards;
}

std::vector<std::string> MailingCategories(const TCardTable &table, const TTextOrder &compare)
{
    std::vector<std::string> categories;
    for (int n = 1; n <= CardCount; ++n) {
        const std::string category = Encode(Field(table.card(n), cfCategorie));
        if (category.empty())
            continue;
        const bool known = std::any_of(categories.begin(), categories.end(),
                                       [&](const std::string &c) { return compare(c, category) == 0; });
        if (!known)
            categories.push_back(category);
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [&compare](const std::string &a, const std::string &b) { return compare(a, b) < 0; });
    return categories;
}

std::string MailingFileOf(const std::string &dataPath, const char *name)
{
    return FileBesideDataFile(dataPath, name);
}

std::string ReadMailingChoices(const std::string &path)
{
    std::string text(MailingChoicesMax + 1, '\0');
    std::size_t read = 0;
    int error = 0;
    if (platform::OpenAndRead(path, text.data(), text.size(), read, error) != platform::TOpenAndRead::Read ||
        error != 0 || read > MailingChoicesMax)
        return {};
    text.resize(read);
    return text;
}

TRectMm TLabelSheet::Label(int i) const
{
    return {left + pitchX * (i % columns), top + pitchY * (i / columns), labelWidth, labelHeight};
}

TRectMm TLabelSheet::TextBox(int i) const
{
    const TRectMm label = Label(i);
    return {label.left + marginX, label.top + marginY, label.width - 2 * marginX, label.height - 2 * marginY};
}

// The sheets as their makers publish them: A4, the labels' size, their grid,
// the first label's corner and the pitch (the gaps between columns are 2.5
// mm on Avery's 63.5 and 99.1 mm labels, none between rows). The text keeps
// 4 mm from a label's sides and 2 mm from its top and bottom; on the sheets
// whose labels run to the paper's edges (3474, 4464) 6 mm and 4 mm, beyond
// the few millimetres no printer reaches there.
const std::array<TLabelSheet, 6> LabelSheets = {{
    {"Avery L7160", 63.5, 38.1, 3, 7, 7.25, 15.15, 66.0, 38.1, 4, 2},
    {"Avery L7161", 63.5, 46.6, 3, 6, 7.25, 8.7, 66.0, 46.6, 4, 2},
    {"Avery L7163", 99.1, 38.1, 2, 7, 4.65, 15.15, 101.6, 38.1, 4, 2},
    {"Avery L7159", 63.5, 33.9, 3, 8, 7.25, 12.9, 66.0, 33.9, 4, 2},
    {"Avery Zweckform 3474", 70, 37, 3, 8, 0, 0.5, 70, 37, 6, 4},
    {"Herma 4464", 70, 37.125, 3, 8, 0, 0, 70, 37.125, 6, 4},
}};

// Envelopes lying long side across: the sender 10 mm from the top and the
// left, the recipient in the window zone of the French window envelopes (100
// by 45 mm, 20 mm from the right and 15 mm from the bottom edge), the text 5
// mm inside it across and 4 mm down.
const std::array<TEnvelope, 3> Envelopes = {{
    {"DL (220 × 110 mm)", 220, 110, {10, 10, 80, 30}, {105, 54, 90, 37}},
    {"C5 (229 × 162 mm)", 229, 162, {10, 10, 80, 30}, {114, 106, 90, 37}},
    {"C6 (162 × 114 mm)", 162, 114, {10, 10, 80, 30}, {47, 58, 90, 37}},
}};

} // namespace cardstore
