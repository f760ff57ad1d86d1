// A CSV file as the import sees it: what the preview shows before anything
// is read (the dialect, the mapping guessed, the first rows, how many), and
// the reader that gives the import its contacts under the mapping the user
// settled on. Plain standard C++.
#pragma once

#include "cardimport.h"
#include "csvformat.h"
#include "csvread.h"

#include <string>
#include <vector>

namespace cardstore {

// The rows the preview shows as they will be read.
constexpr std::size_t CsvSampleRows = 5;

struct TCsvFileView {
    TFileFault fault = ffNone; // why the file could not be read to its end
    bool stopped = false;      // the user stopped the read
    TCsvDialect dialect;
    TCsvMapping mapping; // as guessed; one column for each column of the file
    // The first row: the names of the columns when mapping.header says so.
    TCsvRow first;
    // The first rows of contacts (the header left out), at most CsvSampleRows.
    std::vector<TCsvRow> sample;
    int rows = 0;    // rows of contacts, the header left out
    int cutRows = 0; // rows with cells or columns past the reader's bounds
};

// Reads the file twice, in pieces (progress told of both reads).
TCsvFileView ViewCsvFile(const std::string &path, const TReadProgress &progress = {});

// The contacts of the file's rows under a mapping, in file order: the
// reader an import takes (a header row gives none).
TContactRead ReadCsvContacts(const std::string &path, const TCsvDialect &dialect, const TCsvMapping &mapping,
                             const TContactTake &take, const TReadProgress &progress = {});
TContactReader CsvContactReader(std::string path, TCsvDialect dialect, TCsvMapping mapping);

} // namespace cardstore
