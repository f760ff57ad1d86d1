/*
 * Tells valid UTF-8 from broken, runs over ASCII in eight-byte words, and turns UTF-16 and
 * Windows-1252 into UTF-8 or code points. NextSequence sets the rule for what is valid; it takes
 * at least one byte even when it refuses, so a loop that advances by its length ends on broken
 * text too. Only TUtf16Decoder keeps state between calls: its pieces go to Append in order, then
 * Finish once after the last.
 */
#include "utf8scan.h"

#include <cstdint>
#include <cstring>

namespace cardstore {

// The text must hold at least one byte: the lead is read without a look at the size.
TSequence NextSequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, true};

    std::size_t following = 0;
    unsigned char low = 0x80; // allowed range of the byte after the lead
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, so they fall to the last branch, as lone
    // continuation bytes and F5 and above do.
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead == 0xE0) {
        following = 2;
        low = 0xA0; // below is an overlong form
    } else if (lead == 0xED) {
        following = 2;
        high = 0x9F; // above are the UTF-16 surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        following = 2;
    } else if (lead == 0xF0) {
        following = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        following = 3;
    } else if (lead == 0xF4) {
        following = 3;
        high = 0x8F; // above is past U+10FFFF
    } else {
        return {1, false};
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < following; ++k) {
        // The byte that breaks the sequence is not counted, so the next call looks at it afresh:
        // E2 82 41 gives length 2, not valid, and 41 is then read as a letter of its own.
        if (length >= text.size() || byte(length) < low || byte(length) > high)
            return {length, false};
        // Only the byte after the lead can have a narrower range.
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return {length, true};
}

std::size_t AppendUtf8Sequence(std::string_view text, std::string &out)
{
    const TSequence sequence = NextSequence(text);
    if (sequence.valid)
        out.append(text.data(), sequence.length);
    else
        out += Utf8Replacement;
    return sequence.length;
}

std::size_t AsciiPrefix(std::string_view text)
{
    constexpr std::uint64_t Tops = 0x8080808080808080ull;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        // The word with a byte above 7F is not skipped: the loop below finds where in it the run
        // stops, and also takes a tail shorter than eight bytes.
        if (word & Tops)
            break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

std::size_t AsciiBytesOf8(const char *text)
{
    std::uint64_t word;
    std::memcpy(&word, text, 8);
    const std::uint64_t tops = word & 0x8080808080808080ull;
    // __builtin_ctzll is undefined for 0, so that case leaves first. With the first non-ASCII byte
    // at index 3, the lowest bit set is 31, and 31 / 8 gives 3.
    if (tops == 0)
        return 8;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<std::size_t>(__builtin_ctzll(tops)) / 8; // the first byte is the lowest
#else
    std::size_t n = 0;
    while (static_cast<unsigned char>(text[n]) < 0x80)
        ++n;
    return n;
#endif
}

char32_t Windows1252CodePoint(unsigned char byte)
{
    static constexpr char16_t High[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    // Byte 0 gives 0 as well, so a result of 0 means an empty place only for bytes from 0x80 up.
    return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte;
}

int TUtf16Decoder::Append(std::string_view bytes, std::string &out)
{
    int replaced = 0;
    for (const char byte : bytes) {
        if (m_oddByte < 0) {
            m_oddByte = static_cast<unsigned char>(byte);
            continue;
        }
        const auto first = static_cast<char32_t>(m_oddByte);
        const auto second = static_cast<char32_t>(static_cast<unsigned char>(byte));
        m_oddByte = -1;
        const char32_t unit = m_bigEndian ? (first << 8) | second : first | (second << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_high != 0) {
                out += Utf8Replacement;
                ++replaced;
            }
            m_high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (m_high != 0) {
                // D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendCodePoint(0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00), out);
            } else {
                out += Utf8Replacement;
                ++replaced;
            }
            m_high = 0;
        } else {
            // The half left alone is replaced before this unit is written, which keeps the order
            // of the text.
            if (m_high != 0) {
                out += Utf8Replacement;
                ++replaced;
            }
            m_high = 0;
            AppendCodePoint(unit, out);
        }
    }
    return replaced;
}

int TUtf16Decoder::Finish(std::string &out)
{
    int replaced = 0;
    if (m_high != 0) {
        out += Utf8Replacement;
        ++replaced;
    }
    if (m_oddByte >= 0) {
        out += Utf8Replacement;
        ++replaced;
    }
    // Cleared so that the decoder can start on another text.
    m_high = 0;
    m_oddByte = -1;
    return replaced;
}

// The code is not checked: a surrogate would be written as three bytes that NextSequence refuses.
// E9 gives C3 A9.
void AppendCodePoint(char32_t code, std::string &out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace cardstore
