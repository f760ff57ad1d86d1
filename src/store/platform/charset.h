// Text in a charset that a file names (CHARSET=KOI8-R) to UTF-8, by the
// system's own converter: iconv outside Windows, MultiByteToWideChar on
// Windows. Address books write many charsets, and the system knows far more
// of them than any table kept here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace cardstore::platform {

class TCharsetDecoder {
public:
    // name as the file gives it, in any case; a name the system does not
    // know (or one that is no charset's name at all) leaves it unknown.
    explicit TCharsetDecoder(std::string_view name);
    ~TCharsetDecoder();
    TCharsetDecoder(const TCharsetDecoder &) = delete;
    TCharsetDecoder &operator=(const TCharsetDecoder &) = delete;

    bool known() const;
    // bytes in UTF-8 after out; each byte (or sequence) the charset makes no
    // character of becomes U+FFFD. Nothing when the charset is unknown.
    void Append(std::string_view bytes, std::string &out);

private:
    class TSystem;
    std::unique_ptr<TSystem> m_system;
};

// Whether a name may be handed to the system's converter: letters, digits
// and "-_.:" only, at most 40 of them (iconv reads "//" in a name as
// options of its own).
inline bool PlainCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    for (char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == ':';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace cardstore::platform
