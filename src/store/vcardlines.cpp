/*
 * Cuts a stream of bytes into unfolded content lines, splits each into group, name, head and
 * value, and decodes values to UTF-8. In the reader, Begin settles the encoding from the first
 * bytes, Lines joins folded lines, and GiveLine hands a line to the visitor only when the next
 * line's first byte, or Finish, shows that nothing continues it. ParametersOf serves callers and
 * also the reader, which must know a quoted-printable line to join its soft breaks.
 * TVCardValueDecoder undoes the transfer encoding and the charset; backslash escapes are undone by
 * separate functions.
 */
#include "vcardlines.h"

#include "charset.h"
#include "text.h"
#include "utf8scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace cardstore {

namespace {

// Where the property's name and parameters end: the first colon outside
// double quotes; npos for a line without one.
std::size_t HeadEnd(std::string_view line)
{
    // A quoted parameter may hold a colon: in X;A="b:c":d the head ends at the second one. When a
    // quote is never closed, no later colon counts and the line has no head.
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
    // Empty pieces are visited too, and a text without a separator is visited once, whole. The
    // quotes stay in the pieces, so the visitor takes them off with Unquoted.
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
    value = TrimLineSpace(value);
    // The size test keeps a lone quote mark from being taken for both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

TVCardCharset CharsetNamed(std::string_view name)
{
    name = Unquoted(name);
    for (std::string_view utf8 : {"UTF-8", "UTF8"})
        if (SameAsciiLetters(name, utf8))
            return TVCardCharset::Utf8;
    for (std::string_view latin1 : {"ISO-8859-1", "ISO8859-1", "LATIN1", "ISO-LATIN-1", "ISO_8859-1"})
        if (SameAsciiLetters(name, latin1))
            return TVCardCharset::Latin1;
    for (std::string_view windows : {"WINDOWS-1252", "CP1252", "WIN-1252"})
        if (SameAsciiLetters(name, windows))
            return TVCardCharset::Windows1252;
    for (std::string_view ascii : {"US-ASCII", "ASCII"})
        if (SameAsciiLetters(name, ascii))
            return TVCardCharset::Ascii;
    // A name outside these lists is not refused here: the value decoder later asks the system for
    // a converter by that name.
    return TVCardCharset::System;
}

// Any other value leaves the encoding as it was, which lets ParametersOf pass every bare piece
// through here, CELL and PREF included.
void NoteEncoding(std::string_view value, TVCardParameters &parameters)
{
    value = Unquoted(value);
    if (SameAsciiLetters(value, "QUOTED-PRINTABLE"))
        parameters.encoding = TVCardEncoding::QuotedPrintable;
    else if (SameAsciiLetters(value, "BASE64") || SameAsciiLetters(value, "B"))
        parameters.encoding = TVCardEncoding::Binary;
}

int RankOf(std::string_view value)
{
    value = Unquoted(value);
    int rank = 0;
    for (char c : value) {
        // The test on rank stops a long run of digits before the int can overflow. A character
        // that is no digit makes the whole value count as not preferred.
        if (c < '0' || c > '9' || rank > VCardNotPreferred)
            return VCardNotPreferred;
        rank = rank * 10 + (c - '0');
    }
    // A rank is at least 1 and at most VCardNotPreferred, and the lowest is the most preferred:
    // "12" gives 12, while "0" and an empty value give VCardNotPreferred.
    return value.empty() || rank < 1 ? VCardNotPreferred : std::min(rank, VCardNotPreferred);
}

TVCardParameters ParametersOf(std::string_view head)
{
    TVCardParameters parameters;
    const std::size_t nameEnd = head.find(';');
    if (nameEnd == std::string_view::npos)
        return parameters;
    // A semicolon inside quotes does not split the parameters. When ENCODING or CHARSET comes
    // twice the last one understood counts, whereas for the rank the best one is kept.
    EachOutsideQuotes(head.substr(nameEnd + 1), ';', [&parameters](std::string_view piece) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            // vCard 2.1 writes bare values: TEL;CELL;PREF, ;QUOTED-PRINTABLE.
            NoteEncoding(piece, parameters);
            // No minimum is needed here, as 1 is already the best rank there is.
            if (SameAsciiLetters(TrimLineSpace(piece), "PREF"))
                parameters.rank = 1;
            return;
        }
        const std::string_view key = TrimLineSpace(piece.substr(0, equals));
        const std::string_view value = piece.substr(equals + 1);
        if (SameAsciiLetters(key, "ENCODING")) {
            NoteEncoding(value, parameters);
        } else if (SameAsciiLetters(key, "CHARSET")) {
            parameters.charset = CharsetNamed(value);
            // The name is kept beside the charset because System alone does not say which
            // converter to ask for.
            parameters.charsetName = Unquoted(value);
        } else if (SameAsciiLetters(key, "VALUE")) {
            if (SameAsciiLetters(Unquoted(value), "BINARY"))
                parameters.encoding = TVCardEncoding::Binary;
        } else if (SameAsciiLetters(key, "PREF")) {
            // PREF=3 together with TYPE=pref gives 1, in whichever order they come.
            parameters.rank = std::min(parameters.rank, RankOf(value));
        } else if (SameAsciiLetters(key, "TYPE")) {
            // TYPE=work,pref and TYPE="work,pref" alike.
            EachOutsideQuotes(Unquoted(value), ',', [&parameters](std::string_view type) {
                if (SameAsciiLetters(TrimLineSpace(type), "PREF"))
                    parameters.rank = std::min(parameters.rank, 1);
            });
        }
    });
    return parameters;
}

