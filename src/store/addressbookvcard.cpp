#include "addressbookvcard.h"

#include "text.h"
#include "utf8scan.h"
#include "vcard.h"
#include "vcardlines.h"
#include "vcardread.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

namespace cardstore {

namespace {

constexpr std::size_t FoldAt = 75;

// One content line of the server's vCard: where its bytes are (its folded
// continuations and its line end included), and its parts unfolded.
struct TMergeLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string name;  // upper case, the group left out ("item1.EMAIL" gives "EMAIL")
    std::string head;  // everything before the value's ':' as written (group, name, parameters)
    std::string value; // unfolded, still escaped
};

// The parameters of a head, split at the ';' outside quotes; [0] is the
// (grouped) name.
std::vector<std::string_view> HeadParts(std::string_view head)
{
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head[i] == '"')
            quoted = !quoted;
        if (i == head.size() || (head[i] == ';' && !quoted)) {
            parts.push_back(head.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// A vCard's content lines, from its BEGIN:VCARD to its END:VCARD.
struct TParsedVCard {
    std::vector<TMergeLine> lines;
    std::size_t endLine = 0; // the index of END:VCARD in lines
    bool whole = false;
    std::string lineEnd = "\r\n";
};

// The lines as the vCard reader's syntax layer gives them, each placed in
// the text by its raw bytes: a text whose lines do not add up to it (UTF-16)
// is not whole, and is then kept as it is.
TParsedVCard ParseVCard(std::string_view text)
{
    TParsedVCard parsed;
    std::size_t at = 0;
    bool begun = false, placed = true, firstEnd = true;
    // UTF-8's byte-order mark is no part of the first line.
    if (text.substr(0, Utf8ByteOrderMark.size()) == Utf8ByteOrderMark)
        at = Utf8ByteOrderMark.size();
    EachContentLine(text, [&](const TContentLine &line) {
        if (!placed || parsed.whole)
            return;
        if (text.compare(at, line.raw.size(), line.raw) != 0) {
            placed = false;
            return;
        }
        TMergeLine merge;
        merge.begin = at;
        at += line.raw.size();
        merge.end = at;
        if (firstEnd) {
            const std::size_t end = line.raw.find_first_of("\r\n");
            if (end != std::string_view::npos) {
                parsed.lineEnd.assign(line.raw.substr(end, line.raw.find('\n', end) == end + 1 ? 2 : 1));
                firstEnd = false;
            }
        }
        if (line.property) {
            merge.head.assign(line.head);
            merge.value.assign(line.value);
            merge.name = AsciiUpperCase(line.name);
        }
        if (!begun) {
            if (IsVCardBegin(line)) {
                begun = true;
                parsed.lines.push_back(std::move(merge));
            }
            return;
        }
        const bool end = IsVCardEnd(line);
        parsed.lines.push_back(std::move(merge));
        if (end) {
            parsed.endLine = parsed.lines.size() - 1;
            parsed.whole = true;
        }
    });
    parsed.whole = parsed.whole && placed;
    return parsed;
}

// The value's text, as the reader reads a TEL or an EMAIL: unescaped,
// "tel:" and what follows its ';' left out.
std::string Unescaped(std::string_view value)
{
    std::string text;
    AssignVCardUnescaped(text, value);
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string NumberOf(std::string_view value)
{
    std::string number = Unescaped(value);
    if (number.size() >= 4 && SameAsciiLetters(std::string_view(number).substr(0, 4), "tel:")) {
        number.erase(0, 4);
        number.erase(std::min(number.find(';'), number.size()));
    }
    return number;
}

// A field's text as a vCard 3.0 text value: \ , ; escaped, a line break
// \n, bytes that are not UTF-8 and control characters U+FFFD (as the
// export writes them).
std::string Escaped(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            at += AppendUtf8Sequence(text.substr(at), out);
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += '\t'; break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += Utf8Replacement;
            else
                out += static_cast<char>(c);
        }
        ++at;
    }
    return out;
}

// head ':' value as one content line, folded at 75 bytes between whole
// characters and escapes.
std::string FoldedLine(std::string_view head, std::string_view value, std::string_view lineEnd)
{
    const std::string whole = std::string(head) + ':' + std::string(value);
    std::string out;
    std::size_t length = 0;
    std::size_t at = 0;
    while (at < whole.size()) {
        std::size_t unit = 1;
        const unsigned char c = static_cast<unsigned char>(whole[at]);
        if (c == '\\' && at + 1 < whole.size())
            unit = 2;
        else if (c >= 0x80)
            unit = NextSequence(std::string_view(whole).substr(at)).length;
        if (length + unit > FoldAt) {
            out += lineEnd;
            out += ' ';
            length = 1;
        }
        out.append(whole, at, unit);
        length += unit;
        at += unit;
    }
    out += lineEnd;
    return out;
}

// A head without the parameters that say how the old value was encoded: the
// new value is plain UTF-8.
std::string PlainHead(std::string_view head)
{
    std::string out;
    bool first = true;
    for (const std::string_view part : HeadParts(head)) {
        if (!first) {
            const std::size_t equals = part.find('=');
            const std::string_view name = part.substr(0, equals);
            if (SameAsciiLetters(name, "ENCODING") || SameAsciiLetters(name, "CHARSET") ||
                SameAsciiLetters(part, "QUOTED-PRINTABLE") || SameAsciiLetters(part, "BASE64") ||
                SameAsciiLetters(part, "8BIT"))
                continue;
            out += ';';
        }
        out += part;
        first = false;
    }
    return out;
}

// A structured value's components (N has 5, ADR 7), escapes kept.
std::vector<std::string> Components(std::string_view value, std::size_t count)
{
    const TVCardComponents components(value);
    return std::vector<std::string>(components.parts.begin(), components.parts.begin() + count);
}

std::string Joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += ';';
        out += parts[i];
    }
    return out;
}

