// Contacts read from another program's file (a vCard or CSV address book)
// into the empty cards of the table. Plain standard C++. A reader gives each
// contact with its full texts; the placement decides what each card holds:
// copies of cards already there are skipped, the new contacts go into the
// empty cards in card order, all of them or none (or the first ones, when
// the user asks), and no value is ever stored broken: a mail or a telephone
// number too long for its field goes whole into "Commentaire" or is left
// out, never cut into another mail or number.
#pragma once

#include "card.h"
#include "filefault.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// One contact as read: its 13 fields' texts in UTF-8, each line break made
// one blank and control characters left out, not yet cut to their fields'
// capacities.
struct TContact {
    std::array<std::string, FieldCount> fields; // [FieldIndex(f)]
    // It had more than four numbers or more than two mails: those after them
    // (the preferred ones first, then in file order) were left out.
    bool overflow = false;
    // Some of its letters had to be guessed (text in a charset the file did
    // not name) or replaced (bytes no charset makes a letter of).
    bool guessed = false;
    // What the trash of deleted cards (trash.h) adds to each card, as
    // written: REV (when the card left the table), X-PAVIX-FICHE (its number
    // then) and X-PAVIX-OCTETS (its bytes, when the rest cannot give them
    // back exactly). Empty when the vCard has none.
    std::string revision, cardNumber, cardBytes;

    const std::string &field(TCardField f) const { return fields[FieldIndex(f)]; }
    std::string &field(TCardField f) { return fields[FieldIndex(f)]; }
};

using TContactTake = std::function<void(const TContact &)>;

// How far a read has come: bytes read of the bytes the file held when it
// was opened. Answering false stops the read; the import then reads nothing.
using TReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// How many bytes of the start of a text (valid UTF-8) fit in room bytes: the
// window's rule cuts between the letters a screen shows; the store's own,
// FitWholeCharacters, between whole characters.
using TFitText = std::function<std::size_t(std::string_view text, std::size_t room)>;
std::size_t FitWholeCharacters(std::string_view text, std::size_t room);

enum TImportOutcome {
    imRead,       // the new contacts are in the table (none when all were there already)
    imTooFew,     // more new contacts than empty cards, and the first ones were not asked for:
                  // nothing was read
    imNotRead,    // the file could not be opened or read to its end (fault says why)
    imNoContacts, // the file holds no contact of the reader's kind (no vCard, no row)
    imBrokenOff,  // every contact of the file breaks off before its end
    imCancelled,  // the user stopped the read: nothing was read
};

// How a reader's pass over its file ended.
struct TContactRead {
    TImportOutcome outcome = imRead; // imRead when read to its end; or imNotRead, imNoContacts,
                                     // imBrokenOff, imCancelled
    TFileFault fault = ffNone;       // imNotRead: why
    int brokenOff = 0;               // contacts cut short (at the end, or by the next one): not given
};

// A reader: gives each whole contact of its file to take, in file order,
// asking progress after each piece of the file (and stopping when it says
// so).
using TContactReader = std::function<TContactRead(const TContactTake &take, const TReadProgress &progress)>;

// What happened to one field of a card filled by an import.
enum TFieldNoteKind {
    fnMovedToComment, // a mail or number too long for its field: whole, in "Commentaire"
    fnLeftOut,        // the same with no room in "Commentaire": not stored at all
    fnCut,            // any other text too long for its field: cut to it
};
struct TFieldNote {
    int card = 0; // the card it went into
    TCardField field = cfDesignation;
    TFieldNoteKind kind = fnCut;
    int characters = 0; // the whole text's length, in characters
};

// What an import did, or why it did nothing; the table changes only on
// imRead.
struct TImportReport {
    TImportOutcome outcome = imNotRead;
    TFileFault fault = ffNone;
    // Contacts that the file holds whole, and of them the new ones: not
    // equal to a card of the table (or to one read before them), and holding
    // something a card keeps. Each new one takes an empty card.
    int contacts = 0;
    int newContacts = 0;
    // The file holds more new contacts than newContacts says: far past the
    // empty cards, counting them stopped (the memory stays the table's).
    bool moreNewContacts = false;
    int emptyCards = 0;    // before the import
    int duplicates = 0;    // contacts equal to a card already there: not read again
    int emptyContacts = 0; // contacts with nothing a card keeps: not read
    int brokenOff = 0;     // contacts cut short: not read
    // More new contacts than empty cards, and the user chose to read the
    // first emptyCards of them (the others were not read).
    bool firstOnly = false;
    // The cards filled, in card order (which is file order).
    std::vector<int> cards;
    // Each field that did not go whole into its own place, by card, then field.
    std::vector<TFieldNote> notes;
    // The cards whose contact had more than four numbers or two mails, and
    // those whose letters had to be guessed or replaced.
    std::vector<int> overflowCards;
    std::vector<int> guessedCards;
};

struct TImportOptions {
    TFitText fit = FitWholeCharacters;
    // Called during the read; may be empty.
    TReadProgress progress;
    // Asked, once the file is read, when its new contacts outnumber the empty
    // cards (and one card at least is empty): true reads the first emptyCards
    // of them (firstOnly), false or empty reads nothing (imTooFew).
    std::function<bool(const TImportReport &)> readFirst;
};

// The card a contact would make, and what happened to its fields (notes with
// card 0): a mail or number too long for its field goes whole into
// "Commentaire" after its own text (", " between) when it fits there, else it
// is left out; every other text too long is cut by fit.
TCard CardOfContact(const TContact &contact, const TFitText &fit, std::vector<TFieldNote> *notes = nullptr);

// Takes the contacts of one file, in file order, and places the new ones into
// the empty cards of a table. Its memory is bounded by the table, whatever
// the file's size: it keeps the cards of at most one more new contact than
// there are empty cards, and past that only counts.
class TContactPlacement {
public:
    // The table as it is before the import: its empty cards and what the
    // others hold.
    explicit TContactPlacement(const TCardTable &table, TFitText fit = FitWholeCharacters);
    ~TContactPlacement();
    TContactPlacement(const TContactPlacement &) = delete;
    TContactPlacement &operator=(const TContactPlacement &) = delete;

    void Add(const TContact &contact);
    // The counts so far (contacts, newContacts, moreNewContacts, emptyCards,
    // duplicates, emptyContacts).
    const TImportReport &report() const;
    // Whether the new contacts so far outnumber the empty cards.
    bool tooMany() const;
    // The first count new contacts (all of them when they are fewer) into
    // the table's empty cards, in card order; a card that holds something is
    // never touched. Fills report's cards, notes, overflowCards and
    // guessedCards, and returns it. Once only.
    const TImportReport &PlaceInto(TCardTable &table, std::size_t count);

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

// A whole import: read, then place (all, or the first ones when
// options.readFirst says so), or nothing. The window's sessions call it
// through TCardSession::ImportContacts.
TImportReport ImportContacts(TCardTable &table, const TContactReader &read, const TImportOptions &options);

} // namespace cardstore
