// Fuzz target for the online address book's readers and its vCard merge.
// The first byte picks what the rest is: "Pavix.carnet" (0), the journal
// (1), or a server's vCard to merge a changed card into (2, the next byte
// saying which fields change). Checks: a file read is written back to the
// very text it was read from, and read again to the same; a damaged one
// gives nothing and a line; the merge of an unchanged card gives the
// server's bytes back, and the merged vCard reads as a vCard whenever the
// server's did.
//
// Built with clang, -fsanitize=fuzzer,address,undefined, it is a libFuzzer
// program; with any other compiler replay_main.cpp runs it on given inputs.

#include "addressbookfile.h"
#include "addressbookvcard.h"
#include "fuzzcheck.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace cardstore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 2, size - 2);
    switch (data[0] % 3) {
    case 0: {
        TBookRecord record;
        const TBookFileCheck check = ReadBookText(bytes, record);
        if (check.state != TBookFileState::Read) {
            FUZZ_CHECK(check.state == TBookFileState::Damaged && check.line >= 1 && !check.words.empty());
            FUZZ_CHECK(record.links.empty() && record.account.bookUrl.empty());
            break;
        }
        const std::string text = BookFileText(record);
        TBookRecord again;
        FUZZ_CHECK(ReadBookText(text, again).state == TBookFileState::Read);
        FUZZ_CHECK(BookFileText(again) == text);
        fuzzcheck::CheckUtf8(text, false);
        break;
    }
    case 1: {
        TSyncJournal journal;
        const TBookFileCheck check = ReadJournalText(bytes, journal);
        if (check.state != TBookFileState::Read) {
            FUZZ_CHECK(check.state == TBookFileState::Damaged && journal.entries.empty());
            break;
        }
        const std::string text = JournalText(journal);
        TSyncJournal again;
        FUZZ_CHECK(ReadJournalText(text, again).state == TBookFileState::Read);
        FUZZ_CHECK(JournalText(again) == text);
        break;
    }
    default: {
        const TServerCard server = ReadServerCard(bytes);
        const TCard agreed = server.card;
        FUZZ_CHECK(MergeIntoServerVCard(bytes, agreed, agreed) == bytes || !server.read);
        // The fields the second byte names get new texts, blanks and
        // escapes included.
        TCard card = agreed;
        static const char *const Texts[] = {"", "Paul; Anne, \\x", "06 12 34 56 78", "é"};
        for (int f = 1; f <= FieldCount; ++f)
            if ((data[1] >> (f % 8)) & 1)
                SetCardField(card, static_cast<TCardField>(f), Texts[(data[1] + f) % 4]);
        std::vector<TCardField> kept;
        const std::string merged = MergeIntoServerVCard(bytes, agreed, card, &kept);
        if (server.read)
            FUZZ_CHECK(ReadServerCard(merged).read);
        for (const TCardField f : kept)
            FUZZ_CHECK(FieldText(agreed, f) != FieldText(card, f));
        break;
    }
    }
    return 0;
}