// Gives -1 for a character that is no hexadecimal digit; both cases of letters are taken.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = AsciiUpper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// =XX is the byte XX; a "=" that starts no such pair stays as it is.
void DecodeQuotedPrintable(std::string_view value, std::string &bytes)
{
    // The buffer is emptied, not added to, so value must not be a view of it. "=C3=A9" gives the
    // two bytes C3 A9, and "=4" at the end stays as it is.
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

// One broken sequence is enough for false; the decoder then takes the whole value for
// Windows-1252. Empty and pure ASCII values are true.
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

// The value's bytes in UTF-8, after text; what the charset does not allow
// becomes U+FFFD.
void AppendUtf8(std::string &text, std::string_view bytes, TVCardCharset charset)
{
    if (charset == TVCardCharset::Utf8) {
        // Valid UTF-8 goes in whole runs, up to each piece that is not.
        std::size_t run = 0;
        // run is where the bytes not yet copied start, and at is how far they are checked. For 61
        // FF 62, the FF sends out "a" and a replacement and moves run to 2; the "b" follows with
        // the last append.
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
                text += Utf8Replacement;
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
        // From here c is one byte above 7F. The UTF-8 cases advance by a whole sequence and
        // continue, while the single-byte charsets break and advance by one below.
        switch (charset) {
        case TVCardCharset::Unnamed:
        case TVCardCharset::System:
        case TVCardCharset::Utf8: {
            at += AppendUtf8Sequence(bytes.substr(at), text);
            continue;
        }
        case TVCardCharset::Latin1: AppendCodePoint(c, text); break;
        case TVCardCharset::Windows1252:
            // 0 marks a byte that Windows-1252 leaves empty; without the test it would put a NUL
            // in the text.
            if (const char32_t code = Windows1252CodePoint(c))
                AppendCodePoint(code, text);
            else
                text += Utf8Replacement;
            break;
        case TVCardCharset::Ascii: text += Utf8Replacement; break;
        }
        ++at;
    }
}

} // namespace

std::string_view TrimLineSpace(std::string_view text)
{
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && (text[first] == ' ' || text[first] == '\t'))
        ++first;
    while (end > first && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(first, end - first);
}

TVCardParameters VCardParametersOf(std::string_view head) { return ParametersOf(head); }

// All the parts are views into unfolded, so they last no longer than its bytes. A line without a
// colon keeps property false, and only its unfolded text is set.
TContentLine SplitContentLine(std::string_view unfolded)
{
    TContentLine line;
    line.unfolded = unfolded;
    const std::size_t headEnd = HeadEnd(unfolded);
    if (headEnd == std::string_view::npos)
        return line;
    line.property = true;
    line.head = unfolded.substr(0, headEnd);
    line.value = unfolded.substr(headEnd + 1);
    // find gives npos when there are no parameters; the minimum turns that into the whole head.
    line.name = TrimLineSpace(line.head.substr(0, std::min(line.head.find(';'), line.head.size())));
    // In item1.EMAIL;TYPE=HOME:x the group is "item1" and the name "EMAIL". The last dot counts,
    // so a group may itself hold dots.
    if (const std::size_t dot = line.name.rfind('.'); dot != std::string_view::npos) {
        line.group = line.name.substr(0, dot);
        line.name.remove_prefix(dot + 1); // a group: item1.EMAIL
    }
    return line;
}

