// Fuzz target for the card store. The input is written as the data file and
// loaded through LoadTable, whatever its length; then a script of store
// steps (script.h) runs on the loaded table, each step checked where its
// result can be told without the store's own code. The script is the part
// of the input after the table's 442,557 bytes, or, for a shorter input,
// the input itself read once more, so that short inputs run steps too.
//
// Built with clang, -fsanitize=fuzzer,address,undefined, it is a libFuzzer
// program; with any other compiler replay_main.cpp runs it on given inputs.

#include "cardsearch.h"
#include "datafile.h"
#include "export.h"
#include "fuzzcheck.h"
#include "platform.h"
#include "script.h"
#include "text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

using namespace cardstore;
namespace fs = std::filesystem;

namespace {

// The list line from the fields themselves: the name, or for a card
// without one its designation.
std::string ListLineOf(const TCard &card)
{
    const std::string nom = GetCardField(card, cfNom);
    const std::string prenom = GetCardField(card, cfPrenom);
    const std::string designation = GetCardField(card, cfDesignation);
    return nom.empty() && prenom.empty() && !designation.empty() ? designation : nom + " " + prenom;
}

// The files of all runs go to one folder of this process, in memory when
// the system offers a memory file system, gone at exit.
class TFolder {
public:
    TFolder()
    {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_path = base / ("pavix-fuzz-" + std::to_string(getpid()));
        fs::create_directories(m_path);
    }
    ~TFolder()
    {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    std::string File(const char *name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

const TFolder &Folder()
{
    static const TFolder folder;
    return folder;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ValidCard(int n) { return n >= 1 && n <= CardCount; }
bool ValidField(int f) { return f >= 1 && f <= FieldCount; }

bool SameTexts(const TCard &a, const TCard &b)
{
    for (int f = 1; f <= FieldCount; ++f)
        if (GetCardField(a, TCardField(f)) != GetCardField(b, TCardField(f)))
            return false;
    return true;
}

// What every reader of a card must keep to, whatever the bytes say.
void CheckCard(const TCard &card)
{
    bool empty = true;
    for (int f = 1; f <= FieldCount; ++f) {
        const std::string text = GetCardField(card, TCardField(f));
        FUZZ_CHECK(text.size() <= static_cast<std::size_t>(FieldCapacity(f)));
        FUZZ_CHECK(FieldText(card, TCardField(f)) == text);
        // The text is the bytes right after the length byte.
        FUZZ_CHECK(std::memcmp(card.bytes.data() + FieldOffset(f) + 1, text.data(), text.size()) == 0);
        empty = empty && card.bytes[static_cast<std::size_t>(FieldOffset(f))] == 0;
    }
    FUZZ_CHECK(IsCardEmpty(card) == empty);
    FUZZ_CHECK(CardListLine(card) == ListLineOf(card));
}

std::string AsciiLowered(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

// Steps that go through the whole table (a search, the export, a save) cost
// far more than the others; a few of them per input keep the fuzzer quick
// and still let them follow one another.
constexpr int WholeTableSteps = 3;

void RunStep(fuzzscript::TReader &script, TCardTable &table, int &wholeTableSteps)
{
    using namespace fuzzscript;
    const TStep step = static_cast<TStep>(script.Byte() % StepCount);
    if (step == Search || step == CsvToMemory || step == ExportToFolder || step == SaveAndLoad ||
        step == Count || step == EmptyAll) {
        if (wholeTableSteps == WholeTableSteps)
            return;
        ++wholeTableSteps;
    }
    switch (step) {
    case SetField: {
        const int n = script.Card();
        const int f = script.Field();
        const std::string text = script.Text();
        if (!ValidCard(n))
            break; // the table's card(n) is for card numbers only
        const TCard before = table.card(n);
        SetCardField(table.card(n), TCardField(f), text);
        if (ValidField(f))
            FUZZ_CHECK(GetCardField(table.card(n), TCardField(f)) ==
                       text.substr(0, static_cast<std::size_t>(FieldCapacity(f))));
        else
            FUZZ_CHECK(table.card(n).bytes == before.bytes);
        CheckCard(table.card(n));
        break;
    }
    case Empty: {
        const int n = script.Card();
        if (ValidCard(n)) {
            EmptyCard(table.card(n));
            FUZZ_CHECK(IsCardEmpty(table.card(n)));
        }
        break;
    }
    case Swap: {
        const int a = script.Card();
        const int b = script.Card();
        if (!ValidCard(a) || !ValidCard(b)) {
            SwapCards(table, a, b); // must change nothing, and not crash
            break;
        }
        const TCard cardA = table.card(a);
        const TCard cardB = table.card(b);
        SwapCards(table, a, b);
        FUZZ_CHECK(SameTexts(table.card(a), cardB) && SameTexts(table.card(b), cardA));
        break;
    }
    case OpenGap: {
        const int n = script.Card();
        // Card 998 moves to the last place (unless nothing moves).
        const TCard former998 = table.card(CardCount - 1);
        const TCard formerN = ValidCard(n) ? table.card(n) : TCard{};
        OpenGapAt(table, n);
        if (ValidCard(n) && n < CardCount)
            FUZZ_CHECK(SameTexts(table.card(CardCount), former998) && SameTexts(table.card(n + 1), formerN));
        break;
    }
    case CloseGap: {
        const int n = script.Card();
        CloseGapAt(table, n);
        if (ValidCard(n))
            FUZZ_CHECK(IsCardEmpty(table.card(CardCount)));
        break;
    }
    case Search: {
        const std::string text = script.Text();
        const int current = script.Card();
        const int changeAfter = script.Byte();
        const int changeCard = script.Card();
        const int changeField = script.Field();
        const std::string changeText = script.Text();
        int examined = 0;
        const TSearchResult result = SearchCards(table, text, current, [&] {
            // The window lets the user change cards between two cards of a
            // search; so does this.
            if (++examined == changeAfter && ValidCard(changeCard))
                SetCardField(table.card(changeCard), TCardField(changeField), changeText);
        });
        FUZZ_CHECK(examined >= 1 && examined <= 1000);
        if (result.hit) {
            FUZZ_CHECK(ValidCard(result.card) && ValidField(result.field));
            const std::string field = GetCardField(table.card(result.card), result.field);
            // The hit may have changed since, but only through the change.
            if (!(result.card == changeCard && examined >= changeAfter))
                FUZZ_CHECK(AsciiLowered(field).find(AsciiLowered(text)) != std::string::npos);
        } else {
            FUZZ_CHECK(result.card == 0 && result.field == 0 && !text.empty());
        }
        break;
    }
    case CsvToMemory: {
        const std::string csv = CsvText(table);
        FUZZ_CHECK(csv.size() >= static_cast<std::size_t>(CardCount) * 14);
        FUZZ_CHECK(csv.compare(csv.size() - 2, 2, "\r\n") == 0);
        break;
    }
    case ExportToFolder: {
        const std::string path = Folder().File(ExportFileName);
        FUZZ_CHECK(ExportCsv(table, path));
        FUZZ_CHECK(ReadFile(path) == CsvText(table));
        break;
    }
    case ListLine: {
        const int n = script.Card();
        if (ValidCard(n)) {
            const std::string line = CardListLine(table.card(n));
            FUZZ_CHECK(line.size() <= 61);
            FUZZ_CHECK(line == ListLineOf(table.card(n)));
        }
        break;
    }
    case Count: {
        const TCardCounts counts = CountCards(table);
        int used = 0;
        for (const TCard &card : table.cards)
            used += IsCardEmpty(card) ? 0 : 1;
        FUZZ_CHECK(counts.used == used && counts.empty == CardCount - used);
        break;
    }
    case GroupDigits: {
        const std::string text = script.Text();
        const std::string grouped = GroupPhoneDigits(text);
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9')
                digits += c;
        std::string groupedDigits;
        for (char c : grouped) {
            FUZZ_CHECK((c >= '0' && c <= '9') || c == ' ');
            if (c != ' ')
                groupedDigits += c;
        }
        FUZZ_CHECK(groupedDigits == digits);
        const std::size_t n = digits.size();
        FUZZ_CHECK(grouped.size() == (n == 0 ? 0 : n + std::min<std::size_t>((n - 1) / 2, 10)));
        FUZZ_CHECK(GroupPhoneDigits(grouped) == grouped);
        break;
    }
    case CaseMappings: {
        const std::string text = script.Text();
        const std::string lower = AsciiLowerCase(text);
        const std::string upper = AsciiUpperCase(text);
        FUZZ_CHECK(lower.size() == text.size() && upper.size() == text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            FUZZ_CHECK(lower[i] == (c >= 'A' && c <= 'Z' ? c + 32 : c));
            FUZZ_CHECK(upper[i] == (c >= 'a' && c <= 'z' ? c - 32 : c));
        }
        break;
    }
    case SaveAndLoad: {
        const std::string path = Folder().File(DataFileName);
        FUZZ_CHECK(SaveTable(table, path));
        static const auto loaded = std::make_unique<TCardTable>();
        std::memset(loaded->data(), 0xA5, TableSize);
        FUZZ_CHECK(LoadTable(*loaded, path).outcome == loLoaded);
        FUZZ_CHECK(std::memcmp(loaded->data(), table.data(), TableSize) == 0);
        break;
    }
    case Contains: {
        const std::string field = script.Text();
        const std::string needle = script.Text();
        FUZZ_CHECK(FieldContains(field, needle) == (field.find(needle) != std::string::npos));
        break;
    }
    case EmptyAll:
        EmptyAllCards(table);
        FUZZ_CHECK(CountCards(table).used == 0);
        break;
    case ReadFields: {
        const int n = script.Card();
        if (ValidCard(n))
            CheckCard(table.card(n));
        break;
    }
    case ToAnsi: {
        const std::string text = script.Text();
        const std::string ansi = platform::Utf8ToAnsi(text);
        bool ascii = true;
        for (char c : text)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii)
            FUZZ_CHECK(ansi == text);
        break;
    }
    case DateText: {
        const int day = script.Byte() % 11 - 2;
        const std::string date = script.Text();
        const std::string line = DateLine(day, date);
        FUZZ_CHECK(line.size() >= date.size() + 2);
        FUZZ_CHECK(line.compare(line.size() - date.size(), date.size(), date) == 0);
        break;
    }
    case StepCount: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = Folder().File(DataFileName);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }

    // Empty, as start-up leaves the table before the load. One table for all
    // runs: a fresh 442,557-byte block each time would cost more than a run.
    static const auto table = std::make_unique<TCardTable>();
    std::memset(table->data(), 0, TableSize);
    const TLoadOutcome outcome = LoadTable(*table, path).outcome;
    FUZZ_CHECK(outcome == (size >= TableSize ? loLoaded : loReadFailed));
    const std::size_t came = std::min(size, TableSize);
    FUZZ_CHECK(came == 0 || std::memcmp(table->data(), data, came) == 0);
    static const std::string untouched(TableSize, '\0');
    FUZZ_CHECK(std::memcmp(table->data() + came, untouched.data(), TableSize - came) == 0);

    const std::string_view input(reinterpret_cast<const char *>(data), size);
    fuzzscript::TReader script(size > TableSize ? input.substr(TableSize) : input);
    // Bounded, so that one input stays quick; the file steps flush to disk.
    int wholeTableSteps = 0;
    for (int step = 0; step < 64 && !script.Done(); ++step)
        RunStep(script, *table, wholeTableSteps);

    // The cards that the input can make odd: the first, the one the file
    // ends in, the last; the steps check the cards they touch.
    for (int n : {1, 2, static_cast<int>(std::min<std::size_t>(came / CardSize + 1, CardCount)),
                  CardCount - 1, CardCount})
        CheckCard(table->card(n));
    return 0;
}
