#include "csvread.h"

#include "utf8scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace cardstore {

namespace {

// The separator is judged on the file's first 64 KiB: hundreds of rows of
// any address book, and a bounded cost for a file of any size.
constexpr std::size_t SampleBytes = 64 * 1024;

// The bytes of a piece with what the last piece left in pending before
// them, pending emptied; joined holds them when it was not empty.
std::string_view AfterPending(std::string_view bytes, std::string &pending, std::string &joined)
{
    if (pending.empty())
        return bytes;
    joined = std::move(pending);
    joined.append(bytes);
    pending.clear();
    return joined;
}

// UTF-8 in pieces: valid sequences pass, each invalid piece becomes U+FFFD,
// and a sequence cut by the end of a piece waits in pending for the next.
// Returns how many were replaced.
int DecodeUtf8(std::string_view bytes, std::string &pending, bool last, std::string &out)
{
    std::string joined;
    bytes = AfterPending(bytes, pending, joined);
    int replaced = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t ascii = AsciiPrefix(bytes.substr(at));
        if (ascii > 0) {
            out.append(bytes.data() + at, ascii);
            at += ascii;
            continue;
        }
        const TSequence sequence = NextSequence(bytes.substr(at));
        if (sequence.valid) {
            out.append(bytes.data() + at, sequence.length);
        } else if (!last && at + sequence.length == bytes.size() && sequence.length < 4) {
            pending.assign(bytes.data() + at, sequence.length); // may go on in the next piece
        } else {
            out += Utf8Replacement;
            ++replaced;
        }
        at += sequence.length;
    }
    return replaced;
}

int Decode1252(std::string_view bytes, std::string &out)
{
    int replaced = 0;
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            out += b;
        } else if (const char32_t letter = Windows1252CodePoint(c)) {
            AppendCodePoint(letter, out);
        } else {
            out += Utf8Replacement;
            ++replaced;
        }
    }
    return replaced;
}

// Bytes cut from the end of a text so that it ends with a whole character.
void DropCutCharacter(std::string &text)
{
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0 || static_cast<unsigned char>(text[lead - 1]) < 0xC0)
        return;
    --lead;
    if (!NextSequence(std::string_view(text).substr(lead)).valid)
        text.resize(lead);
}

} // namespace

const char *EncodingName(TCsvEncoding encoding)
{
    switch (encoding) {
    case TCsvEncoding::Utf8: return "UTF-8";
    case TCsvEncoding::Utf8Bom: return "UTF-8";
    case TCsvEncoding::Utf16Le: return "UTF-16";
    case TCsvEncoding::Utf16Be: return "UTF-16";
    case TCsvEncoding::Windows1252: return "Windows-1252";
    }
    return "";
}

// --- The dialect ------------------------------------------------------------------

void TCsvSniffer::Feed(std::string_view bytes)
{
    if (m_start.size() < SampleBytes)
        m_start.append(bytes.substr(0, SampleBytes - m_start.size()));
    m_seen += bytes.size();
    if (!m_valid)
        return;
    // Validity alone: the decoded text is not kept.
    std::string scratch;
    if (DecodeUtf8(bytes, m_pending, false, scratch) > 0)
        m_valid = false;
}

TCsvDialect TCsvSniffer::Finish()
{
    TCsvDialect dialect;
    const std::string_view start = m_start;
    if (start.substr(0, 3) == Utf8ByteOrderMark)
        dialect.encoding = TCsvEncoding::Utf8Bom;
    else if (start.substr(0, 2) == "\xFF\xFE")
        dialect.encoding = TCsvEncoding::Utf16Le;
    else if (start.substr(0, 2) == "\xFE\xFF")
        dialect.encoding = TCsvEncoding::Utf16Be;
    else
        dialect.encoding = m_valid && m_pending.empty() ? TCsvEncoding::Utf8 : TCsvEncoding::Windows1252;

    const bool whole = m_seen <= m_start.size();
    // Excel's "sep=;": the first line names the separator.
    {
        std::string first;
        bool seen = false;
        TCsvParser lines({dialect.encoding, '\0', false}, [&](TCsvRow &row) {
            if (!seen && !row.empty())
                first = row.front();
            seen = true;
        });
        lines.Feed(start.substr(0, 256));
        lines.Finish();
        if (first.size() == 5 && first.compare(0, 4, "sep=") == 0) {
            dialect.separator = first[4];
            dialect.sepLine = true;
            return dialect;
        }
    }

    // The score of a separator: the rows that have its most frequent
    // number of columns (above one), weighed by their share of all its
    // rows. A separator that is not the file's also splits the rows
    // differently where quoted cells hold line breaks, often into more
    // rows: the share keeps such a split from winning by numbers alone.
    double bestScore = 0;
    std::size_t bestColumns = 0;
    for (const char separator : {';', ',', '\t'}) {
        std::map<std::size_t, std::size_t> counts; // columns -> rows
        std::size_t total = 0;
        TCsvParser parser({dialect.encoding, separator, false}, [&](TCsvRow &row) {
            ++counts[row.size()];
            ++total;
        });
        parser.Feed(start);
        if (whole)
            parser.Finish(); // otherwise the row cut by the sample's end is not judged
        std::size_t modal = 0;
        std::size_t columns = 0;
        for (const auto &[size, rows] : counts) {
            if (size > 1 && (rows > modal || (rows == modal && size > columns))) {
                modal = rows;
                columns = size;
            }
        }
        const double score = total == 0
            ? 0
            : static_cast<double>(modal) * static_cast<double>(modal) / static_cast<double>(total);
        if (score > bestScore || (score == bestScore && score > 0 && columns > bestColumns)) {
            bestScore = score;
            bestColumns = columns;
            dialect.separator = separator;
        }
    }
    return dialect;
}

