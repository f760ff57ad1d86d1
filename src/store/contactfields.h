// How an address book's values become the 13 fields of a contact: the
// vCard properties a card keeps and where each goes, and the rules the CSV
// reader shares (a field's text on one line, numbers and mails by
// preference). The syntax of a vCard line is vcardlines.h's. Plain
// standard C++.
#pragma once

#include "card.h"
#include "cardimport.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cardstore {

// A line break (CR LF, CR or LF) is one blank; other control characters go,
// as when text is pasted into a box.
void MakeOneLine(std::string &text);

// The card keeps four numbers and two mails.
constexpr std::size_t ContactNumbers = 4;
constexpr std::size_t ContactMails = 2;

// Numbers or mails in the order they go into the card: the best rank
// (smallest) first, then in the order they came; only the first `room` are
// kept.
struct TRankedTexts {
    std::vector<std::pair<int, std::string>> entries;

    // False when an entry had to be left out.
    bool Add(int rank, std::string text, std::size_t room);
};

// The vCard properties a card keeps something of (any other is left out).
// REV, X-PAVIX-FICHE and X-PAVIX-OCTETS are the trash's own (TContact).
enum class TVCardProperty {
    Other,
    N,
    FN,
    ORG,
    ADR,
    TEL,
    EMAIL,
    CATEGORIES,
    NOTE,
    REV,
    CardNumber,
    CardBytes
};
// The property of a line's name (group left out), in any case.
TVCardProperty VCardPropertyNamed(std::string_view name);
// The fields a property's value goes into (FN: "Nom", when N names no one);
// none for Other and the trash's own.
std::vector<TCardField> VCardPropertyFields(TVCardProperty property);

// One vCard's properties as they come, made a contact at its end.
class TVCardContact {
public:
    // A new vCard (BEGIN:VCARD): empty again; the texts keep their room.
    void Reset();
    // VERSION's value: 2.1 has no lists in N and ADR.
    void Version(std::string_view value);
    // A property's value in UTF-8, escapes kept; rank: its preference
    // (TVCardParameters::rank).
    void Take(TVCardProperty property, int rank, const std::string &text);
    // Some letters had to be guessed.
    void NoteGuessed();
    // The contact at END:VCARD, made in place in contact (its texts keep
    // their room from one contact to the next).
    void Give(TContact &contact);

private:
    void StructuredValues();

    bool m_version21 = false;
    bool m_hasN = false, m_hasFN = false, m_hasORG = false, m_hasADR = false, m_hasNOTE = false;
    std::string m_name, m_address; // N and ADR as read
    std::string m_family, m_given, m_formatted, m_org, m_company, m_street, m_town, m_categories, m_note;
    std::string m_revision, m_cardNumber, m_cardBytes;
    TRankedTexts m_numbers, m_mails;
    bool m_overflow = false;
    bool m_guessed = false;
};

} // namespace cardstore
