// The CSV export: the 999 cards as lines of a spreadsheet, in the ANSI code
// page.
#pragma once

#include "card.h"
#include "filefault.h"

#include <string>
#include <string_view>

namespace cardstore {

inline constexpr const char *ExportFileName = "Pavix.csv";

// Whether text is written as a telephone number is typed: at least one
// digit, and only digits, blanks, ". - / ( )" and a '+' as its first byte
// ("+33 (0)6 12.34", "01-23-45"). A spreadsheet may read such text as a
// number, but never as a formula.
bool IsTelephoneText(std::string_view text);
// Whether a spreadsheet opening the CSV file would take the field for a
// formula (a contact read from elsewhere can plant "=HYPERLINK(...)"): it
// starts with '=', '+', '-', '@', a tab or a CR and is not a telephone
// number. Also a field that starts with an apostrophe before such a text,
// so that the guard below is undone exactly: "'=1" is written "''=1".
bool NeedsFormulaGuard(std::string_view field);
// The apostrophe the CSV export writes before a field that NeedsFormulaGuard
// (spreadsheets show the rest as text). A reader of the export takes it off
// again where the rest NeedsFormulaGuard, and only there.
inline constexpr char FormulaGuard = '\'';

// The 999 lines in the ANSI code page: 13 fields joined by ';', CR LF after
// each line. A field that NeedsFormulaGuard is written after FormulaGuard. A
// field that then holds a ';', or starts with a double quote, is written
// between double quotes, its own double quotes doubled; every other field as
// it is.
std::string CsvText(const TCardTable &table);
// Writes CsvText to the file with the same safe replace as SaveTable. True
// only when the file is complete and closed; otherwise it says why.
TFileResult ExportCsv(const TCardTable &table, const std::string &path = ExportFileName);

} // namespace cardstore
