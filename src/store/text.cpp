#include "cardstore.h"

namespace cardstore {

const std::array<const char *, 7> DayNames = {
    "Dimanche", "Lundi", "Mardi", "Mecredi", "Jeudi", "Vendredi", "Samedi",
};

// Only the 26 ASCII letters change: every byte of a multi-byte UTF-8
// character is 128 or more, so accented letters keep their case.
std::string AsciiLowerCase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return result;
}

std::string AsciiUpperCase(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return result;
}

std::string GroupPhoneDigits(std::string_view text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;

    // Pairs over the first 20 digits only; a longer number keeps its tail
    // in one piece.
    const std::size_t n = digits.size();
    std::string result;
    for (std::size_t p = 1; p <= n; ++p) {
        result += digits[p - 1];
        if (p < n && p % 2 == 0 && p <= 20)
            result += ' ';
    }
    return result;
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
