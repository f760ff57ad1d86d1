// The two files the online address book keeps beside the card file:
// "Pavix.carnet" (the account and each card's link with its contact) and
// "Pavix-carnet.journal" (the contacts as the last sync found them, for its
// undo). Both are UTF-8 text of Pavix's own, one field a line, written
// whole through platform::SaveFile and read in bounded memory; a file that
// is not as Pavix writes it is refused whole (Damaged), never half used.
#pragma once

#include "addressbook.h"
#include "card.h"
#include "cardhistory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// Where a linked card stands in the data file as last written or read.
enum class TSavedPlace {
    Card,    // at savedCard, its 443 bytes there checked by savedCheck
    Left,    // it was in the data file and was saved deleted or emptied: deleted in Pavix
    Unsaved, // never in the data file (read from the server, not saved since): a restart
             // forgets the link, and the contact is new to Pavix again
};

// One card's link with its contact.
struct TBookLink {
    std::uint32_t id = 0; // the card's identity in this session (cardhistory.h), 0 when it has none
    std::string uid;
    std::string href;
    std::string etag; // as last agreed, quotes kept; "" when unknown (a 412 on a new contact)
    TCard agreed;     // the card as last agreed with the server
    TSavedPlace saved = TSavedPlace::Unsaved;
    int savedCard = 0;
    std::uint64_t savedCheck = 0;
    // Agreed after the card was last saved: the data file holds an older
    // card than agreed (a sync before "Sauver"). A restart without saving
    // then takes the contact as changed on the server, never the file's
    // older card as changed in Pavix.
    bool fileOlder = false;
    // A new contact sent (or about to be) and not yet confirmed by the
    // server: not listed, it is written again, not taken as deleted there.
    bool pending = false;
};

struct TBookRecord {
    TBookAccount account;
    std::vector<TBookLink> links;
};

// A check of a card's 443 bytes (FNV-1a, 64 bits): tells whether the data
// file still holds at a place the card a link was written with.
std::uint64_t CardCheck(const TCard &card);

// Bounds of what is read: "Pavix.carnet" holds at most two links a card
// (the cards and the contacts whose cards left), each well under 4 KB.
inline constexpr std::size_t MaxBookFileBytes = std::size_t(16) << 20;
inline constexpr std::size_t MaxBookValueBytes = 4096;

std::string BookFileText(const TBookRecord &record);
// Reads text into record (emptied first); on Damaged, record is empty.
TBookFileCheck ReadBookText(std::string_view text, TBookRecord &record);
// The file at path (Missing: record empty).
TBookFileCheck ReadBookFile(const std::string &path, TBookRecord &record);
TFileResult WriteBookFile(const std::string &path, const TBookRecord &record);

// --- The journal -------------------------------------------------------------------------
// One change the last sync made on the server, as it found the contact.
struct TJournalEntry {
    std::string href;
    bool existed = false; // the contact was there (etagBefore, vcardBefore)
    std::string etagBefore;
    std::string vcardBefore;
    TServerVerb verb = TServerVerb::Put;
    std::string body; // Put: what was sent
    // Once the server answered: whether it did it, and the contact's ETag
    // after it ("" when the server gave none, or no answer came).
    bool done = false;
    std::string etagAfter;
};

struct TSyncJournal {
    std::int64_t when = 0; // seconds since 1970 UTC
    std::vector<TJournalEntry> entries;
};

inline constexpr std::size_t MaxJournalBytes = std::size_t(256) << 20;

std::string JournalText(const TSyncJournal &journal);
TBookFileCheck ReadJournalText(std::string_view text, TSyncJournal &journal);
TBookFileCheck ReadJournalFile(const std::string &path, TSyncJournal &journal);
TFileResult WriteJournalFile(const std::string &path, const TSyncJournal &journal);

} // namespace cardstore

namespace cardstore {

// What a card session keeps of the online address book (cardsession.h).
struct TSessionBook {
    std::string path;        // "Pavix.carnet"
    std::string journalPath; // "Pavix-carnet.journal"
    TBookFileCheck check;    // as read at the last load
    TBookRecord record;      // the account, and the links by the cards' identities
    // A carnet was found or made: each save writes it. Never while it is
    // damaged or could not be read.
    bool inUse = false;
    // The identities of the data file's cards as last read or written.
    TCardIdentities savedIds{};
    // The journal of the last sync, once read or written.
    TSyncJournal journal;
    TBookFileCheck journalCheck;
    bool journalRead = false;
    // The plans made, and the last one applied: a plan applied twice would
    // read its contacts twice.
    std::uint64_t plans = 0;
    std::uint64_t applied = 0;

    bool Writable() const
    {
        return check.state == TBookFileState::Missing || check.state == TBookFileState::Read;
    }
};

} // namespace cardstore
