// Reading vCard files (2.1, 3.0 and 4.0) into the 13 fields of a card.
// Plain standard C++. The reader takes the bytes in pieces of any size and
// holds no more than the contact it is reading, so a telephone's export of
// any size (photos included) is read in bounded memory.
#pragma once

#include "card.h"
#include "filefault.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// One contact as read: its 13 fields' texts, in UTF-8, each line break made
// one blank and control characters left out, not yet cut to their fields'
// capacities.
struct TContact {
    std::array<std::string, FieldCount> fields; // [FieldIndex(f)]
    // It had more than four numbers or more than two mails: those after them
    // (the preferred ones first, then in file order) were left out.
    bool overflow = false;

    const std::string &field(TCardField f) const { return fields[FieldIndex(f)]; }
};

// Takes a file's bytes in pieces and gives each whole contact, in file order.
class TVCardReader {
public:
    using TTake = std::function<void(const TContact &)>;

    explicit TVCardReader(TTake take);
    ~TVCardReader();
    TVCardReader(const TVCardReader &) = delete;
    TVCardReader &operator=(const TVCardReader &) = delete;

    void Feed(std::string_view bytes);
    // The end of the bytes: a last line without a line end is read; a
    // contact still open is broken off and not given.
    void Finish();

    // A "BEGIN:VCARD" was seen.
    bool sawVCard() const;
    // Contacts given so far.
    int contacts() const;
    // Contacts that stopped before their "END:VCARD": at the end of the bytes,
    // or where the next "BEGIN:VCARD" came.
    int brokenOff() const;

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

struct TVCardScan {
    bool sawVCard = false;
    int contacts = 0;
    int brokenOff = 0;
};

// All the contacts of a text, in one go.
TVCardScan ReadVCards(std::string_view bytes, const TVCardReader::TTake &take);

// The same for a file, read in pieces. fault says why a file could not be
// opened or read to its end (ffNone when it was).
struct TVCardFileScan {
    TVCardScan scan;
    TFileFault fault = ffNone;
};
TVCardFileScan ReadVCardFile(const std::string &path, const TVCardReader::TTake &take);

// How many bytes of the start of a text (valid UTF-8) fit in room bytes: the
// window's rule cuts between the letters a screen shows; the store's own,
// FitWholeCharacters, between whole characters.
using TFitText = std::function<std::size_t(std::string_view text, std::size_t room)>;
std::size_t FitWholeCharacters(std::string_view text, std::size_t room);

} // namespace cardstore
