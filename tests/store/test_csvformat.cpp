// What the columns of CSV files mean: each address book's export (headers
// as their programs write them), a header of Pavix's field names, Pavix's
// own export, guessed headers and files without one, with the contacts they
// must give.
#include "csvformat.h"
#include "export.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

using TFields = std::array<std::string, FieldCount>;

// What one CSV file gave: how its columns were understood, and the contacts made from its rows
// with that mapping. A file without rows leaves the mapping as constructed and the list empty.
struct TRead {
    TCsvMapping mapping;
    std::vector<TContact> contacts;
};

// Reads a CSV text the whole way to contacts: ReadCsv splits it into rows and reports the dialect,
// GuessCsvMapping decides from the first row what each column means, ContactOfRow turns each data
// row into a contact. The tests below look at both the mapping and the contacts, so a wrong guess
// and a wrong conversion show apart.
TRead ReadContacts(std::string_view bytes)
{
    TRead read;
    std::vector<TCsvRow> rows;
    // The rows are copied and kept, since the mapping must be guessed from the first one before a
    // single row can become a contact.
    const TCsvScan scan = ReadCsv(bytes, [&](TCsvRow &row) { rows.push_back(row); });
    // Without this return, front() below would be called on an empty vector, which is undefined.
    if (rows.empty())
        return read;
    // The width of the first row alone counts; later rows may be shorter, as in the case
    // NoHeaderByPosition, where six cells are followed by three.
    std::size_t columns = rows.front().size();
    read.mapping = GuessCsvMapping(rows.front(), columns, scan.dialect.separator);
    // A header row names columns and is no contact, so the loop starts after it; where the guess
    // found no header, row 0 is already data and must be kept.
    for (std::size_t i = read.mapping.header ? 1 : 0; i < rows.size(); ++i)
        read.contacts.push_back(ContactOfRow(rows[i], read.mapping));
    return read;
}

// Writes the cells as one CSV line ended by CR LF. Nothing is quoted here: a value that holds the
// separator, a quote or a line break must bring its own quotes, as the "Address 1 - Formatted" and
// "Vorsitzende, seit 2020" values below do.
std::string Joined(const std::vector<std::string> &cells, char separator)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A separator goes before each cell but the first, so empty cells keep their place: "a",
        // "" and "c" with ';' give "a;;c".
        if (i > 0)
            line += separator;
        line += cells[i];
    }
    return line + "\r\n";
}

// A file of one header and rows given as {column name, value} pairs: every
// column of the header, empty where a row says nothing.
std::string File(const std::vector<std::string> &header,
                 const std::vector<std::vector<std::pair<int, std::string>>> &rows, char separator)
{
    // The header goes through Joined like the rows do, so both have the same separator and the
    // same line end.
    std::string text = Joined(header, separator);
    for (const auto &row : rows) {
        // As wide as the header from the start, so that each row has a cell for each column. The
        // column numbers are not checked against this width: they must come from Column or be
        // otherwise within the header.
        std::vector<std::string> cells(header.size());
        for (const auto &[column, value] : row)
            cells[static_cast<std::size_t>(column)] = value;
        text += Joined(cells, separator);
    }
    return text;
}

// Cuts a text at each separator, quotes having no meaning here: it serves the header lines below,
// none of which quotes a name. Empty cells are kept, and an empty text gives one empty cell, not
// none.
std::vector<std::string> Split(const std::string &text, char separator)
{
    std::vector<std::string> cells;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        // At the last cell, end is npos; the length is then larger than what remains, and substr
        // stops at the end of the text.
        cells.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            return cells;
        // Just past the separator. If the text ends with one, at equals its size, which find and
        // substr both accept, and a last empty cell follows.
        at = end + 1;
    }
}

