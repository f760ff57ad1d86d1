// The ANSI code page outside Windows: Windows-1252 through iconv.
#include "platform.h"
#include "utf8scan.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <iconv.h>
#include <locale.h>

namespace cardstore::platform {

// Windows-1252 through iconv. The transliteration tables come from the
// LC_CTYPE of the calling thread, and under the plain "C" locale glibc turns
// even "ā" into "?", so the conversion runs under C.UTF-8 whatever the
// user's locale is. Loading that locale is what makes the set-up slow, so it
// waits for the first character that needs iconv at all.
class TAnsiEncoder::TConverter {
public:
    TConverter() = default;
    ~TConverter()
    {
        if (m_iconv != NoIconv)
            iconv_close(m_iconv);
        if (m_locale != static_cast<locale_t>(0))
            freelocale(m_locale);
    }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // Any UTF-8, valid or not, in one pass. Windows-1252 is Latin-1 from
    // 0xA0 to 0xFF, so ASCII and U+00A0..U+00FF (the accented letters of
    // French cards) are written straight away, and each invalid piece
    // becomes '?' as TAnsiEncoder settles it everywhere; only the other
    // characters go through iconv, whose set-up and per-call cost made the
    // export slow.
    void Append(std::string_view text, std::string &out)
    {
        // Written in place: ASCII, a Latin-1 letter or a '?' never takes more
        // bytes than it comes from, and 8 bytes of slack let ASCII be copied
        // a word at a time.
        std::size_t written = out.size();
        out.resize(written + text.size() + 8);
        std::size_t pending = 0; // start of the characters waiting for iconv
        std::size_t at = 0;
        const auto flush = [&] {
            if (at > pending) {
                out.resize(written);
                AppendThroughIconv(text.substr(pending, at - pending), out);
                written = out.size();
                out.resize(written + (text.size() - at) + 8);
            }
        };
        while (at < text.size()) {
            // Most of a card is ASCII: copied a word at a time, the slack
            // taking the bytes after the last ASCII one.
            std::size_t ascii = 0;
            if (at + 8 <= text.size()) {
                ascii = AsciiBytesOf8(text.data() + at);
                if (ascii > 0) {
                    flush();
                    std::memcpy(out.data() + written, text.data() + at, 8);
                }
            } else {
                while (at + ascii < text.size() && static_cast<unsigned char>(text[at + ascii]) < 0x80)
                    ++ascii;
                if (ascii > 0) {
                    flush();
                    std::memcpy(out.data() + written, text.data() + at, ascii);
                }
            }
            if (ascii > 0) {
                written += ascii;
                pending = at += ascii;
                continue;
            }
            const auto lead = static_cast<unsigned char>(text[at]);
            const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
            if (((lead == 0xC2 && next >= 0xA0) || (lead == 0xC3 && next >= 0x80)) && next <= 0xBF) {
                flush();
                out[written++] = static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
                pending = at += 2;
                continue;
            }
            const TSequence sequence = NextSequence(text.substr(at));
            if (!sequence.valid) {
                flush();
                out[written++] = '?';
                pending = at += sequence.length;
                continue;
            }
            at += sequence.length; // joins the characters for iconv
        }
        flush();
        out.resize(written);
    }

private:
    void SetUp()
    {
        m_setUp = true;
        for (const char *name : {"C.UTF-8", "C.utf8"}) {
            m_locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
            if (m_locale != static_cast<locale_t>(0))
                break;
        }
        m_iconv = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
    }

    void AppendThroughIconv(std::string_view run, std::string &out)
    {
        if (!m_setUp)
            SetUp();
        if (m_iconv == NoIconv) {
            // No converter at all: keep what every code page shares.
            for (std::size_t at = 0; at < run.size(); at += NextSequence(run.substr(at)).length)
                out += static_cast<unsigned char>(run[at]) < 0x80 ? run[at] : '?';
            return;
        }
        // The thread's locale is switched only while iconv runs, so nothing
        // else the caller does sees C.UTF-8.
        const locale_t previous =
            m_locale != static_cast<locale_t>(0) ? uselocale(m_locale) : static_cast<locale_t>(0);
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        std::string input(run); // iconv wants a non-const input pointer
        char *in = input.data();
        std::size_t inLeft = input.size();
        std::string buffer(input.size() * 2 + 16, '\0');
        while (inLeft > 0) {
            char *outAt = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t result = iconv(m_iconv, &in, &inLeft, &outAt, &outLeft);
            const int error = errno;
            const std::size_t produced = static_cast<std::size_t>(outAt - buffer.data());
            out.append(buffer.data(), produced);
            if (result != static_cast<std::size_t>(-1))
                break;
            if (error == E2BIG) {
                if (produced == 0)
                    buffer.resize(buffer.size() * 2);
                continue;
            }
            // A character refused even with transliteration: the code page's
            // default character, then on with the next one.
            out += '?';
            const std::size_t skip = NextSequence(std::string_view(in, inLeft)).length;
            in += skip;
            inLeft -= skip;
        }
        if (previous != static_cast<locale_t>(0))
            uselocale(previous);
    }

private:
    static inline const iconv_t NoIconv = reinterpret_cast<iconv_t>(-1);
    bool m_setUp = false;
    locale_t m_locale = static_cast<locale_t>(0);
    iconv_t m_iconv = NoIconv;
};

TAnsiEncoder::TAnsiEncoder() = default;
TAnsiEncoder::~TAnsiEncoder() = default;

void TAnsiEncoder::AppendConverted(std::string_view utf8, std::string &out)
{
    if (!m_converter)
        m_converter = std::make_unique<TConverter>();
    // Windows-1252 is known here: the converter settles invalid pieces
    // itself, in the same pass as the conversion.
    m_converter->Append(utf8, out);
}

} // namespace cardstore::platform
