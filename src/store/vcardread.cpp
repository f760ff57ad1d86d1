#include "vcardread.h"

#include "charset.h"
#include "platform.h"
#include "utf8scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace cardstore {

namespace {

// A content line (unfolded) is kept up to this many bytes; the rest is
// dropped unread. No field holds more than 50 bytes, so a longer value is
// cut all the same, and a photo never takes more than this in memory.
constexpr std::size_t MaxLineBytes = std::size_t{1} << 16;

constexpr int MaxNumbers = 4;
constexpr int MaxMails = 2;
// The rank of a number or mail that no parameter marks as preferred; PREF=1
// is the most preferred, TYPE=PREF counts as 1.
constexpr int NotPreferred = 1000;

constexpr std::string_view Replacement = "\xEF\xBF\xBD";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool StartsWithLetters(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && SameLetters(text.substr(0, start.size()), start);
}

std::string_view TrimBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (end > first && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(first, end - first);
}

// Where the property's name and parameters end: the first colon outside
// double quotes; npos for a line without one.
std::size_t HeadEnd(std::string_view line)
{
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// Each piece of text between separators that stand outside double quotes,
// in turn, without a list of them.
template<typename TVisit>
void EachOutsideQuotes(std::string_view text, char separator, TVisit visit)
{
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == separator && !quoted) {
            visit(text.substr(start, i - start));
            start = i + 1;
        }
    }
    visit(text.substr(start));
}

std::string_view Unquoted(std::string_view value)
{
    value = TrimBlanks(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

enum class TEncoding { Plain, QuotedPrintable, Binary };
// Unnamed: no CHARSET, so UTF-8 when the bytes are, else Windows-1252 (what
// older Outlook and Windows Contacts write); System: a name for the system's
// converter.
enum class TCharset { Unnamed, Utf8, Latin1, Windows1252, Ascii, System };

struct TParameters {
    TEncoding encoding = TEncoding::Plain;
    TCharset charset = TCharset::Unnamed;
    std::string_view charsetName;
    int rank = NotPreferred;
};

TCharset CharsetNamed(std::string_view name)
{
    name = Unquoted(name);
    for (std::string_view utf8 : {"UTF-8", "UTF8"})
        if (SameLetters(name, utf8))
            return TCharset::Utf8;
    for (std::string_view latin1 : {"ISO-8859-1", "ISO8859-1", "LATIN1", "ISO-LATIN-1", "ISO_8859-1"})
        if (SameLetters(name, latin1))
            return TCharset::Latin1;
    for (std::string_view windows : {"WINDOWS-1252", "CP1252", "WIN-1252"})
        if (SameLetters(name, windows))
            return TCharset::Windows1252;
    for (std::string_view ascii : {"US-ASCII", "ASCII"})
        if (SameLetters(name, ascii))
            return TCharset::Ascii;
    return TCharset::System;
}

void NoteEncoding(std::string_view value, TParameters &parameters)
{
    value = Unquoted(value);
    if (SameLetters(value, "QUOTED-PRINTABLE"))
        parameters.encoding = TEncoding::QuotedPrintable;
    else if (SameLetters(value, "BASE64") || SameLetters(value, "B"))
        parameters.encoding = TEncoding::Binary;
}

int RankOf(std::string_view value)
{
    value = Unquoted(value);
    int rank = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || rank > NotPreferred)
            return NotPreferred;
        rank = rank * 10 + (c - '0');
    }
    return value.empty() || rank < 1 ? NotPreferred : std::min(rank, NotPreferred);
}

