// What the fuzz targets share: a failed check is a crash, which is what the
// fuzzer looks for; the UTF-8 check of a text the readers give; and the
// input's first byte read as the size of the pieces the rest is fed in.
#pragma once

#include "utf8scan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)

namespace fuzzcheck {

// Every character of text whole, valid UTF-8; with noControls, none of
// them a control character either.
inline void CheckUtf8(const std::string &text, bool noControls)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (noControls)
            FUZZ_CHECK(c >= 32 && c != 127);
        const cardstore::TSequence sequence = cardstore::NextSequence(std::string_view(text).substr(at));
        FUZZ_CHECK(sequence.valid);
        at += sequence.length;
    }
}

// A reader's input: the first byte sets the size of the pieces (1..64
// bytes, or all at once for 0), the rest is the file. size is at least 1.
struct TPiecedInput {
    std::size_t piece;
    std::string_view bytes;
};

inline TPiecedInput PiecedInput(const std::uint8_t *data, std::size_t size)
{
    return {data[0] == 0 ? size : 1 + data[0] % 64u,
            std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1)};
}

// Feeds bytes to feed in pieces of the given size.
template<typename TFeed>
void FeedInPieces(std::string_view bytes, std::size_t piece, TFeed &&feed)
{
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        feed(bytes.substr(at, piece));
}

} // namespace fuzzcheck
