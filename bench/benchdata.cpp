/*
 * Fills a card table with seeded pseudo-random text, writes a table's raw bytes to a file and
 * makes temporary folders. One TDraw serves the whole table, so a card's text depends on the draws
 * made before it: changing an alphabet, the field order or the number of draws in a helper shifts
 * all that follows. Words, Phone and Mail each return exactly the capacity they are given, in
 * bytes.
 */
#include "benchdata.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace benchdata {

namespace {

using namespace cardstore;

// mt19937 gives the same numbers everywhere; the standard distributions do
// not, so the draws below use plain remainders.
class TDraw {
public:
    explicit TDraw(unsigned seed)
        : m_engine(seed)
    { }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(m_engine() % n); }
    template<std::size_t N>
    char pick(const char (&alphabet)[N])
    {
        // N counts the array's closing null, which must not be drawn: for Digits N is 11 and the
        // index runs from 0 to 9.
        return alphabet[below(N - 1)];
    }

private:
    std::mt19937 m_engine;
};

const char Letters[] = "abcdefghijklmnopqrstuvxyzABCDEFGHIJKLMNOPQRSTUVXYZ";
const char Lower[] = "abcdefghijklmnopqrstuvxyz";
const char Digits[] = "0123456789";
const char *const Accented[] = {"é", "è", "à", "ç", "ô", "É"};

// Exactly capacity bytes of words and blanks, an accented letter (two bytes)
// about once in twelve characters where it still fits whole.
std::string Words(TDraw &draw, std::size_t capacity)
{
    std::string text;
    while (text.size() < capacity) {
        const std::size_t left = capacity - text.size();
        // No blank comes first, last or after another blank. With one byte left this test and the
        // next fail before drawing, so a one-byte letter fills the text to exactly capacity.
        if (!text.empty() && text.back() != ' ' && left > 1 && draw.below(7) == 0)
            text += ' ';
        else if (left >= 2 && draw.below(12) == 0)
            text += Accented[draw.below(std::size(Accented))];
        else
            text += draw.pick(Letters);
    }
    return text;
}

std::string Phone(TDraw &draw, std::size_t capacity)
{
    std::string text;
    // Blanks fall at indexes 2, 5, 8 and so on: a capacity of 14 gives five pairs of digits.
    while (text.size() < capacity)
        text += (text.size() % 3 == 2) ? ' ' : draw.pick(Digits);
    return text;
}

std::string Mail(TDraw &draw, std::size_t capacity)
{
    std::string text;
    // For a capacity of 40 the '@' stands at index 20 and the dot at 36, with three letters after
    // it.
    const std::size_t at = capacity / 2;
    while (text.size() < capacity) {
        if (text.size() == at)
            text += '@';
        else if (text.size() == capacity - 4)
            text += '.';
        else
            text += draw.pick(Lower);
    }
    return text;
}

} // namespace

void FillFullTable(TCardTable &table, unsigned seed)
{
    TDraw draw(seed);
    for (int n = 1; n <= CardCount; ++n) {
        TCard &card = table.card(n);
        for (int f = 1; f <= FieldCount; ++f) {
            const auto capacity = static_cast<std::size_t>(FieldCapacity(f));
            std::string text;
            if (f >= cfTel1 && f <= cfTel4)
                text = Phone(draw, capacity);
            else if (f >= cfMail1)
                text = Mail(draw, capacity);
            else
                text = Words(draw, capacity);
            SetCardField(card, static_cast<TCardField>(f), text);
        }
    }
}

bool WriteTableFile(const TCardTable &table, const std::string &path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(table.data()), static_cast<std::streamsize>(TableSize));
    // Closing writes out what is still buffered, so a late write error also shows in the state
    // returned.
    out.close();
    return static_cast<bool>(out);
}

TTempFolder::TTempFolder()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("pavix-bench-" + std::to_string(random()));
        // False means the name is already taken, and another number is tried; other errors throw.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TTempFolder::~TTempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace benchdata