// Letter case, a group before the name and blanks around the value make no difference, here and in
// IsVCardEnd.
bool IsVCardBegin(const TContentLine &line)
{
    return line.property && SameAsciiLetters(line.name, "BEGIN") &&
        SameAsciiLetters(TrimLineSpace(line.value), "VCARD");
}

bool IsVCardEnd(const TContentLine &line)
{
    return line.property && SameAsciiLetters(line.name, "END") &&
        SameAsciiLetters(TrimLineSpace(line.value), "VCARD");
}

class TContentLineReader::TImpl {
public:
    TImpl(TVisit visit, TKeepRaw keep)
        : m_visit(std::move(visit))
        , m_keepRaw(keep == TKeepRaw::Yes)
    { }

    void Feed(std::string_view bytes)
    {
        // A byte-order mark may come in pieces of its own.
        if (m_streamStart) {
            // Three bytes are held back before anything is read, whatever the size of the pieces.
            // Until then, or until Finish, no line is given and utf16() is false.
            while (!bytes.empty() && m_head.size() < Utf8ByteOrderMark.size()) {
                m_head += bytes.front();
                bytes.remove_prefix(1);
            }
            if (m_head.size() < Utf8ByteOrderMark.size())
                return;
            Begin();
        }
        Text(bytes);
    }

    void Finish()
    {
        if (m_streamStart)
            Begin(); // too short for a byte-order mark of UTF-8
        // Half a unit or half a pair still waiting becomes a replacement, which must join the last
        // line before that line is given.
        if (m_utf16 != TUtf16::None) {
            m_converted.clear();
            if (m_decoder.Finish(m_converted) > 0)
                Lines(m_converted);
        }
        if (m_haveLine)
            GiveLine();
        m_haveLine = false;
    }