TParameters ParametersOf(std::string_view head)
{
    TParameters parameters;
    const std::size_t nameEnd = head.find(';');
    if (nameEnd == std::string_view::npos)
        return parameters;
    EachOutsideQuotes(head.substr(nameEnd + 1), ';', [&parameters](std::string_view piece) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            // vCard 2.1 writes bare values: TEL;CELL;PREF, ;QUOTED-PRINTABLE.
            NoteEncoding(piece, parameters);
            if (SameLetters(TrimBlanks(piece), "PREF"))
                parameters.rank = 1;
            return;
        }
        const std::string_view key = TrimBlanks(piece.substr(0, equals));
        const std::string_view value = piece.substr(equals + 1);
        if (SameLetters(key, "ENCODING")) {
            NoteEncoding(value, parameters);
        } else if (SameLetters(key, "CHARSET")) {
            parameters.charset = CharsetNamed(value);
            parameters.charsetName = Unquoted(value);
        } else if (SameLetters(key, "VALUE")) {
            if (SameLetters(Unquoted(value), "BINARY"))
                parameters.encoding = TEncoding::Binary;
        } else if (SameLetters(key, "PREF")) {
            parameters.rank = std::min(parameters.rank, RankOf(value));
        } else if (SameLetters(key, "TYPE")) {
            // TYPE=work,pref and TYPE="work,pref" alike.
            EachOutsideQuotes(Unquoted(value), ',', [&parameters](std::string_view type) {
                if (SameLetters(TrimBlanks(type), "PREF"))
                    parameters.rank = std::min(parameters.rank, 1);
            });
        }
    });
    return parameters;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Upper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// =XX is the byte XX; a "=" that starts no such pair stays as it is.
void DecodeQuotedPrintable(std::string_view value, std::string &bytes)
{
    bytes.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
            HexDigit(value[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
}

bool IsUtf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        at += AsciiPrefix(bytes.substr(at));
        if (at == bytes.size())
            return true;
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        const TSequence sequence = NextSequence(bytes.substr(at));
        if (!sequence.valid)
            return false;
        at += sequence.length;
    }
    return true;
}

// Windows-1252's letters and signs at 0x80..0x9F; 0 where it has none.
constexpr std::array<unsigned short, 32> Windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The value's bytes in UTF-8, after text; what the charset does not allow
// becomes U+FFFD.
void AppendUtf8(std::string &text, std::string_view bytes, TCharset charset)
{
    if (charset == TCharset::Utf8) {
        // Valid UTF-8 goes in whole runs, up to each piece that is not.
        std::size_t run = 0;
        std::size_t at = 0;
        while (at < bytes.size()) {
            at += AsciiPrefix(bytes.substr(at));
            if (at == bytes.size())
                break;
            if (static_cast<unsigned char>(bytes[at]) < 0x80) {
                ++at;
                continue;
            }
            const TSequence sequence = NextSequence(bytes.substr(at));
            if (!sequence.valid) {
                text.append(bytes.data() + run, at - run);
                text += Replacement;
                run = at + sequence.length;
            }
            at += sequence.length;
        }
        text.append(bytes.data() + run, bytes.size() - run);
        return;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t ascii = AsciiPrefix(bytes.substr(at));
        text.append(bytes.data() + at, ascii);
        at += ascii;
        if (at == bytes.size())
            break;
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            text += static_cast<char>(c);
            ++at;
            continue;
        }
        switch (charset) {
        case TCharset::Unnamed:
        case TCharset::System:
        case TCharset::Utf8: {
            const TSequence sequence = NextSequence(bytes.substr(at));
            if (sequence.valid)
                text.append(bytes.data() + at, sequence.length);
            else
                text += Replacement;
            at += sequence.length;
            continue;
        }
        case TCharset::Latin1: AppendCodePoint(c, text); break;
        case TCharset::Windows1252:
            if (c >= 0xA0)
                AppendCodePoint(c, text);
            else if (const unsigned code = Windows1252High[c - 0x80])
                AppendCodePoint(code, text);
            else
                text += Replacement;
            break;
        case TCharset::Ascii: text += Replacement; break;
        }
        ++at;
    }
}

// A text value's escapes undone, after text: \n (or \N) a line break, \,
// \; \\ the sign itself; any other backslash stays as it is.
void AppendUnescaped(std::string &text, std::string_view value)
{
    std::size_t at = 0;
    while (at < value.size()) {
        // Most values hold no backslash: they go in whole runs.
        const void *found = std::memchr(value.data() + at, '\\', value.size() - at);
        const std::size_t slash =
            found ? static_cast<std::size_t>(static_cast<const char *>(found) - value.data()) : value.size();
        text.append(value.data() + at, slash - at);
        if (slash + 1 >= value.size()) {
            text.append(value.substr(slash)); // the end, or a backslash that ends the value
            break;
        }
        const char next = value[slash + 1];
        if (next == 'n' || next == 'N') {
            text += '\n';
        } else if (next == ',' || next == ';' || next == '\\') {
            text += next;
        } else {
            text += '\\';
            text += next;
        }
        at = slash + 2;
    }
}

