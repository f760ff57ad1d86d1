#include "text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace cardstore {

// "Mecredi" is the program's own spelling, which its users know from the
// date line; the tests hold it to that.
const std::array<const char *, 7> DayNames = {
    "Dimanche", "Lundi", "Mardi", "Mecredi", "Jeudi", "Vendredi", "Samedi",
};

std::string_view TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && text[first] == ' ')
        ++first;
    while (end > first && text[end - 1] == ' ')
        --end;
    return text.substr(first, end - first);
}

// Only the 26 ASCII letters change: every byte of a multi-byte UTF-8
// character is 128 or more, so accented letters keep their case.
void AsciiLowerCaseInPlace(char *text, std::size_t size)
{
    // Eight bytes at a time, as the search lower-cases every card it reads.
    // A byte is a capital when it is below 128 and its low seven bits lie in
    // 'A'..'Z': adding 0x3F sets its top bit from 'A' on, adding 0x25 from
    // '[' on, and no sum carries into the next byte.
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Tops = 0x80 * Ones;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text + at, 8);
        const std::uint64_t low = word & ~Tops;
        const std::uint64_t fromA = low + (0x80 - 'A') * Ones;
        const std::uint64_t pastZ = low + (0x7F - 'Z') * Ones;
        const std::uint64_t capitals = ~word & (fromA ^ pastZ) & Tops;
        word |= capitals >> 2; // 0x80 >> 2 is the 0x20 between 'A' and 'a'
        std::memcpy(text + at, &word, 8);
    }
    for (; at < size; ++at)
        text[at] = AsciiLower(text[at]);
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string result(text);
    AsciiLowerCaseInPlace(result.data(), result.size());
    return result;
}

std::string AsciiUpperCase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = AsciiUpper(c);
    return result;
}

bool SameAsciiLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

bool StartsWithAsciiLetters(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && SameAsciiLetters(text.substr(0, start.size()), start);
}

std::string GroupPhoneDigits(std::string_view text)
{
    std::size_t n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9')
            ++n;
    if (n == 0)
        return {};

    // Pairs over the first 20 digits only; a longer number keeps its tail
    // in one piece. The result is made at its final size, blanks in place.
    std::string result(n + std::min<std::size_t>((n - 1) / 2, 10), ' ');
    std::size_t at = 0;
    std::size_t p = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            continue;
        result[at++] = c;
        ++p;
        if (p < n && p % 2 == 0 && p <= 20)
            ++at;
    }
    return result;
}

namespace {

// Digits and separators only, with at least one digit.
bool IsGroupablePhoneNumber(std::string_view text)
{
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!IsPhoneSeparator(c))
            return false;
    }
    return digit;
}

} // namespace

TPhoneGrouping GroupPhoneField(TCardField f, std::string_view text)
{
    if (!IsGroupablePhoneNumber(text))
        return {};
    std::string grouped = GroupPhoneDigits(text);
    if (grouped.size() > static_cast<std::size_t>(FieldCapacity(f)))
        return {};
    return {true, std::move(grouped)};
}

std::string DateLine(int dayOfWeek, std::string_view shortDate)
{
    std::string line;
    if (dayOfWeek >= 1 && dayOfWeek <= 7)
        line = DayNames[static_cast<std::size_t>(dayOfWeek - 1)];
    line += "  ";
    line += shortDate;
    return line;
}

} // namespace cardstore
