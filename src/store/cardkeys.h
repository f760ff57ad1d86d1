// What makes two names, two telephone numbers or two mail addresses the same
// for a user, understood once for the finder and for the doubles. Plain
// standard C++: the letter fold (capitals, accents, ligatures) is handed in
// by the caller, which has the Unicode tables; the telephone numbers are read
// by libphonenumber, France being the country of a number written without
// one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cardstore {

// Turns a UTF-8 text into UTF-8 in which the letters a user takes for the
// same letter are the same bytes (no capitals, no accents, ligatures written
// out). Folding a text in pieces must give the pieces of its fold: each field
// is folded on its own, the typed text as a whole.
using TTextFold = std::function<std::string(std::string_view)>;

// The letter fold, then what else a name is written with in many ways: the
// apostrophes ’ ' ʼ as one ('), hyphens and dashes (- ‐ ‑ ‒ – —) as a blank,
// runs of blanks as one, none at either end. "Jean-Pierre O’Neil" and
// "jean pierre  o'neil" fold alike.
std::string FoldForMatching(const TTextFold &fold, std::string_view text);

// A telephone number as libphonenumber reads it.
struct TPhoneNumber {
    std::string international; // country code and number, digits only: "33612345678"
    std::string national;      // as dialled inside its country, digits only: "0612345678"
};

// The number a text holds: the text itself, or the one run of number signs
// (digits, blanks, + ( ) . - /) in it with at least 6 digits ("Tél. 06 12 34
// 56 78 (bureau)"), France for a number without a country. Nothing for a text
// that holds no number a telephone could dial: words, dates, numbers too
// short or too long for their country.
std::optional<TPhoneNumber> ReadPhoneNumber(std::string_view text);
// The same by libphonenumber alone, for a text that is a number and nothing
// else: what ReadPhoneNumber's quicker way for French numbers must agree with.
std::optional<TPhoneNumber> ReadPhoneNumberByLibrary(std::string_view number);

// Whether a number is a mobile: one person's, never a household's. Apart
// from the reading because it costs ten times as much (libphonenumber
// matches the number against every kind of its country): asked only of the
// numbers two cards share.
bool IsMobile(const TPhoneNumber &phone);

// A mail address without its blanks at either end and without capitals
// (ASCII ones: the domain and nearly every mailbox); empty for a text that is
// no address (no @ between two non-empty parts).
std::string MailKey(std::string_view text);

// The words of a name and first name folded for matching, in alphabetical
// order, joined by one blank: Nom and Prénom in either order, or both in one
// field, give one key ("Dupont" "Jean-Pierre", "Jean Pierre" "DUPONT" and
// "Dupont Jean Pierre" ""). Empty when there is no word.
std::string NameKey(const TTextFold &fold, std::string_view nom, std::string_view prenom);

} // namespace cardstore
