// Scanning UTF-8, one sequence at a time, and the ASCII runs that need no
// care at all: for the code page conversion of the CSV export, and for the
// vCard writer and reader. Portable code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cardstore {

// One UTF-8 sequence at the start of text: a whole valid character, or the
// longest start of one that is not followed as it must be (a lone
// continuation byte, an overlong form, a surrogate, a character cut by the
// end of the field). Each invalid piece stands for one replacement (a '?'
// in the code page, as Windows does; U+FFFD in a vCard).
struct TSequence {
    std::size_t length;
    bool valid;
};
TSequence NextSequence(std::string_view text);

// The sequence at the start of text appended to out as it is, or U+FFFD
// when it is not valid; how many bytes of text it took.
std::size_t AppendUtf8Sequence(std::string_view text, std::string &out);

// How many bytes at the start of text are ASCII, eight at a time: most of
// what the export converts is ASCII.
std::size_t AsciiPrefix(std::string_view text);

// How many of the 8 bytes at text are ASCII before the first that is not.
std::size_t AsciiBytesOf8(const char *text);

// U+FFFD REPLACEMENT CHARACTER in UTF-8: what stands for each piece of a
// text that its encoding makes no letter of.
constexpr std::string_view Utf8Replacement = "\xEF\xBF\xBD";
// The byte-order mark that some programs write at the start of UTF-8.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The code point of a byte of Windows-1252: Latin-1's but for the letters
// and signs it puts at 0x80..0x9F; 0 for the five bytes it leaves empty.
char32_t Windows1252CodePoint(unsigned char byte);

// UTF-16 made UTF-8, in pieces of any size: a unit or a surrogate pair may
// be cut between pieces. Each surrogate without its other half, and a last
// byte without its pair, becomes U+FFFD.
class TUtf16Decoder {
public:
    explicit TUtf16Decoder(bool bigEndian)
        : m_bigEndian(bigEndian)
    { }

    // The UTF-8 of the next bytes, after out; how many U+FFFD it wrote.
    int Append(std::string_view bytes, std::string &out);
    // The end of the bytes: what waits for its other half is replaced.
    int Finish(std::string &out);

private:
    bool m_bigEndian;
    int m_oddByte = -1;  // a unit's first byte, its second not yet come
    char32_t m_high = 0; // a pair's first unit, its second not yet come
};

// The UTF-8 of one code point (below 0x110000) appended to out: what every
// reader that decodes another encoding writes.
void AppendCodePoint(char32_t code, std::string &out);

} // namespace cardstore
