/*
 * Gathers the property values of one vCard and turns them into a contact. Reset starts a card,
 * Version and Take are called as lines come, and Give builds the contact at the end; the order
 * matters, because Give swaps strings with the contact and can leave old text behind that Reset
 * clears. N and ADR wait as raw text until Give, since how they split depends on the version.
 * MakeOneLine and TRankedTexts hold no vCard state and serve the CSV code too.
 */
#include "contactfields.h"

#include "text.h"
#include "utf8scan.h"
#include "vcardlines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace cardstore {

namespace {

// The unescaped piece after joined, `between` first when both hold
// something; whether the piece held something.
bool JoinUnescaped(std::string &joined, std::string_view piece, std::string_view between)
{
    const std::size_t before = joined.size();
    // The separator goes in before it is known whether the piece holds anything; if nothing
    // follows it, the resize to `before` takes it off again, so an empty piece leaves no trace.
    if (before > 0)
        joined += between;
    const std::size_t start = joined.size();
    AppendVCardUnescaped(joined, piece);
    if (joined.size() > start)
        return true;
    joined.resize(before);
    return false;
}

// A component's list of values (separated by `lists`, '\0' for none), each
// that holds something joined to the text: the first with outerBetween, the
// others with listBetween.
void JoinComponent(std::string &joined, std::string_view component, char lists, std::string_view listBetween,
                   std::string_view outerBetween)
{
    bool first = true;
    EachVCardUnescaped(component, lists, [&](std::string_view value) {
        // `first` changes only once a value has really been added, so a leading empty value does
        // not use up outerBetween.
        if (JoinUnescaped(joined, value, first ? outerBetween : listBetween))
            first = false;
    });
}

} // namespace

void MakeOneLine(std::string &text)
{
    // Nearly every text holds no control character: eight bytes at a time,
    // a byte below 0x20 or 0x7F sets its top bit in `found` (a byte of 0x80
    // or more never does, nor carries into the next).
    constexpr std::uint64_t Ones = 0x0101010101010101ull;
    constexpr std::uint64_t Tops = 0x80 * Ones;
    std::size_t clean = 0;
    for (; clean + 8 <= text.size(); clean += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + clean, 8);
        const std::uint64_t low = word & ~Tops;
        const std::uint64_t below20 = (low - 0x20 * Ones) & ~word & Tops;
        const std::uint64_t is7F = ((low ^ (0x7F * Ones)) - Ones) & ~word & ~(low ^ (0x7F * Ones)) & Tops;
        if (below20 | is7F)
            break;
    }
    // Takes up the last bytes that fill no word, and the word the loop above stopped at. This test
    // looks at single bytes and finds the exact place; the word test merely says where to look
    // closer.
    for (; clean < text.size(); ++clean) {
        const unsigned char c = static_cast<unsigned char>(text[clean]);
        if (c < 32 || c == 127)
            break;
    }
    if (clean == text.size())
        return;
    // Compacts in place: `to` never passes `from`, since each step writes one byte at most.
    // "a\r\nb\tc" becomes "a bc": the pair gives one blank, the tab gives nothing.
    std::size_t to = clean;
    for (std::size_t from = clean; from < text.size(); ++from) {
        const unsigned char c = static_cast<unsigned char>(text[from]);
        if (c == '\r' || c == '\n') {
            text[to++] = ' ';
            if (c == '\r' && from + 1 < text.size() && text[from + 1] == '\n')
                ++from;
        } else if (c >= 32 && c != 127) {
            text[to++] = static_cast<char>(c);
        }
    }
    text.resize(to);
}

bool TRankedTexts::Add(int rank, std::string text, std::size_t room)
{
    // Finds the place after the entries of equal rank, which keeps the order of arrival within a
    // rank. The last entry is dropped after the insertion, so the one left out may be an older
    // one: with ranks 0, 1, 1, 2 and room for 4, a new 1 goes in before the 2, the 2 is dropped
    // and the answer is false.
    const auto at = std::upper_bound(entries.begin(), entries.end(), rank,
                                     [](int r, const std::pair<int, std::string> &e) { return r < e.first; });
    entries.insert(at, {rank, std::move(text)});
    if (entries.size() <= room)
        return true;
    entries.pop_back();
    return false;
}