// The index of the column with exactly this name, the occurrence-th one where several share it,
// counted from 1. In ThunderbirdFrenchHeader, "Ville" gives 14 and its second occurrence 20.
int Column(const std::vector<std::string> &header, const std::string &name, int occurrence = 1)
{
    // The count goes down only at a column whose name matches, as && does not reach it otherwise;
    // the match that brings it to 0 is the one returned.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name && --occurrence == 0)
            return static_cast<int>(i);
    // A name mistyped in a case is recorded as a failure without stopping; the 0 returned is a
    // valid index, so the value lands in the first column.
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// One file and what must come out of it: the format recognised and, contact by contact, each field
// in the order of the card's fields.
struct TCase {
    // Also the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores, as googletest requires.
    const char *name;
    std::string bytes;
    // TCsvFormat::Unknown is an expected result too: that of a header guessed by its words and of
    // a file read by position.
    TCsvFormat format;
    std::vector<TFields> contacts;
};

// The literals are joined by the compiler, often in the middle of a name ("Name " and "Prefix,"),
// so a blank at the end of a piece belongs to the name. One cell may hold several values between "
// ::: ": in the case below, two mails in "E-mail 1 - Value" fill Mail 1 and Mail 2, and the "*
// myContacts" label is dropped while "Famille" and "Amis" stay.
const std::string GoogleHeader =
    "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name "
    "Prefix,"
    "Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization "
    "Department,Birthday,Notes,"
    "Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,Phone 1 - Label,"
    "Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - "
    "Street,"
    "Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
    "Address 1 - Extended Address,Website 1 - Label,Website 1 - Value";

// Told from the newer header by its names: "Type" where that one says "Label", "Organization 1 -
// Name" where it says "Organization Name". In its case, the two numbers of the one Mobile cell
// take Tel 1 and Tel 2, ahead of the Work number that stands before them in the file.
const std::string GoogleOlderHeader =
    "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name Yomi,Family Name "
    "Yomi,"
    "Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden Name,Birthday,Gender,Location,Billing "
    "Information,Directory Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,Notes,Language,Photo,"
    "Group Membership,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 "
    "- "
    "Value,Address 1 - Type,Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO "
    "Box,Address "
    "1 - Region,Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address,Organization 1 - "
    "Type,Organization 1 - Name,Organization 1 - Yomi Name,Organization 1 - Title,Organization 1 - "
    "Department";

// Many columns must give nothing: in the case below "Title", "Job Title" and "E-mail Display Name"
// are filled, yet none reaches a field, and the display name, which holds an address, must not
// become a second mail. "Home Street 2" is added to the street: "2 Elm Road, Flat 3".
const std::string OutlookHeader =
    "Title,First Name,Middle Name,Last Name,Suffix,Company,Department,Job Title,Business Street,Business "
    "Street "
    "2,Business Street 3,Business City,Business State,Business Postal Code,Business Country/Region,Home "
    "Street,Home Street 2,Home Street 3,Home City,Home State,Home Postal Code,Home Country/Region,Other "
    "Street,Other City,Other Postal Code,Other Country/Region,Assistant's Phone,Business Fax,Business "
    "Phone,Business Phone 2,Callback,Car Phone,Company Main Phone,Home Fax,Home Phone,Home Phone "
    "2,ISDN,Mobile Phone,Other Fax,Other Phone,Pager,Primary Phone,Radio Phone,TTY/TDD "
    "Phone,Telex,Anniversary,Birthday,Categories,E-mail Address,E-mail Type,E-mail Display Name,E-mail 2 "
    "Address,E-mail 2 Type,E-mail 2 Display Name,Notes,Web Page";

// "Titre" stands at columns 0 and 7, so a row that means the second one writes "Titre#2". The case
// fills only the office address, which is then the one used.
const std::string OutlookFrenchHeader =
    "Titre,Prénom,Deuxième prénom,Nom,Suffixe,Société,Service,Titre,Rue (bureau),Rue (bureau) 2,Rue (bureau) "
    "3,Ville (bureau),Dép/Région (bureau),Code postal (bureau),Pays/Région (bureau),Rue (domicile),Rue "
    "(domicile) 2,Rue (domicile) 3,Ville (domicile),Dép/Région (domicile),Code postal (domicile),Pays/Région "
    "(domicile),Téléphone de l'assistant(e),Télécopie (bureau),Téléphone (bureau),Téléphone 2 "
    "(bureau),Rappel,Téléphone (voiture),Téléphone société,Télécopie (domicile),Téléphone "
    "(domicile),Téléphone "
    "2 (domicile),RNIS,Tél. mobile,Télécopie (autre),Téléphone (autre),Récepteur de "
    "radiomessagerie,Téléphone "
    "principal,Anniversaire,Catégories,Adresse de messagerie,Type de messagerie,Nom complet de l'adresse de "
    "messagerie,Adresse de messagerie 2,Type de messagerie 2,Nom complet de l'adresse de messagerie "
    "2,Notes,Page "
    "Web";

// The mobile number comes after the work and home ones here, but must land in Tel 1. The postal
// code has its own column after the town and is written before it: "10115 Berlin, Allemagne".
const std::string ThunderbirdHeader =
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,Home "
    "Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,Home State,Home "
    "ZipCode,Home Country,Work Address,Work Address 2,Work City,Work State,Work ZipCode,Work Country,Job "
    "Title,Department,Organization,Web Page 1,Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom "
    "2,Custom 3,Custom 4,Notes";

// Town, state, postal code and country have the same names for home (columns 14 to 17) and work
// (20 to 23): only their order tells them apart. In the case, Luc has no home address and gets the
// work one, "44000 Nantes"; Lise has both towns and keeps "Rennes", with nothing of "Nantes" mixed
// in.
const std::string ThunderbirdFrenchHeader =
    "Prénom,Nom de famille,Nom à afficher,Surnom,Adresse électronique principale,Adresse électronique "
    "secondaire,Nom d'écran,Tél. professionnel,Tél. personnel,Fax,Pager,Portable,Adresse privée,Adresse "
    "privée "
    "2,Ville,État/Province,Code postal,Pays/Région,Adresse professionnelle,Adresse professionnelle "
    "2,Ville,État/Province,Code postal,Pays/Région,Profession,Service,Société,Page Web 1,Page Web 2,Année de "
    "naissance,Mois,Jour,Divers 1,Divers 2,Divers 3,Divers 4,Notes";

// Separated by ";", so Export must be given ';' to cut it into its names. Its accented letters all
// lie in the range To1252 converts.
const std::string WindowsContactsHeader =
    "Prénom;Nom;Deuxième prénom;Nom complet;Surnom;Adresse de messagerie;Rue (domicile);Ville "
    "(domicile);Code "
    "postal (domicile);Dép/Région (domicile);Pays/Région (domicile);Téléphone (domicile);Télécopie "
    "(domicile);Téléphone mobile;Page Web personnelle;Rue (bureau);Ville (bureau);Dép/Région (bureau);Code "
    "postal (bureau);Pays/Région (bureau);Page Web professionnelle;Téléphone (bureau);Télécopie "
    "(bureau);Récepteur de radiomessagerie;Société;Fonction;Service;Bureau;Remarques";

// From the headers above, a file whose rows name their cells by column.
std::string Export(const std::string &headerLine, char separator,
                   const std::vector<std::vector<std::pair<std::string, std::string>>> &rows)
{
    // The header is cut with the separator it is written back with; with another one it would stay
    // a single name, and Column would find none of the rows' names.
    const std::vector<std::string> header = Split(headerLine, separator);
    std::vector<std::vector<std::pair<int, std::string>>> cells;
    for (const auto &row : rows) {
        // One entry for each row, even for a row that names no cell: File then writes it as a line
        // of empty cells.
        cells.emplace_back();
        std::vector<int> seen(header.size(), 0);
        for (const auto &[name, value] : row) {
            // "Titre#2": the second column of that name.
            const std::size_t mark = name.find('#');
            // Without a mark the occurrence is 1, and the substr(0, npos) below keeps the whole
            // name. "Ville#2" gives the name "Ville" and occurrence 2. A '#' therefore cannot be
            // part of a column's own name here.
            const int occurrence = mark == std::string::npos ? 1 : std::stoi(name.substr(mark + 1));
            cells.back().push_back({Column(header, name.substr(0, mark), occurrence), value});
        }
    }
    // The pairs now carry column numbers, so their order in a row does not matter: "Tél. mobile"
    // may be given after a column that stands to its right.
    return File(header, cells, separator);
}

// UTF-8 to Windows-1252 for the letters U+00C0 to U+00FF only, which UTF-8 writes as 0xC3 and a
// second byte, and for ASCII. Other characters, such as "€" or "œ", would pass through as their
// UTF-8 bytes, so the cases given to it must not use them.
std::string To1252(const std::string &utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The code page has these letters at their Unicode numbers: "é", 0xC3 0xA9, becomes 0xC0 +
        // 0x29 = 0xE9. The second byte is consumed by ++i; the bound keeps a 0xC3 at the very end
        // from reading past the text.
        if (c == 0xC3 && i + 1 < utf8.size())
            out += static_cast<char>(0xC0 + (static_cast<unsigned char>(utf8[++i]) - 0x80));
        else
            out += static_cast<char>(c);
    }
    return out;
}

