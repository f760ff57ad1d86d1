// The syntax of CSV files, apart from what their columns mean (csvformat.h):
// which encoding and separator a file was written with, and its rows of
// cells in UTF-8. Plain standard C++. Files come in pieces of any size and
// are read twice, once to learn their dialect and once for their rows, so a
// file of any size is read in bounded memory.
#pragma once

#include "filefault.h"
#include "utf8scan.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

enum class TCsvEncoding {
    Utf8,        // no byte-order mark, every byte valid UTF-8
    Utf8Bom,     // EF BB BF first
    Utf16Le,     // FF FE first
    Utf16Be,     // FE FF first
    Windows1252, // no byte-order mark and not UTF-8: French Excel's and Pavix's own export
};

struct TCsvDialect {
    TCsvEncoding encoding = TCsvEncoding::Utf8;
    char separator = ';';
    // The first line was Excel's "sep=;": it names the separator and is no row.
    bool sepLine = false;
};

// One row: its cells in UTF-8, a line break inside a quoted cell made one
// blank, and letters that the file's encoding could not give replaced by
// U+FFFD.
using TCsvRow = std::vector<std::string>;

// Bounds that keep a damaged or hostile file within memory: what lies past
// them is left out and the row says so (TCsvParser::cutRows).
constexpr std::size_t MaxCsvCellBytes = 16 * 1024;
constexpr std::size_t MaxCsvColumns = 512;

// Learns a file's dialect from its bytes, fed in pieces: the byte-order
// mark decides the encoding, else whether every byte is valid UTF-8; the
// separator (";", "," or tab) is the one that gives the same number of
// columns on the most rows of the file's start (the most consistent count),
// unless its first line is "sep=X".
class TCsvSniffer {
public:
    void Feed(std::string_view bytes);
    TCsvDialect Finish();

private:
    std::string m_start;   // the first bytes, for the separator
    std::string m_pending; // a UTF-8 sequence cut by the end of a piece
    bool m_valid = true;
    std::size_t m_seen = 0;
};

// Gives the rows of a file in a known dialect, its bytes fed in pieces.
// Quoting as RFC 4180: a cell that starts with a double quote runs to the
// next lone one, separators and line breaks included, "" standing for one
// quote; a quote inside an unquoted cell is an ordinary letter. Lines with
// no letter at all give no row.
class TCsvParser {
public:
    using TTake = std::function<void(TCsvRow &row)>;

    TCsvParser(TCsvDialect dialect, TTake take);
    ~TCsvParser();
    TCsvParser(const TCsvParser &) = delete;
    TCsvParser &operator=(const TCsvParser &) = delete;

    void Feed(std::string_view bytes);
    // The end of the file: a last row without a line end, or a quoted cell
    // never closed, is given as it stands.
    void Finish();

    int rows() const { return m_rows; }
    // Rows that had cells or columns past the bounds above.
    int cutRows() const { return m_cutRows; }
    // Letters replaced by U+FFFD: bytes the encoding does not have.
    int replaced() const { return m_replaced; }

private:
    void FeedText(std::string_view text);
    void decode(std::string_view bytes, bool last, std::string &out);
    void endCell();
    void endRow();
    // Outside quotes: the separator ends the cell, a line end the cell and
    // the row, and the next cell starts; false, with nothing done, for any
    // other byte.
    bool endsCell(char c);

    enum TState { stCellStart, stPlain, stQuoted, stQuoteInQuoted };
    TCsvDialect m_dialect;
    TTake m_take;
    TState m_state = stCellStart;
    bool m_afterCr = false;    // a CR ended the last row: an LF right after it is its line end
    bool m_quotedCr = false;   // a CR inside quotes was made a blank: an LF after it belongs to it
    bool m_skipLine;           // the "sep=" line still to pass
    bool m_bomChecked = false; // the byte-order mark at the start is passed over
    bool m_rowCut = false;
    std::string m_pending; // bytes of a UTF-8 letter cut by the end of a piece
    TUtf16Decoder m_utf16;
    std::string m_text; // decoded piece, reused
    std::string m_cell;
    TCsvRow m_row;
    int m_rows = 0;
    int m_cutRows = 0;
    int m_replaced = 0;
};

// The dialect and the rows of a whole text, in one go: what the tests and the
// fuzz target use.
TCsvDialect SniffCsv(std::string_view bytes);
struct TCsvScan {
    TCsvDialect dialect;
    int rows = 0;
    int cutRows = 0;
    int replaced = 0;
};
TCsvScan ReadCsv(std::string_view bytes, const TCsvParser::TTake &take);

// The name a dialect's encoding is shown under ("UTF-8", "Windows-1252"...).
const char *EncodingName(TCsvEncoding encoding);

} // namespace cardstore
