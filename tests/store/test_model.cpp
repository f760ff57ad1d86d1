// Random sequences of store operations, checked after every step against a
// plain reference model: 999 cards of 13 std::string, kept by the rules of
// the card table as a user would state them (a text is cut to its field's
// capacity in bytes, an insert pushes the last card out, a delete empties
// card 999, the search goes round from the card after the current one...),
// not by the store's own code. Saves and reloads are steps like any other.
//
// RapidCheck draws the sequences; a failure prints the seed
// ("Using configuration: seed=...") and the shortest sequence it could
// shrink the failure to. RC_PARAMS="seed=N" replays a run,
// RC_PARAMS="max_success=1000" makes a longer one.

#include "cardsearch.h"
#include "cardsession.h"
#include "datafile.h"
#include "export.h"
#include "storetest.h"

#include <rapidcheck.h>
#include <rapidcheck/gtest.h>
#include <rapidcheck/state.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iomanip>
#include <optional>
#include <sstream>

using namespace cardstore;
namespace fs = std::filesystem;

namespace {

// The capacities, written out from the card layout rather than asked of
// the store.
constexpr std::array<std::size_t, 13> Capacity = {50, 50, 30, 30, 30, 50, 50, 20, 20, 20, 20, 30, 30};
constexpr int Cards = 999;

using TModelCard = std::array<std::string, 13>;

// RapidCheck copies the model at every step; the cards are shared between
// the copies and copied only when one changes.
struct TModel {
    std::vector<std::shared_ptr<const TModelCard>> cards =
        std::vector<std::shared_ptr<const TModelCard>>(Cards, EmptyModelCard());

    static std::shared_ptr<const TModelCard> EmptyModelCard()
    {
        static const auto empty = std::make_shared<const TModelCard>();
        return empty;
    }
    const TModelCard &card(int n) const { return *cards[static_cast<std::size_t>(n - 1)]; }
    std::string &field(int n, int f)
    {
        auto &card = cards[static_cast<std::size_t>(n - 1)];
        auto copy = std::make_shared<TModelCard>(*card);
        card = copy;
        return (*copy)[static_cast<std::size_t>(f - 1)];
    }
};

bool Empty(const TModelCard &card)
{
    for (const std::string &field : card)
        if (!field.empty())
            return false;
    return true;
}

struct TSystem {
    std::unique_ptr<TCardTable> table = std::make_unique<TCardTable>();
    std::string folder;
};

std::string Shown(const std::string &bytes)
{
    std::ostringstream out;
    out << '"';
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
            out << c;
        else
            out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(c) << std::dec;
    }
    out << '"';
    return out.str();
}

// Everything the store tells about the table, against the model.
void CheckTable(const TModel &model, const TCardTable &table)
{
    int used = 0;
    for (int n = 1; n <= Cards; ++n) {
        const TCard &card = table.card(n);
        const TModelCard &expected = model.card(n);
        for (int f = 1; f <= 13; ++f) {
            const std::string field = GetCardField(card, TCardField(f));
            if (field != expected[static_cast<std::size_t>(f - 1)])
                RC_FAIL("card " + std::to_string(n) + " field " + std::to_string(f) + " holds " +
                        Shown(field) + " instead of " + Shown(expected[static_cast<std::size_t>(f - 1)]));
        }
        RC_ASSERT(IsCardEmpty(card) == Empty(expected));
        RC_ASSERT(CardListLine(card) ==
                  (expected[3].empty() && expected[4].empty() && !expected[0].empty()
                       ? expected[0]
                       : expected[3] + " " + expected[4]));
        used += Empty(expected) ? 0 : 1;
    }
    const TCardCounts counts = CountCards(table);
    RC_ASSERT(counts.used == used);
    RC_ASSERT(counts.empty == Cards - used);
}

void Check(const TModel &model, const TSystem &system) { CheckTable(model, *system.table); }

// --- Values the steps are drawn from ---------------------------------------------

rc::Gen<int> CardNumber()
{
    // The ends of the table are where the moves go wrong, if anywhere.
    return rc::gen::weightedOneOf<int>(
        {{3, rc::gen::inRange(1, Cards + 1)}, {2, rc::gen::element(1, 2, 998, 999)}});
}