//                     Désignation, Commentaire, Catégorie, Nom, Prénom, Rue, Ville & Pays, Tél 1..4,
//                     Mail 1..2
const std::vector<TCase> &Cases()
{
    // Built at the first call, from header strings defined earlier in this file and so already
    // constructed. Expected contacts list their fields in the order given above the function, and
    // each "" is checked like a value: a cell that strays into a field that should be empty fails
    // the case. Address books are built with Export, so that a case names only the columns it
    // fills; the other files are written out as text.
    static const std::vector<TCase> cases = {
        {"GoogleContacts",
         Export(GoogleHeader, ',',
                {{{"First Name", "Marie"},
                  {"Middle Name", "Anne"},
                  {"Last Name", "Lévy"},
                  {"Organization Name", "Mairie de Sète"},
                  {"Notes", "Voisine"},
                  {"Labels", "* myContacts ::: Famille ::: Amis"},
                  {"E-mail 1 - Value", "marie@example.fr ::: m.levy@example.org"},
                  {"Phone 1 - Label", "Home"},
                  {"Phone 1 - Value", "01 23 45 67 89"},
                  {"Phone 2 - Label", "Mobile"},
                  {"Phone 2 - Value", "06 12 34 56 78"},
                  {"Address 1 - Formatted", "\"12 rue Haute\n75011 Paris\nFrance\""},
                  {"Address 1 - Street", "12 rue Haute"},
                  {"Address 1 - City", "Paris"},
                  {"Address 1 - Postal Code", "75011"},
                  {"Address 1 - Country", "France"}},
                 {{"Organization Name", "Pharmacie du Port"},
                  {"Phone 1 - Value", "+33 4 67 00 00 00 ::: 0467111111"}}}),
         TCsvFormat::GoogleContacts,
         {{"Mairie de Sète", "Voisine", "Famille, Amis", "Lévy", "Marie Anne", "12 rue Haute",
           "75011 Paris, France", "06 12 34 56 78", "01 23 45 67 89", "", "", "marie@example.fr",
           "m.levy@example.org"},
          {"Pharmacie du Port", "", "", "", "", "", "", "+33 4 67 00 00 00", "0467111111", "", "", "", ""}}},
        {"GoogleContactsOlder",
         Export(GoogleOlderHeader, ',',
                {{{"Name", "Jean Dupont"},
                  {"Given Name", "Jean"},
                  {"Family Name", "Dupont"},
                  {"Group Membership", "* myContacts ::: Club"},
                  {"E-mail 1 - Type", "* Home"},
                  {"E-mail 1 - Value", "jean@example.fr"},
                  {"Phone 1 - Type", "Work"},
                  {"Phone 1 - Value", "0388000000"},
                  {"Phone 2 - Type", "Mobile"},
                  {"Phone 2 - Value", "0611111111 ::: 0622222222"},
                  {"Address 1 - City", "Strasbourg"},
                  {"Address 1 - Postal Code", "67000"},
                  {"Organization 1 - Name", "Garage Dupont"}}}),
         TCsvFormat::GoogleContactsOlder,
         {{"Garage Dupont", "", "Club", "Dupont", "Jean", "", "67000 Strasbourg", "0611111111", "0622222222",
           "0388000000", "", "jean@example.fr", ""}}},
        // The home address before the work one, the mobile first, the fax last.
        {"Outlook",
         Export(OutlookHeader, ',',
                {{{"Title", "Mr."},
                  {"First Name", "John"},
                  {"Last Name", "Smith"},
                  {"Company", "Acme"},
                  {"Job Title", "Manager"},
                  {"Business Street", "1 Main St"},
                  {"Business City", "Leeds"},
                  {"Home Street", "2 Elm Road"},
                  {"Home Street 2", "Flat 3"},
                  {"Home City", "York"},
                  {"Home Postal Code", "YO1 7HH"},
                  {"Home Country/Region", "United Kingdom"},
                  {"Business Fax", "+44 113 000 0001"},
                  {"Business Phone", "+44 113 000 0000"},
                  {"Home Phone", "+44 1904 000000"},
                  {"Mobile Phone", "+44 7700 900000"},
                  {"Categories", "Work"},
                  {"E-mail Address", "john@example.com"},
                  {"E-mail Display Name", "John Smith (john@example.com)"},
                  {"Notes", "Met in 2019"}}}),
         TCsvFormat::Outlook,
         {{"Acme", "Met in 2019", "Work", "Smith", "John", "2 Elm Road, Flat 3",
           "YO1 7HH York, United Kingdom", "+44 7700 900000", "+44 113 000 0000", "+44 1904 000000",
           "+44 113 000 0001", "john@example.com", ""}}},
        // Two columns named "Titre": the civility and the job title, neither a field.
        {"OutlookFrench",
         Export(OutlookFrenchHeader, ',',
                {{{"Titre", "M."},
                  {"Prénom", "Jean"},
                  {"Nom", "Martin"},
                  {"Société", "Boulangerie Martin"},
                  {"Titre#2", "Gérant"},
                  {"Rue (bureau)", "3 place du Marché"},
                  {"Code postal (bureau)", "69002"},
                  {"Ville (bureau)", "Lyon"},
                  {"Téléphone (bureau)", "04 78 00 00 00"},
                  {"Tél. mobile", "06 00 00 00 01"},
                  {"Catégories", "Fournisseurs"},
                  {"Adresse de messagerie", "contact@boulangerie.fr"},
                  {"Adresse de messagerie 2", "jean@martin.fr"}}}),
         TCsvFormat::OutlookFrench,
         {{"Boulangerie Martin", "", "Fournisseurs", "Martin", "Jean", "3 place du Marché", "69002 Lyon",
           "06 00 00 00 01", "04 78 00 00 00", "", "", "contact@boulangerie.fr", "jean@martin.fr"}}},
        {"Thunderbird",
         Export(ThunderbirdHeader, ',',
                {{{"First Name", "Anna"},
                  {"Last Name", "Berg"},
                  {"Display Name", "Anna Berg"},
                  {"Primary Email", "anna@example.de"},
                  {"Work Phone", "030 000000"},
                  {"Mobile Number", "0170 0000000"},
                  {"Work Address", "Hauptstr. 1"},
                  {"Work City", "Berlin"},
                  {"Work ZipCode", "10115"},
                  {"Work Country", "Allemagne"},
                  {"Organization", "Verein"},
                  {"Notes", "\"Vorsitzende, seit 2020\""}}}),
         TCsvFormat::Thunderbird,
         {{"Verein", "Vorsitzende, seit 2020", "", "Berg", "Anna", "Hauptstr. 1", "10115 Berlin, Allemagne",
           "0170 0000000", "030 000000", "", "", "anna@example.de", ""}}},
        // The same names for the home and the work address, the home one first.
        {"ThunderbirdFrench",
         Export(ThunderbirdFrenchHeader, ',',
                {{{"Prénom", "Luc"},
                  {"Nom de famille", "Petit"},
                  {"Adresse électronique principale", "luc@example.fr"},
                  {"Tél. personnel", "02 00 00 00 00"},
                  {"Portable", "07 00 00 00 00"},
                  {"Ville#2", "Nantes"},
                  {"Code postal#2", "44000"},
                  {"Adresse professionnelle", "5 quai"}},
                 {{"Prénom", "Lise"},
                  {"Adresse privée", "9 rue Basse"},
                  {"Ville", "Rennes"},
                  {"Code postal", "35000"},
                  {"Ville#2", "Nantes"}}}),
         TCsvFormat::ThunderbirdFrench,
         {{"", "", "", "Petit", "Luc", "5 quai", "44000 Nantes", "07 00 00 00 00", "02 00 00 00 00", "", "",
           "luc@example.fr", ""},
          {"", "", "", "", "Lise", "9 rue Basse", "35000 Rennes", "", "", "", "", "", ""}}},
        // Windows Contacts writes ";" and the ANSI code page.
        {"WindowsContactsFrench",
         To1252(Export(WindowsContactsHeader, ';',
                       {{{"Prénom", "Hélène"},
                         {"Nom", "Lefèvre"},
                         {"Nom complet", "Hélène Lefèvre"},
                         {"Adresse de messagerie", "helene@example.fr"},
                         {"Rue (domicile)", "7 allée des Érables"},
                         {"Ville (domicile)", "Lille"},
                         {"Code postal (domicile)", "59000"},
                         {"Pays/Région (domicile)", "France"},
                         {"Téléphone (domicile)", "03 20 00 00 00"},
                         {"Téléphone mobile", "06 20 00 00 00"},
                         {"Société", "Club de tennis"},
                         {"Remarques", "Trésorière"}}})),
         TCsvFormat::WindowsContactsFrench,
         {{"Club de tennis", "Trésorière", "", "Lefèvre", "Hélène", "7 allée des Érables",
           "59000 Lille, France", "06 20 00 00 00", "03 20 00 00 00", "", "", "helene@example.fr", ""}}},
        // A header of Pavix's own names, as a user types them: every number where its column says.
        {"PavixFieldNames",
         "Désignation;Commentaire;Catégorie;NOM;Prénom;Rue;Ville & Pays;Tel1;Tél 2;Téléphone 3;Tél. 4;Mail "
         "1;E-mail "
         "2\r\n"
         "Cabinet;;Santé;Roux;Paul;1 rue A;75001 Paris;;0102030405;;0600000000;;paul@example.fr\r\n",
         TCsvFormat::PavixFieldNames,
         {{"Cabinet", "", "Santé", "Roux", "Paul", "1 rue A", "75001 Paris", "", "0102030405", "",
           "0600000000", "", "paul@example.fr"}}},
        // Pavix's own export: no header, every field where it was, the
        // apostrophe before a would-be formula taken off, blanks kept.
        {"PavixExport",
         To1252("'=1+1;Réunion;;Bégué; Zoé ;\"a;b\";Sète;+33 6 00 00 00 00;;'-x;;;\r\n"
                ";;;;;;;;;;;;\r\n"
                "'@home;'''=x;;;;;;;;;;;z@example.fr\r\n"),
         TCsvFormat::PavixExport,
         {{"=1+1", "Réunion", "", "Bégué", " Zoé ", "a;b", "Sète", "+33 6 00 00 00 00", "", "-x", "", "", ""},
          {"", "", "", "", "", "", "", "", "", "", "", "", ""},
          {"@home", "''=x", "", "", "", "", "", "", "", "", "", "", "z@example.fr"}}},
        // Any other header: each column by its words, in French or English.
        {"GuessedHeader",
         "N°;NOM;Prénom;Adresse;CP;Commune;Tél. fixe;Portable;Courriel;Observations;Groupe\r\n"
         "12;Durand;Léa;4 chemin Vert;13100;Aix-en-Provence;0442000000;0700000000;lea@example.fr;Cotisation "
         "payée;Bureau\r\n",
         TCsvFormat::Unknown,
         {{"", "Cotisation payée", "Bureau", "Durand", "Léa", "4 chemin Vert", "13100 Aix-en-Provence",
           "0700000000", "0442000000", "", "", "lea@example.fr", ""}}},
        {"GuessedEnglishHeader",
         "Company,Surname,Given name,E-mail address,Street,Zip,Town,Country,Phone\n"
         "Acme,Doe,Jane,jane@example.com,1 Road,12345,Springfield,USA,555-0100\n",
         TCsvFormat::Unknown,
         {{"Acme", "", "", "Doe", "Jane", "1 Road", "12345 Springfield, USA", "555-0100", "", "", "",
           "jane@example.com", ""}}},
        // A second line of the street stays with it; a second town is another address.
        {"GuessedStreetLines",
         "Nom;Adresse;Complément d'adresse;CP;Ville;Adresse bureau;Ville bureau\r\n"
         "Roy;3 rue Neuve;Bât. B;29200;Brest;1 quai Est;Quimper\r\n",
         TCsvFormat::Unknown,
         {{"", "", "", "Roy", "", "3 rue Neuve, Bât. B", "29200 Brest", "", "", "", "", "", ""}}},
        // No header at all: by position, in Pavix's field order.
        {"NoHeaderByPosition",
         "Mairie,ouverte le lundi,Services,,,Place de l'Église\nPoste,,Services\n",
         TCsvFormat::Unknown,
         {{"Mairie", "ouverte le lundi", "Services", "", "", "Place de l'Église", "", "", "", "", "", "", ""},
          {"Poste", "", "Services", "", "", "", "", "", "", "", "", "", ""}}},
    };
    // A reference to the one static vector: it stays valid after the call.
    return cases;
}

