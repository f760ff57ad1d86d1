#include "xlsxexport.h"

#include "platform.h"
#include "scratch.h"
#include "utf8scan.h"

#include <algorithm>
#include <cerrno>
#include <xlsxwriter.h>

namespace cardstore {

const std::array<const char *, FieldCount + 1> XlsxHeaders = {
    "Fiche",        "Désignation", "Commentaire", "Catégorie",   "Nom",         "Prénom", "Rue",
    "Ville & Pays", "Téléphone 1", "Téléphone 2", "Téléphone 3", "Téléphone 4", "Mail 1", "Mail 2",
};

namespace {

// Column widths in characters of the default font: room for the longest
// text and a margin, a short column still wide enough for its header's
// filter button, a long one cut at a screen's third.
constexpr double NarrowestColumn = 6;
constexpr double WidestColumn = 60;
constexpr double ColumnMargin = 2;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters, not bytes: a column's width counts what is seen.
std::size_t Characters(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The workbook closes itself on every way out: libxlsxwriter frees it in
// workbook_close, which also writes it.
struct TWorkbook {
    lxw_workbook *book = nullptr;
    ~TWorkbook()
    {
        if (book)
            workbook_close(book);
    }
    lxw_error Close()
    {
        lxw_workbook *closing = book;
        book = nullptr;
        return workbook_close(closing);
    }
};

} // namespace

std::string XlsxCellText(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    while (!field.empty()) {
        const std::size_t ascii = AsciiPrefix(field);
        for (std::size_t i = 0; i < ascii; ++i) {
            const char c = field[i];
            if (c == '\0')
                text += Utf8Replacement;
            else if (c == '_' && i + 6 < ascii && field[i + 1] == 'x' && IsHex(field[i + 2]) &&
                     IsHex(field[i + 3]) && IsHex(field[i + 4]) && IsHex(field[i + 5]) && field[i + 6] == '_')
                text += "_x005F_";
            else
                text += c;
        }
        field.remove_prefix(ascii);
        if (field.empty())
            break;
        const TSequence sequence = NextSequence(field);
        const std::string_view piece = field.substr(0, sequence.length);
        // U+FFFE and U+FFFF are no characters of XML.
        if (!sequence.valid || piece == "\xEF\xBF\xBE" || piece == "\xEF\xBF\xBF")
            text += Utf8Replacement;
        else
            text += piece;
        field.remove_prefix(sequence.length);
    }
    return text;
}

TFileResult XlsxWorkbook(const TCardTable &table, std::string &bytes)
{
    bytes.clear();
    const platform::TScratchFolder scratch;
    if (scratch.error() != 0)
        return {platform::FaultOf(scratch.error())};
    const std::string file = scratch.path() + "/Pavix.xlsx";
    std::string tmpdir = scratch.path();
    lxw_workbook_options options{};
    options.tmpdir = tmpdir.data();

    TWorkbook workbook;
    workbook.book = workbook_new_opt(file.c_str(), &options);
    if (!workbook.book)
        return {ffUnknown};
    lxw_worksheet *sheet = workbook_add_worksheet(workbook.book, "Fiches");
    // Format 49 is "@": text. The cells are written as strings anyway; the
    // format keeps what a user types into them later text as well.
    lxw_format *textFormat = workbook_add_format(workbook.book);
    lxw_format *headerFormat = workbook_add_format(workbook.book);
    if (!sheet || !textFormat || !headerFormat)
        return {ffUnknown};
    format_set_num_format_index(textFormat, 49);
    format_set_num_format_index(headerFormat, 49);
    format_set_bold(headerFormat);

    std::array<std::size_t, FieldCount + 1> widths{};
    bool written = true;
    for (std::size_t c = 0; c < XlsxHeaders.size(); ++c) {
        written &= worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), XlsxHeaders[c],
                                          headerFormat) == LXW_NO_ERROR;
        widths[c] = Characters(XlsxHeaders[c]);
    }
    lxw_row_t row = 0;
    for (int n = 1; n <= CardCount; ++n) {
        const TCard &card = table.card(n);
        if (IsCardEmpty(card))
            continue;
        ++row;
        const std::string number = std::to_string(n);
        written &= worksheet_write_string(sheet, row, 0, number.c_str(), textFormat) == LXW_NO_ERROR;
        widths[0] = std::max(widths[0], number.size());
        for (const TCardField f : AllFields) {
            const std::string_view field = FieldText(card, f);
            if (field.empty())
                continue;
            const std::string text = XlsxCellText(field);
            const auto column = static_cast<lxw_col_t>(FieldIndex(f) + 1);
            written &= worksheet_write_string(sheet, row, column, text.c_str(), textFormat) == LXW_NO_ERROR;
            widths[column] = std::max(widths[column], Characters(text));
        }
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const double width =
            std::clamp(static_cast<double>(widths[c]) + ColumnMargin, NarrowestColumn, WidestColumn);
        const auto column = static_cast<lxw_col_t>(c);
        written &= worksheet_set_column(sheet, column, column, width, textFormat) == LXW_NO_ERROR;
    }
    worksheet_freeze_panes(sheet, 1, 0);
    written &= worksheet_autofilter(sheet, 0, 0, row, static_cast<lxw_col_t>(FieldCount)) == LXW_NO_ERROR;
    if (!written)
        return {ffUnknown};

    // The writer says only that it failed; the errno of its last call says
    // why, as far as it tells (a full disk where the scratch folder is).
    errno = 0;
    if (workbook.Close() != LXW_NO_ERROR)
        return {platform::FaultOf(errno)};
    int error = 0;
    const platform::TOpenAndRead read = platform::ReadInPieces(
        file, [&](const char *piece, std::size_t size) { bytes.append(piece, size); }, error);
    if (read != platform::TOpenAndRead::Read || error != 0) {
        bytes.clear();
        return {read == platform::TOpenAndRead::NotAFile ? ffNotAFile : platform::FaultOf(error)};
    }
    return {};
}

TFileResult ExportXlsx(const TCardTable &table, const std::string &path)
{
    std::string bytes;
    if (const TFileResult made = XlsxWorkbook(table, bytes); !made)
        return made;
    return platform::SaveFile(path, bytes);
}

} // namespace cardstore