rc::Gen<int> FieldNumber() { return rc::gen::inRange(1, 14); }

// ASCII with ';' and blanks, French words, and any bytes at all; some
// longer than any field.
rc::Gen<std::string> Text()
{
    const auto length = rc::gen::inRange<std::size_t>(0, 61);
    return rc::gen::oneOf(
        rc::gen::mapcat(length,
                        [](std::size_t n) {
                            return rc::gen::container<std::string>(n, rc::gen::inRange<char>(32, 127));
                        }),
        rc::gen::map(rc::gen::container<std::vector<std::string>>(
                         rc::gen::element<std::string>("é", "É", "è", "à", "ç", "ô", "Ü", "€", "œ", "ß", "字",
                                                       "😀", "a", "B", " ", ";", "Rue ", "Dupont")),
                     [](const std::vector<std::string> &pieces) {
                         std::string text;
                         for (const auto &piece : pieces)
                             text += piece;
                         return text;
                     }),
        rc::gen::mapcat(length, [](std::size_t n) {
            return rc::gen::container<std::string>(n, rc::gen::arbitrary<char>());
        }));
}

std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// --- The steps -----------------------------------------------------------------------

using TCommand = rc::state::Command<TModel, TSystem>;

struct SetField : TCommand {
    int n = *CardNumber();
    int f = *FieldNumber();
    std::string text = *Text();

    void apply(TModel &model) const override
    {
        model.field(n, f) = text.substr(0, Capacity[static_cast<std::size_t>(f - 1)]);
    }
    void run(const TModel &model, TSystem &system) const override
    {
        SetCardField(system.table->card(n), TCardField(f), text);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override
    {
        out << "SetCardField(" << n << ", " << f << ", " << Shown(text) << ")";
    }
};

struct EmptyOne : TCommand {
    int n = *CardNumber();

    void apply(TModel &model) const override
    {
        model.cards[static_cast<std::size_t>(n - 1)] = TModel::EmptyModelCard();
    }
    void run(const TModel &model, TSystem &system) const override
    {
        EmptyCard(system.table->card(n));
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "EmptyCard(" << n << ")"; }
};

struct EmptyAll : TCommand {
    void apply(TModel &model) const override { model = TModel{}; }
    void run(const TModel &model, TSystem &system) const override
    {
        EmptyAllCards(*system.table);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "EmptyAllCards()"; }
};

struct Swap : TCommand {
    int a = *CardNumber();
    int b = *CardNumber();

    void apply(TModel &model) const override
    {
        std::swap(model.cards[static_cast<std::size_t>(a - 1)], model.cards[static_cast<std::size_t>(b - 1)]);
    }
    void run(const TModel &model, TSystem &system) const override
    {
        SwapCards(*system.table, a, b);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "SwapCards(" << a << ", " << b << ")"; }
};

// Insert: every card from n on moves one place down; the last one falls
// out; card n keeps what it held.
struct OpenGap : TCommand {
    int n = *CardNumber();

    void apply(TModel &model) const override
    {
        model.cards.insert(model.cards.begin() + (n - 1), model.cards[static_cast<std::size_t>(n - 1)]);
        model.cards.pop_back();
    }
    void run(const TModel &model, TSystem &system) const override
    {
        OpenGapAt(*system.table, n);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "OpenGapAt(" << n << ")"; }
};

// Delete: card n goes, the cards after it move up, and an empty card
// comes in at the end.
struct CloseGap : TCommand {
    int n = *CardNumber();