// googletest finds this by the type's namespace and prints the name for a parameter; without it,
// it would print the raw bytes of the object.
void PrintTo(const TCase &c, std::ostream *out) { *out << c.name; }

// Holds nothing of its own: each test gets its case from GetParam().
class CsvFormats : public ::testing::TestWithParam<TCase> { };

// Runs one case from its bytes to its contacts, then compares format, number of contacts and each
// field.
TEST_P(CsvFormats, GiveTheCardsExpected)
{
    const TCase &c = GetParam();
    const TRead read = ReadContacts(c.bytes);
    // A wrong format does not stop the test: the contacts are still compared, which helps to see
    // what the wrong guess did.
    EXPECT_EQ(read.mapping.format, c.format) << CsvFormatName(read.mapping.format);
    // Fatal, as the loop below indexes both lists with the same i.
    ASSERT_EQ(read.contacts.size(), c.contacts.size());
    // Fields are compared one by one, FieldIndex giving the place of a field in the expected
    // array; a failure then names the contact and the field.
    for (std::size_t i = 0; i < c.contacts.size(); ++i)
        for (TCardField f : AllFields)
            EXPECT_EQ(read.contacts[i].field(f), c.contacts[i][FieldIndex(f)])
                << "contact " << i << " field " << f;
}

// Each case becomes a test of its own, such as
// AddressBooks/CsvFormats.GiveTheCardsExpected/Outlook, and can be run alone by that name.
INSTANTIATE_TEST_SUITE_P(AddressBooks, CsvFormats, ::testing::ValuesIn(Cases()),
                         [](const auto &param) { return std::string(param.param.name); });

