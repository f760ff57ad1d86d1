// Named charsets outside Windows: iconv, to UTF-8.
#include "charset.h"
#include "utf8scan.h"

#include <cerrno>
#include <iconv.h>

namespace cardstore::platform {

namespace {
const iconv_t NoIconv = reinterpret_cast<iconv_t>(-1);
} // namespace

class TCharsetDecoder::TSystem {
public:
    explicit TSystem(std::string_view name)
    {
        if (PlainCharsetName(name))
            m_iconv = iconv_open("UTF-8", std::string(name).c_str());
    }
    ~TSystem()
    {
        if (m_iconv != NoIconv)
            iconv_close(m_iconv);
    }
    TSystem(const TSystem &) = delete;
    TSystem &operator=(const TSystem &) = delete;

    bool known() const { return m_iconv != NoIconv; }

    void Append(std::string_view bytes, std::string &out)
    {
        if (!known())
            return;
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        m_input.assign(bytes); // iconv wants a non-const input pointer
        char *in = m_input.data();
        std::size_t inLeft = m_input.size();
        // Four bytes of UTF-8 at most for each byte in, and a reset's bytes.
        m_buffer.resize(inLeft * 4 + 16);
        while (inLeft > 0) {
            char *outAt = m_buffer.data();
            std::size_t outLeft = m_buffer.size();
            const std::size_t result = iconv(m_iconv, &in, &inLeft, &outAt, &outLeft);
            const int error = errno;
            out.append(m_buffer.data(), static_cast<std::size_t>(outAt - m_buffer.data()));
            if (result != static_cast<std::size_t>(-1))
                break;
            if (error == E2BIG)
                continue;
            // A byte the charset makes nothing of (EILSEQ), or a sequence
            // cut by the end of the value (EINVAL): one U+FFFD, then on.
            out += Utf8Replacement;
            ++in;
            --inLeft;
            iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        }
    }

private:
    iconv_t m_iconv = NoIconv;
    std::string m_input;
    std::string m_buffer;
};

TCharsetDecoder::TCharsetDecoder(std::string_view name)
    : m_system(std::make_unique<TSystem>(name))
{ }

TCharsetDecoder::~TCharsetDecoder() = default;

bool TCharsetDecoder::known() const { return m_system->known(); }

void TCharsetDecoder::Append(std::string_view bytes, std::string &out) { m_system->Append(bytes, out); }

} // namespace cardstore::platform
