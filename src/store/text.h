// Text routines of the fields: ASCII case, the grouping of telephone
// numbers, the date line.
#pragma once

#include "card.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cardstore {

// The blanks off both ends of a field's text (a tab stays: it is the
// field's own, as the vCard export writes it).
std::string_view TrimBlanks(std::string_view text);

std::string AsciiLowerCase(std::string_view text);
// AsciiLowerCase of size bytes where they stand, for scratch copies.
void AsciiLowerCaseInPlace(char *text, std::size_t size);
std::string AsciiUpperCase(std::string_view text);
// The capital, or the small letter, of an ASCII letter; any other byte as
// it is.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
// a and b alike but for the case of their ASCII letters (vCard's names,
// parameters and charsets are written in either case).
bool SameAsciiLetters(std::string_view a, std::string_view b);
bool StartsWithAsciiLetters(std::string_view text, std::string_view start);
std::string GroupPhoneDigits(std::string_view text);

// What may stand between the digits of a telephone number: blank, dot,
// dash and slash ("06 12", "06.12", "06-12" and "06/12" are one number).
constexpr bool IsPhoneSeparator(char c) { return c == ' ' || c == '.' || c == '-' || c == '/'; }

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
