// The ANSI code page on Windows: the system's own conversion.
#include "platform.h"
#include "utf8scan.h"
#include "win32_wide.h"

namespace cardstore::platform {

// Valid UTF-8 only (the caller checks it), so MultiByteToWideChar replaces
// nothing; WideCharToMultiByte with no flags does the system's best fit and
// puts the code page's default character for what has none.
class TAnsiEncoder::TConverter {
public:
    void Append(std::string_view run, std::string &out) const
    {
        const std::wstring wide = Wide(run);
        // A character past U+FFFF is two UTF-16 units, and WideCharToMultiByte
        // gives a default character for each: "x??y" for "x😀y". No ANSI code
        // page has such a character but UTF-8, so elsewhere it is one '?'.
        std::size_t start = 0;
        for (std::size_t at = 0; at < wide.size(); ++at) {
            if (!IS_HIGH_SURROGATE(wide[at]))
                continue;
            AppendUnits(std::wstring_view(wide).substr(start, at - start), out);
            if (m_codePage == CP_UTF8)
                AppendUnits(std::wstring_view(wide).substr(at, 2), out);
            else
                out += '?';
            ++at; // the low half, converted with the high one
            start = at + 1;
        }
        if (start < wide.size())
            AppendUnits(std::wstring_view(wide).substr(start), out);
    }

private:
    void AppendUnits(std::wstring_view wide, std::string &out) const
    {
        if (wide.empty())
            return;
        const int wideLength = static_cast<int>(wide.size());
        const int length =
            WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
        if (length <= 0) {
            out.append(wide.size(), '?');
            return;
        }
        std::string ansi(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
        out += ansi;
    }

    const UINT m_codePage = GetACP();
};

TAnsiEncoder::TAnsiEncoder() = default;
TAnsiEncoder::~TAnsiEncoder() = default;

void TAnsiEncoder::AppendConverted(std::string_view utf8, std::string &out)
{
    if (!m_converter)
        m_converter = std::make_unique<TConverter>();

    // Invalid pieces are settled here, the same way on every system; only
    // runs of valid UTF-8 reach the system's converter.
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        TSequence sequence{0, true};
        while (at < utf8.size()) {
            if (static_cast<unsigned char>(utf8[at]) < 0x80) {
                at += AsciiPrefix(utf8.substr(at)); // ASCII is always valid
                continue;
            }
            sequence = NextSequence(utf8.substr(at));
            if (!sequence.valid)
                break;
            at += sequence.length;
        }
        if (at > start)
            m_converter->Append(utf8.substr(start, at - start), out);
        if (at < utf8.size()) {
            out += '?';
            at += sequence.length;
        }
    }
}

} // namespace cardstore::platform
