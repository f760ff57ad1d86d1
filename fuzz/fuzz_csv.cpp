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
#include "utf8scan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)

void CheckUtf8(const std::string &text, bool noControls)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (noControls)
            FUZZ_CHECK(c >= 32 && c != 127);
        const TSequence sequence = NextSequence(std::string_view(text).substr(at));
        FUZZ_CHECK(sequence.valid);
        at += sequence.length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] == 0 ? size : 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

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
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        sniffer.Feed(bytes.substr(at, piece));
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
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.Feed(bytes.substr(at, piece));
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