// The user's changes in the preview: a column left out, another given a field.
TEST(CsvMapping, ChangedByTheUser)
{
    // The header says "Remarque" but the cell holds a telephone number: the guess follows the
    // header, and the user has something to correct.
    const std::string bytes = "Nom;Ville;Remarque\nDurand;Lyon;0600000000\n";
    TRead read = ReadContacts(bytes);
    // Fatal, since columns 1 and 2 are indexed from here on.
    ASSERT_EQ(read.mapping.columns.size(), 3u);
    EXPECT_EQ(read.mapping.columns[1].role, TCsvRole::Ville);
    EXPECT_EQ(read.mapping.columns[2].role, TCsvRole::Commentaire);
    // The roles are changed in the mapping itself. The contacts already in read were made with the
    // former roles and do not follow.
    read.mapping.columns[1].role = TCsvRole::Skip;
    read.mapping.columns[2].role = TCsvRole::Portable;
    // The row is converted afresh with the changed mapping, the only way for the change to reach a
    // contact.
    const TContact contact = ContactOfRow({"Durand", "Lyon", "0600000000"}, read.mapping);
    EXPECT_EQ(contact.field(cfVillePays), "");
    // The number has moved, not been copied: the field its column had before stays empty.
    EXPECT_EQ(contact.field(cfCommentaire), "");
    // A Portable column goes to the first telephone field, there being no other number here.
    EXPECT_EQ(contact.field(cfTel1), "0600000000");
}

