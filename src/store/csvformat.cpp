/*
 * Works out what each column of a CSV address book holds, then turns its rows into contacts.
 * GuessCsvMapping folds the cells of the first row and tries four readings in turn: Pavix's own
 * field names, a table of known exports, a guess from the words, and last the fixed Pavix column
 * order. ContactOfRow takes that mapping with one row, gathers its values by role, and settles at
 * the end which address, numbers and mails go into the card. Names are compared after FoldHeader,
 * so the tables hold folded spellings. Nothing is remembered from one row to the next.
 */
#include "csvformat.h"

#include "contactfields.h"
#include "export.h"
#include "text.h"
#include "utf8scan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>

namespace cardstore {

namespace {

using R = TCsvRole;

// --- Folding ---------------------------------------------------------------------

// Latin letters with an accent, to their plain letters (U+00C0..U+00FF).
constexpr const char *Latin1Plain[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u", "u", "u", "u", "y", "",  "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  " ", "o", "u", "u", "u", "u", "y", "",  "y",
};

// Compares with the ASCII figures directly: the bytes of a UTF-8 sequence may be negative chars,
// which std::isdigit must not be given, and no locale can change the answer.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string FoldHeader(std::string_view text)
{
    std::string folded;
    // Keeps three rules for the whole result: no blank at the start, no two blanks in a row, and a
    // blank between a letter and a figure. "E-mail 2 - Value" comes out as "e mail 2 value". Words
    // and the format tables rely on this shape.
    const auto put = [&folded](std::string_view letters) {
        for (const char c : letters) {
            const bool blank = c == ' ';
            if (blank) {
                if (!folded.empty() && folded.back() != ' ')
                    folded += ' ';
                continue;
            }
            // Words split between letters and figures: "tel1" is "tel 1".
            if (!folded.empty() && folded.back() != ' ' && IsDigit(folded.back()) != IsDigit(c))
                folded += ' ';
            folded += c;
        }
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        const TSequence sequence = NextSequence(text.substr(at));
        if (c < 0x80) {
            const char letter = AsciiLower(static_cast<char>(c));
            if ((letter >= 'a' && letter <= 'z') || IsDigit(letter))
                put(std::string(1, letter));
            else
                put(" ");
        } else if (sequence.valid && sequence.length == 2 && (c == 0xC3)) {
            // After 0xC3 the second byte of a valid sequence runs from 0x80 to 0xBF, so the index
            // runs from 0 to 63. "é" is C3 A9: 0xA9 - 0x80 is 41, which gives "e". The validity
            // test above is what keeps the index in range.
            put(Latin1Plain[static_cast<unsigned char>(text[at + 1]) - 0x80]);
        } else if (sequence.valid && sequence.length == 2 && c == 0xC5 &&
                   (text[at + 1] == '\x92' || text[at + 1] == '\x93')) {
            put("oe"); // Œ œ
        } else if (sequence.valid && sequence.length == 2 && c == 0xC2) {
            put(" "); // no-break space, degree, guillemets...
        } else if (sequence.valid) {
            // Letters outside the table are kept byte for byte. A header in another script is
            // therefore not empty and still counts as a named column in GuessCsvMapping, even
            // though the names it is compared with are plain ASCII.
            put(text.substr(at, sequence.length));
        } else {
            put(" ");
        }
        // An invalid sequence is stepped over by its length as well, so that length must be at
        // least 1 for the loop to move on.
        at += sequence.length;
    }
    // One test is enough, since `put` lets no second blank follow the first.
    if (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    return folded;
}

namespace {

// The folded words of a header, its numbers as "#", and the first number.
struct TPattern {
    std::string text;
    // 0 stands for a header without a number. MatchFormat treats it like 1 where the number
    // chooses the address.
    int number = 0;
};
TPattern PatternOf(std::string_view folded)
{
    TPattern pattern;
    std::size_t at = 0;
    while (at < folded.size()) {
        if (IsDigit(folded[at])) {
            int value = 0;
            while (at < folded.size() && IsDigit(folded[at])) {
                // Takes no more figures once the value has reached 1000, so it stays at 9999 or
                // below however long the run is: "12345" gives 1234. This keeps the int from
                // overflowing, and it bounds the address number that sizes a vector in
                // ContactOfRow.
                if (value < 1000)
                    value = value * 10 + (folded[at] - '0');
                ++at;
            }
            // The first run that is not zero gives the number; later runs leave just their "#" in
            // the text.
            if (pattern.number == 0)
                pattern.number = value;
            pattern.text += '#';
        } else {
            pattern.text += folded[at++];
        }
    }
    return pattern;
}

std::vector<std::string> Words(std::string_view folded)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < folded.size()) {
        // Without a further blank `end` is the size, and `at` then passes it and ends the loop.
        // FoldHeader leaves single blanks and none at either end, so no word comes out empty;
        // LooksLikeHeader reads the first letter of words on the strength of that.
        const std::size_t end = std::min(folded.find(' ', at), folded.size());
        words.emplace_back(folded.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool HasWord(const std::vector<std::string> &words, std::initializer_list<const char *> any)
{
    // Whole words are compared, so "prenom" does not count as "nom", nor "hotel" as "tel".
    for (const std::string &word : words)
        for (const char *candidate : any)
            if (word == candidate)
                return true;
    return false;
}

bool Contains(std::string_view folded, std::initializer_list<const char *> any)
{
    // Looks for the text anywhere in the header, which is what phrases of several words need:
    // HasWord sees one word at a time. "ville pays" is also found in "ville pays domicile".
    for (const char *candidate : any)
        if (folded.find(candidate) != std::string_view::npos)
            return true;
    return false;
}

// --- The known formats -------------------------------------------------------------

// One column of a known format: its header folded, numbers as "#"; the
// address a street or town goes to (-1: the header's number minus one); for
// a number, the pattern of the column that says its kind, same number.
struct TEntry {
    // Must be spelled just as FoldHeader and then PatternOf leave it, or it matches nothing:
    // "Assistant's Phone" is "assistant s phone", "Business Country/Region" is "business country
    // region", and "Address 1 - City" is "address # city". A figure written out here could not
    // match, since PatternOf turns it into "#".
    const char *header;
    R role;
    // Says which element of ContactOfRow's `addresses` the value is gathered in. The lowest one
    // that holds something wins there, so this number is also an order of preference: 0 for home
    // and 1 for work makes the home address come first.
    int address;
    // Lets a column named "Phone 2 - Value" find "Phone 2 - Label", whose cell may say that the
    // number is a mobile. nullptr where the header itself tells the kind.
    const char *typeOf;
};

struct TKnownFormat {
    TCsvFormat format;
    // Whether one cell may hold several values set apart by ":::". It is copied to the mapping and
    // decides how ValuesOf reads the cells.
    bool multipleValues;
    // Both order and length matter: among entries with the same name the earlier is taken first by
    // MatchFormat, and of two formats that know equally many columns GuessCsvMapping prefers the
    // one with fewer entries.
    std::vector<TEntry> entries;
};

const std::vector<TKnownFormat> &KnownFormats()
{
    // Built once, at the first call, and unchanged after that, so GuessCsvMapping may keep a
    // pointer to an element. The many Skip entries are not idle: MatchFormat counts them as known
    // columns, and without them a full export would fall short of the share of known names that
    // GuessCsvMapping asks for. A column added to a format should be listed even when its value is
    // left out. Where a name comes twice, as "ville" in French Thunderbird, the order of the
    // entries decides which address gets it.
    static const std::vector<TKnownFormat> formats = {
        // Google Contacts' export of today: "First Name,Middle Name,Last Name,..."
        {TCsvFormat::GoogleContacts,
         true,
         {
             {"first name", R::Prenom, 0, nullptr},
             {"middle name", R::Prenom, 0, nullptr},
             {"last name", R::Nom, 0, nullptr},
             {"phonetic first name", R::Skip, 0, nullptr},
             {"phonetic middle name", R::Skip, 0, nullptr},
             {"phonetic last name", R::Skip, 0, nullptr},
             {"name prefix", R::Skip, 0, nullptr},
             {"name suffix", R::Skip, 0, nullptr},
             {"nickname", R::Skip, 0, nullptr},
             {"file as", R::Skip, 0, nullptr},
             {"organization name", R::Designation, 0, nullptr},
             {"organization title", R::Skip, 0, nullptr},
             {"organization department", R::Skip, 0, nullptr},
             {"birthday", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
             {"photo", R::Skip, 0, nullptr},
             {"labels", R::Categorie, 0, nullptr},
             {"e mail # label", R::Skip, 0, nullptr},
             {"e mail # value", R::Mail, 0, nullptr},
             {"phone # label", R::Skip, 0, nullptr},
             {"phone # value", R::Telephone, 0, "phone # label"},
             {"address # label", R::Skip, 0, nullptr},
             {"address # formatted", R::Skip, 0, nullptr},
             {"address # street", R::Rue, -1, nullptr},
             {"address # extended address", R::Rue, -1, nullptr},
             {"address # city", R::Ville, -1, nullptr},
             {"address # po box", R::Skip, 0, nullptr},
             {"address # region", R::Skip, 0, nullptr},
             {"address # postal code", R::CodePostal, -1, nullptr},
             {"address # country", R::Pays, -1, nullptr},
             {"website # label", R::Skip, 0, nullptr},
             {"website # value", R::Skip, 0, nullptr},
             {"event # label", R::Skip, 0, nullptr},
             {"event # value", R::Skip, 0, nullptr},
             {"relation # label", R::Skip, 0, nullptr},
             {"relation # value", R::Skip, 0, nullptr},
             {"custom field # label", R::Skip, 0, nullptr},
             {"custom field # value", R::Skip, 0, nullptr},
             {"im # label", R::Skip, 0, nullptr},
             {"im # service", R::Skip, 0, nullptr},
             {"im # value", R::Skip, 0, nullptr},
         }},
        // Google's older export (Gmail's "Google CSV"): "Name,Given Name,...,Family Name,..."
        {TCsvFormat::GoogleContactsOlder,
         true,
         {
             {"name", R::Skip, 0, nullptr},
             {"given name", R::Prenom, 0, nullptr},
             {"additional name", R::Prenom, 0, nullptr},
             {"family name", R::Nom, 0, nullptr},
             {"yomi name", R::Skip, 0, nullptr},
             {"given name yomi", R::Skip, 0, nullptr},
             {"additional name yomi", R::Skip, 0, nullptr},
             {"family name yomi", R::Skip, 0, nullptr},
             {"name prefix", R::Skip, 0, nullptr},
             {"name suffix", R::Skip, 0, nullptr},
             {"initials", R::Skip, 0, nullptr},
             {"nickname", R::Skip, 0, nullptr},
             {"short name", R::Skip, 0, nullptr},
             {"maiden name", R::Skip, 0, nullptr},
             {"birthday", R::Skip, 0, nullptr},
             {"gender", R::Skip, 0, nullptr},
             {"location", R::Skip, 0, nullptr},
             {"billing information", R::Skip, 0, nullptr},
             {"directory server", R::Skip, 0, nullptr},
             {"mileage", R::Skip, 0, nullptr},
             {"occupation", R::Skip, 0, nullptr},
             {"hobby", R::Skip, 0, nullptr},
             {"sensitivity", R::Skip, 0, nullptr},
             {"priority", R::Skip, 0, nullptr},
             {"subject", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
             {"language", R::Skip, 0, nullptr},
             {"photo", R::Skip, 0, nullptr},
             {"group membership", R::Categorie, 0, nullptr},
             {"e mail # type", R::Skip, 0, nullptr},
             {"e mail # value", R::Mail, 0, nullptr},
             {"phone # type", R::Skip, 0, nullptr},
             {"phone # value", R::Telephone, 0, "phone # type"},
             {"address # type", R::Skip, 0, nullptr},
             {"address # formatted", R::Skip, 0, nullptr},
             {"address # street", R::Rue, -1, nullptr},
             {"address # extended address", R::Rue, -1, nullptr},
             {"address # city", R::Ville, -1, nullptr},
             {"address # po box", R::Skip, 0, nullptr},
             {"address # region", R::Skip, 0, nullptr},
             {"address # postal code", R::CodePostal, -1, nullptr},
             {"address # country", R::Pays, -1, nullptr},
             {"organization # type", R::Skip, 0, nullptr},
             {"organization # name", R::Designation, 0, nullptr},
             {"organization # yomi name", R::Skip, 0, nullptr},
             {"organization # title", R::Skip, 0, nullptr},
             {"organization # department", R::Skip, 0, nullptr},
             {"organization # symbol", R::Skip, 0, nullptr},
             {"organization # location", R::Skip, 0, nullptr},
             {"organization # job description", R::Skip, 0, nullptr},
             {"website # type", R::Skip, 0, nullptr},
             {"website # value", R::Skip, 0, nullptr},
             {"custom field # type", R::Skip, 0, nullptr},
             {"custom field # value", R::Skip, 0, nullptr},
         }},
        // Outlook's export, English: home address first, then work, then other.
        {TCsvFormat::Outlook,
         false,
         {
             {"title", R::Skip, 0, nullptr},
             {"first name", R::Prenom, 0, nullptr},
             {"middle name", R::Prenom, 0, nullptr},
             {"last name", R::Nom, 0, nullptr},
             {"suffix", R::Skip, 0, nullptr},
             {"company", R::Designation, 0, nullptr},
             {"department", R::Skip, 0, nullptr},
             {"job title", R::Skip, 0, nullptr},
             {"business street", R::Rue, 1, nullptr},
             {"business street #", R::Rue, 1, nullptr},
             {"business city", R::Ville, 1, nullptr},
             {"business state", R::Skip, 0, nullptr},
             {"business postal code", R::CodePostal, 1, nullptr},
             {"business country region", R::Pays, 1, nullptr},
             {"home street", R::Rue, 0, nullptr},
             {"home street #", R::Rue, 0, nullptr},
             {"home city", R::Ville, 0, nullptr},
             {"home state", R::Skip, 0, nullptr},
             {"home postal code", R::CodePostal, 0, nullptr},
             {"home country region", R::Pays, 0, nullptr},
             {"other street", R::Rue, 2, nullptr},
             {"other street #", R::Rue, 2, nullptr},
             {"other city", R::Ville, 2, nullptr},
             {"other state", R::Skip, 0, nullptr},
             {"other postal code", R::CodePostal, 2, nullptr},
             {"other country region", R::Pays, 2, nullptr},
             {"assistant s phone", R::Telephone, 0, nullptr},
             {"business fax", R::Fax, 0, nullptr},
             {"business phone", R::Telephone, 0, nullptr},
             {"business phone #", R::Telephone, 0, nullptr},
             {"callback", R::Telephone, 0, nullptr},
             {"car phone", R::Telephone, 0, nullptr},
             {"company main phone", R::Telephone, 0, nullptr},
             {"home fax", R::Fax, 0, nullptr},
             {"home phone", R::Telephone, 0, nullptr},
             {"home phone #", R::Telephone, 0, nullptr},
             {"isdn", R::Skip, 0, nullptr},
             {"mobile phone", R::Portable, 0, nullptr},
             {"other fax", R::Fax, 0, nullptr},
             {"other phone", R::Telephone, 0, nullptr},
             {"pager", R::Skip, 0, nullptr},
             {"primary phone", R::Telephone, 0, nullptr},
             {"radio phone", R::Telephone, 0, nullptr},
             {"tty tdd phone", R::Skip, 0, nullptr},
             {"telex", R::Skip, 0, nullptr},
             {"account", R::Skip, 0, nullptr},
             {"anniversary", R::Skip, 0, nullptr},
             {"assistant s name", R::Skip, 0, nullptr},
             {"billing information", R::Skip, 0, nullptr},
             {"birthday", R::Skip, 0, nullptr},
             {"business address po box", R::Skip, 0, nullptr},
             {"categories", R::Categorie, 0, nullptr},
             {"children", R::Skip, 0, nullptr},
             {"directory server", R::Skip, 0, nullptr},
             {"e mail address", R::Mail, 0, nullptr},
             {"e mail type", R::Skip, 0, nullptr},
             {"e mail display name", R::Skip, 0, nullptr},
             {"e mail # address", R::Mail, 0, nullptr},
             {"e mail # type", R::Skip, 0, nullptr},
             {"e mail # display name", R::Skip, 0, nullptr},
             {"gender", R::Skip, 0, nullptr},
             {"government id number", R::Skip, 0, nullptr},
             {"hobby", R::Skip, 0, nullptr},
             {"home address po box", R::Skip, 0, nullptr},
             {"initials", R::Skip, 0, nullptr},
             {"internet free busy", R::Skip, 0, nullptr},
             {"keywords", R::Skip, 0, nullptr},
             {"language", R::Skip, 0, nullptr},
             {"location", R::Skip, 0, nullptr},
             {"manager s name", R::Skip, 0, nullptr},
             {"mileage", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
             {"office location", R::Skip, 0, nullptr},
             {"organizational id number", R::Skip, 0, nullptr},
             {"other address po box", R::Skip, 0, nullptr},
             {"priority", R::Skip, 0, nullptr},
             {"private", R::Skip, 0, nullptr},
             {"profession", R::Skip, 0, nullptr},
             {"referred by", R::Skip, 0, nullptr},
             {"sensitivity", R::Skip, 0, nullptr},
             {"spouse", R::Skip, 0, nullptr},
             {"user #", R::Skip, 0, nullptr},
             {"web page", R::Skip, 0, nullptr},
         }},
        // Outlook's export, French: its first "Titre" is the civility, the
        // second the job title; both are left out.
        {TCsvFormat::OutlookFrench,
         false,
         {
             {"titre", R::Skip, 0, nullptr},
             {"prenom", R::Prenom, 0, nullptr},
             {"deuxieme prenom", R::Prenom, 0, nullptr},
             {"nom", R::Nom, 0, nullptr},
             {"suffixe", R::Skip, 0, nullptr},
             {"societe", R::Designation, 0, nullptr},
             {"service", R::Skip, 0, nullptr},
             {"titre", R::Skip, 0, nullptr},
             {"rue bureau", R::Rue, 1, nullptr},
             {"rue bureau #", R::Rue, 1, nullptr},
             {"ville bureau", R::Ville, 1, nullptr},
             {"dep region bureau", R::Skip, 0, nullptr},
             {"code postal bureau", R::CodePostal, 1, nullptr},
             {"pays region bureau", R::Pays, 1, nullptr},
             {"rue domicile", R::Rue, 0, nullptr},
             {"rue domicile #", R::Rue, 0, nullptr},
             {"ville domicile", R::Ville, 0, nullptr},
             {"dep region domicile", R::Skip, 0, nullptr},
             {"code postal domicile", R::CodePostal, 0, nullptr},
             {"pays region domicile", R::Pays, 0, nullptr},
             {"rue autre", R::Rue, 2, nullptr},
             {"rue autre #", R::Rue, 2, nullptr},
             {"ville autre", R::Ville, 2, nullptr},
             {"dep region autre", R::Skip, 0, nullptr},
             {"code postal autre", R::CodePostal, 2, nullptr},
             {"pays region autre", R::Pays, 2, nullptr},
             {"telephone de l assistant e", R::Telephone, 0, nullptr},
             {"telecopie bureau", R::Fax, 0, nullptr},
             {"telephone bureau", R::Telephone, 0, nullptr},
             {"telephone # bureau", R::Telephone, 0, nullptr},
             {"rappel", R::Telephone, 0, nullptr},
             {"telephone voiture", R::Telephone, 0, nullptr},
             {"telephone societe", R::Telephone, 0, nullptr},
             {"telecopie domicile", R::Fax, 0, nullptr},
             {"telephone domicile", R::Telephone, 0, nullptr},
             {"telephone # domicile", R::Telephone, 0, nullptr},
             {"rnis", R::Skip, 0, nullptr},
             {"tel mobile", R::Portable, 0, nullptr},
             {"telecopie autre", R::Fax, 0, nullptr},
             {"telephone autre", R::Telephone, 0, nullptr},
             {"recepteur de radiomessagerie", R::Skip, 0, nullptr},
             {"telephone principal", R::Telephone, 0, nullptr},
             {"radiotelephone", R::Telephone, 0, nullptr},
             {"telephone tdd tty", R::Skip, 0, nullptr},
             {"telex", R::Skip, 0, nullptr},
             {"compte", R::Skip, 0, nullptr},
             {"anniversaire de mariage ou fete", R::Skip, 0, nullptr},
             {"nom de l assistant e", R::Skip, 0, nullptr},
             {"informations facturation", R::Skip, 0, nullptr},
             {"anniversaire", R::Skip, 0, nullptr},
             {"boite postale bureau", R::Skip, 0, nullptr},
             {"categories", R::Categorie, 0, nullptr},
             {"enfants", R::Skip, 0, nullptr},
             {"serveur d annuaire", R::Skip, 0, nullptr},
             {"adresse de messagerie", R::Mail, 0, nullptr},
             {"type de messagerie", R::Skip, 0, nullptr},
             {"nom complet de l adresse de messagerie", R::Skip, 0, nullptr},
             {"adresse de messagerie #", R::Mail, 0, nullptr},
             {"type de messagerie #", R::Skip, 0, nullptr},
             {"nom complet de l adresse de messagerie #", R::Skip, 0, nullptr},
             {"sexe", R::Skip, 0, nullptr},
             {"numero d identification gouvernemental", R::Skip, 0, nullptr},
             {"passe temps", R::Skip, 0, nullptr},
             {"boite postale domicile", R::Skip, 0, nullptr},
             {"initiales", R::Skip, 0, nullptr},
             {"disponibilite internet", R::Skip, 0, nullptr},
             {"mots cles", R::Skip, 0, nullptr},
             {"langue", R::Skip, 0, nullptr},
             {"emplacement", R::Skip, 0, nullptr},
             {"nom du responsable", R::Skip, 0, nullptr},
             {"kilometrage", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
             {"bureau", R::Skip, 0, nullptr},
             {"numero d identification de l organisation", R::Skip, 0, nullptr},
             {"b p autre", R::Skip, 0, nullptr},
             {"priorite", R::Skip, 0, nullptr},
             {"prive", R::Skip, 0, nullptr},
             {"profession", R::Skip, 0, nullptr},
             {"recommande par", R::Skip, 0, nullptr},
             {"critere de diffusion", R::Skip, 0, nullptr},
             {"conjoint e", R::Skip, 0, nullptr},
             {"utilisateur #", R::Skip, 0, nullptr},
             {"page web", R::Skip, 0, nullptr},
         }},
        // Thunderbird's export, English.
        {TCsvFormat::Thunderbird,
         false,
         {
             {"first name", R::Prenom, 0, nullptr},        {"last name", R::Nom, 0, nullptr},
             {"display name", R::Skip, 0, nullptr},        {"nickname", R::Skip, 0, nullptr},
             {"primary email", R::Mail, 0, nullptr},       {"secondary email", R::Mail, 0, nullptr},
             {"screen name", R::Skip, 0, nullptr},         {"work phone", R::Telephone, 0, nullptr},
             {"home phone", R::Telephone, 0, nullptr},     {"fax number", R::Fax, 0, nullptr},
             {"pager number", R::Skip, 0, nullptr},        {"mobile number", R::Portable, 0, nullptr},
             {"home address", R::Rue, 0, nullptr},         {"home address #", R::Rue, 0, nullptr},
             {"home city", R::Ville, 0, nullptr},          {"home state", R::Skip, 0, nullptr},
             {"home zipcode", R::CodePostal, 0, nullptr},  {"home country", R::Pays, 0, nullptr},
             {"work address", R::Rue, 1, nullptr},         {"work address #", R::Rue, 1, nullptr},
             {"work city", R::Ville, 1, nullptr},          {"work state", R::Skip, 0, nullptr},
             {"work zipcode", R::CodePostal, 1, nullptr},  {"work country", R::Pays, 1, nullptr},
             {"job title", R::Skip, 0, nullptr},           {"department", R::Skip, 0, nullptr},
             {"organization", R::Designation, 0, nullptr}, {"web page #", R::Skip, 0, nullptr},
             {"birth year", R::Skip, 0, nullptr},          {"birth month", R::Skip, 0, nullptr},
             {"birth day", R::Skip, 0, nullptr},           {"custom #", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
         }},
        // Thunderbird's export, French: the home and the work address use
        // the same names, the home one first.
        {TCsvFormat::ThunderbirdFrench,
         false,
         {
             {"prenom", R::Prenom, 0, nullptr},
             {"nom de famille", R::Nom, 0, nullptr},
             {"nom a afficher", R::Skip, 0, nullptr},
             {"surnom", R::Skip, 0, nullptr},
             {"adresse electronique principale", R::Mail, 0, nullptr},
             {"adresse electronique secondaire", R::Mail, 0, nullptr},
             {"nom d ecran", R::Skip, 0, nullptr},
             {"tel professionnel", R::Telephone, 0, nullptr},
             {"tel personnel", R::Telephone, 0, nullptr},
             {"fax", R::Fax, 0, nullptr},
             {"pager", R::Skip, 0, nullptr},
             {"portable", R::Portable, 0, nullptr},
             {"adresse privee", R::Rue, 0, nullptr},
             {"adresse privee #", R::Rue, 0, nullptr},
             {"ville", R::Ville, 0, nullptr},
             {"etat province", R::Skip, 0, nullptr},
             {"code postal", R::CodePostal, 0, nullptr},
             {"pays region", R::Pays, 0, nullptr},
             {"adresse professionnelle", R::Rue, 1, nullptr},
             {"adresse professionnelle #", R::Rue, 1, nullptr},
             {"ville", R::Ville, 1, nullptr},
             {"etat province", R::Skip, 0, nullptr},
             {"code postal", R::CodePostal, 1, nullptr},
             {"pays region", R::Pays, 1, nullptr},
             {"profession", R::Skip, 0, nullptr},
             {"service", R::Skip, 0, nullptr},
             {"societe", R::Designation, 0, nullptr},
             {"page web #", R::Skip, 0, nullptr},
             {"annee de naissance", R::Skip, 0, nullptr},
             {"mois", R::Skip, 0, nullptr},
             {"jour", R::Skip, 0, nullptr},
             {"divers #", R::Skip, 0, nullptr},
             {"notes", R::Commentaire, 0, nullptr},
         }},
        // Windows Contacts' export, French (with ";").
        {TCsvFormat::WindowsContactsFrench,
         false,
         {
             {"prenom", R::Prenom, 0, nullptr},
             {"nom", R::Nom, 0, nullptr},
             {"deuxieme prenom", R::Prenom, 0, nullptr},
             {"nom complet", R::Skip, 0, nullptr},
             {"surnom", R::Skip, 0, nullptr},
             {"adresse de messagerie", R::Mail, 0, nullptr},
             {"rue domicile", R::Rue, 0, nullptr},
             {"ville domicile", R::Ville, 0, nullptr},
             {"code postal domicile", R::CodePostal, 0, nullptr},
             {"dep region domicile", R::Skip, 0, nullptr},
             {"pays region domicile", R::Pays, 0, nullptr},
             {"telephone domicile", R::Telephone, 0, nullptr},
             {"telecopie domicile", R::Fax, 0, nullptr},
             {"telephone mobile", R::Portable, 0, nullptr},
             {"page web personnelle", R::Skip, 0, nullptr},
             {"rue bureau", R::Rue, 1, nullptr},
             {"ville bureau", R::Ville, 1, nullptr},
             {"dep region bureau", R::Skip, 0, nullptr},
             {"code postal bureau", R::CodePostal, 1, nullptr},
             {"pays region bureau", R::Pays, 1, nullptr},
             {"page web professionnelle", R::Skip, 0, nullptr},
             {"telephone bureau", R::Telephone, 0, nullptr},
             {"telecopie bureau", R::Fax, 0, nullptr},
             {"recepteur de radiomessagerie", R::Skip, 0, nullptr},
             {"societe", R::Designation, 0, nullptr},
             {"fonction", R::Skip, 0, nullptr},
             {"service", R::Skip, 0, nullptr},
             {"bureau", R::Skip, 0, nullptr},
             {"remarques", R::Commentaire, 0, nullptr},
         }},
    };
    return formats;
}

// Pavix's own field names as a user types them ("Tél 1", "Tel1",
// "Téléphone 1", "E-mail 2"...), in record order.
TCsvRole PavixFieldOf(const std::string &folded)
{
    // The pattern serves the numbered fields further down, while the names in the table are
    // compared with the whole folded header. "Ville & Pays" folds to "ville pays" and is found;
    // "Nom de famille" is not taken for "nom". The looser reading by words is GuessCsvRole's.
    const TPattern pattern = PatternOf(folded);
    static const std::pair<const char *, R> names[] = {
        {"designation", R::Designation},
        {"commentaire", R::Commentaire},
        {"commentaires", R::Commentaire},
        {"categorie", R::Categorie},
        {"nom", R::Nom},
        {"prenom", R::Prenom},
        {"rue", R::Rue},
        {"ville pays", R::VillePays},
        {"ville et pays", R::VillePays},
    };
    for (const auto &[name, role] : names)
        if (folded == name)
            return role;
    // "Téléphone 3" gives "telephone #" and 3, hence Tel1 + 2, which is Tel3 as long as Tel1 to
    // Tel4 follow one another in TCsvRole; the mails below need the same of Mail1 and Mail2. A
    // number beyond the card's fields, as in "Tél 5", falls through to Skip.
    if (pattern.number >= 1 && pattern.number <= 4 &&
        (pattern.text == "tel #" || pattern.text == "telephone #" || pattern.text == "tel #"))
        return static_cast<R>(static_cast<int>(R::Tel1) + pattern.number - 1);
    if (pattern.number >= 1 && pattern.number <= 2 &&
        (pattern.text == "mail #" || pattern.text == "e mail #" || pattern.text == "email #"))
        return static_cast<R>(static_cast<int>(R::Mail1) + pattern.number - 1);
    return R::Skip;
}

// Read by position when a file has no header: column i gets the role at i. Moving an entry would
// change where each such file's values go.
constexpr std::array<R, FieldCount> PavixOrder = {
    R::Designation, R::Commentaire, R::Categorie, R::Nom,  R::Prenom, R::Rue,   R::VillePays,
    R::Tel1,        R::Tel2,        R::Tel3,      R::Tel4, R::Mail1,  R::Mail2,
};

// A known format's mapping of a header, and how many of its columns it knows.
struct TMatch {
    // Counts each column whose name was found, those with the role Skip included, because it
    // measures how well the format fits and not how much is kept.
    std::size_t known = 0;
    std::vector<TCsvColumn> columns;
};
TMatch MatchFormat(const TKnownFormat &format, const std::vector<std::string> &folded)
{
    TMatch match;
    match.columns.resize(folded.size());
    std::vector<bool> used(format.entries.size(), false);
    // All patterns are made before any column is matched, because the column that tells a number's
    // kind may stand on either side of it.
    std::vector<TPattern> patterns;
    for (const std::string &header : folded)
        patterns.push_back(PatternOf(header));
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const TPattern &pattern = patterns[i];
        // The first entry not taken yet: a header that comes twice (French
        // Outlook's two "Titre") takes the format's first, then its second.
        // Entries with a number take any number of columns.
        for (std::size_t e = 0; e < format.entries.size(); ++e) {
            const TEntry &entry = format.entries[e];
            const bool numbered = std::strchr(entry.header, '#') != nullptr;
            // An entry without "#" serves one column, so a name that comes more often than the
            // format lists it stays unmatched from then on. A column without a name matches
            // nothing, as no entry has an empty one, and keeps the defaults of TCsvColumn.
            if ((!numbered && used[e]) || pattern.text != entry.header)
                continue;
            used[e] = true;
            ++match.known;
            TCsvColumn &column = match.columns[i];
            column.role = entry.role;
            // For "Address 2 - City" the entry says -1, so the header's 2 gives address 1. For
            // "Business Street 2" the entry says 1 and the header's 2 is ignored: there it is a
            // second line of the same street, not another address. The max keeps a header without
            // a number at 0.
            column.address = entry.address >= 0 ? entry.address : std::max(pattern.number - 1, 0);
            if (entry.typeOf != nullptr) {
                // Both text and number must agree: "phone # label" with 2 belongs to "phone #
                // value" with 2, not to the first phone's label. Without such a column typeColumn
                // is left alone and ContactOfRow goes by the role.
                for (std::size_t k = 0; k < folded.size(); ++k)
                    if (patterns[k].text == entry.typeOf && patterns[k].number == pattern.number)
                        column.typeColumn = static_cast<int>(k);
            }
            break;
        }
    }
    return match;
}

// A cell of a first row that may be a header: a few words, no mail, no
// figure but a number at its end ("Tél 2").
bool LooksLikeHeader(std::string_view cell, const std::string &folded)
{
    // The '@' has to be looked for in the cell as read, because FoldHeader makes a blank of it.
    if (cell.find('@') != std::string_view::npos || folded.empty())
        return false;
    const std::vector<std::string> words = Words(folded);
    if (words.size() > 6)
        return false;
    // The last word is left out of the test. "Tél 2" is "tel", "2" and passes; "12 rue Haute" has
    // its figure in front and is taken for data. `w + 1 < words.size()` also holds for an empty
    // list, where size() - 1 would wrap round.
    for (std::size_t w = 0; w + 1 < words.size(); ++w)
        if (IsDigit(words[w][0]))
            return false;
    return true;
}

} // namespace

TCsvRole GuessCsvRole(std::string_view header)
{
    // Takes the header as written and folds it here, so callers pass the raw cell. The first group
    // of words that matches decides, and moving a group changes the answer for headers that hold
    // words of two groups.
    const std::string folded = FoldHeader(header);
    const std::vector<std::string> words = Words(folded);
    if (words.empty())
        return R::Skip;
    // The most telling words first: an "adresse électronique" is a mail, a
    // "téléphone portable" a mobile, a "code postal (domicile)" no street.
    if (Contains(folded, {"ville pays", "ville et pays", "ville & pays"}))
        return R::VillePays;
    if (HasWord(words,
                {"mail", "email", "mails", "emails", "courriel", "courriels", "mel", "messagerie",
                 "electronique"}))
        return R::Mail;
    if (HasWord(words, {"portable", "mobile", "cell", "cellular", "cellulaire", "gsm"}))
        return R::Portable;
    // Tested before the telephone words, so "Numéro de fax" is a fax in spite of "numero".
    if (HasWord(words, {"fax", "telecopie", "telecopieur"}))
        return R::Fax;
    if (HasWord(words, {"tel", "telephone", "phone", "fixe", "numero", "telephones", "phones"}))
        return R::Telephone;
    if (HasWord(words, {"cp", "zip", "zipcode", "postcode", "postal"}))
        return R::CodePostal;
    // Has to come before the group with "name": "First name" holds words of both.
    if (HasWord(words,
                {"prenom", "prenoms", "first", "given", "forename", "firstname", "givenname", "middle"}))
        return R::Prenom;
    // Also ahead of the names: "Nom de la société" is a company because "societe" is seen before
    // "nom".
    if (HasWord(words,
                {"societe", "entreprise", "organisation", "organization", "organisme", "company",
                 "designation", "etablissement", "employeur", "association", "raison"}))
        return R::Designation;
    // Towns and countries come before streets, because "adresse" is often just the lead of a
    // longer header: "Adresse (ville)" is a town.
    if (HasWord(words, {"ville", "city", "commune", "localite", "town"}))
        return R::Ville;
    if (HasWord(words, {"pays", "country"}))
        return R::Pays;
    if (HasWord(words, {"rue", "adresse", "address", "street", "voie", "adr", "addr"}))
        return R::Rue;
    if (HasWord(words,
                {"note", "notes", "commentaire", "commentaires", "comment", "comments", "remarque",
                 "remarques", "observation", "observations", "memo"}))
        return R::Commentaire;
    if (HasWord(words,
                {"categorie", "categories", "category", "groupe", "groupes", "group", "groups", "label",
                 "labels", "etiquette", "etiquettes", "tag", "tags"}))
        return R::Categorie;
    // Comes last because "nom" and "name" go with so many other words; a header that reaches this
    // test held none of the words above.
    if (HasWord(words, {"nom", "name", "last", "family", "surname", "lastname", "familyname"}))
        return R::Nom;
    return R::Skip;
}

TCsvMapping GuessCsvMapping(const TCsvRow &first, std::size_t columns, char separator)
{
    TCsvMapping mapping;
    std::vector<std::string> folded;
    std::size_t named = 0;
    for (const std::string &cell : first) {
        // `folded` keeps one element for each cell, empty ones too, so its indexes are column
        // numbers throughout. `named` leaves the empty ones out and is what the tests below
        // measure the known columns against.
        folded.push_back(FoldHeader(cell));
        if (!folded.back().empty())
            ++named;
    }

    // Pavix's own field names, every named column one of them.
    {
        std::vector<TCsvColumn> fields(folded.size());
        std::size_t known = 0;
        for (std::size_t i = 0; i < folded.size(); ++i) {
            fields[i].role = PavixFieldOf(folded[i]);
            if (fields[i].role != R::Skip)
                ++known;
        }
        // A single foreign name is enough to refuse this reading, while columns without a name do
        // no harm. It must be tried before the known formats, because "Nom" and "Prénom" are names
        // in some of those too: "Nom;Prénom;Rue" has 3 known out of 3 and ends here.
        if (known >= 3 && known == named) {
            mapping.format = TCsvFormat::PavixFieldNames;
            mapping.header = true;
            mapping.columns = std::move(fields);
            return mapping;
        }
    }

    // A known address book: most of the header's names are its own.
    std::size_t bestKnown = 0;
    // Stays null until some format knows at least one column, as bestKnown starts at 0; the tie
    // test below needs that check before it reads `best`.
    const TKnownFormat *best = nullptr;
    TMatch bestMatch;
    for (const TKnownFormat &format : KnownFormats()) {
        TMatch match = MatchFormat(format, folded);
        // On a tie the format with fewer entries wins, since the same names are a larger part of
        // it. "Prénom,Nom,Société" has 3 names known to both Outlook and Windows Contacts in
        // French, and the shorter Windows table is chosen. If the lengths are equal too, the one
        // listed first stays.
        if (match.known > bestKnown ||
            (best && match.known == bestKnown && format.entries.size() < best->entries.size())) {
            bestKnown = match.known;
            best = &format;
            bestMatch = std::move(match);
        }
    }
    // Two thirds without fractions: of 10 named columns 7 must be known, as 21 >= 20, while 6 give
    // 18 and are not enough. The floor of 3 keeps a very short header from passing for an export
    // on one or two common names.
    if (best != nullptr && bestKnown >= 3 && bestKnown * 3 >= named * 2) {
        mapping.format = best->format;
        mapping.header = true;
        mapping.multipleValues = best->multipleValues;
        mapping.columns = std::move(bestMatch.columns);
        return mapping;
    }

    // Any other header: each column by its words; the nth street, postcode,
    // town or country column belongs to the nth address.
    {
        std::vector<TCsvColumn> guessed(folded.size());
        std::size_t known = 0;
        // For each role, how many addresses have begun with it. The counts are separate for
        // street, postcode, town and country, so the second "Ville" goes to the second address
        // even if there was just one postcode.
        std::array<int, CsvRoleCount> seen{};
        for (std::size_t i = 0; i < folded.size(); ++i) {
            // The raw cell and its folded form must be of the same column, as the one shows the
            // '@' and the other the words.
            if (!LooksLikeHeader(first[i], folded[i]))
                continue;
            const R role = GuessCsvRole(first[i]);
            if (role == R::Skip)
                continue;
            ++known;
            guessed[i].role = role;
            // A second line of the same street ("Adresse 2", "Complément
            // d'adresse") stays with the street before it.
            const std::vector<std::string> words = Words(folded[i]);
            // "Adresse", "Adresse 2", "CP", "Ville" all end in address 0: the second column holds
            // the word "2" after a street was seen, so it takes seen - 1 = 0 and does not raise
            // the count. A second "Adresse" without such a word begins address 1. The test for an
            // earlier street keeps the index from falling to -1.
            const bool moreOfTheStreet = role == R::Rue && seen[static_cast<int>(role)] > 0 &&
                (HasWord(words, {"complement", "suite", "ligne", "line", "extended", "bis", "2", "3"}));
            if (moreOfTheStreet)
                guessed[i].address = seen[static_cast<int>(role)] - 1;
            else if (role == R::Rue || role == R::CodePostal || role == R::Ville || role == R::Pays)
                guessed[i].address = seen[static_cast<int>(role)]++;
        }
        // Two names known at least, or the one column of a file: a single
        // word of a header in a row ("Rue") makes no header of it.
        if ((known >= 2 || (known == 1 && folded.size() == 1)) && known * 2 >= named) {
            mapping.header = true;
            mapping.columns = std::move(guessed);
            return mapping;
        }
    }

    // No header: the columns in Pavix's field order; 13 of them with ";" is
    // Pavix's own export.
    const std::size_t width = std::max(columns, first.size());
    // The first row may be shorter than the widest one, so the larger count is used and later
    // columns get their role as well. Columns past the 13 fields keep the defaults of TCsvColumn.
    mapping.columns.resize(width);
    for (std::size_t i = 0; i < width && i < PavixOrder.size(); ++i)
        mapping.columns[i].role = PavixOrder[i];
    // With formulaGuard set, ContactOfRow leaves the blanks around a cell and takes off the
    // apostrophe of guarded ones. Another width or separator still gets the roles by position, but
    // its cells are trimmed and their apostrophes stay.
    if (columns == static_cast<std::size_t>(FieldCount) && separator == ';') {
        mapping.format = TCsvFormat::PavixExport;
        mapping.formulaGuard = true;
    }
    return mapping;
}

namespace {

// A cell as a contact keeps it: control characters left out (a line break
// inside it is a blank already), and with blanks around it taken off but in
// Pavix's own export, which writes the fields as they were typed.
std::string CleanCell(std::string_view cell, bool trim)
{
    std::string clean(cell);
    // Comes before the trimming because a line break at the end of a cell turns into a blank here,
    // and that blank should go as well: "Lyon\n" becomes "Lyon " and then "Lyon".
    MakeOneLine(clean);
    return trim ? std::string(TrimBlanks(clean)) : clean;
}

std::vector<std::string> ValuesOf(const std::string &cell, bool multiple)
{
    std::vector<std::string> values;
    // The cell is given back whole, even when empty, so a ":::" in a format without multiple
    // values stays part of the text.
    if (!multiple) {
        values.push_back(cell);
        return values;
    }
    std::size_t at = 0;
    for (;;) {
        // "a ::: b" is cut at 2 into "a " and, from 5 on, " b"; CleanCell takes the blanks off
        // both. Values left empty are dropped, so a cell of separators alone gives an empty list.
        const std::size_t end = cell.find(":::", at);
        std::string value =
            CleanCell(std::string_view(cell).substr(at, end == std::string::npos ? end : end - at), true);
        if (!value.empty())
            values.push_back(std::move(value));
        if (end == std::string::npos)
            break;
        // At most the size of the cell, even when it ends in ":::", so the next substr is within
        // bounds and yields an empty piece.
        at = end + 3;
    }
    return values;
}

void Join(std::string &text, const std::string &value, const char *between)
{
    // The first value gets no separator. Since the text is added to rather than replaced, several
    // columns of one role build one field: a first name "Ann" and a middle name "Lee" give "Ann
    // Lee" in "Prénom", in column order.
    if (!text.empty())
        text += between;
    text += value;
}

bool SaysMobile(std::string_view type)
{
    // Goes through FoldHeader so that case, accents and signs around the word do not matter: "*
    // Mobile" is read as "mobile".
    const std::vector<std::string> words = Words(FoldHeader(type));
    return HasWord(words, {"mobile", "portable", "cell", "cellular", "cellulaire", "gsm"});
}

// The parts are kept separate until the whole row is read, because their columns may come in any
// order while "Ville & Pays" needs postcode, town and country in a fixed one.
struct TAddress {
    std::string street, postcode, town, country;
    bool any() const { return !street.empty() || !postcode.empty() || !town.empty() || !country.empty(); }
};

} // namespace

TContact ContactOfRow(const TCsvRow &row, const TCsvMapping &mapping)
{
    TContact contact;
    // Grows when a column asks for a higher number, so there may be empty addresses in between;
    // the loop that picks one passes over them.
    std::vector<TAddress> addresses;
    // Mobiles first (0), then the other numbers (1), faxes last (2); mails
    // all alike, in column order.
    TRankedTexts numbers, mails;
    // The flag is raised whenever a number is pushed out, be it the new one or one of a worse rank
    // that came earlier: a mobile found in the last column still displaces a fax.
    const auto number = [&](int rank, std::string text) {
        if (!numbers.Add(rank, std::move(text), ContactNumbers))
            contact.overflow = true;
    };
    const auto mail = [&](std::string text) {
        if (!mails.Add(0, std::move(text), ContactMails))
            contact.overflow = true;
    };
    // Numbers and mails from columns that name their exact field. They wait here, apart from the
    // ranked ones, until `fill` knows which fields are still free.
    std::array<std::string, ContactNumbers> tels;
    std::array<std::string, ContactMails> ownMails;
    const bool trim = !mapping.formulaGuard;

    // A row may be shorter or longer than the mapping: missing cells count as empty, and cells
    // beyond the mapped columns are not read.
    const std::size_t count = std::min(row.size(), mapping.columns.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TCsvColumn &column = mapping.columns[i];
        if (column.role == R::Skip)
            continue;
        // Looks at the cell before it is changed, but after the Skip test, so a replaced letter in
        // a column that is left out does not mark the contact.
        if (row[i].find(Utf8Replacement) != std::string::npos)
            contact.guessed = true; // letters the file's encoding did not have
        std::string cell = CleanCell(row[i], trim);
        // The apostrophe goes only if the rest is a text that would need the guard, so one that
        // the user typed before an ordinary word stays. The size test leaves a lone apostrophe as
        // it is.
        if (mapping.formulaGuard && cell.size() > 1 && cell[0] == '\'' &&
            NeedsFormulaGuard(std::string_view(cell).substr(1)))
            cell.erase(0, 1);
        // From here on the cell holds something. The first column for "Tél 1" may thus be empty
        // without taking the place from a later one, and no empty text gets into the ranked lists.
        if (cell.empty())
            continue;
        std::vector<std::string> values = ValuesOf(cell, mapping.multipleValues);
        const auto text = [&](TCardField f, const char *between) {
            for (const std::string &value : values)
                Join(contact.field(f), value, between);
        };
        // Looks the address up afresh at each use, because the resize may move the elements and a
        // reference kept from before would then dangle. The max guards against a negative number
        // turning into a huge index.
        const auto address = [&]() -> TAddress & {
            const std::size_t n = static_cast<std::size_t>(std::max(column.address, 0));
            if (addresses.size() <= n)
                addresses.resize(n + 1);
            return addresses[n];
        };
        switch (column.role) {
        case R::Skip: break;
        case R::Designation: text(cfDesignation, ", "); break;
        case R::Commentaire: text(cfCommentaire, " "); break;
        case R::Categorie:
            // Google's own groups ("* myContacts", "* starred") are no category of the user's.
            for (const std::string &value : values)
                if (!(mapping.multipleValues && value.compare(0, 2, "* ") == 0))
                    Join(contact.field(cfCategorie), value, ", ");
            break;
        case R::Nom: text(cfNom, " "); break;
        case R::Prenom: text(cfPrenom, " "); break;
        case R::VillePays: text(cfVillePays, ", "); break;
        case R::Rue:
            for (const std::string &value : values)
                Join(address().street, value, ", ");
            break;
        case R::CodePostal:
            for (const std::string &value : values)
                Join(address().postcode, value, " ");
            break;
        case R::Ville:
            for (const std::string &value : values)
                Join(address().town, value, " ");
            break;
        case R::Pays:
            for (const std::string &value : values)
                Join(address().country, value, " ");
            break;
        case R::Portable:
        case R::Telephone:
        case R::Fax: {
            std::vector<std::string> types;
            // The column was found in the header, but this row may end before it, hence the test
            // against its size. The kinds are split in the same way as the numbers so that the two
            // lists can be read side by side.
            if (column.typeColumn >= 0 && static_cast<std::size_t>(column.typeColumn) < row.size())
                types = ValuesOf(CleanCell(row[static_cast<std::size_t>(column.typeColumn)], true),
                                 mapping.multipleValues);
            for (std::size_t v = 0; v < values.size(); ++v) {
                int rank = column.role == R::Portable ? 0 : column.role == R::Telephone ? 1 : 2;
                // One kind for several numbers is the kind of them all.
                const std::string *type = v < types.size() ? &types[v]
                    : types.size() == 1                    ? &types[0]
                                                           : nullptr;
                // Just a plain telephone can be raised. A column that is a fax by its role stays
                // last whatever its kind says.
                if (rank == 1 && type != nullptr && SaysMobile(*type))
                    rank = 0;
                number(rank, values[v]);
            }
            break;
        }
        case R::Mail:
            // Moving is allowed because `values` belongs to this cell alone and is not read again.
            for (std::string &value : values)
                mail(std::move(value));
            break;
        case R::Tel1:
        case R::Tel2:
        case R::Tel3:
        case R::Tel4: {
            // The difference of the two roles is the index, 0 for Tel1 to 3 for Tel4, which again
            // needs the four to follow one another in TCsvRole.
            std::string &own =
                tels[static_cast<std::size_t>(static_cast<int>(column.role) - static_cast<int>(R::Tel1))];
            // The first column with this role keeps the field; a further one joins the ranked
            // numbers as an ordinary telephone and may find a free field. The cell is taken whole
            // here, without a split at ":::".
            if (own.empty())
                own = cell;
            else
                number(1, cell);
            break;
        }
        case R::Mail1:
        case R::Mail2: {
            std::string &own = ownMails[static_cast<std::size_t>(static_cast<int>(column.role) -
                                                                 static_cast<int>(R::Mail1))];
            // As with the numbers above: a second mail for the same field is not lost at once but
            // competes for a free one.
            if (own.empty())
                own = cell;
            else
                mail(cell);
            break;
        }
        }
    }

    // The first address that holds something makes "Rue" and "Ville & Pays".
    for (const TAddress &place : addresses) {
        // An Outlook row with a work address alone has gathered it in address 1 and left address 0
        // empty; without this test the card would get nothing.
        if (!place.any())
            continue;
        Join(contact.field(cfRue), place.street, ", ");
        // "69001", "Lyon" and "France" become "69001 Lyon", then "69001 Lyon, France". The comma
        // goes in only when there is something on both sides of it.
        std::string town = place.postcode;
        Join(town, place.town, " ");
        if (!town.empty() && !place.country.empty())
            town += ", ";
        town += place.country;
        // A column that holds "Ville & Pays" ready made wins over the text put together from the
        // parts.
        if (contact.field(cfVillePays).empty())
            contact.field(cfVillePays) = town;
        // The card has room for one address, so later ones are dropped, even if the one taken
        // holds no more than a country.
        break;
    }

    // Numbers: those with a field of their own stay there; the others fill
    // the free ones, mobiles first, each kind in column order.
    const auto fill = [&contact](auto &fields, TRankedTexts &ranked) {
        // With "B" in the field of Tel2, a mobile "M" and a telephone "P", M goes into the first
        // field, the second is passed over and P goes into the third. `next` is not raised after a
        // text is placed; the loop moves on because that field is no longer empty, which is why
        // the ranked texts must not be empty.
        std::size_t next = 0;
        for (auto &[rank, text] : ranked.entries) {
            while (next < fields.size() && !fields[next].empty())
                ++next;
            // Can happen even though Add kept the list within the card's room, as that did not
            // count the fields already taken: 2 numbers of their own and 3 ranked ones make 5 for
            // 4 fields.
            if (next == fields.size()) {
                contact.overflow = true;
                break;
            }
            fields[next] = std::move(text);
        }
    };
    fill(tels, numbers);
    fill(ownMails, mails);
    // Written by offset, so cfTel1 to cfTel4 must be consecutive in the record, and cfMail1 and
    // cfMail2 below likewise.
    for (std::size_t k = 0; k < tels.size(); ++k)
        contact.fields[FieldIndex(cfTel1) + k] = tels[k];
    for (std::size_t k = 0; k < ownMails.size(); ++k)
        contact.fields[FieldIndex(cfMail1) + k] = ownMails[k];
    return contact;
}

const char *CsvRoleName(TCsvRole role)
{
    // The texts are literals, so the pointer stays valid and must not be freed. There is no
    // default label, which lets a compiler warn when a new role has no name; a value that matches
    // no case gets the empty text after the switch, not null.
    switch (role) {
    case R::Skip: return "laissée de côté";
    case R::Designation: return "Désignation";
    case R::Commentaire: return "Commentaire";
    case R::Categorie: return "Catégorie";
    case R::Nom: return "Nom";
    case R::Prenom: return "Prénom";
    case R::Rue: return "Rue";
    case R::VillePays: return "Ville & Pays";
    case R::CodePostal: return "Code postal";
    case R::Ville: return "Ville";
    case R::Pays: return "Pays";
    case R::Portable: return "Portable";
    case R::Telephone: return "Téléphone";
    case R::Fax: return "Télécopie";
    case R::Mail: return "Mail";
    case R::Tel1: return "Tél 1";
    case R::Tel2: return "Tél 2";
    case R::Tel3: return "Tél 3";
    case R::Tel4: return "Tél 4";
    case R::Mail1: return "Mail 1";
    case R::Mail2: return "Mail 2";
    }
    return "";
}

const char *CsvFormatName(TCsvFormat format)
{
    // Built like CsvRoleName: French texts to show, literals that outlive any caller, and an empty
    // text rather than null for a value that matches no case. A format added to KnownFormats with
    // a new enumerator needs its name here as well.
    switch (format) {
    case TCsvFormat::Unknown: return "format inconnu";
    case TCsvFormat::GoogleContacts: return "Google Contacts";
    case TCsvFormat::GoogleContactsOlder: return "Google Contacts (ancien format)";
    case TCsvFormat::Outlook: return "Outlook";
    case TCsvFormat::OutlookFrench: return "Outlook (en français)";
    case TCsvFormat::Thunderbird: return "Thunderbird";
    case TCsvFormat::ThunderbirdFrench: return "Thunderbird (en français)";
    case TCsvFormat::WindowsContactsFrench: return "Contacts Windows";
    case TCsvFormat::PavixFieldNames: return "noms des champs de Pavix";
    case TCsvFormat::PavixExport: return "export de Pavix";
    }
    return "";
}

} // namespace cardstore
