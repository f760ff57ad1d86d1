// Mailings: the cards' addresses as La Poste's sorting machines read them
// (NF Z10-011: at most six lines of at most 38 characters, the postcode and
// the town in capitals on the last line in France), which cards a mailing
// takes and in what order, and the sheets of labels and the envelopes with
// their published dimensions. The window draws them (src/window/labels.h).
#pragma once

#include "card.h"
#include "directoryorder.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

inline constexpr const char *LabelsPdfFileName = "Pavix-etiquettes.pdf";
inline constexpr const char *EnvelopesPdfFileName = "Pavix-enveloppes.pdf";
// The labels dialog's choices, kept from one run to the next.
inline constexpr const char *MailingChoicesFileName = "Pavix-etiquettes.ini";
// At most this many bytes: a longer file is no choices file.
inline constexpr std::size_t MailingChoicesMax = 4096;

// The file named name beside the data file at dataPath: the same folder.
std::string MailingFileOf(const std::string &dataPath, const char *name);

// The choices file's text; empty when it is missing, unreadable, not a file
// or longer than MailingChoicesMax.
std::string ReadMailingChoices(const std::string &path);

// --- Address blocks ---------------------------------------------------------------

inline constexpr int AddressLineMax = 38; // characters on one line
inline constexpr int AddressLinesMax = 6;

// Why a card's address cannot take the shape the machines read.
enum class TAddressFault {
    NoAddress,          // neither Rue nor Ville & Pays
    NoRecipient,        // neither Nom, Prénom nor Désignation
    NoStreet,           // no Rue
    NoPostcode,         // no postcode in Ville & Pays (in France: 5 digits)
    NoTown,             // a postcode without a town
    NameTooLong,        // "Prénom NOM" longer than a line
    DesignationTooLong, // the Désignation longer than a line
    StreetTooLong,      // the Rue not in two lines, cut at blanks
    TownTooLong,        // the postcode and town longer than a line
    DoesNotFit,         // not on its label even at the smallest size (the window finds it)
};

// A card's address block: its lines in UTF-8, first to last, and what keeps
// it from the rules (none when it follows them). A block with faults still
// holds the best lines the card gives, for printing it as it is.
struct TAddressBlock {
    std::vector<std::string> lines;
    std::vector<TAddressFault> faults;
};

// The recipient ("Prénom NOM", the Nom in capitals, or the Désignation; both
// on two lines when the card has both), the Rue on one or two lines without
// punctuation, then the postcode and town in capitals without accents, and
// abroad the country in capitals on its own line ("France" is left out).
// Ville & Pays is read as "75011 Paris, France", "75011 Paris",
// "Paris 75011", "F-75011 Paris" or "1000 Bruxelles, Belgique".
TAddressBlock AddressBlock(const TCard &card);

// Whether the card has an address at all (a Rue or a Ville & Pays).
bool HasAddress(const TCard &card);

// The line that lists card n's faults before printing:
// "  Fiche 12 : pas de code postal.   ".
std::string AddressFaultLine(int card, const std::vector<TAddressFault> &faults);

// Text routines of the blocks, on UTF-8: capitals keeping the accents
// ("Dupré" to "DUPRÉ"), capitals without accents ("Orléans" to "ORLEANS",
// "Œuf" to "OEUF"), and the length in characters.
std::string Utf8UpperCase(std::string_view text);
std::string Utf8PostalCase(std::string_view text);
int Utf8Length(std::string_view text);

// --- Which cards --------------------------------------------------------------------

enum class TMailingCards {
    WithAddress, // every card with an address
    Category,    // the cards of one Catégorie, with an address or not
    Current,     // the current card
    Range,       // cards from..to that are not empty
};

struct TMailingSelection {
    TMailingCards which = TMailingCards::WithAddress;
    std::string category; // for Category
    int current = 1;      // for Current
    int from = 1;         // for Range
    int to = CardCount;
    bool directoryOrder = true; // the directory's order, or else card order
};

// The numbers of the cards the mailing takes, in its order. compare decides
// the directory's order and which Catégorie texts are alike.
std::vector<int> MailingCards(const TCardTable &table, const TMailingSelection &selection,
                              const TTextOrder &compare);

// The Catégorie texts present, each once, in compare's order.
std::vector<std::string> MailingCategories(const TCardTable &table, const TTextOrder &compare);

// --- Sheets and envelopes (millimetres, from the page's top left corner) ---------

struct TRectMm {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct TLabelSheet {
    const char *name;
    double labelWidth, labelHeight;
    int columns, rows;
    double left, top;        // the first label's top left corner on the A4 page
    double pitchX, pitchY;   // from one label's corner to the next one's
    double marginX, marginY; // the text's margins inside a label

    int Count() const { return columns * rows; }
    // Label i (0 first, along the rows) on the page, and the box its text
    // stays in.
    TRectMm Label(int i) const;
    TRectMm TextBox(int i) const;
};

inline constexpr double A4Width = 210;
inline constexpr double A4Height = 297;

extern const std::array<TLabelSheet, 6> LabelSheets;

struct TEnvelope {
    const char *name;
    double width, height; // the page, long side across
    TRectMm sender;       // the sender's block, top left
    TRectMm window;       // the recipient's block: the window zone
};

extern const std::array<TEnvelope, 3> Envelopes;

} // namespace cardstore
