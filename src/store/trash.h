// The trash of deleted cards: "Pavix-corbeille.vcf" beside the data file.
// Every card that leaves the table (deleted, cleared, pasted over, replaced
// by a restore) is appended to it at the next save, before the data file is
// written, so that a card saved once is never lost to its user's own
// mistake: it stays there until the trash is emptied. Each card is a vCard
// 3.0 as the vCard export writes it, so that any address book reads the
// trash too, with three more lines: REV (when the card left the table),
// X-PAVIX-FICHE (its number then) and, only for a card whose vCard would not
// give back its very bytes (numbers after an empty one, bytes that are not
// UTF-8, blanks a reader trims), X-PAVIX-OCTETS, its 443 bytes in base64.
#pragma once

#include "card.h"
#include "filefault.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

inline constexpr const char *TrashFileName = "Pavix-corbeille.vcf";

// The trash beside the data file at path: the same folder.
std::string TrashFileOf(const std::string &dataPath);

// One card of the trash.
struct TTrashCard {
    TCard card;
    int number = 0;           // its number when it left the table; 0 when the trash does not say
    std::int64_t removed = 0; // when it left, in seconds since 1970-01-01 UTC; 0 when unknown
};

// The vCards of cards, in their order, as they are appended to the trash.
std::string TrashText(const std::vector<TTrashCard> &cards);

// REV's value for a time: "2027-01-12T09:30:05Z". A REV of another form is
// read back with ReadRevision: a date alone ("20270112", "2027-01-12") or a
// date and time, with or without separators, in UTC or with an offset.
std::string RevisionText(std::int64_t seconds);
// False when the text is no date of that form.
bool ReadRevision(std::string_view text, std::int64_t &seconds);

// How a card of the trash is listed after its date and number: "Ménard
// Paul" (Nom then Prénom), else its Désignation, else the first field that
// holds something, blanks around each left out.
std::string TrashCardName(const TCard &card);

enum class TTrashState {
    Missing,  // no trash yet (or the user deleted it): an empty trash
    Read,     // read to its end
    NotVCard, // something else than vCards stands under the name: it is left as it is
    NotRead,  // the file could not be opened or read to its end (fault says why)
};

struct TTrashRead {
    TTrashState state = TTrashState::Missing;
    TFileFault fault = ffNone;
    // The cards, newest first (those that left at the same time in the order
    // they were written, the last first).
    std::vector<TTrashCard> cards;
    // Damage, reported, never fatal: vCards cut short (at the end, or by the
    // next one) and vCards that hold nothing a card keeps, both left out.
    int brokenOff = 0;
    int emptyContacts = 0;
};
TTrashRead ReadTrash(const std::string &path);
// The same for a trash's bytes (never Missing nor NotRead).
TTrashRead ReadTrashText(std::string_view bytes);

enum class TTrashWrite {
    Written,
    NotVCard, // the file holds something else than vCards: nothing was written
    NotRead,  // the trash could not be read whole to be written again (fault says why)
    Failed,   // it could not be written (fault says why); it keeps its former bytes
};

struct TTrashWriteResult {
    TTrashWrite outcome = TTrashWrite::Written;
    TFileFault fault = ffNone;

    explicit operator bool() const { return outcome == TTrashWrite::Written; }
};

// The cards appended to the trash (which is made when there is none) by the
// safe replace of the other files: the former bytes and the new vCards
// after them, or on any failure the file as it was.
TTrashWriteResult AppendToTrash(const std::string &path, const std::vector<TTrashCard> &cards);
// The trash made empty (a file of no bytes, by the same safe replace),
// unless it is no vCard file; nothing when there is none.
TTrashWriteResult EmptyTrash(const std::string &path);

} // namespace cardstore
