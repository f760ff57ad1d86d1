#include "export.h"

#include "platform.h"
#include "text.h"

#include <cstring>

namespace cardstore {

namespace {

// A CR or LF inside a field (only a file written elsewhere or damaged holds
// one) would split its card's line: each is written as one blank, so the
// file always has one line per card.
std::string_view OneLine(std::string_view field, std::string &scratch)
{
    // Two plain scans: far quicker than find_first_of, which tries the set
    // at every byte, on the 12,987 fields of an export.
    if (!std::memchr(field.data(), '\r', field.size()) && !std::memchr(field.data(), '\n', field.size()))
        return field;
    scratch.assign(field);
    for (char &c : scratch) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return scratch;
}

} // namespace

bool IsTelephoneText(std::string_view text)
{
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (!(IsPhoneSeparator(c) || c == '(' || c == ')' || (c == '+' && i == 0)))
            return false;
    }
    return digit;
}

bool NeedsFormulaGuard(std::string_view field)
{
    // Apostrophes first: each one that stands before a guarded text is
    // itself guarded, so that reading back takes off exactly one.
    std::size_t start = 0;
    while (start < field.size() && field[start] == FormulaGuard)
        ++start;
    if (start == field.size())
        return false;
    switch (field[start]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return !IsTelephoneText(field.substr(start));
    default: return false;
    }
}

std::string CsvText(const TCardTable &table)
{
    platform::TAnsiEncoder encoder;
    std::string scratch;
    std::string guarded;
    std::string text;
    // Room for full cards: ANSI never takes more bytes than the UTF-8 it
    // comes from, but for rare transliterations, so the text grows at most
    // once.
    text.reserve(static_cast<std::size_t>(CardCount) * (CardSize - FieldCount + (FieldCount - 1) + 2));
    for (const auto &card : table.cards) {
        for (const TCardField f : AllFields) {
            if (f != cfDesignation)
                text += ';';
            // Each field on its own: a character cut at the end of one field
            // must not be glued to the separator or to the next field.
            const std::string_view raw = FieldText(card, f);
            std::string_view field = OneLine(raw, scratch);
            if (NeedsFormulaGuard(raw)) {
                guarded.assign(1, FormulaGuard);
                guarded += field;
                field = guarded;
            }
            if (!std::memchr(field.data(), ';', field.size()) && (field.empty() || field.front() != '"')) {
                encoder.Append(field, text);
                continue;
            }
            // A ";" in a field would split its line into more columns, and
            // a double quote at its start would open a quoted field that
            // runs on over the separators: such a field goes between double
            // quotes, its own doubled, as spreadsheets read it.
            const std::size_t start = text.size();
            encoder.Append(field, text);
            std::string quoted = "\"";
            for (std::size_t i = start; i < text.size(); ++i) {
                quoted += text[i];
                if (text[i] == '"')
                    quoted += '"';
            }
            quoted += '"';
            text.replace(start, std::string::npos, quoted);
        }
        text += "\r\n";
    }
    return text;
}

TFileResult ExportCsv(const TCardTable &table, const std::string &path)
{
    return platform::SaveFile(path, CsvText(table));
}

} // namespace cardstore