// More than four numbers or two mails: the first ones kept, the contact says so.
TEST(CsvMapping, OverflowSaid)
{
    // Five columns of the same name: 1 to 4 take the four telephone fields and 5 finds no room.
    // The single mail fits, so the overflow below can only come from the numbers.
    const TRead read = ReadContacts("Tel;Tel;Tel;Tel;Tel;Mail\n1;2;3;4;5;a@b\n");
    ASSERT_EQ(read.contacts.size(), 1u);
    // The fourth number is still in its place: the fifth did not replace it.
    EXPECT_EQ(read.contacts[0].field(cfTel4), "4");
    EXPECT_TRUE(read.contacts[0].overflow);
}

// The form in which header names are compared: small letters, accents removed, "Œ" written as
// "oe", each run of other signs turned into one blank, and none at either end. Thus "Tél.1" and
// "Tel 1" come to the same.
TEST(CsvMapping, FoldedHeaders)
{
    EXPECT_EQ(FoldHeader("Tél.1"), "tel 1");
    EXPECT_EQ(FoldHeader("  CÔTE-d'Ivoire  "), "cote d ivoire");
    EXPECT_EQ(FoldHeader("Œuvre Ville & Pays"), "oeuvre ville pays");
}

// A data row is no header, even with a word of one in it.
TEST(CsvMapping, DataRowIsNoHeader)
{
    // "rue" is a word of headers too, but here it is part of an address.
    const TRead read =
        ReadContacts("Dupont;Jean;12 rue de la Paix;75011 Paris\nMartin;Paul;3 rue Basse;Lyon\n");
    // Taken for a header, the first row would be lost as a contact; the count of 2 below checks
    // the same from the other side.
    EXPECT_FALSE(read.mapping.header);
    ASSERT_EQ(read.contacts.size(), 2u);
    // Without a header the columns go by position, so the first cell is the Désignation, even
    // though it holds a surname.
    EXPECT_EQ(read.contacts[0].field(cfDesignation), "Dupont");
}

