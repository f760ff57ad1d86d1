// Peak memory of the CSV import: a file of 1 GB of distinct small contacts,
// far more than the 999 cards, through the preview's reads (dialect, then
// rows) and the whole import (reader and placement into an empty table);
// and a file of 1 GB whose first quote never closes, one cell to the end.
// Each runs in a child process of its own, whose peak resident size the
// system reports at its end, beside reading the same file in 64 KiB pieces
// and doing nothing with them.
//   bench_csv_memory [--smoke]   1 GB files (20 MB with --smoke)

#include "benchdata.h"
#include "cardimport.h"
#include "childpeak.h"
#include "csvimport.h"
#include "table.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace cardstore;

namespace {

// A Google Contacts export of distinct contacts.
void WriteDistinct(const std::string &path, std::size_t size)
{
    childpeak::WriteRows(
        path, size,
        "First Name,Last Name,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Address 1 - City\r\n",
        [](long n) {
            return "Prénom,Nom" + std::to_string(n) + ",m" + std::to_string(n) + "@exemple.fr,Mobile,06 " +
                std::to_string(n) + ",\"Paris\"\r\n";
        });
}

// "a;\"" and then letters to the end: one quoted cell of the whole file.
void WriteUnclosed(const std::string &path, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fputs("Nom;Rue\r\nDurand;\"", file);
    const std::string block(std::size_t{1} << 20, 'x');
    for (std::size_t written = 0; written < size; written += block.size())
        std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
}

// The preview's view of the file, then the import it leads to.
double ImportPeak(const std::string &path, TImportOutcome expected, double &seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const double peak = childpeak::PeakOfChild([&] {
        const TCsvFileView view = ViewCsvFile(path);
        if (view.fault != ffNone)
            return false;
        auto table = std::make_unique<TCardTable>();
        const TImportReport report =
            ImportContacts(*table, CsvContactReader(path, view.dialect, view.mapping), {});
        return report.outcome == expected;
    });
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const std::size_t size = (smoke ? 20 : 1000) * std::size_t{1000000};
    const std::string name = std::to_string(size / 1000000) + " MB";
    benchdata::TTempFolder folder;

    const std::string distinct = folder.file("distinct.csv");
    WriteDistinct(distinct, size);
    const double floor = childpeak::ReadFloor(distinct, 1);
    double seconds = 0;
    const double importPeak = ImportPeak(distinct, imTooFew, seconds);
    std::remove(distinct.c_str());
    const std::string unclosed = folder.file("unclosed.csv");
    WriteUnclosed(unclosed, size);
    double unclosedSeconds = 0;
    const double unclosedPeak = ImportPeak(unclosed, imRead, unclosedSeconds);
    std::remove(unclosed.c_str());
    if (floor <= 0 || importPeak <= 0 || unclosedPeak <= 0) {
        std::fprintf(stderr, "a child failed\n");
        return 1;
    }
    std::printf(
        "%sCSV import of %s: distinct contacts %.1f s, one unclosed quote %.1f s (preview's two reads "
        "and the import's).\n\n",
        smoke ? "Smoke run: " : "", name.c_str(), seconds, unclosedSeconds);
    benchtable::PrintHeader(stdout);
    benchtable::PrintRow(stdout, "CSV import " + name + " of distinct contacts, peak resident memory",
                         importPeak, "read() of the same file in 64 KiB pieces", floor,
                         benchtable::TTarget{0, 100, true},
                         "none: a row at a time, the cells bounded, the placement's own bound");
    benchtable::PrintRow(stdout, "CSV import " + name + ", one quote never closed, peak resident memory",
                         unclosedPeak, "read() of the distinct contacts in 64 KiB pieces", floor,
                         benchtable::TTarget{0, 100, true}, "none: a cell stops growing at 16 KiB");
    return 0;
}
