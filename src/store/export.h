// The CSV export: the 999 cards as lines of a spreadsheet, in the ANSI code
// page.
#pragma once

#include "card.h"
#include "filefault.h"

#include <string>

namespace cardstore {

inline constexpr const char *ExportFileName = "Pavix.csv";

// The 999 lines in the ANSI code page: 13 fields joined by ';', CR LF after
// each line. A field that holds a ';', or starts with a double quote, is
// written between double quotes, its own double quotes doubled; every other
// field as it is.
std::string CsvText(const TCardTable &table);
// Writes CsvText to the file with the same safe replace as SaveTable. True
// only when the file is complete and closed; otherwise it says why.
TFileResult ExportCsv(const TCardTable &table, const std::string &path = ExportFileName);

} // namespace cardstore