// --- Pavix's own export read back ------------------------------------------------

std::string DrawText(std::mt19937 &draw, std::size_t capacity)
{
    // Letters Windows-1252 holds, the signs CSV quotes, and the starts the
    // export guards against formulas.
    static const char *const pieces[] = {"a", "Z", " ", "é", "è", "ç", "€", "œ", "Ÿ", ",", ";", "\"", "'",
                                         "=", "+", "-", "@", "0", "7", "(", ")", "/", ".", "«", "»",  "ß"};
    // The length aimed at, in bytes, from 0 to capacity included: empty fields and full ones both
    // occur.
    const std::size_t size = draw() % (capacity + 1);
    std::string text;
    for (;;) {
        const std::string piece = pieces[draw() % std::size(pieces)];
        // Pieces take one to three bytes in UTF-8, so the text ends at the first one that would
        // pass the size, never in the middle of a character. With a size of 4, "€" (3 bytes)
        // followed by "é" (2) stops at 3. A size of 0 ends at once with an empty text.
        if (text.size() + piece.size() > size)
            break;
        text += piece;
    }
    return text;
}

// 999 full cards exported to Pavix.csv and read back: every card as it was.
TEST(CsvPavixExport, RoundTripOf999Cards)
{
    // A fixed seed: each run draws the same cards, so a failure can be repeated.
    std::mt19937 draw(39);
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= CardCount; ++n) {
        // Each field is filled up to its own capacity, so the text drawn has room in it and what
        // is exported is what was drawn.
        for (TCardField f : AllFields)
            SetCardField(table->card(n), f, DrawText(draw, static_cast<std::size_t>(FieldCapacity(f))));
        // Replaces the text just drawn for that field. The names differ from card to card, so a
        // row lost or moved shows as well.
        SetCardField(table->card(n), cfNom, "N" + std::to_string(n)); // no card empty
    }
    const std::string csv = CsvText(*table);
    const TRead read = ReadContacts(csv);
    // The export has no header: the format must be recognised from the rows, and the first one
    // kept as a contact.
    EXPECT_EQ(read.mapping.format, TCsvFormat::PavixExport);
    // Fatal, so that a contact exists for each card below: cards count from 1, contacts from 0,
    // card n being contact n - 1.
    ASSERT_EQ(read.contacts.size(), static_cast<std::size_t>(CardCount));
    for (int n = 1; n <= CardCount; ++n) {
        // Compared with what the table holds, whatever signs the text begins with: the apostrophe
        // the export puts before a formula's start must be gone again. The first difference ends
        // the test, rather than one message for each field of each card.
        for (TCardField f : AllFields)
            ASSERT_EQ(read.contacts[static_cast<std::size_t>(n - 1)].field(f),
                      GetCardField(table->card(n), f))
                << "card " << n << " field " << f;
    }
}

} // namespace