    void apply(TModel &model) const override
    {
        model.cards.erase(model.cards.begin() + (n - 1));
        model.cards.push_back(TModel::EmptyModelCard());
    }
    void run(const TModel &model, TSystem &system) const override
    {
        CloseGapAt(*system.table, n);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "CloseGapAt(" << n << ")"; }
};

// The search goes round from the card after the current one: with no card
// current, 1 to 999 and card 1 once more; with card 1, 2 to 999 then 1;
// with card c, c+1 to 999 then 1 to c-1; with card 999, 1 to 998. It
// stops at the first card with a field containing the text, capitals A to
// Z taken as small letters. After each card it examines, the caller may
// change the table; here one field of one card changes at one of those
// moments, as a user typing while the search runs would.
struct SearchResult {
    bool hit = false;
    int card = 0;
    int field = 0;
    int examined = 0;
};

std::vector<int> SearchOrder(int current)
{
    std::vector<int> order;
    const auto range = [&](int from, int to) {
        for (int n = from; n <= to; ++n)
            order.push_back(n);
    };
    if (current == 0) {
        range(1, Cards);
        order.push_back(1);
    } else if (current == 1) {
        range(2, Cards);
        order.push_back(1);
    } else if (current == Cards) {
        range(1, Cards - 1);
    } else {
        range(current + 1, Cards);
        range(1, current - 1);
    }
    return order;
}

struct Search : TCommand {
    std::string text;
    int current = *rc::gen::weightedOneOf<int>({{4, CardNumber()}, {1, rc::gen::just(0)}});
    // The change made between two cards: after the changeAt-th card
    // examined (0: none).
    int changeAt = *rc::gen::weightedOneOf<int>({{2, rc::gen::just(0)}, {1, rc::gen::inRange(1, 1001)}});
    int changeCard = *CardNumber();
    int changeField = *FieldNumber();
    std::string changeText = *Text();

    explicit Search(const TModel &model)
    {
        // Mostly a piece of a field that some card holds, in any case, so
        // that searches hit; sometimes any text.
        std::vector<std::string> present;
        for (int n : {1, 2, 500, 998, 999, *CardNumber(), *CardNumber()})
            for (const std::string &field : model.card(n))
                if (!field.empty())
                    present.push_back(field);
        if (present.empty() || *rc::gen::inRange(0, 4) == 0) {
            text = *Text();
        } else {
            const std::string &field = present[*rc::gen::inRange<std::size_t>(0, present.size())];
            const std::size_t from = *rc::gen::inRange<std::size_t>(0, field.size());
            const std::size_t length = *rc::gen::inRange<std::size_t>(0, field.size() - from + 1);
            text = field.substr(from, length);
            for (char &c : text)
                if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && *rc::gen::arbitrary<bool>())
                    c = static_cast<char>(c ^ 0x20);
        }
    }

    SearchResult Expected(TModel &model) const
    {
        const std::string needle = Lower(text);
        SearchResult result;
        for (int n : SearchOrder(current)) {
            for (int f = 1; f <= 13 && !result.hit; ++f) {
                if (Lower(model.card(n)[static_cast<std::size_t>(f - 1)]).find(needle) != std::string::npos) {
                    result.hit = true;
                    result.card = n;
                    result.field = f;
                }
            }
            ++result.examined;
            if (result.examined == changeAt)
                model.field(changeCard, changeField) =
                    changeText.substr(0, Capacity[static_cast<std::size_t>(changeField - 1)]);
            if (result.hit)
                break;
        }
        return result;
    }

    void apply(TModel &model) const override { Expected(model); }

    void run(const TModel &model, TSystem &system) const override
    {
        TModel after = model;
        const SearchResult expected = Expected(after);
        int examined = 0;
        const TSearchResult result = SearchCards(*system.table, text, current, [&] {
            if (++examined == changeAt)
                SetCardField(system.table->card(changeCard), TCardField(changeField), changeText);
        });
        RC_ASSERT(result.hit == expected.hit);
        RC_ASSERT(result.card == expected.card);
        RC_ASSERT(result.field == expected.field);
        RC_ASSERT(examined == expected.examined);
        Check(after, system);
    }
    void show(std::ostream &out) const override
    {
        out << "SearchCards(" << Shown(text) << ", current " << current << ")";
        if (changeAt > 0)
            out << " with SetCardField(" << changeCard << ", " << changeField << ", " << Shown(changeText)
                << ") after card " << changeAt;
    }
};

// The file is the table's image: saved and loaded back, byte for byte.
struct SaveAndReload : TCommand {
    void apply(TModel &) const override { }
    void run(const TModel &model, TSystem &system) const override
    {
        const std::string path = system.folder + "/" + DataFileName;
        RC_ASSERT(SaveTable(*system.table, path));
        auto loaded = std::make_unique<TCardTable>();
        std::memset(loaded->data(), 0xA5, TableSize);
        RC_ASSERT(LoadTable(*loaded, path).outcome == loLoaded);
        RC_ASSERT(std::memcmp(loaded->data(), system.table->data(), TableSize) == 0);
        system.table = std::move(loaded);
        Check(model, system);
    }
    void show(std::ostream &out) const override { out << "SaveTable, LoadTable"; }
};

