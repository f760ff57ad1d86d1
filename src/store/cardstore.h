// The card store: the 999 cards, the data file, the CSV and vCard exports, the
// directory's order, the search and the text routines. Plain standard C++;
// the window owns the one table and the two single cards and hands them to
// these routines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

constexpr int CardCount = 999;
constexpr int CardSize = 443;
constexpr int FieldCount = 13;

// Field numbers 1..13 in record order.
enum TCardField : int {
    cfDesignation = 1,
    cfCommentaire,
    cfCategorie,
    cfNom,
    cfPrenom,
    cfRue,
    cfVillePays,
    cfTel1,
    cfTel2,
    cfTel3,
    cfTel4,
    cfMail1,
    cfMail2,
};

// The 13 fields in record order, for going through a card.
inline constexpr std::array<TCardField, FieldCount> AllFields = {
    cfDesignation, cfCommentaire, cfCategorie, cfNom,  cfPrenom, cfRue,   cfVillePays,
    cfTel1,        cfTel2,        cfTel3,      cfTel4, cfMail1,  cfMail2,
};

// Where field f (1..13) stands in anything kept in record order, such as
// FoundFieldNames or a row of boxes: 0..12. The one place a field number
// becomes an index.
constexpr std::size_t FieldIndex(int f) { return static_cast<std::size_t>(f - 1); }

// Capacity in bytes of field f (1..13); 0 for any other number.
int FieldCapacity(int f);
// Position of field f's length byte inside a card; -1 for any other number.
int FieldOffset(int f);

// One card: 13 length-prefixed byte strings, exactly as in the data file.
struct TCard {
    std::array<std::uint8_t, CardSize> bytes{};
};
static_assert(sizeof(TCard) == CardSize, "a card is 443 bytes with no padding");

// Cards 1..999 as one block: card n starts at byte (n - 1) * CardSize.
// card(n) is the one place a card number becomes an index.
struct TCardTable {
    std::array<TCard, CardCount> cards{};

    TCard &card(int n) { return cards[static_cast<std::size_t>(n - 1)]; }
    const TCard &card(int n) const { return cards[static_cast<std::size_t>(n - 1)]; }
    std::uint8_t *data() { return cards[0].bytes.data(); }
    const std::uint8_t *data() const { return cards[0].bytes.data(); }
};
constexpr std::size_t TableSize = static_cast<std::size_t>(CardCount) * CardSize;
static_assert(sizeof(TCardTable) == TableSize, "the table is the file image");

// --- One card ----------------------------------------------------------------
// A length byte above its field's capacity (only a damaged file brings one) is
// read as the capacity, so no read ever leaves its field.
std::string GetCardField(const TCard &card, TCardField f);
// The same text without a copy: a view into the card, valid as long as the
// card is not changed.
std::string_view FieldText(const TCard &card, TCardField f);
// Stores the first min(size, capacity) bytes of text, and zeros in the rest
// of the field; may split a UTF-8 character at the capacity. Does nothing
// for a field number outside 1..13.
void SetCardField(TCard &card, TCardField f, std::string_view text);
bool IsCardEmpty(const TCard &card);
// All 443 bytes 0.
void EmptyCard(TCard &card);
// Nom, one blank, Prenom.
std::string CardListLine(const TCard &card);

// --- The table (card numbers 1..999) -----------------------------------------
void EmptyAllCards(TCardTable &table);
void SwapCards(TCardTable &table, int a, int b);
// Cards n..998 move to n+1..999; the former card 999 is lost; card n keeps its
// content.
void OpenGapAt(TCardTable &table, int n);
// Cards n+1..999 move to n..998; card 999 becomes empty, all zeros.
void CloseGapAt(TCardTable &table, int n);

struct TCardCounts {
    int used = 0;
    int empty = 0;
};
TCardCounts CountCards(const TCardTable &table);

// --- Data file -----------------------------------------------------------------
inline constexpr const char *DataFileName = "Pavix.dat";

enum TLoadOutcome { loNotFound, loOpenFailed, loReadFailed, loLoaded };

// Why a file could not be read or written, as far as the system told.
enum TFileFault {
    ffNone,      // nothing failed
    ffDiskFull,  // no room left on the disk, or in the user's share of it
    ffProtected, // the file or its folder may not be written (or read): read-only, another
                 // user's, on a read-only medium
    ffInUse,     // another program holds the file
    ffNotAFile,  // the file or its folder is missing, or something else than a file stands
                 // under its name (a folder, a device)
    ffTooShort,  // the file ends before a whole card file (a load)
    ffUnknown,   // the system gave another reason (a failing disk) or none
};

// The end of a write: what failed, if anything. Tested as a bool, true when
// the file was written.
struct TFileResult {
    TFileFault fault = ffNone;

    explicit operator bool() const { return fault == ffNone; }
};

// The end of a load: the outcome, and why the file could not be read whole.
struct TLoadResult {
    TLoadOutcome outcome = loNotFound;
    TFileFault fault = ffNone;
};

// True when a regular file (or a link to one) stands at path, or something
// there may not be looked at: what LoadTable would try to read. A folder, a
// FIFO or a device of that name, or nothing, gives false.
bool DataFileExists(const std::string &path);

