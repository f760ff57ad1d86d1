// What the code page conversion does the same way on every system.
#include "platform.h"

namespace cardstore::platform {

std::string TAnsiEncoder::Convert(std::string_view utf8)
{
    std::string result;
    Append(utf8, result);
    return result;
}

std::string Utf8ToAnsi(std::string_view utf8) { return TAnsiEncoder().Convert(utf8); }

} // namespace cardstore::platform
