#include "cardfinder.h"
#include "cardsearch.h"
#include "text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace cardstore {

namespace {

constexpr std::array<TCardField, 4> PhoneFields = {cfTel1, cfTel2, cfTel3, cfTel4};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a word can be part of a typed telephone number: digits, with the
// separators, the + of a country code and the brackets of "(0)", at least
// one digit.
bool IsNumberWord(std::string_view word)
{
    bool digit = false;
    for (const char c : word) {
        if (IsDigit(c))
            digit = true;
        else if (!IsPhoneSeparator(c) && c != '+' && c != '(' && c != ')')
            return false;
    }
    return digit;
}

// A word to find, or several words of digits typed one after another, which
// are also one telephone number.
struct TQuery {
    std::string_view text;      // as typed (folded), found in any field
    std::string digits;         // the number's digits: empty for a word with letters
    bool international = false; // typed with + or 00: the digits start with the country code
};

TQuery NumberQuery(std::string_view run)
{
    TQuery query{run, {}, false};
    std::string signs(TrimBlanks(run));
    const bool plus = signs.compare(0, 1, "+") == 0;
    query.international = plus || signs.compare(0, 2, "00") == 0;
    // "+33 (0)6 12": the trunk zero in brackets is not dialled from abroad.
    if (query.international) {
        for (std::size_t at; (at = signs.find("(0)")) != std::string::npos;)
            signs.erase(at, 3);
    }
    for (const char c : signs) {
        if (IsDigit(c))
            query.digits += c;
    }
    // The international forms are kept with their +, so that a number typed
    // with its country code matches them from their start only.
    if (query.international)
        query.digits.replace(0, plus ? 0 : 2, "+");
    return query;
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
    // The numbers of Tel1..Tel4 in their two forms: "0612345678" and
    // "+33612345678" (empty for a field that holds no number).
    TTexts<PhoneFields.size()> national;
    TTexts<PhoneFields.size()> international;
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
        folded.national.all.clear();
        folded.international.all.clear();
        for (const TCardField f : AllFields)
            folded.fields.add(FieldIndex(f), FoldForMatching(m_fold, FieldText(card, f)));
        for (std::size_t i = 0; i < PhoneFields.size(); ++i) {
            const std::size_t at = FieldIndex(PhoneFields[i]);
            const std::size_t start = at == 0 ? 0 : folded.fields.ends[at - 1];
            std::string digits;
            for (std::size_t k = start; k < folded.fields.ends[at]; ++k) {
                if (!IsPhoneSeparator(folded.fields.all[k]))
                    digits += folded.fields.all[k];
            }
            folded.phones.add(i, digits);
            const std::string_view text = FieldText(card, PhoneFields[i]);
            const std::optional<TPhoneNumber> number = text.empty() ? std::nullopt : ReadPhoneNumber(text);
            folded.national.add(i, number ? number->national : std::string());
            folded.international.add(i, number ? '+' + number->international : std::string());
        }
        folded.folded = true;
    }
}

std::vector<TFoundCard> TCardFinder::Find(const TCardTable &table, std::string_view text)
{
    // The words of the text folded for matching, runs of number words taken
    // as one number.
    const std::string folded = FoldForMatching(m_fold, text);
    std::vector<TQuery> queries;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t end = std::min(folded.find(' ', i), folded.size());
        const std::string_view word = std::string_view(folded).substr(i, end - i);
        if (!IsNumberWord(word)) {
            queries.push_back({word, {}, false});
        } else {
            std::size_t next = end;
            while (next < folded.size()) {
                const std::size_t after = std::min(folded.find(' ', next + 1), folded.size());
                if (!IsNumberWord(std::string_view(folded).substr(next + 1, after - next - 1)))
                    break;
                end = next = after;
            }
            queries.push_back(NumberQuery(std::string_view(folded).substr(i, end - i)));
        }
        i = end + 1;
    }
    std::vector<TFoundCard> found;
    if (queries.empty())
        return found;

    Update(table);
    for (int n = 1; n <= CardCount; ++n) {
        const TFoldedCard &card = m_cards[static_cast<std::size_t>(n - 1)];
        std::size_t first = FieldCount; // the lowest field index any word was found in
        bool all = true;
        for (std::size_t q = 0; q < queries.size() && all; ++q) {
            const TQuery &query = queries[q];
            std::size_t at = card.fields.firstHolding(query.text);
            if (!query.digits.empty()) {
                std::size_t phone = card.international.firstHolding(query.digits);
                if (!query.international) {
                    phone = std::min(phone, card.phones.firstHolding(query.digits));
                    phone = std::min(phone, card.national.firstHolding(query.digits));
                }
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
    std::string name(
        TrimBlanks(std::string(FieldText(card, cfNom)) + " " + std::string(FieldText(card, cfPrenom))));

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