    bool utf16() const { return m_utf16 != TUtf16::None; }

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
        if (m_utf16 != TUtf16::None) {
            m_decoder = TUtf16Decoder(m_utf16 == TUtf16::Big);
            // The third byte is already the first half of a unit and goes to the decoder, or the
            // units after it would be read one byte off.
            Text(std::string_view(head).substr(2));
        } else if (head != Utf8ByteOrderMark)
            Lines(head);
    }

    void Text(std::string_view bytes)
    {
        if (m_utf16 == TUtf16::None) {
            Lines(bytes);
            return;
        }
        m_converted.clear();
        m_decoder.Append(bytes, m_converted);
        Lines(m_converted);
    }

    // Physical lines end at CR LF, LF or CR (older Macintosh programs). A
    // line that starts with a blank or a tab continues the one before (that
    // blank left out), and so does any line after a quoted-printable line
    // ending in "=".
    void Lines(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // The flag outlives the call, so a CR LF cut between two pieces is still one line end.
            // The LF goes to the raw bytes of the line it ends, which has not been given yet.
            if (m_afterCR) {
                m_afterCR = false;
                if (bytes.front() == '\n') {
                    KeepRaw(bytes.substr(0, 1));
                    bytes.remove_prefix(1);
                    continue;
                }
            }
            // The line before is held until this byte, since only now is it known whether it goes
            // on. At the very start there is no line to continue, so a leading blank there belongs
            // to the first line.
            if (m_lineStart) {
                m_lineStart = false;
                const char first = bytes.front();
                // This test comes before the one for blanks: after a soft break a leading blank is
                // part of the value and must stay.
                if (m_haveLine && m_softBreak) {
                    // quoted-printable goes on, blanks and all
                } else if (m_haveLine && (first == ' ' || first == '\t')) {
                    KeepRaw(bytes.substr(0, 1));
                    bytes.remove_prefix(1);
                } else {
                    if (m_haveLine)
                        GiveLine();
                    m_line.clear();
                    m_raw.clear();
                    m_headScanned = 0;
                    m_headQuoted = false;
                    m_lineEncoding = TLineEncoding::Unknown;
                    m_haveLine = true;
                }
                m_softBreak = false;
                // No byte of the line itself is taken yet, and the blank removed may have been the
                // last of the piece, so the loop tests for the end again.
                continue;
            }
            const void *found = std::memchr(bytes.data(), '\n', bytes.size());
            std::size_t end = found
                ? static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data())
                : bytes.size();
            // The CR is looked for only before the LF found, so whichever comes first ends the
            // line.
            if (const void *cr = std::memchr(bytes.data(), '\r', end)) {
                end = static_cast<std::size_t>(static_cast<const char *>(cr) - bytes.data());
                found = cr;
            }
            Append(bytes.substr(0, end));
            // The piece ends inside a line: what there is has been kept, and the next piece
            // carries on with m_lineStart still false.
            if (!found) {
                KeepRaw(bytes);
                return;
            }
            KeepRaw(bytes.substr(0, end + 1));
            m_afterCR = bytes[end] == '\r';
            bytes.remove_prefix(end + 1);
            m_lineStart = true;
            // The "=" only marks the break and is dropped: "caf=" then "=C3=A9" on the next line
            // join as "caf=C3=A9". In a line of another encoding a final "=" is kept, as in base64
            // padding.
            if (!m_line.empty() && m_line.back() == '=' && IsQuotedPrintable()) {
                m_line.pop_back();
                m_softBreak = true;
            }
        }
    }

    void Append(std::string_view piece)
    {
        // Beyond MaxVCardLineBytes the rest of a line is dropped without notice, though its end is
        // still looked for. The raw bytes are not held to this limit.
        const std::size_t room = MaxVCardLineBytes - std::min(MaxVCardLineBytes, m_line.size());
        m_line.append(piece.data(), std::min(room, piece.size()));
    }

    void KeepRaw(std::string_view bytes)
    {
        if (m_keepRaw)
            m_raw.append(bytes);
    }

    // Whether the line being read is quoted-printable, which its head says
    // once its colon has come. Found once a line: the head is scanned from
    // where the last look stopped, so a long line costs one pass.
    bool IsQuotedPrintable()
    {
        // Without its colon yet, a line stays Unknown and counts as not quoted-printable; the next
        // look goes on from m_headScanned with the quote state it left.
        if (m_lineEncoding == TLineEncoding::Unknown) {
            for (; m_headScanned < m_line.size(); ++m_headScanned) {
                const char c = m_line[m_headScanned];
                if (c == '"') {
                    m_headQuoted = !m_headQuoted;
                } else if (c == ':' && !m_headQuoted) {
                    const bool qp =
                        ParametersOf(std::string_view(m_line).substr(0, m_headScanned)).encoding ==
                        TVCardEncoding::QuotedPrintable;
                    m_lineEncoding = qp ? TLineEncoding::QuotedPrintable : TLineEncoding::Other;
                    break;
                }
            }
        }
        return m_lineEncoding == TLineEncoding::QuotedPrintable;
    }

    // The line's views point into m_line and m_raw, which are cleared for the next line: a visitor
    // that keeps any of them must copy the text.
    void GiveLine()
    {
        TContentLine line = SplitContentLine(m_line);
        line.raw = m_raw;
        m_visit(line);
    }

    TVisit m_visit;
    const bool m_keepRaw;
    bool m_streamStart = true;
    std::string m_head;
    TUtf16 m_utf16 = TUtf16::None;
    TUtf16Decoder m_decoder{false};
    std::string m_converted; // a piece of UTF-16 made UTF-8
    bool m_lineStart = true;
    bool m_afterCR = false;
    bool m_softBreak = false;
    bool m_haveLine = false;
    enum class TLineEncoding { Unknown, QuotedPrintable, Other };
    TLineEncoding m_lineEncoding = TLineEncoding::Unknown;
    std::size_t m_headScanned = 0;
    bool m_headQuoted = false;
    std::string m_line;
    std::string m_raw;
};

TContentLineReader::TContentLineReader(TVisit visit, TKeepRaw keep)
    : m_impl(std::make_unique<TImpl>(std::move(visit), keep))
{ }

// Defined here, where TImpl is complete, as the unique_ptr needs it to destroy the object.
TContentLineReader::~TContentLineReader() = default;

void TContentLineReader::Feed(std::string_view bytes) { m_impl->Feed(bytes); }
void TContentLineReader::Finish() { m_impl->Finish(); }
bool TContentLineReader::utf16() const { return m_impl->utf16(); }

void EachContentLine(std::string_view text, const TContentLineReader::TVisit &visit)
{
    TContentLineReader reader(visit, TKeepRaw::Yes);
    reader.Feed(text);
    // Without this the last line would never be visited, even when it ends in a line break.
    reader.Finish();
}

