// The spreadsheet export: the cards that hold something as the rows of an
// XLSX workbook, every cell text, so that a spreadsheet shows each field
// exactly as typed ("0612345678", "00", "+33", "=1+1").
#pragma once

#include "card.h"
#include "filefault.h"

#include <array>
#include <string>

namespace cardstore {

inline constexpr const char *XlsxFileName = "Pavix.xlsx";

// The header row: the card's number, then the 13 fields as the window
// labels them.
extern const std::array<const char *, FieldCount + 1> XlsxHeaders;

// A field as the workbook's cell holds it: valid UTF-8 (each invalid piece,
// a NUL and the two non-characters U+FFFE, U+FFFF become U+FFFD, as in a
// vCard), and "_xHHHH_", which spreadsheets read as an escaped character,
// kept as typed by escaping its '_' ("_x005F_").
std::string XlsxCellText(std::string_view field);

// The workbook: one sheet "Fiches", the header row in bold and frozen, with
// a filter; then one row per card that holds something, in card order: its
// number, then its fields, each a text cell in the text format ("@"), an
// empty field no cell; each column as wide as its longest text (within 6 and
// 60 characters). The writer puts its files in a scratch folder of its own
// and the bytes are read back: nothing is written beside the card file.
TFileResult XlsxWorkbook(const TCardTable &table, std::string &bytes);
// XlsxWorkbook put in the file by the exports' safe write (as ExportCsv).
// True only when the file is complete and closed; otherwise it says why.
TFileResult ExportXlsx(const TCardTable &table, const std::string &path = XlsxFileName);

} // namespace cardstore