// What becomes of each content line of the server's vCard.
struct TEdit {
    bool drop = false;
    bool replaced = false;
    std::string bytes; // replaced: the new line
};

bool Contains(const std::vector<TCardField> &fields, TCardField f)
{
    return std::find(fields.begin(), fields.end(), f) != fields.end();
}

} // namespace

bool SameTexts(const TCard &a, const TCard &b)
{
    for (const TCardField f : AllFields)
        if (FieldText(a, f) != FieldText(b, f))
            return false;
    return true;
}

std::string NewContactUid()
{
    static std::mt19937_64 random = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    return UuidUrn(high, low, 4);
}

std::string HrefNameOf(std::string_view uid)
{
    std::string name;
    if (uid.substr(0, 9) == "urn:uuid:")
        uid.remove_prefix(9);
    for (const char c : uid)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
            c == '_')
            name += c;
    if (name.empty())
        name = "pavix";
    return name + ".vcf";
}

std::string NewContactVCard(const TCard &card, std::string_view uid)
{
    std::string vcard;
    AppendCardVCard(card, {}, vcard);
    // The export's UID is made from the card's names, the same for two
    // cards of one name: a contact needs one of its own.
    const std::size_t start = vcard.find("\r\nUID:");
    if (start != std::string::npos) {
        const std::size_t end = vcard.find("\r\n", start + 2);
        std::string line = FoldedLine("UID", Escaped(uid), "\r\n");
        line.resize(line.size() - 2);
        vcard.replace(start + 2, end - start - 2, line);
    }
    return vcard;
}

TServerCard ReadServerCard(std::string_view vcard)
{
    TServerCard result;
    bool taken = false;
    ReadVCards(vcard, [&](const TContact &contact) {
        if (taken)
            return;
        taken = true;
        std::vector<TFieldNote> notes;
        result.card = CardOfContact(contact, FitWholeCharacters, &notes);
        for (const TFieldNote &note : notes) {
            if (!Contains(result.notWhole, note.field))
                result.notWhole.push_back(note.field);
            // A mail or number moved into "Commentaire", or left out: the
            // comment is no longer the note alone.
            if (note.kind != fnCut && !Contains(result.notWhole, cfCommentaire))
                result.notWhole.push_back(cfCommentaire);
        }
    });
    result.read = taken;
    if (taken) {
        const TParsedVCard parsed = ParseVCard(vcard);
        for (const TMergeLine &line : parsed.lines)
            if (line.name == "UID") {
                result.uid = Unescaped(line.value);
                break;
            }
    }
    return result;
}

