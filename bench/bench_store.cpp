// The card store against the floors the hardware sets: the same bytes
// scanned, read, written or moved by the plainest means the system offers.

#include "benchdata.h"
#include "harness.h"

#include "cardfinder.h"
#include "cardsearch.h"
#include "cardsession.h"
#include "csvformat.h"
#include "csvread.h"
#include "datafile.h"
#include "datafilecheck.h"
#include "doubles.h"
#include "export.h"
#include "text.h"
#include "vcard.h"
#include "vcardread.h"
#include "xlsxexport.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace cardstore;
using benchmark::DoNotOptimize;
using benchmark::State;

namespace {

// The table as the one block of bytes it is (data() is typed as card 1's
// bytes, which the compiler's bounds checks take literally).
const unsigned char *Bytes(const TCardTable &table)
{
    return reinterpret_cast<const unsigned char *>(&table);
}
unsigned char *Bytes(TCardTable &table) { return reinterpret_cast<unsigned char *>(&table); }

// The cards every benchmark reads: 999 full cards, built once.
const TCardTable &FullTable()
{
    static const std::unique_ptr<TCardTable> table = [] {
        auto t = std::make_unique<TCardTable>();
        benchdata::FillFullTable(*t);
        return t;
    }();
    return *table;
}

benchdata::TTempFolder &Folder()
{
    static benchdata::TTempFolder folder;
    return folder;
}

// The export's size, for a floor that writes as many bytes.
std::size_t CsvSize()
{
    static const std::size_t size = CsvText(FullTable()).size();
    return size;
}

// --- Search --------------------------------------------------------------------

void SearchNoHit(State &state)
{
    const TCardTable &table = FullTable();
    // Card 999 current: cards 1 to 998 are examined.
    const std::function<void()> betweenCards = [] {};
    for (auto _ : state) {
        const TSearchResult result = SearchCards(table, benchdata::MissingNeedle, CardCount, betweenCards);
        if (result.hit)
            state.SkipWithError("the needle was found");
        DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (CardCount - 1) * CardSize);
}

void SearchFloor(State &state)
{
    const TCardTable &table = FullTable();
    const std::string needle = AsciiLowerCase(benchdata::MissingNeedle);
    const std::size_t size = static_cast<std::size_t>(CardCount - 1) * CardSize;
    for (auto _ : state) {
        const void *at = memmem(Bytes(table), size, needle.data(), needle.size());
        DoNotOptimize(at);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// --- Trouver une fiche ------------------------------------------------------------

// The window folds with Qt's Unicode tables, which the store does not link;
// the cards' folded texts are kept between keystrokes, so a keystroke folds
// only what was typed, and the ASCII fold here leaves the matching, which is
// what is measured, as it is.
std::string AsciiFold(std::string_view text) { return AsciiLowerCase(text); }

// A keystroke's matching over 999 full cards, their folded texts kept from
// the keystroke before: text is a word that no card holds.
void FindCardsFor(State &state, const char *text)
{
    const TCardTable &table = FullTable();
    TCardFinder finder(AsciiFold);
    finder.Update(table);
    for (auto _ : state) {
        const std::vector<TFoundCard> found = finder.Find(table, text);
        if (!found.empty())
            state.SkipWithError("the text was found");
        DoNotOptimize(found.data());
    }
}

void FindCardsNoHit(State &state) { FindCardsFor(state, benchdata::MissingNeedle); }

// Digits look through the telephone numbers' digits as well.
void FindCardsDigitsNoHit(State &state) { FindCardsFor(state, "06.12 edwige"); }

// 999 cards as an address book holds them, every field used: names, four
// French numbers in several writings, two mails; one card in twenty the
// double of the card before, written another way.
const TCardTable &ContactTable()
{
    static const std::unique_ptr<TCardTable> table = [] {
        auto t = std::make_unique<TCardTable>();
        const char *const names[] = {"Ménard", "Dupont", "Lefèvre", "Martin", "Bernard", "Roux", "Fournier"};
        const char *const first[] = {"Paul", "Anne", "Zoé", "Jean-Pierre", "Hélène", "Marc", "Léa", "Hugo"};
        for (int n = 1; n <= CardCount; ++n) {
            const int k = n % 20 == 0 ? n - 1 : n; // the double of the card before
            TCard &card = t->card(n);
            const std::string number = std::to_string(10000000 + k * 7919 % 89999999);
            const auto grouped = [&](const char *lead) {
                return std::string(lead) + " " + number.substr(0, 2) + " " + number.substr(2, 2) + " " +
                    number.substr(4, 2) + " " + number.substr(6, 2);
            };
            SetCardField(card, cfDesignation, "Société " + std::to_string(k % 150));
            SetCardField(card, cfCommentaire, "rencontré au salon de " + std::to_string(2000 + k % 25));
            SetCardField(card, cfCategorie, "Clients");
            SetCardField(card, cfNom, std::string(names[k % 7]) + std::to_string(k / 7));
            SetCardField(card, cfPrenom, first[k % 8]);
            SetCardField(card, cfRue, std::to_string(k % 90 + 1) + " rue de la République");
            SetCardField(card, cfVillePays, "69001 Lyon");
            SetCardField(card, cfTel1, k == n ? grouped("06") : "+33 6" + grouped(""));
            SetCardField(card, cfTel2, grouped("01"));
            SetCardField(card, cfTel3, "0033 4" + number);
            SetCardField(card, cfTel4, grouped("09"));
            SetCardField(card, cfMail1, "contact" + std::to_string(k) + "@exemple.fr");
            SetCardField(card, cfMail2, "perso" + std::to_string(n) + "@exemple.fr");
        }
        return t;
    }();
    return *table;
}

// "Fiches en double" opened the first time: every number read.
void DoublesFirst(State &state)
{
    const TCardTable &table = ContactTable();
    for (auto _ : state) {
        TDoubleFinder finder(AsciiFold);
        const std::vector<TDouble> pairs = finder.Find(table);
        if (pairs.empty())
            state.SkipWithError("no doubles found");
        DoNotOptimize(pairs.data());
    }
}

// Opened again, or after a merge: only the cards changed are read again.
void DoublesAgain(State &state)
{
    const TCardTable &table = ContactTable();
    TDoubleFinder finder(AsciiFold);
    finder.Find(table);
    for (auto _ : state) {
        const std::vector<TDouble> pairs = finder.Find(table);
        DoNotOptimize(pairs.data());
    }
}

// A number typed in "Trouver une fiche" as the user types it, the last key
// of "+33 6 12 3".
void FindCardsNumber(State &state)
{
    const TCardTable &table = ContactTable();
    TCardFinder finder(AsciiFold);
    finder.Update(table);
    for (auto _ : state) {
        const std::vector<TFoundCard> found = finder.Find(table, "+33 6 12 3");
        DoNotOptimize(found.data());
    }
}

// The first opening of "Trouver une fiche": each card's numbers read once.
void FindCardsFirstUpdate(State &state)
{
    const TCardTable &table = ContactTable();
    for (auto _ : state) {
        TCardFinder finder(AsciiFold);
        finder.Update(table);
        DoNotOptimize(&finder);
    }
}

void FindCardsFloor(State &state)
{
    const TCardTable &table = FullTable();
    const std::string needle = AsciiLowerCase(benchdata::MissingNeedle);
    for (auto _ : state) {
        const void *at = memmem(Bytes(table), TableSize, needle.data(), needle.size());
        DoNotOptimize(at);
    }
}

// --- Data file -------------------------------------------------------------------

std::string LoadPath()
{
    static const std::string path = [] {
        const std::string p = Folder().file("load.dat");
        benchdata::WriteTableFile(FullTable(), p);
        return p;
    }();
    return path;
}

void Load(State &state)
{
    const std::string path = LoadPath();
    auto table = std::make_unique<TCardTable>();
    for (auto _ : state) {
        const TLoadOutcome outcome = LoadTable(*table, path).outcome;
        if (outcome != loLoaded)
            state.SkipWithError("the load failed");
        DoNotOptimize(table->data());
    }
}

// The file read whole with plain calls: true when every byte came.
bool ReadWhole(const std::string &path, std::vector<char> &buffer)
{
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    close(fd);
    return got == ssize_t(buffer.size());
}

void LoadFloor(State &state)
{
    const std::string path = LoadPath();
    std::vector<char> buffer(TableSize);
    for (auto _ : state) {
        if (!ReadWhole(path, buffer))
            state.SkipWithError("the read fell short");
        DoNotOptimize(buffer.data());
    }
}

// The comparison made before each save: the file read again and compared
// with the image of what was last read or written.
void Check(State &state)
{
    const std::string path = LoadPath();
    const TDiskImage image = TableImage(FullTable());
    for (auto _ : state) {
        const TDiskCheck check = CheckDataFile(image, path);
        if (check != dcSame)
            state.SkipWithError("the file differs from its image");
        DoNotOptimize(check);
    }
}

void CheckFloor(State &state)
{
    const std::string path = LoadPath();
    std::vector<char> buffer(TableSize);
    for (auto _ : state) {
        if (!ReadWhole(path, buffer) || std::memcmp(buffer.data(), Bytes(FullTable()), TableSize) != 0)
            state.SkipWithError("the file differs");
        DoNotOptimize(buffer.data());
    }
}

void Save(State &state)
{
    const std::string path = Folder().file("save.dat");
    for (auto _ : state)
        if (!SaveTable(FullTable(), path))
            state.SkipWithError("the save failed");
}

// One file, written whole and flushed to disk.
bool WriteAndFlush(const std::string &path, const void *data, std::size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, data, size) == ssize_t(size);
    const bool flushed = fsync(fd) == 0;
    return (close(fd) == 0) && written && flushed;
}

void SaveFloor(State &state)
{
    const std::string path = Folder().file("floor.dat");
    for (auto _ : state)
        if (!WriteAndFlush(path, Bytes(FullTable()), TableSize))
            state.SkipWithError("the write failed");
}

// A save of the session, as the window makes it: the lock, the comparison
// with what was last written, the former bytes to Pavix.bak, the write.
// Each round changes a letter, so that every save replaces other bytes and
// writes the backup. Beside it, what a save cost before the backup: the
// same comparison and the write alone.
void SessionSave(State &state)
{
    const std::string path = Folder().file("session.dat");
    benchdata::WriteTableFile(FullTable(), path);
    TCardSession session(path);
    session.StartUp();
    if (session.LoadAtStartUp().outcome != slLoaded)
        state.SkipWithError("the load failed");
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        session.StoreField(1, cfRue, odd ? "rue A" : "rue B");
        const TSaveResult saved = session.Save();
        if (saved.outcome != svSaved || saved.backupFault != ffNone)
            state.SkipWithError("the save or its backup failed");
    }
}

void SessionSaveFloor(State &state)
{
    const std::string path = Folder().file("session-floor.dat");
    auto table = std::make_unique<TCardTable>(FullTable());
    if (!SaveTable(*table, path))
        state.SkipWithError("the save failed");
    TDiskImage image = TableImage(*table);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        SetCardField(table->card(1), cfRue, odd ? "rue A" : "rue B");
        if (CheckDataFile(image, path) != dcSame || !SaveTable(*table, path))
            state.SkipWithError("the check or the save failed");
        image = TableImage(*table);
    }
}

