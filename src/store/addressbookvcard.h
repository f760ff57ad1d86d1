// The vCards the online address book sends. A new card is the export's
// vCard 3.0 with a UID of its own. An update starts from the server's vCard
// and replaces only what Pavix maps (N, FN, ORG, NOTE, CATEGORIES, the first
// ADR, the TEL and EMAIL that hold a card's numbers and mails) for the
// fields that changed since the card was last agreed; every other content
// line stays byte for byte (PHOTO, BDAY, further numbers and addresses,
// URL, X- properties, the folding and line ends as they were). A value that
// did not go whole into its field when the contact was read (cut, or moved
// into "Commentaire") is never written back: the server keeps its own.
#pragma once

#include "card.h"
#include "cardimport.h"

#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// A new, unique UID ("urn:uuid:..."), and the href's last segment made
// from it ("....vcf").
std::string NewContactUid();
std::string HrefNameOf(std::string_view uid);

// The export's vCard of card, with uid as its UID.
std::string NewContactVCard(const TCard &card, std::string_view uid);

// What Pavix reads of a server's vCard: the card it makes (as the import
// makes it), the fields whose text did not go whole into the card, and
// its UID ("" when none).
struct TServerCard {
    bool read = false; // false: no whole vCard in the bytes
    TCard card;
    std::vector<TCardField> notWhole;
    std::string uid;
};
TServerCard ReadServerCard(std::string_view vcard);

// The server's vCard with card's changes since agreed: see the top of this
// file. kept gets the fields that changed but were not written (their
// server value did not go whole into the card).
std::string MergeIntoServerVCard(std::string_view server, const TCard &agreed, const TCard &card,
                                 std::vector<TCardField> *kept = nullptr);

// Two cards hold the same texts (what lies after a field's text aside).
bool SameTexts(const TCard &a, const TCard &b);

} // namespace cardstore
