// Reading vCard files (2.1, 3.0 and 4.0) into the 13 fields of a card.
// Plain standard C++. The reader takes the bytes in pieces of any size and
// holds no more than the contact it is reading, so a telephone's export of
// any size (photos included) is read in bounded memory.
#pragma once

#include "card.h"
#include "cardimport.h"
#include "filefault.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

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

// The same for a file, read in pieces: only the bytes it held when it was
// opened (a file that grows meanwhile ends there), progress asked after
// each piece. fault says why a file could not be opened or read to its end
// (ffNone when it was); stopped, that progress stopped the read.
struct TVCardFileScan {
    TVCardScan scan;
    TFileFault fault = ffNone;
    bool stopped = false;
};
TVCardFileScan ReadVCardFile(const std::string &path, const TVCardReader::TTake &take,
                             const TReadProgress &progress = {});

// The vCard reader as the import's reader of a file.
TContactRead ReadVCardContacts(const std::string &path, const TContactTake &take,
                               const TReadProgress &progress);

} // namespace cardstore
