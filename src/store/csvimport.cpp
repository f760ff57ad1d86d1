/*
 * Reads a CSV file through one helper that pushes its bytes, piece by piece, into a consumer. The
 * preview makes two passes: the first settles the dialect, which the second needs to split rows,
 * count them and guess the mapping. The import makes a single pass with a dialect and mapping
 * given to it, handing over contacts as rows complete. The parser is finished only after a whole
 * pass, so a failed or stopped read never turns a half-read last row into a contact.
 */
#include "csvimport.h"

#include "platform.h"

#include <map>

namespace cardstore {

namespace {

struct TPass {
    TFileFault fault = ffNone;
    bool stopped = false;
};

// One read of the file's bytes, in the pieces the file held when opened.
TPass ReadPass(const std::string &path, const std::function<void(std::string_view)> &feed,
               const std::function<bool(std::uint64_t, std::uint64_t)> &progress)
{
    TPass pass;
    // A folder under that name does not open on one system and opens on
    // another: it is no file either way.
    if (platform::Existence(path) == platform::TExistence::NotAFile) {
        pass.fault = ffNotAFile;
        return pass;
    }
    int error = 0;
    const platform::TOpenAndRead read = platform::ReadOpenedBytes(
        path,
        [&](const char *bytes, std::size_t size, std::uint64_t done, std::uint64_t total) {
            feed({bytes, size});
            // The piece is fed before progress is asked, so a stop comes after its rows were
            // delivered. Without a progress function the read goes on.
            return !progress || progress(done, total);
        },
        error, pass.stopped);
    // An error can also come with a file that opened, when a later read failed.
    if (read == platform::TOpenAndRead::NotAFile)
        pass.fault = ffNotAFile;
    else if (read == platform::TOpenAndRead::OpenFailed || error != 0)
        pass.fault = platform::FaultOf(error);
    return pass;
}

} // namespace

TCsvFileView ViewCsvFile(const std::string &path, const TReadProgress &progress)
{
    TCsvFileView view;
    // Two reads of the same bytes: the first half of the progress, then the second.
    const auto half = [&progress](bool second) -> std::function<bool(std::uint64_t, std::uint64_t)> {
        // An empty function must stay empty: wrapped, it would pass the test in ReadPass and throw
        // when called.
        if (!progress)
            return {};
        return [&progress, second](std::uint64_t done, std::uint64_t total) {
            // For a file of 100 bytes, 30 bytes into the second pass reads as 130 of 200.
            return progress(done + (second ? total : 0), 2 * total);
        };
    };
    TCsvSniffer sniffer;
    TPass pass = ReadPass(
        path, [&](std::string_view bytes) { sniffer.Feed(bytes); }, half(false));
    view.dialect = sniffer.Finish();
    if (pass.fault != ffNone || pass.stopped) {
        view.fault = pass.fault;
        view.stopped = pass.stopped;
        return view;
    }

    // The rows: the first, a few after it, and how many columns most have.
    std::map<std::size_t, int> widths;
    bool haveFirst = false;
    TCsvParser parser(view.dialect, [&](TCsvRow &row) {
        ++widths[row.size()];
        if (!haveFirst) {
            // Copied, since the parser clears its row after this call.
            view.first = row;
            haveFirst = true;
        } else if (view.sample.size() <= CsvSampleRows) {
            view.sample.push_back(row);
        }
    });
    pass = ReadPass(
        path, [&](std::string_view bytes) { parser.Feed(bytes); }, half(true));
    // The counts and mapping keep their defaults here, though first and sample may already hold
    // rows.
    if (pass.fault != ffNone || pass.stopped) {
        view.fault = pass.fault;
        view.stopped = pass.stopped;
        return view;
    }
    // Must precede rows(): a last row without a line end is counted only here.
    parser.Finish();
    view.rows = parser.rows();
    view.cutRows = parser.cutRows();
    std::size_t columns = 0;
    int most = 0;
    std::size_t widest = 0;
    for (const auto &[width, count] : widths) {
        // Widths come in ascending order, so a tie keeps the narrower: ten rows of 3 and ten of 5
        // give 3.
        if (count > most) {
            most = count;
            columns = width;
        }
        widest = width;
    }
    view.mapping = GuessCsvMapping(view.first, columns, view.dialect.separator);
    // With most rows at 4 columns and one at 6, the mapping grows to 6 entries.
    if (view.mapping.columns.size() < widest)
        view.mapping.columns.resize(widest);
    if (view.mapping.header) {
        --view.rows;
    } else {
        view.sample.insert(view.sample.begin(), view.first);
    }
    if (view.sample.size() > CsvSampleRows)
        view.sample.resize(CsvSampleRows);
    return view;
}

TContactRead ReadCsvContacts(const std::string &path, const TCsvDialect &dialect, const TCsvMapping &mapping,
                             const TContactTake &take, const TReadProgress &progress)
{
    TContactRead end;
    bool header = mapping.header;
    TCsvParser parser(dialect, [&](TCsvRow &row) {
        if (header) {
            header = false;
            return;
        }
        // Contacts go out before the outcome is known; a later fault or stop does not take them
        // back.
        take(ContactOfRow(row, mapping));
    });
    const TPass pass = ReadPass(
        path, [&](std::string_view bytes) { parser.Feed(bytes); }, progress);
    end.fault = pass.fault;
    if (pass.fault != ffNone) {
        end.outcome = imNotRead;
    } else if (pass.stopped) {
        end.outcome = imCancelled;
    } else {
        parser.Finish();
        end.outcome = imRead; // no row at all: the import says the file holds no contact
    }
    return end;
}

TContactReader CsvContactReader(std::string path, TCsvDialect dialect, TCsvMapping mapping)
{
    // Captured by value, so the reader can outlive the arguments it was made from.
    return [path = std::move(path), dialect, mapping = std::move(mapping)](const TContactTake &take,
                                                                           const TReadProgress &progress) {
        return ReadCsvContacts(path, dialect, mapping, take, progress);
    };
}

} // namespace cardstore
