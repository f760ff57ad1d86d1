#include "vcard.h"

#include "platform.h"
#include "text.h"
#include "utf8scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace cardstore {

namespace {

// A line longer than this many bytes goes on in continuation lines, each
// starting with one blank (which counts in its 75 bytes).
constexpr std::size_t FoldAt = 75;

// Bytes written as they are: printable ASCII and the tab, but for the three
// that a text value escapes.
constexpr std::array<bool, 256> PlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[static_cast<std::size_t>(c)] = c != '\\' && c != ',' && c != ';';
    plain[static_cast<std::size_t>('\t')] = true;
    return plain;
}();

bool IsPlain(char c) { return PlainBytes[static_cast<unsigned char>(c)]; }

// Writes content lines into a text, folding them as it goes: a fold never
// falls inside a UTF-8 character or inside an escape.
class TVCardWriter {
public:
    explicit TVCardWriter(std::string &out)
        : m_out(out)
    { }

    // Property name, parameters and the colon: plain ASCII, written as is.
    void Name(std::string_view name) { Run(name.data(), name.size()); }

    // A component separator of a structured value.
    void Separator() { Unit(";", 1); }

    // A field as a text value: backslash, comma, semicolon and line breaks
    // escaped; a CR LF pair is one line break.
    void Text(std::string_view field)
    {
        std::size_t at = 0;
        while (at < field.size()) {
            // Most of a field needs no escape: it goes in whole runs.
            std::size_t end = at;
            while (end < field.size() && IsPlain(field[end]))
                ++end;
            Run(field.data() + at, end - at);
            at = end;
            if (at == field.size())
                break;
            const unsigned char c = static_cast<unsigned char>(field[at]);
            if (c >= 0x80) {
                const TSequence sequence = NextSequence(field.substr(at));
                if (sequence.valid)
                    Unit(field.data() + at, sequence.length);
                else
                    Unit(Utf8Replacement.data(), Utf8Replacement.size());
                at += sequence.length;
                continue;
            }
            switch (c) {
            case '\\': Unit("\\\\", 2); break;
            case ',': Unit("\\,", 2); break;
            case ';': Unit("\\;", 2); break;
            case '\r':
                if (at + 1 < field.size() && field[at + 1] == '\n')
                    ++at;
                Unit("\\n", 2);
                break;
            case '\n': Unit("\\n", 2); break;
            default: // a control character
                Unit(Utf8Replacement.data(), Utf8Replacement.size());
                break;
            }
            ++at;
        }
    }

    void EndLine()
    {
        m_out += "\r\n";
        m_lineLength = 0;
    }

    // A whole line of ASCII that never needs folding.
    void Line(std::string_view line)
    {
        m_out += line;
        EndLine();
    }

private:
    // Single-byte characters, folded wherever the line is full.
    void Run(const char *bytes, std::size_t size)
    {
        while (size > 0) {
            if (m_lineLength == FoldAt) {
                m_out += "\r\n ";
                m_lineLength = 1;
            }
            const std::size_t take = std::min(size, FoldAt - m_lineLength);
            m_out.append(bytes, take);
            m_lineLength += take;
            bytes += take;
            size -= take;
        }
    }

    // One character or one escape, never cut by a fold.
    void Unit(const char *bytes, std::size_t size)
    {
        if (m_lineLength + size > FoldAt) {
            m_out += "\r\n ";
            m_lineLength = 1;
        }
        m_out.append(bytes, size);
        m_lineLength += size;
    }

    std::string &m_out;
    std::size_t m_lineLength = 0;
};

// The name an address book lists the card under: first name and surname;
// else the designation; else the first field that holds more than blanks;
// else the first field that holds anything. Blanks around each part are left
// out.
std::string FormattedName(const TCard &card)
{
    const std::string_view first = TrimBlanks(FieldText(card, cfPrenom));
    const std::string_view last = TrimBlanks(FieldText(card, cfNom));
    std::string name;
    if (!first.empty() || !last.empty()) {
        name.assign(first);
        if (!first.empty() && !last.empty())
            name += ' ';
        name += last;
        return name;
    }
    for (int f = 1; f <= FieldCount; ++f) {
        const std::string_view text = TrimBlanks(FieldText(card, static_cast<TCardField>(f)));
        if (!text.empty())
            return std::string(text);
    }
    for (int f = 1; f <= FieldCount; ++f) {
        const std::string_view text = FieldText(card, static_cast<TCardField>(f));
        if (!text.empty())
            return std::string(text);
    }
    return name;
}

void TextProperty(TVCardWriter &writer, std::string_view name, std::string_view field)
{
    if (field.empty())
        return;
    writer.Name(name);
    writer.Text(field);
    writer.EndLine();
}

// A French mobile number: 06 or 07 and eight digits, or the same after +33,
// 0033 (without the 0), blanks, dots, dashes and slashes between the digits.
bool IsFrenchMobile(std::string_view number)
{
    std::string digits;
    bool plus = false;
    for (const char c : TrimBlanks(number)) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '+' && digits.empty() && !plus)
            plus = true;
        else if (!IsPhoneSeparator(c))
            return false;
    }
    std::string_view national = digits;
    if (plus) {
        if (national.substr(0, 2) != "33")
            return false;
        national.remove_prefix(2);
    } else if (national.substr(0, 4) == "0033") {
        national.remove_prefix(4);
    } else if (national.substr(0, 1) == "0") {
        national.remove_prefix(1);
    } else {
        return false;
    }
    return national.size() == 9 && (national[0] == '6' || national[0] == '7');
}