// --- Exports -------------------------------------------------------------------------------

// Each export of the full table through its safe replace, beside a floor that
// writes as many bytes; then its text alone, beside a copy of as many bytes.
using TExport = TFileResult (*)(const TCardTable &, const std::string &);
using TExportText = std::string (*)(const TCardTable &);

void ExportFile(State &state, TExport exportTo, const char *name, std::size_t size)
{
    const std::string path = Folder().file(name);
    for (auto _ : state)
        if (!exportTo(FullTable(), path))
            state.SkipWithError("the export failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void WriteFloor(State &state, const char *name, std::size_t size)
{
    const std::string path = Folder().file(name);
    const std::string bytes(size, 'x');
    for (auto _ : state)
        if (!WriteAndFlush(path, bytes.data(), bytes.size()))
            state.SkipWithError("the write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void ExportText(State &state, TExportText textOf, std::size_t size)
{
    for (auto _ : state) {
        std::string text = textOf(FullTable());
        DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The plainest way to make a new text of n bytes from one that exists: one
// allocation and one copy.
void CopyFloor(State &state, std::size_t n)
{
    const std::string source(n, 'x');
    for (auto _ : state) {
        std::string copy(source);
        DoNotOptimize(copy.data());
    }
}

void CopyFloorBytes(State &state, std::size_t n)
{
    CopyFloor(state, n);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

std::size_t VCardSize()
{
    static const std::size_t size = VCardText(FullTable()).size();
    return size;
}

void Export(State &state) { ExportFile(state, ExportCsv, "export.csv", CsvSize()); }
void ExportFloor(State &state) { WriteFloor(state, "floor.csv", CsvSize()); }
void CsvBytes(State &state) { ExportText(state, CsvText, CsvSize()); }
void CsvBytesFloor(State &state) { CopyFloorBytes(state, CsvSize()); }
void ExportVCardFile(State &state) { ExportFile(state, ExportVCard, "export.vcf", VCardSize()); }
void ExportVCardFloor(State &state) { WriteFloor(state, "floor.vcf", VCardSize()); }
void VCardBytes(State &state) { ExportText(state, VCardText, VCardSize()); }
void VCardBytesFloor(State &state) { CopyFloorBytes(state, VCardSize()); }

std::size_t XlsxSize()
{
    static const std::size_t size = [] {
        std::string bytes;
        return XlsxWorkbook(FullTable(), bytes) ? bytes.size() : 0;
    }();
    return size;
}

void ExportXlsxFile(State &state) { ExportFile(state, ExportXlsx, "export.xlsx", XlsxSize()); }

// What any compressed file of the same cards costs: the cards' text (the CSV
// export's, about as long as the sheet's strings) deflated at zlib's default
// level, as the workbook's zip does, then written and flushed.
void ExportXlsxFloor(State &state)
{
    const std::string text = CsvText(FullTable());
    const std::string path = Folder().file("floor.xlsx");
    std::string packed(compressBound(uLong(text.size())), '\0');
    for (auto _ : state) {
        uLongf size = uLongf(packed.size());
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
                      reinterpret_cast<const Bytef *>(text.data()), uLong(text.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK ||
            !WriteAndFlush(path, packed.data(), size))
            state.SkipWithError("the floor failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(XlsxSize()));
}

// The vCard export of the 999 full cards, read back as the import reads it.
const std::string &VCardBytesOfTable()
{
    static const std::string text = VCardText(FullTable());
    return text;
}

void ReadVCard(State &state)
{
    const std::string &text = VCardBytesOfTable();
    for (auto _ : state) {
        int contacts = 0;
        ReadVCards(text, [&contacts](const TContact &) { ++contacts; });
        if (contacts != CardCount)
            state.SkipWithError("not every contact was read");
        DoNotOptimize(contacts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The floor of a text reader: one pass over the bytes, every line end
// found, as any reader of the text must.
void FindLineEnds(State &state, const std::string &text)
{
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const char *at = text.data(), *end = text.data() + text.size();
             (at = static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at)))) != nullptr; ++at)
            ++lines;
        DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Reading the same bytes: every line found.
void ReadVCardFloor(State &state) { FindLineEnds(state, VCardBytesOfTable()); }

// Pavix's own export of the 999 full cards, read back as the CSV import
// reads it: the dialect learnt, the rows parsed, the mapping guessed from
// the first, a contact made of each row.
const std::string &CsvBytesOfTable()
{
    static const std::string text = CsvText(FullTable());
    return text;
}

void ReadCsvRows(State &state)
{
    const std::string &text = CsvBytesOfTable();
    for (auto _ : state) {
        int contacts = 0;
        const TCsvDialect dialect = SniffCsv(text);
        TCsvMapping mapping;
        bool mapped = false;
        TCsvParser parser(dialect, [&](TCsvRow &row) {
            if (!mapped) {
                mapped = true;
                mapping = GuessCsvMapping(row, row.size(), dialect.separator);
                if (mapping.header)
                    return;
            }
            const TContact contact = ContactOfRow(row, mapping);
            DoNotOptimize(contact.fields[0].data());
            ++contacts;
        });
        parser.Feed(text);
        parser.Finish();
        if (contacts != CardCount)
            state.SkipWithError("not every contact was read");
        DoNotOptimize(contacts);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// One pass over the same bytes: every line end found.
void ReadCsvFloor(State &state) { FindLineEnds(state, CsvBytesOfTable()); }

// --- Text routines and card operations ----------------------------------------------------

std::string FieldOfCard1(TCardField f) { return GetCardField(FullTable().card(1), f); }

void GroupPhone(State &state)
{
    const std::string phone = FieldOfCard1(cfTel1);
    for (auto _ : state) {
        std::string grouped = GroupPhoneDigits(phone);
        DoNotOptimize(grouped.data());
    }
}

void GroupPhoneFloor(State &state) { CopyFloor(state, GroupPhoneDigits(FieldOfCard1(cfTel1)).size()); }

void LowerCase(State &state)
{
    const std::string text = FieldOfCard1(cfDesignation);
    for (auto _ : state) {
        std::string lowered = AsciiLowerCase(text);
        DoNotOptimize(lowered.data());
    }
}

void LowerCaseFloor(State &state) { CopyFloor(state, FieldOfCard1(cfDesignation).size()); }

void ListLine(State &state)
{
    const TCard &card = FullTable().card(1);
    for (auto _ : state) {
        std::string line = CardListLine(card);
        DoNotOptimize(line.data());
    }
}

void ListLineFloor(State &state) { CopyFloor(state, CardListLine(FullTable().card(1)).size()); }

void Count(State &state)
{
    const TCardTable &table = FullTable();
    for (auto _ : state) {
        const TCardCounts counts = CountCards(table);
        DoNotOptimize(counts);
    }
}

// A card with anything in its first field is used: for full cards that one
// length byte is all a count needs to read.
void CountFloor(State &state)
{
    const TCardTable &table = FullTable();
    for (auto _ : state) {
        int used = 0;
        for (const TCard &card : table.cards)
            used += card.bytes[0] != 0;
        DoNotOptimize(used);
    }
}

// The gap operations change the table, so they work on a copy; repeating
// them changes nothing in what they move.
TCardTable &ScratchTable()
{
    static const std::unique_ptr<TCardTable> table = std::make_unique<TCardTable>(FullTable());
    return *table;
}

constexpr std::size_t Moved = static_cast<std::size_t>(CardCount - 1) * CardSize;

void OpenGap(State &state)
{
    TCardTable &table = ScratchTable();
    for (auto _ : state) {
        OpenGapAt(table, 1);
        DoNotOptimize(table.data());
    }
}

void OpenGapFloor(State &state)
{
    TCardTable &table = ScratchTable();
    for (auto _ : state) {
        std::memmove(Bytes(table) + CardSize, Bytes(table), Moved);
        DoNotOptimize(table.data());
    }
}

void CloseGap(State &state)
{
    TCardTable &table = ScratchTable();
    for (auto _ : state) {
        CloseGapAt(table, 1);
        DoNotOptimize(table.data());
    }
}

void CloseGapFloor(State &state)
{
    TCardTable &table = ScratchTable();
    for (auto _ : state) {
        std::memmove(Bytes(table), Bytes(table) + CardSize, Moved);
        EmptyCard(table.card(CardCount));
        DoNotOptimize(table.data());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Made now rather than inside the first benchmark that needs them.
    FullTable();
    ScratchTable();
    LoadPath();
    CsvSize();
    VCardSize();
    VCardBytesOfTable();
    CsvBytesOfTable();
    XlsxSize();

    using bench::AddFloor;
    using bench::AddRow;
    using benchtable::TTarget;

    AddFloor({"Search_Floor_memmem", SearchFloor}, "memmem over the same 998 cards");
    AddRow("SearchCards, no hit, 998 cards", {"SearchCards_NoHit", SearchNoHit}, "Search_Floor_memmem",
           TTarget{3, 0},
           "each card lowered whole into a scratch copy, 8 bytes at a time, and scanned once with memmem "
           "(was: two new texts and a byte-by-byte compare per field)");

    AddFloor({"FindCards_Floor_memmem", FindCardsFloor}, "memmem of one word over the same 999 cards");
    AddRow("TCardFinder::Find, one word, no hit, 999 full cards", {"FindCards_NoHit", FindCardsNoHit},
           "FindCards_Floor_memmem", TTarget{10, 0},
           "the cards' folded texts kept between keystrokes, each card's 13 texts searched in one memmem");
    AddRow("TCardFinder::Find, a word and a telephone number, no hit",
           {"FindCards_Digits", FindCardsDigitsNoHit}, "FindCards_Floor_memmem", TTarget{10, 0},
           "as above; the telephone digits kept apart, separators out");

    // A frame at 60 Hz is 16.7 ms; the doubles' list must come well within 20 ms.
    AddRow("TDoubleFinder::Find, 999 full cards, first opening", {"Doubles_First", DoublesFirst}, "",
           TTarget{0, 20},
           "blocking by shared keys (number, mail, name), never every pair; French numbers written "
           "the French way read without libphonenumber's pattern matching (was 64 ms)");
    AddRow("TDoubleFinder::Find, 999 full cards, opened again", {"Doubles_Again", DoublesAgain}, "",
           TTarget{0, 5}, "each card's keys kept while its bytes stay the same");
    AddRow("TCardFinder::Find, a number typed (\"+33 6 12 3\"), 999 full cards",
           {"FindCards_Number", FindCardsNumber}, "FindCards_Floor_memmem", TTarget{10, 0},
           "the numbers' national and international forms kept with the folded texts");
    AddRow("TCardFinder::Update, 999 full cards (the dialog's first opening)",
           {"FindCards_FirstUpdate", FindCardsFirstUpdate}, "", TTarget{0, 20},
           "each card folded and its four numbers read once, the French way without pattern matching (was 67 "
           "ms)");

    AddFloor({"Load_Floor_read", LoadFloor}, "open, read 442,557 bytes, close");
    AddRow("LoadTable", {"LoadTable", Load}, "Load_Floor_read", TTarget{1.2, 0},
           "none: a stat before the open and an fstat after it, which the load needs, are the difference");

    AddFloor({"Save_Floor_write_fsync", SaveFloor}, "open, write 442,557 bytes, fsync, close");
    AddRow("SaveTable (safe replace)", {"SaveTable", Save}, "Save_Floor_write_fsync", TTarget{1.5, 0},
           "none: the safe replace flushes twice (file, then folder), the floor once");

    // A frame at 60 Hz is 16.7 ms: the check must stay far below it.
    AddFloor({"Check_Floor_read_memcmp", CheckFloor}, "open, read 442,557 bytes, close, memcmp");
    AddRow("CheckDataFile (before each save)", {"CheckDataFile", Check}, "Check_Floor_read_memcmp",
           TTarget{1.5, 1}, "none: the read of the load and one memcmp");

    // The backup is one more safe replace of the bytes the check has just
    // read: about one SaveTable more.
    AddFloor({"SessionSave_Floor_check_save", SessionSaveFloor}, "CheckDataFile, then SaveTable: no backup");
    AddRow("TCardSession::Save (lock, check, Pavix.bak, write)", {"SessionSave", SessionSave},
           "SessionSave_Floor_check_save", TTarget{2.2, 0},
           "none: the backup is a second safe replace, its bytes those the check has just read");

    AddFloor({"Export_Floor_write_fsync", ExportFloor}, "open, write as many bytes, fsync, close");
    AddRow("ExportCsv, 999 full cards", {"ExportCsv", Export}, "Export_Floor_write_fsync", TTarget{3, 10},
           "ASCII and Latin-1 written straight into a text made at full size; iconv, and its set-up, only "
           "for other characters");

    AddFloor({"CsvText_Floor_copy", CsvBytesFloor}, "copy of as many bytes");
    AddRow("CsvText alone (the export's text, no file)", {"CsvText", CsvBytes}, "CsvText_Floor_copy",
           TTarget{}, "as for ExportCsv");

    AddFloor({"ExportVCard_Floor_write_fsync", ExportVCardFloor}, "open, write as many bytes, fsync, close");
    AddRow("ExportVCard, 999 full cards", {"ExportVCard", ExportVCardFile}, "ExportVCard_Floor_write_fsync",
           TTarget{3, 10},
           "the runs of a field that need no escape appended whole; the text reserved at once");

    AddFloor({"VCardText_Floor_copy", VCardBytesFloor}, "copy of as many bytes");
    AddRow("VCardText alone (the vCard export's text, no file)", {"VCardText", VCardBytes},
           "VCardText_Floor_copy", TTarget{0, 16}, "as for ExportVCard");

    AddFloor({"ExportXlsx_Floor_deflate_write", ExportXlsxFloor},
             "the cards' text deflated (zlib, default level), written, fsync");
    AddRow("ExportXlsx, 999 full cards", {"ExportXlsx", ExportXlsxFile}, "ExportXlsx_Floor_deflate_write",
           TTarget{0, 200},
           "libxlsxwriter into a scratch folder (its parts as temporary files, then the zip), read back, "
           "and the exports' safe write; one shared string per distinct text");

    AddFloor({"ReadVCards_Floor_lines", ReadVCardFloor}, "every line end of the same bytes found (memchr)");
    AddRow(
        "ReadVCards, 999 contacts (the export of 999 full cards)", {"ReadVCards", ReadVCard},
        "ReadVCards_Floor_lines", TTarget{0, 5},
        "text appended in whole runs (valid UTF-8, runs without an escape), parameters read in place, the "
        "contact's texts kept from one contact to the next (was 66 M instructions an iteration, now 26 M)");

    AddFloor({"ReadCsv_Floor_lines", ReadCsvFloor}, "every line end of the same bytes found (memchr)");
    AddRow("CSV import's reader, 999 contacts (Pavix.csv of 999 full cards)", {"ReadCsv", ReadCsvRows},
           "ReadCsv_Floor_lines", TTarget{0, 5},
           "none: the two passes (dialect, rows) as first written; plain runs of a cell appended whole");

    AddFloor({"GroupPhone_Floor_copy", GroupPhoneFloor}, "copy of a text of the result's size");
    AddRow("GroupPhoneDigits, 20-byte number", {"GroupPhoneDigits", GroupPhone}, "GroupPhone_Floor_copy",
           TTarget{2, 0}, "the result made at its final size, blanks in place");

    AddFloor({"LowerCase_Floor_copy", LowerCaseFloor}, "copy of the 50-byte text");
    AddRow("AsciiLowerCase, 50 bytes", {"AsciiLowerCase", LowerCase}, "LowerCase_Floor_copy", TTarget{2, 0},
           "eight bytes at a time");

    AddFloor({"ListLine_Floor_copy", ListLineFloor}, "copy of a text of the line's size");
    AddRow("CardListLine, full card", {"CardListLine", ListLine}, "ListLine_Floor_copy", TTarget{2, 0},
           "one allocation instead of four");

    AddFloor({"Count_Floor_lengths", CountFloor}, "one length byte of each card");
    AddRow("CountCards", {"CountCards", Count}, "Count_Floor_lengths", TTarget{2, 0});

    AddFloor({"OpenGap_Floor_memmove", OpenGapFloor}, "memmove of 998 cards");
    AddRow("OpenGapAt(1)", {"OpenGapAt_1", OpenGap}, "OpenGap_Floor_memmove", TTarget{2, 0});

    AddFloor({"CloseGap_Floor_memmove", CloseGapFloor}, "memmove of 998 cards, empty card 999");
    AddRow("CloseGapAt(1)", {"CloseGapAt_1", CloseGap}, "CloseGap_Floor_memmove", TTarget{2, 0});

    return bench::Main(argc, argv);
}