TVCardProperty VCardPropertyNamed(std::string_view name)
{
    static const std::pair<std::string_view, TVCardProperty> names[] = {
        {"N", TVCardProperty::N},
        {"FN", TVCardProperty::FN},
        {"ORG", TVCardProperty::ORG},
        {"ADR", TVCardProperty::ADR},
        {"TEL", TVCardProperty::TEL},
        {"EMAIL", TVCardProperty::EMAIL},
        {"NOTE", TVCardProperty::NOTE},
        {"CATEGORIES", TVCardProperty::CATEGORIES},
        {"REV", TVCardProperty::REV},
        {"X-PAVIX-FICHE", TVCardProperty::CardNumber},
        {"X-PAVIX-OCTETS", TVCardProperty::CardBytes},
    };
    for (const auto &[known, property] : names)
        if (SameAsciiLetters(name, known))
            return property;
    return TVCardProperty::Other;
}

std::vector<TCardField> VCardPropertyFields(TVCardProperty property)
{
    switch (property) {
    case TVCardProperty::N: return {cfNom, cfPrenom};
    case TVCardProperty::FN: return {cfNom};
    case TVCardProperty::ORG: return {cfDesignation};
    case TVCardProperty::ADR: return {cfRue, cfVillePays};
    case TVCardProperty::TEL: return {cfTel1, cfTel2, cfTel3, cfTel4};
    case TVCardProperty::EMAIL: return {cfMail1, cfMail2};
    case TVCardProperty::CATEGORIES: return {cfCategorie};
    case TVCardProperty::NOTE: return {cfCommentaire};
    case TVCardProperty::REV:
    case TVCardProperty::CardNumber:
    case TVCardProperty::CardBytes:
    case TVCardProperty::Other: break;
    }
    return {};
}

void TVCardContact::Reset()
{
    // Needed before each further vCard: flags still set, or a revision swapped in from the last
    // contact by Give, would make Take pass over the new card's values.
    m_version21 = m_hasN = m_hasFN = m_hasORG = m_hasADR = m_hasNOTE = m_overflow = m_guessed = false;
    for (std::string *text :
         {&m_name, &m_address, &m_family, &m_given, &m_formatted, &m_org, &m_company, &m_street, &m_town,
          &m_categories, &m_note, &m_revision, &m_cardNumber, &m_cardBytes})
        text->clear();
    m_numbers.entries.clear();
    m_mails.entries.clear();
}

void TVCardContact::Version(std::string_view value)
{
    // The answer is used in StructuredValues, so VERSION may come before or after N and ADR; the
    // last one read counts.
    m_version21 = SameAsciiLetters(TrimLineSpace(value), "2.1");
}

void TVCardContact::NoteGuessed() { m_guessed = true; }

void TVCardContact::Take(TVCardProperty property, int rank, const std::string &text)
{
    switch (property) {
    case TVCardProperty::N:
        if (!m_hasN) {
            m_hasN = true;
            m_name = text;
        }
        break;
    case TVCardProperty::FN:
        if (!m_hasFN) {
            m_hasFN = true;
            AssignVCardUnescaped(m_formatted, text);
        }
        break;
    case TVCardProperty::ORG:
        if (!m_hasORG) {
            m_hasORG = true;
            // `first` turns false after the first unit even when that is empty. "Acme;Sales" gives
            // m_company "Acme" and m_org "Acme, Sales"; Give compares FN with both.
            bool first = true;
            EachVCardUnescaped(text, ';', [&](std::string_view unit) {
                if (first)
                    AssignVCardUnescaped(m_company, unit);
                first = false;
                JoinUnescaped(m_org, unit, ", ");
            });
        }
        break;
    case TVCardProperty::ADR:
        if (!m_hasADR) {
            m_hasADR = true;
            m_address = text;
        }
        break;
    case TVCardProperty::TEL: {
        std::string number;
        AppendVCardUnescaped(number, text);
        // "tel:+33-1;ext=12" becomes "+33-1": the scheme goes, then all from the first ';'.
        // Without a ';' the min turns npos into the size, which erase accepts. The emptiness test
        // comes after, so a bare "tel:" takes no place on the card.
        if (StartsWithAsciiLetters(number, "tel:")) {
            number.erase(0, 4);
            number.erase(std::min(number.find(';'), number.size()));
        }
        if (!number.empty() && !m_numbers.Add(rank, std::move(number), ContactNumbers))
            m_overflow = true;
        break;
    }
    case TVCardProperty::EMAIL: {
        std::string mail;
        AppendVCardUnescaped(mail, text);
        if (!mail.empty() && !m_mails.Add(rank, std::move(mail), ContactMails))
            m_overflow = true;
        break;
    }
    case TVCardProperty::CATEGORIES:
        EachVCardUnescaped(text, ',', [this](std::string_view category) {
            // Several CATEGORIES lines add up here, hence the bound. It is tested before each
            // join, so the text may pass it by one category.
            if (m_categories.size() < MaxVCardLineBytes)
                JoinUnescaped(m_categories, category, ", ");
        });
        break;
    case TVCardProperty::NOTE:
        if (!m_hasNOTE) {
            m_hasNOTE = true;
            AssignVCardUnescaped(m_note, text);
        }
        break;
    // Pavix's own trash: kept as written, the first of each.
    case TVCardProperty::REV:
        if (m_revision.empty())
            m_revision = text;
        break;
    case TVCardProperty::CardNumber:
        if (m_cardNumber.empty())
            m_cardNumber = text;
        break;
    case TVCardProperty::CardBytes:
        if (m_cardBytes.empty())
            m_cardBytes = text;
        break;
    case TVCardProperty::Other: break;
    }
}

