#include "cardfinder.h"
#include "cardsearch.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace cardstore {

namespace {

constexpr std::array<TCardField, 4> PhoneFields = {cfTel1, cfTel2, cfTel3, cfTel4};

// What may stand between the digits of a telephone number: "06 12", "06.12",
// "06-12" and "06/12" are the same number.
bool IsPhoneSeparator(char c) { return c == ' ' || c == '.' || c == '-' || c == '/'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The digits of a word made of digits and telephone separators only, with at
// least one digit; empty for any other word.
std::string PhoneDigits(std::string_view word)
{
    std::string digits;
    for (const char c : word) {
        if (IsDigit(c))
            digits += c;
        else if (!IsPhoneSeparator(c))
            return {};
    }
    return digits;
}

// Texts kept one after another, the end of text i at ends[i]: one search
// goes over all of them, and a find counts only inside one text.
template<std::size_t N>
struct TTexts {
    std::string all;
    std::array<std::uint32_t, N> ends{};

    void add(std::size_t i, std::string_view text)
    {
        all += text;
        ends[i] = static_cast<std::uint32_t>(all.size());
    }

    // The index of the first text holding word (not empty), or N.
    std::size_t firstHolding(std::string_view word) const
    {
        std::size_t i = 0;
        for (std::size_t from = 0; from + word.size() <= all.size();) {
            const std::size_t at = FindBytes(all, from, word);
            if (at == std::string_view::npos)
                return N;
            while (ends[i] <= at)
                ++i;
            if (at + word.size() <= ends[i])
                return i;
            from = at + 1;
        }
        return N;
    }
};

} // namespace

struct TCardFinder::TFoldedCard {
    bool folded = false;
    TCard source;                      // the card as it was when folded
    TTexts<FieldCount> fields;         // fields 1..13, folded
    TTexts<PhoneFields.size()> phones; // Tel1..Tel4 folded, without separators
};

TCardFinder::TCardFinder(TTextFold fold)
    : m_fold(std::move(fold))
    , m_cards(CardCount)
{ }

TCardFinder::~TCardFinder() = default;

void TCardFinder::Update(const TCardTable &table)
{
    for (int n = 1; n <= CardCount; ++n) {
        TFoldedCard &folded = m_cards[static_cast<std::size_t>(n - 1)];
        const TCard &card = table.card(n);
        if (folded.folded && std::memcmp(folded.source.bytes.data(), card.bytes.data(), CardSize) == 0)
            continue;
        folded.source = card;
        folded.fields.all.clear();
        folded.phones.all.clear();
        for (const TCardField f : AllFields) {
            const std::string_view text = FieldText(card, f);
            folded.fields.add(FieldIndex(f), text.empty() ? std::string() : m_fold(text));
        }
        for (std::size_t i = 0; i < PhoneFields.size(); ++i) {
            const std::size_t at = FieldIndex(PhoneFields[i]);
            const std::size_t start = at == 0 ? 0 : folded.fields.ends[at - 1];
            std::string digits;
            for (std::size_t k = start; k < folded.fields.ends[at]; ++k) {
                if (!IsPhoneSeparator(folded.fields.all[k]))
                    digits += folded.fields.all[k];
            }
            folded.phones.add(i, digits);
        }
        folded.folded = true;
    }
}

std::vector<TFoundCard> TCardFinder::Find(const TCardTable &table, std::string_view text)
{
    // The words of the folded text, and the digits of those that can be
    // telephone numbers.
    const std::string folded = text.empty() ? std::string() : m_fold(text);
    std::vector<std::string_view> words;
    std::vector<std::string> digits;
    for (std::size_t i = 0; i < folded.size();) {
        while (i < folded.size() && IsBlank(folded[i]))
            ++i;
        std::size_t end = i;
        while (end < folded.size() && !IsBlank(folded[end]))
            ++end;
        if (end > i) {
            words.push_back(std::string_view(folded).substr(i, end - i));
            digits.push_back(PhoneDigits(words.back()));
        }
        i = end;
    }
    std::vector<TFoundCard> found;
    if (words.empty())
        return found;

    Update(table);
    for (int n = 1; n <= CardCount; ++n) {
        const TFoldedCard &card = m_cards[static_cast<std::size_t>(n - 1)];
        std::size_t first = FieldCount; // the lowest field index any word was found in
        bool all = true;
        for (std::size_t w = 0; w < words.size() && all; ++w) {
            std::size_t at = card.fields.firstHolding(words[w]);
            if (!digits[w].empty()) {
                const std::size_t phone = card.phones.firstHolding(digits[w]);
                if (phone < PhoneFields.size())
                    at = std::min(at, FieldIndex(PhoneFields[phone]));
            }
            all = at < FieldCount;
            first = std::min(first, at);
        }
        if (all)
            found.push_back({n, static_cast<TCardField>(first + 1)});
    }
    return found;
}

std::string FoundCardText(const TCard &card, TCardField field)
{
    // The name alone: the designation follows.
    std::string name = std::string(FieldText(card, cfNom)) + " " + std::string(FieldText(card, cfPrenom));
    const std::size_t start = name.find_first_not_of(' ');
    name = start == std::string::npos ? std::string()
                                      : name.substr(start, name.find_last_not_of(' ') + 1 - start);

    std::vector<std::string> parts;
    if (!name.empty())
        parts.push_back(name);
    const std::string_view designation = FieldText(card, cfDesignation);
    if (!designation.empty())
        parts.emplace_back(designation);
    // The name and the designation are on the line already.
    if (field != cfDesignation && field != cfNom && field != cfPrenom && field >= cfDesignation &&
        field <= cfMail2)
        parts.push_back(std::string(FoundFieldName(field)) + " : " + std::string(FieldText(card, field)));

    std::string line;
    for (const std::string &part : parts) {
        if (!line.empty())
            line += " — ";
        line += part;
    }
    return line;
}

} // namespace cardstore