// A whole file written by someone else: any bytes, or well-formed cards.
// A field's text is as many bytes after its length byte as that byte says,
// at most the field's capacity (only a damaged file says more).
struct LoadForeignFile : TCommand {
    unsigned seed = *rc::gen::arbitrary<unsigned>();
    bool damaged = *rc::gen::arbitrary<bool>();

    std::string Image() const
    {
        std::mt19937 random(seed);
        std::string bytes(TableSize, '\0');
        for (char &c : bytes)
            c = static_cast<char>(random());
        if (!damaged) {
            for (std::size_t card = 0; card < static_cast<std::size_t>(Cards); ++card) {
                std::size_t at = card * 443;
                for (std::size_t capacity : Capacity) {
                    bytes[at] = static_cast<char>(random() % (capacity + 1));
                    at += 1 + capacity;
                }
            }
        }
        return bytes;
    }

    void apply(TModel &model) const override
    {
        const std::string bytes = Image();
        for (int n = 1; n <= Cards; ++n) {
            auto card = std::make_shared<TModelCard>();
            std::size_t at = static_cast<std::size_t>(n - 1) * 443;
            for (std::size_t f = 0; f < 13; ++f) {
                const std::size_t length =
                    std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), Capacity[f]);
                (*card)[f] = bytes.substr(at + 1, length);
                at += 1 + Capacity[f];
            }
            model.cards[static_cast<std::size_t>(n - 1)] = card;
        }
    }
    void run(const TModel &model, TSystem &system) const override
    {
        const std::string path = system.folder + "/" + DataFileName;
        storetest::WriteBytes(path, Image());
        RC_ASSERT(LoadTable(*system.table, path).outcome == loLoaded);
        Check(nextState(model), system);
    }
    void show(std::ostream &out) const override
    {
        out << "LoadTable of a " << (damaged ? "damaged" : "well-formed") << " file, seed " << seed;
    }
};

// Whether a spreadsheet would read the field as a formula: past its
// leading apostrophes, one of = + - @ tab CR first, and not a telephone
// number (a digit, and nothing but digits, blanks, ". - / ( )" and a '+'
// first).
bool Guarded(const std::string &field)
{
    const std::size_t start = field.find_first_not_of('\'');
    if (start == std::string::npos || std::string("=+-@\t\r").find(field[start]) == std::string::npos)
        return false;
    const std::string rest = field.substr(start);
    const bool telephone = rest.find_first_of("0123456789") != std::string::npos &&
        rest.find_first_not_of("0123456789 ./()-", rest[0] == '+' ? 1 : 0) == std::string::npos;
    return !telephone;
}

// 999 lines of 13 fields joined by ';', CR LF after each, every field in
// the ANSI code page (the platform's conversion, checked on its own in the
// export tests) after an apostrophe where Guarded, with each CR and LF a
// blank, and between double quotes, its own doubled, when it holds a ';' or
// starts with one; the file holds the same.
struct Export : TCommand {
    void apply(TModel &) const override { }
    void run(const TModel &model, TSystem &system) const override
    {
        std::string expected;
        platform::TAnsiEncoder encoder;
        for (const auto &card : model.cards) {
            for (std::size_t f = 0; f < 13; ++f) {
                if (f > 0)
                    expected += ';';
                std::string field = (*card)[f];
                if (Guarded(field))
                    field.insert(0, 1, '\'');
                std::replace(field.begin(), field.end(), '\r', ' ');
                std::replace(field.begin(), field.end(), '\n', ' ');
                const std::string converted = encoder.Convert(field);
                if (field.find(';') == std::string::npos && (field.empty() || field[0] != '"')) {
                    expected += converted;
                    continue;
                }
                expected += '"';
                for (char c : converted) {
                    expected += c;
                    if (c == '"')
                        expected += '"';
                }
                expected += '"';
            }
            expected += "\r\n";
        }
        RC_ASSERT(CsvText(*system.table) == expected);
        const std::string path = system.folder + "/" + ExportFileName;
        RC_ASSERT(ExportCsv(*system.table, path));
        RC_ASSERT(storetest::ReadBytes(path) == expected);
        Check(model, system);
    }
    void show(std::ostream &out) const override { out << "CsvText, ExportCsv"; }
};

