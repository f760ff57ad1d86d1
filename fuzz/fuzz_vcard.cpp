// Fuzz target for the vCard reader. The first byte of the input sets the
// size of the pieces the rest is fed in (1..64 bytes, or all at once for 0);
// the rest is the file. Checks: the same contacts whatever the pieces, every
// field valid UTF-8 without control characters and of bounded size, and the
// cut between whole characters.
//
// Built with clang, -fsanitize=fuzzer,address,undefined, it is a libFuzzer
// program; with any other compiler replay_main.cpp runs it on given inputs.

#include "utf8scan.h"
#include "vcardread.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (false)

// A content line is kept up to 64 KiB; UTF-8 of Latin-1 takes twice as many
// bytes, U+FFFD three times, and categories join several lines.
constexpr std::size_t MaxFieldBytes = std::size_t{8} << 16;

void CheckField(const std::string &text)
{
    FUZZ_CHECK(text.size() <= MaxFieldBytes);
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        FUZZ_CHECK(c >= 32 && c != 127);
        const TSequence sequence = NextSequence(std::string_view(text).substr(at));
        FUZZ_CHECK(sequence.valid);
        at += sequence.length;
    }
    for (std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{30}, std::size_t{50}}) {
        const std::size_t fits = FitWholeCharacters(text, room);
        FUZZ_CHECK(fits <= room || fits == text.size());
        FUZZ_CHECK(fits <= text.size());
        FUZZ_CHECK(fits == text.size() || (static_cast<unsigned char>(text[fits]) & 0xC0) != 0x80);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] == 0 ? size : 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

    std::vector<TContact> whole;
    const TVCardScan scan = ReadVCards(bytes, [&](const TContact &contact) { whole.push_back(contact); });
    FUZZ_CHECK(scan.contacts == static_cast<int>(whole.size()));
    FUZZ_CHECK(scan.sawVCard || (scan.contacts == 0 && scan.brokenOff == 0));
    for (const TContact &contact : whole)
        for (const std::string &field : contact.fields)
            CheckField(field);

    std::size_t given = 0;
    TVCardReader reader([&](const TContact &contact) {
        FUZZ_CHECK(given < whole.size());
        FUZZ_CHECK(contact.fields == whole[given].fields);
        FUZZ_CHECK(contact.overflow == whole[given].overflow);
        ++given;
    });
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        reader.Feed(bytes.substr(at, piece));
    reader.Finish();
    FUZZ_CHECK(given == whole.size());
    FUZZ_CHECK(reader.brokenOff() == scan.brokenOff);
    return 0;
}
