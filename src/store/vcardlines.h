// The content lines of vCard files (2.1, 3.0 and 4.0): the syntax under
// the properties. Bytes in pieces of any size become unfolded lines (UTF-16
// made UTF-8, CR LF, LF or CR line ends, folds and quoted-printable soft
// breaks undone), each split into its group, name, parameters and value;
// a value's quoted-printable, charset and escapes are undone on request.
// What a property means for a card is contactfields.h's. Plain standard C++.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace cardstore {

// An unfolded line is kept up to this many bytes; the rest is dropped
// unread. No field holds more than 50 bytes, so a longer value is cut all
// the same, and a photo never takes more than this in memory.
constexpr std::size_t MaxVCardLineBytes = std::size_t{1} << 16;

// The rank of a number or mail that no parameter marks as preferred; PREF=1
// is the most preferred, TYPE=PREF counts as 1.
constexpr int VCardNotPreferred = 1000;

// The white space of a content line's grammar (blanks and tabs) off both
// ends: around a name, a parameter, a BEGIN's or VERSION's value.
std::string_view TrimLineSpace(std::string_view text);

enum class TVCardEncoding { Plain, QuotedPrintable, Binary };
// Unnamed: no CHARSET, so UTF-8 when the bytes are, else Windows-1252 (what
// older Outlook and Windows Contacts write); System: a name for the system's
// converter.
enum class TVCardCharset { Unnamed, Utf8, Latin1, Windows1252, Ascii, System };

// What a line's parameters say of its value.
struct TVCardParameters {
    TVCardEncoding encoding = TVCardEncoding::Plain;
    TVCardCharset charset = TVCardCharset::Unnamed;
    std::string_view charsetName; // as written, quotes left out
    int rank = VCardNotPreferred;
};
// The parameters of a line's head (its name and parameters, before the
// colon): ENCODING, CHARSET, VALUE=BINARY, PREF, TYPE=PREF, and vCard 2.1's
// bare values (;QUOTED-PRINTABLE, ;PREF).
TVCardParameters VCardParametersOf(std::string_view head);

// One content line, folds undone. Every view points into the reader's (or
// the caller's) text and lasts until the next line.
struct TContentLine {
    std::string_view unfolded; // the whole line without its line end, at most MaxVCardLineBytes
    // The bytes as the text holds them, every physical line of it with its
    // line end: only when the reader keeps them (TKeepRaw::Yes), else empty.
    std::string_view raw;
    bool property = false;  // it has a colon outside quotes; else nothing is read of it
    std::string_view group; // "item1" of item1.EMAIL, empty when none
    std::string_view name;  // "EMAIL": as written, white space and group left out
    std::string_view head;  // the name and the parameters: what comes before the colon
    std::string_view value; // what comes after it, as written (escapes, quoted-printable)
};
// An unfolded line split into its parts.
TContentLine SplitContentLine(std::string_view unfolded);

// BEGIN:VCARD and END:VCARD, in any case, with white space around.
bool IsVCardBegin(const TContentLine &line);
bool IsVCardEnd(const TContentLine &line);

enum class TKeepRaw { No, Yes };

// Takes a file's bytes in pieces and gives each content line in turn. A
// byte-order mark decides UTF-16 (little or big end), whose lines are given
// in UTF-8; UTF-8's own mark is left out. The reader holds one line.
class TContentLineReader {
public:
    using TVisit = std::function<void(const TContentLine &)>;

    // TKeepRaw::Yes gives each line's raw bytes too, whole: the caller then
    // holds a line of any length (a photo's) in memory.
    explicit TContentLineReader(TVisit visit, TKeepRaw keep = TKeepRaw::No);
    ~TContentLineReader();
    TContentLineReader(const TContentLineReader &) = delete;
    TContentLineReader &operator=(const TContentLineReader &) = delete;

    void Feed(std::string_view bytes);
    // The end of the bytes: a last line without a line end is given.
    void Finish();

    // The bytes are UTF-16: the lines are given in UTF-8, and so are their
    // values, whatever a CHARSET says.
    bool utf16() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// Each content line of a whole text, raw bytes kept (a server's vCard, whose
// lines a change must keep byte for byte).
void EachContentLine(std::string_view text, const TContentLineReader::TVisit &visit);

// A value's text in UTF-8: quoted-printable undone and the charset read
// (the parameters', the system's converter for any other named one, or the
// guess for none). Escapes stay. Keeps its texts' room and a few of the
// system's converters from one value to the next.
class TVCardValueDecoder {
public:
    TVCardValueDecoder();
    ~TVCardValueDecoder();
    TVCardValueDecoder(const TVCardValueDecoder &) = delete;
    TVCardValueDecoder &operator=(const TVCardValueDecoder &) = delete;

    // utf8: the value is UTF-8 already (a UTF-16 file). guessed is set when
    // letters had to be guessed (no charset named and the bytes are not
    // UTF-8, or a charset this system does not know). What the charset does
    // not allow becomes U+FFFD. The text lasts until the next call.
    const std::string &Text(std::string_view value, const TVCardParameters &parameters, bool utf8,
                            bool &guessed);

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// A text value's escapes undone, after text: \n (or \N) a line break, \,
// \; \\ the sign itself; any other backslash stays as it is.
void AppendVCardUnescaped(std::string &text, std::string_view value);
void AssignVCardUnescaped(std::string &text, std::string_view value);

// Each piece of a value between separators that are not escaped, escapes
// kept, in turn ('\0' for a value that has no list).
template<typename TVisit>
void EachVCardUnescaped(std::string_view value, char separator, TVisit visit)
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
    visit(value.substr(start < value.size() ? start : value.size()));
}

// The first components of a structured value (N has 5, ADR 7), escapes
// kept; any after them are left out.
struct TVCardComponents {
    std::array<std::string_view, 7> parts{};

    explicit TVCardComponents(std::string_view value)
    {
        std::size_t k = 0;
        EachVCardUnescaped(value, ';', [&](std::string_view part) {
            if (k < parts.size())
                parts[k++] = part;
        });
    }
};

} // namespace cardstore