std::string MergeIntoServerVCard(std::string_view server, const TCard &agreed, const TCard &card,
                                 std::vector<TCardField> *kept)
{
    const TParsedVCard parsed = ParseVCard(server);
    const TServerCard read = ReadServerCard(server);
    if (!parsed.whole) {
        // No vCard whose lines can be told apart: nothing of it is lost, and
        // nothing of the card is written.
        if (kept)
            for (const TCardField f : AllFields)
                if (FieldText(agreed, f) != FieldText(card, f))
                    kept->push_back(f);
        return std::string(server);
    }
    const std::string &lineEnd = parsed.lineEnd;

    auto changed = [&](TCardField f) { return FieldText(agreed, f) != FieldText(card, f); };
    // A field changed whose server value did not go whole into the card is
    // kept as the server has it.
    auto mayWrite = [&](TCardField f) {
        if (!changed(f))
            return false;
        if (Contains(read.notWhole, f)) {
            if (kept && !Contains(*kept, f))
                kept->push_back(f);
            return false;
        }
        return true;
    };
    std::vector<TEdit> edits(parsed.lines.size());
    std::vector<std::string> added;
    auto replace = [&](std::size_t i, std::string_view value) {
        edits[i].replaced = true;
        edits[i].bytes = FoldedLine(PlainHead(parsed.lines[i].head), value, lineEnd);
    };
    auto first = [&](std::string_view name) -> std::size_t {
        for (std::size_t i = 0; i < parsed.lines.size(); ++i)
            if (parsed.lines[i].name == name)
                return i;
        return std::string::npos;
    };
    // The export's own lines for the card, for what the server lacks.
    std::string exported;
    AppendCardVCard(card, {}, exported);
    const TParsedVCard own = ParseVCard(exported);
    auto ownLine = [&](std::string_view name, std::string_view value = {}) -> std::string {
        for (const TMergeLine &line : own.lines)
            if (line.name == name && (value.empty() || line.value == value))
                return std::string(exported.substr(line.begin, line.end - line.begin));
        return {};
    };
    auto ownLineEnd = [&](std::string line) {
        // The export ends its lines in CR LF; the server's vCard may not.
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
                out += lineEnd;
                ++i;
            } else {
                out += line[i];
            }
        }
        return out;
    };

    // N: the family name and the given names (the reader joins the given
    // and additional names), the prefixes and suffixes kept.
    const bool nom = mayWrite(cfNom);
    const bool prenom = mayWrite(cfPrenom);
    if (nom || prenom) {
        const std::size_t i = first("N");
        if (i == std::string::npos) {
            added.push_back(ownLineEnd(ownLine("N")));
        } else {
            std::vector<std::string> parts = Components(parsed.lines[i].value, 5);
            if (nom)
                parts[0] = Escaped(FieldText(card, cfNom));
            if (prenom) {
                parts[1] = Escaped(FieldText(card, cfPrenom));
                parts[2].clear();
            }
            replace(i, Joined(parts));
        }
    }
    // FN: the name a telephone shows, made again as the export makes it
    // when the names changed (unless a name is kept as the server has it).
    {
        std::string agreedExport;
        AppendCardVCard(agreed, {}, agreedExport);
        const TParsedVCard before = ParseVCard(agreedExport);
        std::string fnBefore, fnAfter;
        for (const TMergeLine &line : before.lines)
            if (line.name == "FN")
                fnBefore = line.value;
        for (const TMergeLine &line : own.lines)
            if (line.name == "FN")
                fnAfter = line.value;
        const bool namesKept = (changed(cfNom) && !nom) || (changed(cfPrenom) && !prenom) ||
            Contains(read.notWhole, cfNom) || Contains(read.notWhole, cfPrenom);
        if (fnBefore != fnAfter && !namesKept) {
            const std::size_t i = first("FN");
            if (i == std::string::npos)
                added.push_back(ownLineEnd(ownLine("FN")));
            else
                replace(i, fnAfter);
        }
    }
    // One text property a field: ORG, NOTE, CATEGORIES (the reader joins
    // every CATEGORIES line: the others go).
    auto single = [&](std::string_view name, TCardField f, bool all) {
        if (!mayWrite(f))
            return;
        const std::string_view text = FieldText(card, f);
        bool done = false;
        for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
            if (parsed.lines[i].name != name)
                continue;
            if (!done && !text.empty())
                replace(i, Escaped(text));
            else
                edits[i].drop = true;
            done = true;
            if (!all)
                break;
        }
        if (!done && !text.empty())
            added.push_back(ownLineEnd(ownLine(name)));
    };
    single("ORG", cfDesignation, false);
    single("NOTE", cfCommentaire, false);
    single("CATEGORIES", cfCategorie, true);

    // The first ADR: the street (extended address and street) and the town
    // (locality; the region, postal code and country the reader adds to it
    // go, since the field holds them all); the post office box kept.
    const bool rue = mayWrite(cfRue);
    const bool ville = mayWrite(cfVillePays);
    if (rue || ville) {
        const std::size_t i = first("ADR");
        if (i == std::string::npos) {
            const std::string line = ownLine("ADR");
            if (!line.empty())
                added.push_back(ownLineEnd(line));
        } else {
            std::vector<std::string> parts = Components(parsed.lines[i].value, 7);
            if (rue) {
                parts[1].clear();
                parts[2] = Escaped(FieldText(card, cfRue));
            }
            if (ville) {
                parts[3] = Escaped(FieldText(card, cfVillePays));
                parts[4].clear();
                parts[5].clear();
                parts[6].clear();
            }
            const bool empty =
                std::all_of(parts.begin(), parts.end(), [](const std::string &p) { return p.empty(); });
            if (empty)
                edits[i].drop = true;
            else
                replace(i, Joined(parts));
        }
    }

    // Numbers and mails: the line that held the agreed value takes the new
    // one (its parameters kept), or goes when the field was emptied; a new
    // value is a new line, typed as the export types it.
    auto listed = [&](std::string_view name, std::initializer_list<TCardField> fields, bool numbers) {
        std::vector<bool> used(parsed.lines.size(), false);
        for (const TCardField f : fields) {
            if (!changed(f))
                continue;
            const std::string_view before = FieldText(agreed, f);
            const std::string_view after = FieldText(card, f);
            std::size_t found = std::string::npos;
            if (!before.empty())
                for (std::size_t i = 0; i < parsed.lines.size() && found == std::string::npos; ++i)
                    if (parsed.lines[i].name == name && !used[i] && !edits[i].drop && !edits[i].replaced) {
                        const std::string value =
                            numbers ? NumberOf(parsed.lines[i].value) : Unescaped(parsed.lines[i].value);
                        if (value == before)
                            found = i;
                    }
            if (found != std::string::npos) {
                used[found] = true;
                if (after.empty()) {
                    edits[found].drop = true;
                } else {
                    const std::string &value = parsed.lines[found].value;
                    const bool uri =
                        numbers && value.size() >= 4 && SameAsciiLetters(value.substr(0, 4), "tel:");
                    replace(found, uri ? "tel:" + Escaped(after) : Escaped(after));
                }
            } else if (!after.empty()) {
                added.push_back(ownLineEnd(ownLine(name, Escaped(after))));
            }
        }
    };
    listed("TEL", {cfTel1, cfTel2, cfTel3, cfTel4}, true);
    listed("EMAIL", {cfMail1, cfMail2}, false);

    std::string out;
    out.reserve(server.size() + 512);
    out.append(server.substr(0, parsed.lines.front().begin));
    for (std::size_t i = 0; i < parsed.lines.size(); ++i) {
        const TMergeLine &line = parsed.lines[i];
        if (i == parsed.endLine)
            for (const std::string &extra : added)
                out += extra;
        if (edits[i].drop)
            continue;
        if (edits[i].replaced)
            out += edits[i].bytes;
        else
            out.append(server.substr(line.begin, line.end - line.begin));
    }
    out.append(server.substr(parsed.lines[parsed.endLine].end));
    return out;
}

} // namespace cardstore
