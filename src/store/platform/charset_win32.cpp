// Named charsets on Windows: the name's code page, MultiByteToWideChar, then
// UTF-8.
#include "charset.h"
#include "text.h"
#include "utf8scan.h"
#include "win32_wide.h"

#include <cstdlib>
#include <cstring>

namespace cardstore::platform {

namespace {

// The name without case, blanks, "-", "_" or ".": "ISO-8859-15", "iso8859_15"
// and "ISO_8859-15" are one name.
std::string Folded(std::string_view name)
{
    std::string folded;
    for (char c : name)
        if (c != '-' && c != '_' && c != '.' && c != ':' && c != ' ')
            folded += AsciiUpper(c);
    return folded;
}

bool StartsWith(const std::string &text, const char *start)
{
    return text.compare(0, std::strlen(start), start) == 0;
}

// The number after start, when the rest is digits only; 0 otherwise.
UINT NumberAfter(const std::string &text, const char *start)
{
    if (!StartsWith(text, start))
        return 0;
    const std::string rest = text.substr(std::strlen(start));
    if (rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<UINT>(std::strtoul(rest.c_str(), nullptr, 10));
}

// The code page of the names iconv knows that address books write.
UINT CodePageNamed(std::string_view name)
{
    const std::string folded = Folded(name);
    static const struct {
        const char *name;
        UINT codePage;
    } named[] = {
        {"MACINTOSH", 10000}, {"MAC", 10000},       {"MACROMAN", 10000}, {"XMACROMAN", 10000},
        {"KOI8R", 20866},     {"KOI8U", 21866},     {"SHIFTJIS", 932},   {"SJIS", 932},
        {"GB2312", 936},      {"GBK", 936},         {"BIG5", 950},       {"EUCKR", 949},
        {"EUCJP", 20932},     {"ISO2022JP", 50220}, {"GB18030", 54936},  {"UTF7", 65000},
        {"LATIN2", 28592},    {"LATIN9", 28605},    {"USASCII", 20127},  {"TIS620", 874},
    };
    for (const auto &entry : named)
        if (folded == entry.name)
            return entry.codePage;
    // ISO-8859-n is 28590 + n (ISO-8859-15 is 28605).
    if (const UINT part = NumberAfter(folded, "ISO8859"))
        return part >= 1 && part <= 16 ? 28590 + part : 0;
    for (const char *prefix : {"WINDOWS", "CP", "IBM", "MSCP"})
        if (const UINT codePage = NumberAfter(folded, prefix))
            return codePage;
    return 0;
}

} // namespace

class TCharsetDecoder::TSystem {
public:
    explicit TSystem(std::string_view name)
    {
        if (!PlainCharsetName(name))
            return;
        const UINT codePage = CodePageNamed(name);
        if (codePage != 0 && IsValidCodePage(codePage))
            m_codePage = codePage;
    }

    bool known() const { return m_codePage != 0; }

    void Append(std::string_view bytes, std::string &out) const
    {
        if (!known() || bytes.empty())
            return;
        const int size = static_cast<int>(bytes.size());
        // No flags: what the code page makes no character of becomes its
        // default character, U+FFFD for the multi-byte ones.
        const int length = MultiByteToWideChar(m_codePage, 0, bytes.data(), size, nullptr, 0);
        if (length <= 0) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                out += Utf8Replacement;
            return;
        }
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(m_codePage, 0, bytes.data(), size, wide.data(), length);
        out += Narrow(wide);
    }

private:
    UINT m_codePage = 0;
};

TCharsetDecoder::TCharsetDecoder(std::string_view name)
    : m_system(std::make_unique<TSystem>(name))
{ }

TCharsetDecoder::~TCharsetDecoder() = default;

bool TCharsetDecoder::known() const { return m_system->known(); }

void TCharsetDecoder::Append(std::string_view bytes, std::string &out) { m_system->Append(bytes, out); }

} // namespace cardstore::platform