// N and ADR are read at the end, when the version is known: vCard 2.1
// has no lists, so a comma in one of their parts is the text's own.
void TVCardContact::StructuredValues()
{
    const char lists = m_version21 ? '\0' : ',';
    const TVCardComponents name(m_name);
    JoinComponent(m_family, name.parts[0], lists, " ", " ");
    JoinComponent(m_given, name.parts[1], lists, " ", " ");
    JoinComponent(m_given, name.parts[2], lists, " ", " ");
    const TVCardComponents address(m_address);
    JoinComponent(m_street, address.parts[1], lists, ", ", ", ");
    JoinComponent(m_street, address.parts[2], lists, ", ", ", ");
    // The parts are taken out of their order in ADR to put the postcode before the town: ";;12 rue
    // Haute;Lyon;;69001;France" gives "69001", then " Lyon", nothing for the empty region, then ",
    // France".
    JoinComponent(m_town, address.parts[5], lists, ", ", ", ");
    JoinComponent(m_town, address.parts[3], lists, ", ", " ");
    JoinComponent(m_town, address.parts[4], lists, ", ", ", ");
    JoinComponent(m_town, address.parts[6], lists, ", ", ", ");
}

void TVCardContact::Give(TContact &contact)
{
    StructuredValues();
    // Clearing before the swaps in `set` means the m_ texts get back empty strings, with their
    // room, rather than the fields of the contact before.
    for (std::string &field : contact.fields)
        field.clear();
    auto set = [&](TCardField f, std::string &text) {
        MakeOneLine(text);
        contact.fields[FieldIndex(f)].swap(text);
    };
    set(cfDesignation, m_org);
    set(cfCommentaire, m_note);
    set(cfCategorie, m_categories);
    set(cfNom, m_family);
    set(cfPrenom, m_given);
    set(cfRue, m_street);
    set(cfVillePays, m_town);
    const TCardField numbers[] = {cfTel1, cfTel2, cfTel3, cfTel4};
    // The index stays inside the array because Add was given ContactNumbers as its room; the mails
    // below rest on ContactMails in the same way.
    for (std::size_t i = 0; i < m_numbers.entries.size(); ++i)
        set(numbers[i], m_numbers.entries[i].second);
    const TCardField mails[] = {cfMail1, cfMail2};
    for (std::size_t i = 0; i < m_mails.entries.size(); ++i)
        set(mails[i], m_mails.entries[i].second);
    contact.overflow = m_overflow;
    contact.revision.swap(m_revision);
    contact.cardNumber.swap(m_cardNumber);
    contact.cardBytes.swap(m_cardBytes);
    // Letters replaced show as U+FFFD, wherever they were.
    contact.guessed = m_guessed;
    for (const std::string &field : contact.fields)
        contact.guessed = contact.guessed || field.find(Utf8Replacement) != std::string::npos;

    // FN names the card only when N names no one and FN is not merely
    // another field over again (an address book writes the company, or
    // its first unit, and Pavix the first field that holds something, as
    // FN of a card without a name).
    MakeOneLine(m_formatted);
    // A view into m_formatted, which must not change until the assign below. The fields must be
    // set by now, as FN is compared with them. With ORG "Acme;Sales" and FN "Acme", the field
    // holds "Acme, Sales" and m_company alone shows the repeat, so "Nom" stays empty.
    const std::string_view formatted = TrimBlanks(m_formatted);
    if (contact.field(cfNom).empty() && contact.field(cfPrenom).empty() && !formatted.empty()) {
        bool repeated = TrimBlanks(m_company) == formatted;
        for (const std::string &field : contact.fields)
            repeated = repeated || TrimBlanks(field) == formatted;
        if (!repeated)
            contact.fields[FieldIndex(cfNom)].assign(formatted);
    }
}

} // namespace cardstore