void AssignUnescaped(std::string &text, std::string_view value)
{
    text.clear();
    AppendUnescaped(text, value);
}

// Each piece of a value between separators that are not escaped, escapes
// kept, in turn.
template<typename TVisit>
void EachUnescaped(std::string_view value, char separator, TVisit visit)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\')
            ++i;
        else if (value[i] == separator) {
            visit(value.substr(start, i - start));
            start = i + 1;
        }
    }
    visit(value.substr(std::min(start, value.size())));
}

// The first components of a structured value (N has 5, ADR 7); any after
// them are left out.
struct TComponents {
    std::array<std::string_view, 7> parts{};

    explicit TComponents(std::string_view value)
    {
        std::size_t k = 0;
        EachUnescaped(value, ';', [&](std::string_view part) {
            if (k < parts.size())
                parts[k++] = part;
        });
    }
};

// The unescaped piece after joined, `between` first when both hold
// something.
void JoinUnescaped(std::string &joined, std::string_view piece, std::string_view between)
{
    const std::size_t before = joined.size();
    if (before > 0)
        joined += between;
    const std::size_t start = joined.size();
    AppendUnescaped(joined, piece);
    if (joined.size() == start)
        joined.resize(before);
}

// A component's list of values (separated by `lists`, '\0' for none), each
// that holds something joined to the text: the first with outerBetween, the
// others with listBetween.
void JoinComponent(std::string &joined, std::string_view component, char lists, std::string_view listBetween,
                   std::string_view outerBetween)
{
    bool first = true;
    EachUnescaped(component, lists, [&](std::string_view value) {
        const std::size_t before = joined.size();
        if (before > 0)
            joined += first ? outerBetween : listBetween;
        const std::size_t start = joined.size();
        AppendUnescaped(joined, value);
        if (joined.size() == start)
            joined.resize(before);
        else
            first = false;
    });
}

// A line break (CR LF, CR or LF) is one blank; other control characters go,
// as when text is pasted into a box.
void MakeOneLine(std::string &text)
{
    // Nearly every text holds no control character: eight bytes at a time,
    // a byte below 0x20 or 0x7F sets its top bit in `found` (a byte of 0x80
    // or more never does, nor carries into the next).
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Tops = 0x80 * Ones;
    std::size_t clean = 0;
    for (; clean + 8 <= text.size(); clean += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + clean, 8);
        const std::uint64_t low = word & ~Tops;
        const std::uint64_t below20 = (low - 0x20 * Ones) & ~word & Tops;
        const std::uint64_t is7F = ((low ^ (0x7F * Ones)) - Ones) & ~word & ~(low ^ (0x7F * Ones)) & Tops;
        if (below20 | is7F)
            break;
    }
    for (; clean < text.size(); ++clean) {
        const unsigned char c = static_cast<unsigned char>(text[clean]);
        if (c < 32 || c == 127)
            break;
    }
    if (clean == text.size())
        return;
    std::size_t to = clean;
    for (std::size_t from = clean; from < text.size(); ++from) {
        const unsigned char c = static_cast<unsigned char>(text[from]);
        if (c == '\r' || c == '\n') {
            text[to++] = ' ';
            if (c == '\r' && from + 1 < text.size() && text[from + 1] == '\n')
                ++from;
        } else if (c >= 32 && c != 127) {
            text[to++] = static_cast<char>(c);
        }
    }
    text.resize(to);
}

// Numbers and mails in the order they go into the card: the preferred ones
// first, then file order; only the first `room` are kept.
struct TRanked {
    std::vector<std::pair<int, std::string>> entries;

