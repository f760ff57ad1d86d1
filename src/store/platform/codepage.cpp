// What the code page conversion does the same way on every system.
#include "platform.h"
#include "utf8scan.h"

namespace cardstore::platform {

std::string TAnsiEncoder::Convert(std::string_view utf8)
{
    std::string result;
    Append(utf8, result);
    return result;
}

void TAnsiEncoder::Append(std::string_view utf8, std::string &out)
{
    // ASCII is the same in every ANSI code page.
    if (AsciiPrefix(utf8) == utf8.size())
        out += utf8;
    else
        AppendConverted(utf8, out);
}

std::string Utf8ToAnsi(std::string_view utf8) { return TAnsiEncoder().Convert(utf8); }

} // namespace cardstore::platform
