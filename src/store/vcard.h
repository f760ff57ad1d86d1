// The vCard export: one vCard 3.0 per card that is not empty, for address
// books (the reader, for the import, is vcardread.h).
#pragma once

#include "card.h"
#include "filefault.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cardstore {

inline constexpr const char *VCardFileName = "Pavix.vcf";

// One vCard 3.0 per card that is not empty, in card order: UTF-8 without a
// byte-order mark, CR LF line ends, lines folded at 75 bytes between whole
// characters, text values escaped. Bytes that are not UTF-8, and control
// characters, become U+FFFD. Numbers are typed CELL (French mobiles) or
// VOICE; those numbers and the address are also HOME on a card with a name,
// WORK on a card with only a Désignation;
// each card has a UID made from its names, the same at every export while
// they stay.
std::string VCardText(const TCardTable &table);
// One card's vCard as VCardText writes it (its UID that of the first card of
// its names), appended to out, with extra (whole content lines, each ending
// in CR LF) just before its END:VCARD.
void AppendCardVCard(const TCard &card, std::string_view extra, std::string &out);
// 128 bits written as a UUID URN ("urn:uuid:" and 36 hex digits and
// dashes) of that version (4: random, 8: the program's own rule).
std::string UuidUrn(std::uint64_t high, std::uint64_t low, unsigned version);
// Writes VCardText to the file with the same safe replace as SaveTable. True
// only when the file is complete and closed; otherwise it says why.
TFileResult ExportVCard(const TCardTable &table, const std::string &path = VCardFileName);

} // namespace cardstore