// A folder of its own for each sequence, gone afterwards.
struct TFolder {
    TFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "pavix-model-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
    std::string path;
};

RC_GTEST_PROP(StoreModel, RandomOperationsAgreeWithTheModelAfterEveryStep, ())
{
    TFolder folder;
    RC_ASSERT(!folder.path.empty());
    TSystem system;
    system.folder = folder.path;
    rc::state::check(TModel{}, system,
                     rc::state::gen::execOneOfWithArgs<SetField, SetField, SetField, SetField, EmptyOne,
                                                       EmptyAll, Swap, OpenGap, CloseGap, Search, Search,
                                                       SaveAndReload, LoadForeignFile, Export>());
}

// --- A working session ------------------------------------------------------------
// The session's commands, against the same model with what a user would say
// of the rest: the cards as last saved (unsaved changes are cards that read
// otherwise), the undo card, and the copy buffer that one paste empties. An
// insert is refused while the last card holds anything.

struct TSessionModel {
    TModel cards;
    TModel saved;
    TModelCard undo;
    std::optional<TModelCard> buffer;
    // The history: the tables before each step done, and after each step
    // undone; the field typed into by the last step, while its typing goes on.
    std::vector<TModel> past;
    std::vector<TModel> future;
    std::optional<std::pair<int, int>> typing;

    static bool Same(const TModel &a, const TModel &b)
    {
        for (int n = 1; n <= Cards; ++n)
            if (a.cards[std::size_t(n - 1)] != b.cards[std::size_t(n - 1)] && a.card(n) != b.card(n))
                return false;
        return true;
    }
    // After a command: one step more when it changed a card, the typing in
    // one field of one card one step until anything else is done.
    void Record(const TModel &before, std::optional<std::pair<int, int>> typed)
    {
        if (typed && typing == typed) {
            if (Same(cards, past.back())) {
                past.pop_back();
                typing.reset();
            }
            return;
        }
        typing.reset();
        if (Same(cards, before))
            return;
        past.push_back(before);
        future.clear();
        typing = typed;
    }

    bool Unsaved() const
    {
        for (int n = 1; n <= Cards; ++n)
            if (cards.card(n) != saved.card(n))
                return true;
        return false;
    }
};

struct TSessionSystem {
    std::unique_ptr<TCardSession> session;
    // The table's bytes after the last command, and before each step the
    // model counts done and after each one undone: undo and redo must give
    // them back byte for byte.
    std::string last;
    std::vector<std::string> past;
    std::vector<std::string> future;

    // A session started in folder, where it creates its data file.
    void StartOnANewFile(const std::string &folder)
    {
        session = std::make_unique<TCardSession>(folder + "/" + DataFileName);
        session->StartUp();
        RC_ASSERT(session->LoadAtStartUp().outcome == slNoDataFile);
        RC_ASSERT(session->CreateDataFile().outcome == coCreated);
        last = storetest::TableBytes(session->table());
    }
};

TModelCard Fields(const TCard &card)
{
    TModelCard fields;
    for (int f = 1; f <= 13; ++f)
        fields[static_cast<std::size_t>(f - 1)] = GetCardField(card, TCardField(f));
    return fields;
}

void CheckSession(const TSessionModel &model, const TSessionSystem &system)
{
    const TCardSession &session = *system.session;
    CheckTable(model.cards, session.table());
    RC_ASSERT(session.HasUnsavedChanges() == model.Unsaved());
    RC_ASSERT(Fields(session.undoCard()) == model.undo);
    RC_ASSERT(session.bufferHoldsCard() == model.buffer.has_value());
    RC_ASSERT(Fields(session.copyCard()) == model.buffer.value_or(TModelCard{}));
}

using TSessionCommand = rc::state::Command<TSessionModel, TSessionSystem>;

// A command of the session, and its place in the history.
struct TSessionStep : TSessionCommand {
    void apply(TSessionModel &model) const final
    {
        const TModel before = model.cards;
        change(model);
        model.Record(before, typed());
    }
    virtual void change(TSessionModel &model) const = 0;
    virtual std::optional<std::pair<int, int>> typed() const { return std::nullopt; }
};