    // False when an entry had to be left out.
    bool Add(int rank, std::string text, std::size_t room)
    {
        const auto at =
            std::upper_bound(entries.begin(), entries.end(), rank,
                             [](int r, const std::pair<int, std::string> &e) { return r < e.first; });
        entries.insert(at, {rank, std::move(text)});
        if (entries.size() <= room)
            return true;
        entries.pop_back();
        return false;
    }
};

enum class TProperty { Other, N, FN, ORG, ADR, TEL, EMAIL, CATEGORIES, NOTE, REV, CardNumber, CardBytes };

TProperty PropertyNamed(std::string_view name)
{
    static const std::pair<std::string_view, TProperty> names[] = {
        {"N", TProperty::N},
        {"FN", TProperty::FN},
        {"ORG", TProperty::ORG},
        {"ADR", TProperty::ADR},
        {"TEL", TProperty::TEL},
        {"EMAIL", TProperty::EMAIL},
        {"NOTE", TProperty::NOTE},
        {"CATEGORIES", TProperty::CATEGORIES},
        {"REV", TProperty::REV},
        {"X-PAVIX-FICHE", TProperty::CardNumber},
        {"X-PAVIX-OCTETS", TProperty::CardBytes},
    };
    for (const auto &[known, property] : names)
        if (SameLetters(name, known))
            return property;
    return TProperty::Other;
}

} // namespace

class TVCardReader::TImpl {
public:
    explicit TImpl(TTake take)
        : m_take(std::move(take))
    { }

    void Feed(std::string_view bytes)
    {
        // A byte-order mark may come in pieces of its own.
        if (m_streamStart) {
            while (!bytes.empty() && m_head.size() < ByteOrderMark.size()) {
                m_head += bytes.front();
                bytes.remove_prefix(1);
            }
            if (m_head.size() < ByteOrderMark.size())
                return;
            Begin();
        }
        Text(bytes);
    }

    void Finish()
    {
        if (m_streamStart)
            Begin(); // too short for a byte-order mark of UTF-8
        if (m_oddByte >= 0 || m_highSurrogate != 0) {
            m_converted.assign(Replacement);
            Lines(m_converted);
        }
        m_oddByte = -1;
        m_highSurrogate = 0;
        if (m_haveLine)
            LogicalLine();
        m_haveLine = false;
        if (m_inContact)
            ++m_brokenOff;
        m_inContact = false;
    }

    bool m_sawVCard = false;
    int m_contacts = 0;
    int m_brokenOff = 0;

private:
    enum class TUtf16 { None, Little, Big };

    // The first bytes decide: UTF-16 by its byte-order mark (Windows
    // Contacts and some phones write it), UTF-8's own mark left out.
    void Begin()
    {
        m_streamStart = false;
        const std::string head = std::move(m_head);
        m_head.clear();
        if (head.size() >= 2 && head[0] == '\xFF' && head[1] == '\xFE')
            m_utf16 = TUtf16::Little;
        else if (head.size() >= 2 && head[0] == '\xFE' && head[1] == '\xFF')
            m_utf16 = TUtf16::Big;
        if (m_utf16 != TUtf16::None)
            Text(std::string_view(head).substr(2));
        else if (head != ByteOrderMark)
            Lines(head);
    }