// 64 bits of FNV-1a over text, from a given start.
std::uint64_t Fnv1a(std::string_view text, std::uint64_t hash)
{
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// A UID that stays the same from one export to the next while the card's
// names stay: made from Nom and Prénom (a card without either, from its
// Désignation) and, for cards that share them, from how many came before it
// in card order. Written as a UUID (version 8: made by the program's own
// rule).
std::string CardUid(const std::string &names, int earlier)
{
    const std::string key = names + '\0' + std::to_string(earlier);
    const std::uint64_t high = Fnv1a(key, 0xCBF29CE484222325ull);
    const std::uint64_t low = Fnv1a(key, 0x84222325CBF29CE4ull ^ high);
    return UuidUrn(high, low, 8);
}

std::string NamesKey(const TCard &card)
{
    std::string key(FieldText(card, cfNom));
    key += '\0';
    key += FieldText(card, cfPrenom);
    if (TrimBlanks(FieldText(card, cfNom)).empty() && TrimBlanks(FieldText(card, cfPrenom)).empty()) {
        key += '\0';
        key += FieldText(card, cfDesignation);
    }
    return key;
}

void AppendVCard(const TCard &card, const std::string &uid, std::string_view extra, std::string &out)
{
    TVCardWriter writer(out);
    writer.Line("BEGIN:VCARD");
    writer.Line("VERSION:3.0");

    // N is required even when the card has no name.
    writer.Name("N:");
    writer.Text(FieldText(card, cfNom));
    writer.Separator();
    writer.Text(FieldText(card, cfPrenom));
    writer.Name(";;;");
    writer.EndLine();

    writer.Name("FN:");
    writer.Text(FormattedName(card));
    writer.EndLine();

    TextProperty(writer, "ORG:", FieldText(card, cfDesignation));

    // A person's address and numbers are their home's; a card that names
    // only a firm holds its place of work.
    const bool named =
        !TrimBlanks(FieldText(card, cfNom)).empty() || !TrimBlanks(FieldText(card, cfPrenom)).empty();
    const bool firm = !named && !TrimBlanks(FieldText(card, cfDesignation)).empty();
    const std::string_view street = FieldText(card, cfRue);
    const std::string_view town = FieldText(card, cfVillePays);
    if (!street.empty() || !town.empty()) {
        writer.Name(named ? "ADR;TYPE=HOME:;;" : firm ? "ADR;TYPE=WORK:;;" : "ADR:;;");
        writer.Text(street);
        writer.Separator();
        writer.Text(town);
        writer.Name(";;;");
        writer.EndLine();
    }

    // Address books that keep one number per type and skip VOICE alone
    // (abook kept 5 of 17 numbers) keep HOME and WORK; VOICE stays beside
    // them for the readers that look for it.
    const char *const fixedLine = named ? "TEL;TYPE=HOME,VOICE:"
        : firm                          ? "TEL;TYPE=WORK,VOICE:"
                                        : "TEL;TYPE=VOICE:";
    for (TCardField f : {cfTel1, cfTel2, cfTel3, cfTel4}) {
        const std::string_view number = FieldText(card, f);
        TextProperty(writer, IsFrenchMobile(number) ? "TEL;TYPE=CELL:" : fixedLine, number);
    }
    for (TCardField f : {cfMail1, cfMail2})
        TextProperty(writer, "EMAIL;TYPE=INTERNET:", FieldText(card, f));
    TextProperty(writer, "CATEGORIES:", FieldText(card, cfCategorie));
    TextProperty(writer, "NOTE:", FieldText(card, cfCommentaire));

    writer.Name("UID:");
    writer.Text(uid);
    writer.EndLine();
    out += extra;
    writer.Line("END:VCARD");
}

} // namespace

void AppendCardVCard(const TCard &card, std::string_view extra, std::string &out)
{
    AppendVCard(card, CardUid(NamesKey(card), 0), extra, out);
}

std::string VCardText(const TCardTable &table)
{
    std::string text;
    // Room for full cards, escapes and folds aside: the text grows at most
    // a few times.
    text.reserve(static_cast<std::size_t>(CountCards(table).used) * (CardSize + 200));
    // Cards that share their names are told apart by their order.
    std::map<std::string, int> seen;
    for (const auto &card : table.cards) {
        if (IsCardEmpty(card))
            continue;
        const std::string names = NamesKey(card);
        AppendVCard(card, CardUid(names, seen[names]++), {}, text);
    }
    return text;
}

TFileResult ExportVCard(const TCardTable &table, const std::string &path)
{
    return platform::SaveFile(path, VCardText(table));
}

std::string UuidUrn(std::uint64_t high, std::uint64_t low, unsigned version)
{
    char text[48];
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%x%03x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  version & 0xF, static_cast<unsigned>(high & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

} // namespace cardstore