// --- The rows ------------------------------------------------------------------------

TCsvParser::TCsvParser(TCsvDialect dialect, TTake take)
    : m_dialect(dialect)
    , m_take(std::move(take))
    , m_skipLine(dialect.sepLine)
    , m_bomChecked(dialect.encoding == TCsvEncoding::Windows1252)
    , m_utf16(dialect.encoding == TCsvEncoding::Utf16Be)
{ }

TCsvParser::~TCsvParser() = default;

void TCsvParser::decode(std::string_view bytes, bool last, std::string &out)
{
    out.clear();
    switch (m_dialect.encoding) {
    case TCsvEncoding::Utf8:
    case TCsvEncoding::Utf8Bom: m_replaced += DecodeUtf8(bytes, m_pending, last, out); break;
    case TCsvEncoding::Utf16Le:
    case TCsvEncoding::Utf16Be:
        m_replaced += m_utf16.Append(bytes, out);
        if (last)
            m_replaced += m_utf16.Finish(out);
        break;
    case TCsvEncoding::Windows1252: m_replaced += Decode1252(bytes, out); break;
    }
    if (!m_bomChecked && !out.empty()) {
        m_bomChecked = true;
        if (out.compare(0, 3, Utf8ByteOrderMark) == 0)
            out.erase(0, 3);
    }
}

void TCsvParser::Feed(std::string_view bytes)
{
    if (bytes.empty())
        return;
    decode(bytes, false, m_text);
    FeedText(m_text);
}

void TCsvParser::endCell()
{
    if (m_cell.size() >= MaxCsvCellBytes) {
        DropCutCharacter(m_cell);
    }
    if (m_row.size() < MaxCsvColumns)
        m_row.push_back(std::move(m_cell));
    else
        m_rowCut = true;
    m_cell.clear();
}

void TCsvParser::endRow()
{
    m_take(m_row);
    ++m_rows;
    if (m_rowCut)
        ++m_cutRows;
    m_rowCut = false;
    m_row.clear();
}

bool TCsvParser::endsCell(char c)
{
    if (c == m_dialect.separator) {
        endCell();
    } else if (c == '\r' || c == '\n') {
        endCell();
        endRow();
        m_afterCr = c == '\r';
    } else {
        return false;
    }
    m_state = stCellStart;
    return true;
}

void TCsvParser::FeedText(std::string_view text)
{
    const char separator = m_dialect.separator;
    const auto add = [this](char c) {
        if (m_cell.size() < MaxCsvCellBytes)
            m_cell += c;
        else
            m_rowCut = true;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (m_skipLine) {
            if (c == '\r' || c == '\n') {
                m_skipLine = false;
                m_afterCr = c == '\r';
            }
            continue;
        }
        if (m_afterCr) {
            m_afterCr = false;
            if (c == '\n')
                continue;
        }
        switch (m_state) {
        case stCellStart:
            if (c == '"') {
                m_state = stQuoted;
                break;
            }
            if (c == '\r' || c == '\n') {
                // A line with no letter at all is no row; a separator gave one.
                if (!m_row.empty()) {
                    endCell();
                    endRow();
                }
                m_afterCr = c == '\r';
                break;
            }
            [[fallthrough]];
        case stPlain:
            if (!endsCell(c)) {
                // Most of a cell: up to the next sign that matters, at once.
                std::size_t end = at + 1;
                while (end < text.size() && text[end] != separator && text[end] != '\r' && text[end] != '\n')
                    ++end;
                const std::size_t room =
                    MaxCsvCellBytes > m_cell.size() ? MaxCsvCellBytes - m_cell.size() : 0;
                if (end - at > room)
                    m_rowCut = true;
                m_cell.append(text.data() + at, std::min(end - at, room));
                at = end - 1;
                m_state = stPlain;
            }
            break;
        case stQuoted:
            if (c == '"') {
                m_state = stQuoteInQuoted;
            } else if (c == '\r') {
                add(' '); // a line break inside a cell is one blank, as when pasting
                m_quotedCr = true;
                continue;
            } else if (c == '\n') {
                if (!m_quotedCr)
                    add(' ');
            } else {
                add(c);
            }
            m_quotedCr = false;
            break;
        case stQuoteInQuoted:
            if (c == '"') {
                add('"');
                m_state = stQuoted;
            } else if (!endsCell(c)) {
                add(c); // what follows a closing quote joins the cell, as spreadsheets read it
                m_state = stPlain;
            }
            break;
        }
    }
}

void TCsvParser::Finish()
{
    decode(std::string_view(), true, m_text);
    FeedText(m_text);
    if (!m_skipLine && (m_state != stCellStart || !m_row.empty())) {
        endCell();
        endRow();
    }
    m_state = stCellStart;
    m_quotedCr = false;
}

// --- Whole texts and files -------------------------------------------------------------

TCsvDialect SniffCsv(std::string_view bytes)
{
    TCsvSniffer sniffer;
    sniffer.Feed(bytes);
    return sniffer.Finish();
}

TCsvScan ReadCsv(std::string_view bytes, const TCsvParser::TTake &take)
{
    TCsvScan scan;
    scan.dialect = SniffCsv(bytes);
    TCsvParser parser(scan.dialect, take);
    parser.Feed(bytes);
    parser.Finish();
    scan.rows = parser.rows();
    scan.cutRows = parser.cutRows();
    scan.replaced = parser.replaced();
    return scan;
}

} // namespace cardstore