    void Text(std::string_view bytes)
    {
        if (m_utf16 == TUtf16::None) {
            Lines(bytes);
            return;
        }
        // UTF-16 made UTF-8, a piece at a time: a unit or a surrogate pair
        // may be cut between pieces.
        m_converted.clear();
        for (char byte : bytes) {
            if (m_oddByte < 0) {
                m_oddByte = static_cast<unsigned char>(byte);
                continue;
            }
            const unsigned first = static_cast<unsigned>(m_oddByte);
            const unsigned second = static_cast<unsigned char>(byte);
            m_oddByte = -1;
            const unsigned unit = m_utf16 == TUtf16::Little ? first | (second << 8) : (first << 8) | second;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (m_highSurrogate != 0)
                    m_converted += Replacement;
                m_highSurrogate = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (m_highSurrogate != 0)
                    AppendCodePoint(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00),
                                    m_converted);
                else
                    m_converted += Replacement;
                m_highSurrogate = 0;
            } else {
                if (m_highSurrogate != 0)
                    m_converted += Replacement;
                m_highSurrogate = 0;
                AppendCodePoint(unit, m_converted);
            }
        }
        Lines(m_converted);
    }

    // Physical lines end at CR LF, LF or CR (older Macintosh programs). A
    // line that starts with a blank or a tab continues the one before (that
    // blank left out), and so does any line after a quoted-printable line
    // ending in "=".
    void Lines(std::string_view bytes)
    {
        while (!bytes.empty()) {
            if (m_afterCR) {
                m_afterCR = false;
                if (bytes.front() == '\n') {
                    bytes.remove_prefix(1);
                    continue;
                }
            }
            if (m_lineStart) {
                m_lineStart = false;
                const char first = bytes.front();
                if (m_haveLine && m_softBreak) {
                    // quoted-printable goes on, blanks and all
                } else if (m_haveLine && (first == ' ' || first == '\t')) {
                    bytes.remove_prefix(1);
                } else {
                    if (m_haveLine)
                        LogicalLine();
                    m_line.clear();
                    m_headScanned = 0;
                    m_headQuoted = false;
                    m_lineEncoding = TLineEncoding::Unknown;
                    m_haveLine = true;
                }
                m_softBreak = false;
                continue;
            }
            const void *found = std::memchr(bytes.data(), '\n', bytes.size());
            std::size_t end = found
                ? static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data())
                : bytes.size();
            if (const void *cr = std::memchr(bytes.data(), '\r', end)) {
                end = static_cast<std::size_t>(static_cast<const char *>(cr) - bytes.data());
                found = cr;
            }
            Append(bytes.substr(0, end));
            if (!found)
                return;
            m_afterCR = bytes[end] == '\r';
            bytes.remove_prefix(end + 1);
            m_lineStart = true;
            if (!m_line.empty() && m_line.back() == '=' && IsQuotedPrintable()) {
                m_line.pop_back();
                m_softBreak = true;
            }
        }
    }

    void Append(std::string_view piece)
    {
        const std::size_t room = MaxLineBytes - std::min(MaxLineBytes, m_line.size());
        m_line.append(piece.data(), std::min(room, piece.size()));
    }

    // Whether the line being read is quoted-printable, which its head says
    // once its colon has come. Found once a line: the head is scanned from
    // where the last look stopped, so a long line costs one pass.
    bool IsQuotedPrintable()
    {
        if (m_lineEncoding == TLineEncoding::Unknown) {
            for (; m_headScanned < m_line.size(); ++m_headScanned) {
                const char c = m_line[m_headScanned];
                if (c == '"') {
                    m_headQuoted = !m_headQuoted;
                } else if (c == ':' && !m_headQuoted) {
                    const bool qp =
                        ParametersOf(std::string_view(m_line).substr(0, m_headScanned)).encoding ==
                        TEncoding::QuotedPrintable;
                    m_lineEncoding = qp ? TLineEncoding::QuotedPrintable : TLineEncoding::Other;
                    break;
                }
            }
        }
        return m_lineEncoding == TLineEncoding::QuotedPrintable;
    }

    void LogicalLine()
    {
        const std::string_view line = m_line;
        const std::size_t headEnd = HeadEnd(line);
        if (headEnd == std::string_view::npos)
            return;
        const std::string_view head = line.substr(0, headEnd);
        const std::string_view value = line.substr(headEnd + 1);
        std::string_view name = TrimBlanks(head.substr(0, std::min(head.find(';'), head.size())));
        if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
            name.remove_prefix(dot + 1); // a group: item1.EMAIL

        if (SameLetters(name, "BEGIN") && SameLetters(TrimBlanks(value), "VCARD")) {
            m_sawVCard = true;
            if (m_inContact)
                ++m_brokenOff;
            m_inContact = true;
            m_current.Reset();
            return;
        }
        if (!m_inContact)
            return;
        if (SameLetters(name, "END") && SameLetters(TrimBlanks(value), "VCARD")) {
            m_inContact = false;
            GiveContact();
            return;
        }
        if (SameLetters(name, "VERSION")) {
            m_current.version21 = SameLetters(TrimBlanks(value), "2.1");
            return;
        }
        const TProperty property = PropertyNamed(name);
        if (property == TProperty::Other)
            return;
        const TParameters parameters = ParametersOf(head);
        if (parameters.encoding == TEncoding::Binary)
            return;
        std::string_view bytes = value;
        if (parameters.encoding == TEncoding::QuotedPrintable) {
            DecodeQuotedPrintable(value, m_decoded);
            bytes = m_decoded;
        }
        Decode(bytes, parameters);
        Property(property, parameters, m_text);
    }

    // A value's bytes in UTF-8, into m_text. In a UTF-16 file they are
    // UTF-8 already, whatever a CHARSET says.
    void Decode(std::string_view bytes, const TParameters &parameters)
    {
        m_text.clear();
        TCharset charset = m_utf16 != TUtf16::None ? TCharset::Utf8 : parameters.charset;
        const bool ascii = AsciiPrefix(bytes) == bytes.size();
        if (charset == TCharset::System && !ascii) {
            if (platform::TCharsetDecoder *decoder = DecoderFor(parameters.charsetName)) {
                decoder->Append(bytes, m_text);
                return;
            }
            // A charset this system does not know: its letters are guessed.
            m_current.guessed = true;
            charset = TCharset::Unnamed;
        }
        if (charset == TCharset::Unnamed || charset == TCharset::System) {
            charset = TCharset::Utf8;
            if (!ascii && !IsUtf8(bytes)) {
                charset = TCharset::Windows1252;
                m_current.guessed = true;
            }
        }
        AppendUtf8(m_text, bytes, charset);
    }

    // The system's converter for a charset, or none when it does not know
    // it. A few are kept: a file names one or two, and each one set up
    // costs far more than a value.
    platform::TCharsetDecoder *DecoderFor(std::string_view name)
    {
        std::string key(name);
        for (char &c : key)
            c = Upper(c);
        for (auto &[known, decoder] : m_decoders)
            if (known == key)
                return decoder->known() ? decoder.get() : nullptr;
        constexpr std::size_t Kept = 8;
        if (m_decoders.size() == Kept)
            m_decoders.erase(m_decoders.begin());
        m_decoders.emplace_back(key, std::make_unique<platform::TCharsetDecoder>(key));
        return m_decoders.back().second->known() ? m_decoders.back().second.get() : nullptr;
    }

    void Property(TProperty property, const TParameters &parameters, const std::string &text)
    {
        TCurrent &c = m_current;
        switch (property) {
        case TProperty::N:
            if (!c.hasN) {
                c.hasN = true;
                c.name = text;
            }
            break;
        case TProperty::FN:
            if (!c.hasFN) {
                c.hasFN = true;
                AssignUnescaped(c.formatted, text);
            }
            break;
        case TProperty::ORG:
            if (!c.hasORG) {
                c.hasORG = true;
                bool first = true;
                EachUnescaped(text, ';', [&](std::string_view unit) {
                    if (first)
                        AssignUnescaped(c.company, unit);
                    first = false;
                    JoinUnescaped(c.org, unit, ", ");
                });
            }
            break;
        case TProperty::ADR:
            if (!c.hasADR) {
                c.hasADR = true;
                c.address = text;
            }
            break;
        case TProperty::TEL: {
            std::string number;
            AppendUnescaped(number, text);
            if (StartsWithLetters(number, "tel:")) {
                number.erase(0, 4);
                number.erase(std::min(number.find(';'), number.size()));
            }
            if (!number.empty() && !c.numbers.Add(parameters.rank, std::move(number), MaxNumbers))
                c.overflow = true;
            break;
        }
        case TProperty::EMAIL: {
            std::string mail;
            AppendUnescaped(mail, text);
            if (!mail.empty() && !c.mails.Add(parameters.rank, std::move(mail), MaxMails))
                c.overflow = true;
            break;
        }
        case TProperty::CATEGORIES:
            EachUnescaped(text, ',', [&c](std::string_view category) {
                if (c.categories.size() < MaxLineBytes)
                    JoinUnescaped(c.categories, category, ", ");
            });
            break;
        case TProperty::NOTE:
            if (!c.hasNOTE) {
                c.hasNOTE = true;
                AssignUnescaped(c.note, text);
            }
            break;
        // Pavix's own trash: kept as written, the first of each.
        case TProperty::REV:
            if (c.revision.empty())
                c.revision = text;
            break;
        case TProperty::CardNumber:
            if (c.cardNumber.empty())
                c.cardNumber = text;
            break;
        case TProperty::CardBytes:
            if (c.cardBytes.empty())
                c.cardBytes = text;
            break;
        case TProperty::Other: break;
        }
    }

    // N and ADR are read at the end, when the version is known: vCard 2.1
    // has no lists, so a comma in one of their parts is the text's own.
    void StructuredValues()
    {
        TCurrent &c = m_current;
        const char lists = c.version21 ? '\0' : ',';
        const TComponents name(c.name);
        JoinComponent(c.family, name.parts[0], lists, " ", " ");
        JoinComponent(c.given, name.parts[1], lists, " ", " ");
        JoinComponent(c.given, name.parts[2], lists, " ", " ");
        const TComponents address(c.address);
        JoinComponent(c.street, address.parts[1], lists, ", ", ", ");
        JoinComponent(c.street, address.parts[2], lists, ", ", ", ");
        JoinComponent(c.town, address.parts[5], lists, ", ", ", ");
        JoinComponent(c.town, address.parts[3], lists, ", ", " ");
        JoinComponent(c.town, address.parts[4], lists, ", ", ", ");
        JoinComponent(c.town, address.parts[6], lists, ", ", ", ");
    }

    void GiveContact()
    {
        StructuredValues();
        TCurrent &c = m_current;
        // The contact given is made in place each time: its texts keep their
        // room from one contact to the next.
        TContact &contact = m_contact;
        for (std::string &field : contact.fields)
            field.clear();
        auto set = [&](TCardField f, std::string &text) {
            MakeOneLine(text);
            contact.fields[FieldIndex(f)].swap(text);
        };
        set(cfDesignation, c.org);
        set(cfCommentaire, c.note);
        set(cfCategorie, c.categories);
        set(cfNom, c.family);
        set(cfPrenom, c.given);
        set(cfRue, c.street);
        set(cfVillePays, c.town);
        const TCardField numbers[] = {cfTel1, cfTel2, cfTel3, cfTel4};
        for (std::size_t i = 0; i < c.numbers.entries.size(); ++i)
            set(numbers[i], c.numbers.entries[i].second);
        const TCardField mails[] = {cfMail1, cfMail2};
        for (std::size_t i = 0; i < c.mails.entries.size(); ++i)
            set(mails[i], c.mails.entries[i].second);
        contact.overflow = c.overflow;
        contact.revision.swap(c.revision);
        contact.cardNumber.swap(c.cardNumber);
        contact.cardBytes.swap(c.cardBytes);
        // Letters replaced show as U+FFFD, wherever they were.
        contact.guessed = c.guessed;
        for (const std::string &field : contact.fields)
            contact.guessed = contact.guessed || field.find(Replacement) != std::string::npos;

        // FN names the card only when N names no one and FN is not merely
        // another field over again (an address book writes the company, or
        // its first unit, and Pavix the first field that holds something, as
        // FN of a card without a name).
        MakeOneLine(c.formatted);
        const std::string_view formatted = TrimBlanks(c.formatted);
        if (contact.field(cfNom).empty() && contact.field(cfPrenom).empty() && !formatted.empty()) {
            bool repeated = TrimBlanks(c.company) == formatted;
            for (const std::string &field : contact.fields)
                repeated = repeated || TrimBlanks(field) == formatted;
            if (!repeated)
                contact.fields[FieldIndex(cfNom)].assign(formatted);
        }
        ++m_contacts;
        m_take(contact);
    }

    // What is known of the contact being read.
    struct TCurrent {
        bool version21 = false;
        bool hasN = false, hasFN = false, hasORG = false, hasADR = false, hasNOTE = false;
        std::string name, address; // N and ADR as read
        std::string family, given, formatted, org, company, street, town, categories, note;
        std::string revision, cardNumber, cardBytes;
        TRanked numbers, mails;
        bool overflow = false;
        bool guessed = false;

        // Empty again; the texts keep their room.
        void Reset()
        {
            version21 = hasN = hasFN = hasORG = hasADR = hasNOTE = overflow = guessed = false;
            for (std::string *text : {&name, &address, &family, &given, &formatted, &org, &company, &street,
                                      &town, &categories, &note, &revision, &cardNumber, &cardBytes})
                text->clear();
            numbers.entries.clear();
            mails.entries.clear();
        }
    };

    TTake m_take;
    TContact m_contact;
    std::string m_decoded; // a quoted-printable value's bytes
    std::string m_text;    // a value in UTF-8
    bool m_streamStart = true;
    std::string m_head;
    TUtf16 m_utf16 = TUtf16::None;
    int m_oddByte = -1;           // a UTF-16 unit's first byte, its second not yet come
    unsigned m_highSurrogate = 0; // a pair's first unit, its second not yet come
    std::string m_converted;      // a piece of UTF-16 made UTF-8
    std::vector<std::pair<std::string, std::unique_ptr<platform::TCharsetDecoder>>> m_decoders;
    bool m_lineStart = true;
    bool m_afterCR = false;
    bool m_softBreak = false;
    bool m_haveLine = false;
    enum class TLineEncoding { Unknown, QuotedPrintable, Other };
    TLineEncoding m_lineEncoding = TLineEncoding::Unknown;
    std::size_t m_headScanned = 0;
    bool m_headQuoted = false;
    std::string m_line;
    bool m_inContact = false;
    TCurrent m_current;
};

