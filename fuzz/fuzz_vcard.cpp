// Fuzz target for the vCard reader. The first byte of the input sets the
// size of the pieces the rest is fed in (1..64 bytes, or all at once for 0);
// the rest is the file. Checks: the same contacts whatever the pieces, every
// field valid UTF-8 without control characters and of bounded size, and the
// cut between whole characters. Then the trash: the cards that the first
// contacts make, and the input's first 443 bytes taken as a card whatever
// they hold, come back from their trash text byte for byte, with their
// numbers and times; and the input read as a trash lists no empty card.
//
// Built with clang, -fsanitize=fuzzer,address,undefined, it is a libFuzzer
// program; with any other compiler replay_main.cpp runs it on given inputs.

#include "cardimport.h"
#include "fuzzcheck.h"
#include "trash.h"
#include "utf8scan.h"
#include "vcardread.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace cardstore;

namespace {

// A content line is kept up to 64 KiB; UTF-8 of Latin-1 takes twice as many
// bytes, U+FFFD three times, and categories join several lines.
constexpr std::size_t MaxFieldBytes = std::size_t{8} << 16;

void CheckField(const std::string &text)
{
    FUZZ_CHECK(text.size() <= MaxFieldBytes);
    fuzzcheck::CheckUtf8(text, true);
    for (std::size_t room :
         {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{30}, std::size_t{50}}) {
        const std::size_t fits = FitWholeCharacters(text, room);
        FUZZ_CHECK(fits <= room || fits == text.size());
        FUZZ_CHECK(fits <= text.size());
        FUZZ_CHECK(fits == text.size() || (static_cast<unsigned char>(text[fits]) & 0xC0) != 0x80);
    }
}

// The card a contact makes never holds a cut mail or number: each is whole
// in its field, or not there and told (moved into the comment or left out).
void CheckCard(const TContact &contact)
{
    std::vector<TFieldNote> notes;
    const TCard card = CardOfContact(contact, FitWholeCharacters, &notes);
    for (std::size_t i = 1; i < notes.size(); ++i)
        FUZZ_CHECK(notes[i - 1].field <= notes[i].field);
    // The note of a field: 0 none, else its kind + 1.
    const auto noted = [&notes](TCardField f) {
        for (const TFieldNote &note : notes)
            if (note.field == f)
                return static_cast<int>(note.kind) + 1;
        return 0;
    };
    for (TCardField f : AllFields) {
        const std::string stored = GetCardField(card, f);
        const std::string &whole = contact.field(f);
        if (f >= cfTel1) {
            if (stored != whole) {
                FUZZ_CHECK(stored.empty());
                const int kind = noted(f);
                FUZZ_CHECK(kind == fnMovedToComment + 1 || kind == fnLeftOut + 1);
                if (kind == fnMovedToComment + 1)
                    FUZZ_CHECK(GetCardField(card, cfCommentaire).find(whole) != std::string::npos);
            }
        } else if (f != cfCommentaire) {
            FUZZ_CHECK(stored == whole ||
                       (noted(f) == fnCut + 1 && whole.compare(0, stored.size(), stored) == 0));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto [piece, bytes] = fuzzcheck::PiecedInput(data, size);

    std::vector<TContact> whole;
    const TVCardScan scan = ReadVCards(bytes, [&](const TContact &contact) { whole.push_back(contact); });
    FUZZ_CHECK(scan.contacts == static_cast<int>(whole.size()));
    FUZZ_CHECK(scan.sawVCard || (scan.contacts == 0 && scan.brokenOff == 0));
    for (const TContact &contact : whole) {
        for (const std::string &field : contact.fields)
            CheckField(field);
        CheckCard(contact);
    }

    std::size_t given = 0;
    TVCardReader reader([&](const TContact &contact) {
        FUZZ_CHECK(given < whole.size());
        FUZZ_CHECK(contact.fields == whole[given].fields);
        FUZZ_CHECK(contact.overflow == whole[given].overflow);
        FUZZ_CHECK(contact.guessed == whole[given].guessed);
        ++given;
    });
    fuzzcheck::FeedInPieces(bytes, piece, [&](std::string_view part) { reader.Feed(part); });
    reader.Finish();
    FUZZ_CHECK(given == whole.size());
    FUZZ_CHECK(reader.brokenOff() == scan.brokenOff);

    std::vector<TTrashCard> cards;
    const auto add = [&cards](const TCard &card) {
        if (IsCardEmpty(card))
            return;
        TTrashCard left;
        left.card = card;
        left.number = static_cast<int>(cards.size()) + 1;
        left.removed = 1799755200 + static_cast<std::int64_t>(cards.size()) * 61;
        cards.push_back(left);
    };
    for (std::size_t i = 0; i < whole.size() && i < 4; ++i)
        add(CardOfContact(whole[i], FitWholeCharacters));
    if (bytes.size() >= static_cast<std::size_t>(CardSize)) {
        TCard raw;
        std::memcpy(raw.bytes.data(), bytes.data(), static_cast<std::size_t>(CardSize));
        add(raw);
    }
    const TTrashRead back = ReadTrashText(TrashText(cards));
    FUZZ_CHECK(back.state == TTrashState::Read);
    FUZZ_CHECK(back.brokenOff == 0 && back.emptyContacts == 0);
    FUZZ_CHECK(back.cards.size() == cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const TTrashCard &card = back.cards[cards.size() - 1 - i]; // newest first
        FUZZ_CHECK(card.card.bytes == cards[i].card.bytes);
        FUZZ_CHECK(card.number == cards[i].number);
        FUZZ_CHECK(card.removed == cards[i].removed);
    }
    for (const TTrashCard &card : ReadTrashText(bytes).cards)
        FUZZ_CHECK(!IsCardEmpty(card.card) && card.number >= 0 && card.number <= CardCount);
    return 0;
}