class TVCardValueDecoder::TImpl {
public:
    // The reference returned is to m_text, which the next call overwrites. guessed is only ever
    // set to true, so one flag can gather the answer over many values; the caller clears it.
    const std::string &Text(std::string_view value, const TVCardParameters &parameters, bool utf8,
                            bool &guessed)
    {
        std::string_view bytes = value;
        if (parameters.encoding == TVCardEncoding::QuotedPrintable) {
            DecodeQuotedPrintable(value, m_decoded);
            bytes = m_decoded;
        }
        m_text.clear();
        // When utf8 is true the CHARSET parameter is ignored.
        TVCardCharset charset = utf8 ? TVCardCharset::Utf8 : parameters.charset;
        const bool ascii = AsciiPrefix(bytes) == bytes.size();
        if (charset == TVCardCharset::System && !ascii) {
            if (platform::TCharsetDecoder *decoder = DecoderFor(parameters.charsetName)) {
                decoder->Append(bytes, m_text);
                return m_text;
            }
            // A charset this system does not know: its letters are guessed.
            guessed = true;
            charset = TVCardCharset::Unnamed;
        }
        if (charset == TVCardCharset::Unnamed || charset == TVCardCharset::System) {
            charset = TVCardCharset::Utf8;
            // "caf" and a lone E9 is no UTF-8, since E9 needs two bytes after it; it is read as
            // Windows-1252 and gives "café", with guessed set.
            if (!ascii && !IsUtf8(bytes)) {
                charset = TVCardCharset::Windows1252;
                guessed = true;
            }
        }
        AppendUtf8(m_text, bytes, charset);
        return m_text;
    }

private:
    // The system's converter for a charset, or none when it does not know
    // it. A few are kept: a file names one or two, and each one set up
    // costs far more than a value.
    platform::TCharsetDecoder *DecoderFor(std::string_view name)
    {
        // The key is in capitals, so that "koi8-r" and "KOI8-R" share one converter.
        std::string key(name);
        for (char &c : key)
            c = AsciiUpper(c);
        for (auto &[known, decoder] : m_decoders)
            if (known == key)
                return decoder->known() ? decoder.get() : nullptr;
        constexpr std::size_t Kept = 8;
        // The one set up first makes room, however lately it was used. The pointer returned is
        // good only until its converter is dropped this way.
        if (m_decoders.size() == Kept)
            m_decoders.erase(m_decoders.begin());
        m_decoders.emplace_back(key, std::make_unique<platform::TCharsetDecoder>(key));
        return m_decoders.back().second->known() ? m_decoders.back().second.get() : nullptr;
    }

    std::string m_decoded; // a quoted-printable value's bytes
    std::string m_text;    // a value in UTF-8
    std::vector<std::pair<std::string, std::unique_ptr<platform::TCharsetDecoder>>> m_decoders;
};

TVCardValueDecoder::TVCardValueDecoder()
    : m_impl(std::make_unique<TImpl>())
{ }

TVCardValueDecoder::~TVCardValueDecoder() = default;

const std::string &TVCardValueDecoder::Text(std::string_view value, const TVCardParameters &parameters,
                                            bool utf8, bool &guessed)
{
    return m_impl->Text(value, parameters, utf8, guessed);
}

void AppendVCardUnescaped(std::string &text, std::string_view value)
{
    std::size_t at = 0;
    while (at < value.size()) {
        // Most values hold no backslash: they go in whole runs.
        const void *found = std::memchr(value.data() + at, '\\', value.size() - at);
        const std::size_t slash =
            found ? static_cast<std::size_t>(static_cast<const char *>(found) - value.data()) : value.size();
        text.append(value.data() + at, slash - at);
        // Without a backslash slash equals the size, and the substr adds nothing.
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
            // An unknown escape keeps its backslash: "C:\temp" comes through unchanged.
            text += '\\';
            text += next;
        }
        // Both characters are passed at once, so two backslashes and an "n" give one backslash and
        // an "n", not a line break.
        at = slash + 2;
    }
}

void AssignVCardUnescaped(std::string &text, std::string_view value)
{
    // Cleared before value is read, so value must not be a view of text.
    text.clear();
    AppendVCardUnescaped(text, value);
}

} // namespace cardstore