// Reads the first TableSize bytes of the file into the table (see the
// outcomes), and says why a file that is there was not read whole. The file
// is opened for reading only: one that may not be written loads all the same.
TLoadResult LoadTable(TCardTable &table, const std::string &path);
// Replaces the file with the table's image through a temporary file in the
// same folder; the former file stays whole on any failure, which says why.
TFileResult SaveTable(const TCardTable &table, const std::string &path);

// --- Backup of the data file ----------------------------------------------------
inline constexpr const char *BackupFileName = "Pavix.bak";

// The backup beside the data file at path: the same folder, the name's
// ending ".bak" in place of its own ("Pavix.dat" gives "Pavix.bak").
std::string BackupFileOf(const std::string &dataPath);

// --- CSV export ----------------------------------------------------------------
inline constexpr const char *ExportFileName = "Pavix.csv";

// The 999 lines in the ANSI code page: 13 fields joined by ';', CR LF after
// each line. A field that holds a ';', or starts with a double quote, is
// written between double quotes, its own double quotes doubled; every other
// field as it is.
std::string CsvText(const TCardTable &table);
// Writes CsvText to the file with the same safe replace as SaveTable. True
// only when the file is complete and closed; otherwise it says why.
TFileResult ExportCsv(const TCardTable &table, const std::string &path = ExportFileName);

// --- vCard export --------------------------------------------------------------
inline constexpr const char *VCardFileName = "Pavix.vcf";

// One vCard 3.0 per card that is not empty, in card order: UTF-8 without a
// byte-order mark, CR LF line ends, lines folded at 75 bytes between whole
// characters, text values escaped. Bytes that are not UTF-8, and control
// characters, become U+FFFD. Numbers are typed CELL (French mobiles) or
// VOICE, the address HOME (a card with a name) or WORK (only a Désignation);
// each card has a UID made from its names, the same at every export while
// they stay.
std::string VCardText(const TCardTable &table);
// Writes VCardText to the file with the same safe replace as SaveTable. True
// only when the file is complete and closed; otherwise it says why.
TFileResult ExportVCard(const TCardTable &table, const std::string &path = VCardFileName);

// --- The directory (printed, or the PDF) ----------------------------------------
inline constexpr const char *PdfFileName = "Pavix.pdf";

// How two texts of the reader's language compare: below 0 when a comes first,
// 0 when they sort alike, above 0 when b comes first. The window passes the
// French collation; the store knows none.
using TTextOrder = std::function<int(std::string_view a, std::string_view b)>;

// The numbers of the cards that are not empty, in the directory's order: by
// Nom, then Prenom, then Designation, each through compare. A card with
// neither Nom nor Prenom sorts by its Designation in place of the Nom, among
// the others. Cards that compare alike keep their card order.
std::vector<int> DirectoryOrder(const TCardTable &table, const TTextOrder &compare);

// Puts bytes made elsewhere (the directory's PDF) in the file with the same
// safe replace as SaveTable. True only when the file is complete and closed;
// otherwise it says why.
TFileResult WriteExportFile(std::string_view bytes, const std::string &path);

// --- Search ----------------------------------------------------------------
extern const std::array<const char *, FieldCount> FoundFieldNames; // [FieldIndex(f)]
// The name a hit in field f is reported under; "" for no field.
const char *FoundFieldName(TCardField f);

struct TSearchResult {
    bool hit = false;
    int card = 0;       // 1..999 on a hit
    TCardField field{}; // on a hit; 0, no field, on a miss
};

// Both arguments already lower-cased.
bool FieldContains(std::string_view field, std::string_view needle);

// Looks for the next card after currentCard (0..999, 0 = no line selected)
// holding text in one of its fields, wrapping after card 999; the result
// names the card and the field of a hit. betweenCards runs after every
// examined card (the window lets its event loop run there); the table is
// read afresh at each card, since betweenCards may change it.
TSearchResult SearchCards(const TCardTable &table, std::string_view text, int currentCard,
                          const std::function<void()> &betweenCards = {});

// --- Text routines -----------------------------------------------------------
// The first place of needle (not empty) in text at or after from, or npos:
// the search box's and "Trouver une fiche"'s one scan over all cards' texts.
std::size_t FindBytes(std::string_view text, std::size_t from, std::string_view needle);
std::string AsciiLowerCase(std::string_view text);
// AsciiLowerCase of size bytes where they stand, for scratch copies.
void AsciiLowerCaseInPlace(char *text, std::size_t size);
std::string AsciiUpperCase(std::string_view text);
std::string GroupPhoneDigits(std::string_view text);

// What an "Es" button does to the telephone field f holding text: whether
// it groups it, and the grouped text. Only digits and the separators blank,
// dot, dash and slash are grouped, with at least one digit: any other text
// (a "+", a bracket, a letter) would lose more than separators. Nor is a
// number whose grouped form would not fit in the field: the card would keep
// only its start and lose its last digits.
struct TPhoneGrouping {
    bool grouped = false;
    std::string text; // the grouped text, when grouped
};
TPhoneGrouping GroupPhoneField(TCardField f, std::string_view text);

extern const std::array<const char *, 7> DayNames; // [dayOfWeek - 1], 1 = Sunday

// dayOfWeek 1 = Sunday .. 7 = Saturday; shortDate is today written in the
// locale's short date format.
std::string DateLine(int dayOfWeek, std::string_view shortDate);

} // namespace cardstore
