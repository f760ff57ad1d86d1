// What the columns of a CSV file mean: the address books whose exports are
// known by their header row, the guess from a header's words for every other
// file, and the contact a row makes. Plain standard C++; the syntax of the
// file (encoding, separator, quoting) is csvread.h's.
#pragma once

#include "cardimport.h"
#include "csvread.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// What one column gives a contact.
enum class TCsvRole : std::uint8_t {
    Skip, // left out
    Designation,
    Commentaire,
    Categorie,
    Nom,
    Prenom,
    Rue,
    VillePays,
    CodePostal, // these three make "Ville & Pays": "75011 Paris, France"
    Ville,
    Pays,
    Portable,  // the numbers, mobiles first, then the others, faxes last,
    Telephone, // each kind in column order
    Fax,
    Mail, // the mails in column order
    Tel1, // a field of its own: Pavix's own columns
    Tel2,
    Tel3,
    Tel4,
    Mail1,
    Mail2,
};
constexpr int CsvRoleCount = static_cast<int>(TCsvRole::Mail2) + 1;
// The name a role is chosen under: "Désignation", "Code postal",
// "laissée de côté"...
const char *CsvRoleName(TCsvRole role);

struct TCsvColumn {
    TCsvRole role = TCsvRole::Skip;
    // Which of the contact's addresses a street, postcode, town or country
    // belongs to (0 the first): the card takes the first that holds one.
    int address = 0;
    // A column whose cell says whether this one's number is a mobile
    // (Google's "Phone 1 - Label": "Mobile"); -1 when none.
    int typeColumn = -1;
};

enum class TCsvFormat {
    Unknown,
    GoogleContacts,
    GoogleContactsOlder,
    Outlook,
    OutlookFrench,
    Thunderbird,
    ThunderbirdFrench,
    WindowsContactsFrench,
    PavixFieldNames, // a header of Pavix's field names, as a user types them
    PavixExport,     // Pavix's own "Pavix.csv": no header, 13 columns, ";"
};
// "Google Contacts", "Outlook (en français)", ..., "format inconnu".
const char *CsvFormatName(TCsvFormat format);

struct TCsvMapping {
    TCsvFormat format = TCsvFormat::Unknown;
    // The first row names the columns: it is no contact.
    bool header = false;
    // " ::: " joins several values in one cell (Google).
    bool multipleValues = false;
    // Pavix's own export: a leading apostrophe that kept a formula from
    // running comes off again.
    bool formulaGuard = false;
    std::vector<TCsvColumn> columns; // one per column of the file
};

// The mapping of a file: its first row, and the number of columns most of
// its rows have. A known header is mapped with no question; any other
// header column by its words (French and English, capitals and accents
// ignored); a file without a header by position, in Pavix's field order.
TCsvMapping GuessCsvMapping(const TCsvRow &first, std::size_t columns, char separator);

// A header's text as it is compared: small letters without accents, words
// split at every sign and between letters and figures ("Tél.1" gives "tel 1").
std::string FoldHeader(std::string_view text);

// The role a header's words suggest, Skip when they suggest none.
TCsvRole GuessCsvRole(std::string_view header);

// The contact a row makes: each cell without its control characters and
// its blanks around, multiple values split, numbers and mails in their
// order. Text is not cut to the fields: the placement decides that.
TContact ContactOfRow(const TCsvRow &row, const TCsvMapping &mapping);

} // namespace cardstore
