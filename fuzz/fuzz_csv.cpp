// Fuzz target for the CSV reader. The first byte of the input sets the size
// of the pieces the rest is fed in (1..64 bytes, or all at once for 0); the
// rest is the file. Checks: the same dialect and rows whatever the pieces,
// every cell valid UTF-8 within its bounds, and every contact made of them
// valid UTF-8 without control characters.
//
// Built with clang, -fsanitize=fuzzer,address,undefined, it is a libFuzzer
// program; with any other compiler replay_main.cpp runs it on given inputs.

#include "csvformat.h"
#include "csvread.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace cardstore;
using fuzzcheck::CheckUtf8;
using fuzzcheck::FeedInPieces;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [piece, bytes] = fuzzcheck::PiecedInput(data, size);

    std::vector<TCsvRow> whole;
    const TCsvScan scan = ReadCsv(bytes, [&](TCsvRow &row) { whole.push_back(row); });
    FUZZ_CHECK(scan.rows == static_cast<int>(whole.size()));
    for (const TCsvRow &row : whole) {
        FUZZ_CHECK(!row.empty() && row.size() <= MaxCsvColumns);
        for (const std::string &cell : row) {
            FUZZ_CHECK(cell.size() <= MaxCsvCellBytes);
            CheckUtf8(cell, false);
        }
    }

    TCsvSniffer sniffer;
    FeedInPieces(bytes, piece, [&](std::string_view part) { sniffer.Feed(part); });
    const TCsvDialect dialect = sniffer.Finish();
    FUZZ_CHECK(dialect.encoding == scan.dialect.encoding);
    FUZZ_CHECK(dialect.separator == scan.dialect.separator);
    FUZZ_CHECK(dialect.sepLine == scan.dialect.sepLine);

    std::size_t given = 0;
    TCsvParser parser(dialect, [&](TCsvRow &row) {
        FUZZ_CHECK(given < whole.size());
        FUZZ_CHECK(row == whole[given]);
        ++given;
    });
    FeedInPieces(bytes, piece, [&](std::string_view part) { parser.Feed(part); });
    parser.Finish();
    FUZZ_CHECK(given == whole.size());
    FUZZ_CHECK(parser.cutRows() == scan.cutRows);

    if (whole.empty())
        return 0;
    const TCsvMapping mapping = GuessCsvMapping(whole.front(), whole.front().size(), dialect.separator);
    for (const TCsvRow &row : whole) {
        const TContact contact = ContactOfRow(row, mapping);
        for (const std::string &field : contact.fields)
            CheckUtf8(field, true);
    }
    return 0;
}