// The model's history step by step in the system's bytes, then the rest.
void CheckStep(const TSessionModel &model, const TSessionModel &next, TSessionSystem &system)
{
    const std::string now = storetest::TableBytes(system.session->table());
    if (next.past.size() > model.past.size()) {
        system.past.push_back(system.last);
        system.future.clear();
    } else if (next.past.size() < model.past.size()) {
        system.past.pop_back();
    }
    system.last = now;
    CheckSession(next, system);
    RC_ASSERT(system.session->CanUndo() == !next.past.empty());
    RC_ASSERT(system.session->CanRedo() == !next.future.empty());
}

struct SessionStoreField : TSessionStep {
    int n = *CardNumber();
    int f = *FieldNumber();
    std::string text = *Text();

    void change(TSessionModel &model) const override
    {
        model.cards.field(n, f) = text.substr(0, Capacity[static_cast<std::size_t>(f - 1)]);
    }
    std::optional<std::pair<int, int>> typed() const override { return std::make_pair(n, f); }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->StoreField(n, TCardField(f), text);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override
    {
        out << "StoreField(" << n << ", " << f << ", " << Shown(text) << ")";
    }
};

// "Effacer": every field of the card empty.
struct SessionClear : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override
    {
        model.cards.cards[static_cast<std::size_t>(n - 1)] = TModel::EmptyModelCard();
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT(system.session->ClearCard(n) == clCleared);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "ClearCard(" << n << ")"; }
};

// "Maj/Min": the Nom box's text with a to z (or A to Z) turned, into Nom.
struct SessionCase : TSessionStep {
    int n = *CardNumber();
    bool capitals = *rc::gen::arbitrary<bool>();
    std::string text = *Text();

    std::string Turned() const
    {
        std::string turned = text;
        for (char &c : turned) {
            if (capitals && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!capitals && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return turned;
    }
    void change(TSessionModel &model) const override
    {
        model.cards.field(n, 4) = Turned().substr(0, Capacity[3]);
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT(system.session->ChangeCase(n, capitals, text) == Turned());
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override
    {
        out << "ChangeCase(" << n << ", " << capitals << ", " << Shown(text) << ")";
    }
};

struct SessionInsert : TSessionStep {
    int n = *CardNumber();

    static bool Refused(const TSessionModel &model) { return !Empty(model.cards.card(Cards)); }
    void change(TSessionModel &model) const override
    {
        if (Refused(model))
            return;
        auto &cards = model.cards.cards;
        cards.insert(cards.begin() + (n - 1), TModel::EmptyModelCard());
        cards.pop_back();
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT((system.session->InsertBlankCard(n) == ioLastCardUsed) == Refused(model));
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "InsertBlankCard(" << n << ")"; }
};

struct SessionDelete : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override
    {
        auto &cards = model.cards.cards;
        cards.erase(cards.begin() + (n - 1));
        cards.push_back(TModel::EmptyModelCard());
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->DeleteCard(n);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "DeleteCard(" << n << ")"; }
};

// Up from card 1 and down from card 999 change nothing.
struct SessionMove : TSessionStep {
    int n = *CardNumber();
    bool up = *rc::gen::arbitrary<bool>();

    int Target() const
    {
        const int to = up ? n - 1 : n + 1;
        return to < 1 || to > Cards ? n : to;
    }
    void change(TSessionModel &model) const override
    {
        std::swap(model.cards.cards[static_cast<std::size_t>(n - 1)],
                  model.cards.cards[static_cast<std::size_t>(Target() - 1)]);
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT((up ? system.session->MoveCardUp(n) : system.session->MoveCardDown(n)) == Target());
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << (up ? "MoveCardUp(" : "MoveCardDown(") << n << ")"; }
};

struct SessionSnapshot : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override { model.undo = model.cards.card(n); }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->TakeSnapshot(n);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "TakeSnapshot(" << n << ")"; }
};

// "Annuler les modifications": the card as it was at the snapshot.
struct SessionRestore : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override
    {
        model.cards.cards[static_cast<std::size_t>(n - 1)] = std::make_shared<const TModelCard>(model.undo);
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->RestoreSnapshot(n);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "RestoreSnapshot(" << n << ")"; }
};