TVCardReader::TVCardReader(TTake take)
    : m_impl(std::make_unique<TImpl>(std::move(take)))
{ }

TVCardReader::~TVCardReader() = default;

void TVCardReader::Feed(std::string_view bytes) { m_impl->Feed(bytes); }
void TVCardReader::Finish() { m_impl->Finish(); }
bool TVCardReader::sawVCard() const { return m_impl->m_sawVCard; }
int TVCardReader::contacts() const { return m_impl->m_contacts; }
int TVCardReader::brokenOff() const { return m_impl->m_brokenOff; }

TVCardScan ReadVCards(std::string_view bytes, const TVCardReader::TTake &take)
{
    TVCardReader reader(take);
    reader.Feed(bytes);
    reader.Finish();
    return {reader.sawVCard(), reader.contacts(), reader.brokenOff()};
}

TVCardFileScan ReadVCardFile(const std::string &path, const TVCardReader::TTake &take,
                             const TReadProgress &progress)
{
    TVCardFileScan result;
    // A folder under that name does not open on one system and opens on
    // another: it is no file either way.
    if (platform::Existence(path) == platform::TExistence::NotAFile) {
        result.fault = ffNotAFile;
        return result;
    }
    TVCardReader reader(take);
    int error = 0;
    bool stopped = false;
    const platform::TOpenAndRead read = platform::ReadOpenedBytes(
        path,
        [&](const char *bytes, std::size_t size, std::uint64_t done, std::uint64_t total) {
            reader.Feed({bytes, size});
            return !progress || progress(done, total);
        },
        error, stopped);
    if (read == platform::TOpenAndRead::NotAFile) {
        result.fault = ffNotAFile;
        return result;
    }
    if (read == platform::TOpenAndRead::OpenFailed || error != 0) {
        result.fault = platform::FaultOf(error);
        return result;
    }
    result.stopped = stopped;
    if (stopped)
        return result;
    reader.Finish();
    result.scan = {reader.sawVCard(), reader.contacts(), reader.brokenOff()};
    return result;
}

TContactRead ReadVCardContacts(const std::string &path, const TContactTake &take,
                               const TReadProgress &progress)
{
    const TVCardFileScan read = ReadVCardFile(path, take, progress);
    TContactRead end;
    end.fault = read.fault;
    end.brokenOff = read.scan.brokenOff;
    if (read.fault != ffNone)
        end.outcome = imNotRead;
    else if (read.stopped)
        end.outcome = imCancelled;
    else if (!read.scan.sawVCard)
        end.outcome = imNoContacts;
    else
        end.outcome = imRead; // no whole contact: the import tells broken off from none
    return end;
}

} // namespace cardstore
