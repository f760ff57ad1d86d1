#include "cardkeys.h"

#include "text.h"

#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <vector>

namespace cardstore {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A sign that may stand in a written telephone number: "+33 (0)6 12.34-56/78".
bool IsNumberSign(char c) { return IsDigit(c) || IsPhoneSeparator(c) || c == '+' || c == '(' || c == ')'; }

// The UTF-8 forms of the apostrophes and dashes that fold to ' and a blank.
struct TReplacement {
    std::string_view from;
    char to;
};
constexpr TReplacement Replacements[] = {
    {"\xE2\x80\x99", '\''}, // ’ right single quotation mark, the typographic apostrophe
    {"\xCA\xBC", '\''},     // ʼ modifier letter apostrophe
    {"\xE2\x80\x98", '\''}, // ‘ left single quotation mark, typed for one by some keyboards
    {"-", ' '},
    {"\xE2\x80\x90", ' '}, // ‐ hyphen
    {"\xE2\x80\x91", ' '}, // ‑ non-breaking hyphen
    {"\xE2\x80\x92", ' '}, // ‒ figure dash
    {"\xE2\x80\x93", ' '}, // – en dash
    {"\xE2\x80\x94", ' '}, // — em dash
    {"\xC2\xA0", ' '},     // no-break space
};

} // namespace

std::string FoldForMatching(const TTextFold &fold, std::string_view text)
{
    const std::string folded = text.empty() ? std::string() : fold(text);
    std::string out;
    out.reserve(folded.size());
    bool blank = true; // at the start, or after a blank: a blank is not written
    for (std::size_t i = 0; i < folded.size();) {
        char c = folded[i];
        std::size_t length = 1;
        for (const TReplacement &r : Replacements) {
            if (std::string_view(folded).substr(i, r.from.size()) == r.from) {
                c = r.to;
                length = r.from.size();
                break;
            }
        }
        i += length;
        if (IsBlank(c)) {
            if (!blank)
                out += ' ';
            blank = true;
            continue;
        }
        out += c;
        blank = false;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::optional<TPhoneNumber> ReadPhoneNumber(std::string_view text)
{
    // The first run of number signs holding at least 6 digits: a text with
    // words around its number ("Tél. 06 12 34 56 78 (bureau)") still has it,
    // and "12 rue de la Paix" has none.
    std::string_view run;
    for (std::size_t i = 0; i < text.size() && run.empty();) {
        while (i < text.size() && !IsNumberSign(text[i]))
            ++i;
        std::size_t end = i;
        int digits = 0;
        while (end < text.size() && IsNumberSign(text[end]))
            digits += IsDigit(text[end++]) ? 1 : 0;
        if (digits >= 6)
            run = text.substr(i, end - i);
        i = end;
    }
    if (run.empty())
        return std::nullopt;

    // Most numbers of a French card file are written the French way, ten
    // digits from 01 to 09 with separators: what libphonenumber makes of
    // them is known without its pattern matching, ten times as slow (40 ms
    // for 999 full cards). The tests compare the two for every kind.
    std::string digits;
    bool plain = true;
    for (const char c : run) {
        if (IsDigit(c))
            digits += c;
        else if (!IsPhoneSeparator(c))
            plain = false;
    }
    if (plain && digits.size() == 10 && digits[0] == '0' && digits[1] != '0')
        return TPhoneNumber{"33" + digits.substr(1), digits};
    return ReadPhoneNumberByLibrary(run);
}

std::optional<TPhoneNumber> ReadPhoneNumberByLibrary(std::string_view run)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util.Parse(std::string(run), "FR", &number) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util.IsPossibleNumber(number))
        return std::nullopt;

    // The two forms from the number's parts, which costs nothing beside
    // formatting it (a pattern match per number).
    TPhoneNumber phone;
    std::string significant;
    util.GetNationalSignificantNumber(number, &significant);
    phone.international = std::to_string(number.country_code()) + significant;
    std::string region;
    util.GetRegionCodeForCountryCode(number.country_code(), &region);
    std::string trunk;
    util.GetNddPrefixForRegion(region, true, &trunk);
    phone.national = trunk + significant;
    return phone;
}

bool IsMobile(const TPhoneNumber &phone)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    if (util.Parse("+" + phone.international, "FR", &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return false;
    return util.GetNumberType(number) == PhoneNumberUtil::MOBILE;
}

std::string MailKey(std::string_view text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    std::string key(text.substr(start, end - start));
    const std::size_t at = key.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == key.size())
        return {};
    AsciiLowerCaseInPlace(key.data(), key.size());
    return key;
}

std::string NameKey(const TTextFold &fold, std::string_view nom, std::string_view prenom)
{
    const std::string both = FoldForMatching(fold, nom) + ' ' + FoldForMatching(fold, prenom);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < both.size();) {
        const std::size_t end = std::min(both.find(' ', i), both.size());
        if (end > i)
            words.push_back(std::string_view(both).substr(i, end - i));
        i = end + 1;
    }
    std::sort(words.begin(), words.end());
    std::string key;
    for (const std::string_view word : words) {
        if (!key.empty())
            key += ' ';
        key += word;
    }
    return key;
}

} // namespace cardstore