struct SessionCopy : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override { model.buffer = model.cards.card(n); }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->CopyCard(n);
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "CopyCard(" << n << ")"; }
};

struct SessionPaste : TSessionStep {
    int n = *CardNumber();

    void change(TSessionModel &model) const override
    {
        if (!model.buffer)
            return;
        model.cards.cards[static_cast<std::size_t>(n - 1)] =
            std::make_shared<const TModelCard>(*model.buffer);
        model.buffer.reset();
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT((system.session->PasteInto(n) == poPasted) == model.buffer.has_value());
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "PasteInto(" << n << ")"; }
};

struct SessionEmptyBuffer : TSessionStep {
    void change(TSessionModel &model) const override { model.buffer.reset(); }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        system.session->EmptyBuffer();
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "EmptyBuffer()"; }
};

// The file then holds the table, byte for byte.
struct SessionSave : TSessionStep {
    void change(TSessionModel &model) const override { model.saved = model.cards; }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        RC_ASSERT(system.session->Save().outcome == svSaved);
        RC_ASSERT(storetest::ReadBytes(system.session->dataFile()) ==
                  storetest::TableBytes(system.session->table()));
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override { out << "Save()"; }
};

// A vCard file of a few contacts (a name, a first name and a number) read
// into the next empty cards; one equal to a card already there is not read
// again, and when the new ones outnumber the empty cards nothing is read.
struct SessionImport : TSessionStep {
    struct TContactDrawn {
        TContactDrawn(std::string n, std::string p, std::string t)
            : nom(std::move(n))
            , prenom(std::move(p))
            , tel(std::move(t))
        { }
        std::string nom, prenom, tel;
    };
    std::vector<TContactDrawn> contacts =
        *rc::gen::container<std::vector<TContactDrawn>>(rc::gen::construct<TContactDrawn>(
            rc::gen::container<std::string>(rc::gen::inRange<char>(32, 127)),
            rc::gen::container<std::string>(rc::gen::inRange<char>(32, 127)),
            rc::gen::container<std::string>(rc::gen::element(' ', '0', '1', '6', '7'))));

    static std::string Escaped(const std::string &text)
    {
        std::string escaped;
        for (char c : text) {
            if (c == '\\' || c == ',' || c == ';')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    }

    // The numbers and mails moved up past empty ones, as a vCard lists them.
    static TModelCard Key(TModelCard card)
    {
        for (auto [first, last] : {std::pair<std::size_t, std::size_t>{7, 11}, {11, 13}})
            std::stable_partition(card.begin() + long(first), card.begin() + long(last),
                                  [](const std::string &field) { return !field.empty(); });
        return card;
    }

    std::vector<TModelCard> NewCards(const TSessionModel &model, int &empty) const
    {
        std::vector<TModelCard> present, fresh;
        empty = 0;
        for (int n = 1; n <= Cards; ++n) {
            if (Empty(model.cards.card(n)))
                ++empty;
            else
                present.push_back(Key(model.cards.card(n)));
        }
        for (const TContactDrawn &c : contacts) {
            TModelCard card;
            card[3] = c.nom.substr(0, 30);
            card[4] = c.prenom.substr(0, 30);
            // A number too long for its field is never cut: it goes whole
            // into the comment when it fits there, or is left out.
            if (c.tel.size() <= 20)
                card[7] = c.tel;
            else if (c.tel.size() <= 50)
                card[1] = c.tel;
            if (Empty(card) || std::find(present.begin(), present.end(), card) != present.end())
                continue;
            present.push_back(card);
            fresh.push_back(card);
        }
        return fresh;
    }

    void change(TSessionModel &model) const override
    {
        int empty = 0;
        const std::vector<TModelCard> fresh = NewCards(model, empty);
        if (fresh.size() > std::size_t(empty))
            return;
        int n = 1;
        for (const TModelCard &card : fresh) {
            while (!Empty(model.cards.card(n)))
                ++n;
            model.cards.cards[std::size_t(n - 1)] = std::make_shared<const TModelCard>(card);
        }
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        std::string file;
        for (const TContactDrawn &c : contacts)
            file += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + Escaped(c.nom) + ";" + Escaped(c.prenom) +
                ";;;\r\n" + (c.tel.empty() ? "" : "TEL:" + c.tel + "\r\n") + "END:VCARD\r\n";
        const std::string path = system.session->dataFile() + ".vcf";
        storetest::WriteBytes(path, file);
        const TImportReport import = system.session->ImportVCard(path);
        int empty = 0;
        const std::size_t fresh = NewCards(model, empty).size();
        RC_ASSERT(import.outcome ==
                  (contacts.empty()                 ? imNoContacts
                       : fresh > std::size_t(empty) ? imTooFew
                                                    : imRead));
        RC_ASSERT(import.newContacts == int(fresh));
        CheckStep(model, nextState(model), system);
    }
    void show(std::ostream &out) const override
    {
        out << "ImportVCard(";
        for (const TContactDrawn &c : contacts)
            out << "[" << Shown(c.nom) << ", " << Shown(c.prenom) << ", " << Shown(c.tel) << "] ";
        out << ")";
    }
};

// Undo and redo: the table as before (after) the step, byte for byte.
struct SessionUndo : TSessionCommand {
    bool redo = *rc::gen::arbitrary<bool>();

    void apply(TSessionModel &model) const override
    {
        auto &from = redo ? model.future : model.past;
        auto &to = redo ? model.past : model.future;
        model.typing.reset();
        if (from.empty())
            return;
        to.push_back(model.cards);
        model.cards = from.back();
        from.pop_back();
    }
    void run(const TSessionModel &model, TSessionSystem &system) const override
    {
        const bool possible = !(redo ? model.future : model.past).empty();
        const THistoryMove move = redo ? system.session->Redo() : system.session->Undo();
        RC_ASSERT(move.done == possible);
        const std::string now = storetest::TableBytes(system.session->table());
        if (possible) {
            auto &from = redo ? system.future : system.past;
            auto &to = redo ? system.past : system.future;
            RC_ASSERT(now == from.back());
            to.push_back(system.last);
            from.pop_back();
            RC_ASSERT(move.card >= 1 && move.card <= Cards);
        } else {
            RC_ASSERT(now == system.last);
        }
        system.last = now;
        const TSessionModel next = nextState(model);
        CheckSession(next, system);
        RC_ASSERT(system.session->CanUndo() == !next.past.empty());
        RC_ASSERT(system.session->CanRedo() == !next.future.empty());
    }
    void show(std::ostream &out) const override { out << (redo ? "Redo()" : "Undo()"); }
};

RC_GTEST_PROP(SessionModel, RandomCommandsAgreeWithTheModelAfterEveryStep, ())
{
    TFolder folder;
    RC_ASSERT(!folder.path.empty());
    TSessionSystem system;
    system.StartOnANewFile(folder.path);
    rc::state::check(TSessionModel{}, system,
                     rc::state::gen::execOneOfWithArgs<
                         SessionStoreField, SessionStoreField, SessionStoreField, SessionInsert,
                         SessionInsert, SessionDelete, SessionMove, SessionSnapshot, SessionRestore,
                         SessionCopy, SessionPaste, SessionPaste, SessionEmptyBuffer, SessionSave,
                         SessionImport, SessionClear, SessionCase, SessionUndo, SessionUndo, SessionUndo>());
}

// Any run of commands undone whole gives back the first table, and redone
// whole the last one, byte for byte.
RC_GTEST_PROP(SessionModel, AWholeRunUndoneAndRedoneGivesBackBothEnds, ())
{
    TFolder folder;
    RC_ASSERT(!folder.path.empty());
    TSessionSystem system;
    system.StartOnANewFile(folder.path);
    const std::string start = system.last;
    TSessionModel model;
    rc::state::check(
        model, system,
        rc::state::gen::execOneOfWithArgs<SessionStoreField, SessionStoreField, SessionInsert, SessionDelete,
                                          SessionMove, SessionSnapshot, SessionRestore, SessionCopy,
                                          SessionPaste, SessionClear, SessionCase, SessionSave,
                                          SessionImport>());
    const std::string end = storetest::TableBytes(system.session->table());
    while (system.session->Undo().done) {
    }
    RC_ASSERT(storetest::TableBytes(system.session->table()) == start);
    while (system.session->Redo().done) {
    }
    RC_ASSERT(storetest::TableBytes(system.session->table()) == end);
}

} // namespace
