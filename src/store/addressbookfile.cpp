/*
 * Turns the account, the card links and the journal of the last sync into line-based text and
 * back, and loads or saves that text as whole files. The two formats have a writer and a reader
 * that must change together, because a reader treats a line it doesn't know as damage. Loading
 * goes through ReadBounded, which caps the size, then through a TCursor that hands out lines and
 * raw blocks while counting lines for the message. At the first wrong line the reader empties the
 * result and returns Damaged, so a caller gets a complete record or an empty one. Saving builds
 * the full text in memory and passes it to platform::SaveFile.
 */
#include "addressbookfile.h"

#include "platform.h"
#include "utf8scan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace cardstore {

namespace {

constexpr std::string_view BookHeader = "Pavix.carnet 1";
constexpr std::string_view BookEnd = "fin du carnet";
constexpr std::string_view JournalHeader = "Pavix-carnet.journal 1";
constexpr std::string_view JournalEnd = "fin du journal";

// Values are kept readable: UTF-8 as it is, every other byte (controls, a
// byte that is no UTF-8, the tab that parts the fields, '%' itself) as %HH.
void AppendEscaped(std::string &out, std::string_view text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            // A valid sequence is copied in one piece. Otherwise the first byte alone is escaped
            // and the scan resumes at the next one, so one bad byte doesn't spoil the good text
            // after it. For example, a lone 0xFF becomes "%FF", a tab "%09" and '%' itself "%25".
            const TSequence sequence = NextSequence(text.substr(at));
            if (sequence.valid) {
                out.append(text.data() + at, sequence.length);
                at += sequence.length;
                continue;
            }
        } else if (c >= 0x20 && c != 0x7F && c != '%') {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        out += '%';
        out += Hex[c >> 4];
        out += Hex[c & 15];
        ++at;
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses AppendEscaped, taking hexadecimal digits of either case. The result can hold arbitrary
// bytes, as nothing checks it for UTF-8 here. On false, out keeps the part decoded so far, so
// callers must drop it. text must not be a view into out, which is cleared first.
bool Unescape(std::string_view text, std::string &out)
{
    out.clear();
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '%') {
            out += c;
            continue;
        }
        // Two digits must follow the '%': at the end of the text "%41" leaves 3 characters and
        // passes, "%4" leaves 2 and is refused before text[at + 2] is read.
        if (text.size() - at < 3)
            return false;
        const int high = HexDigit(text[at + 1]);
        const int low = HexDigit(text[at + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return true;
}

// The key goes out unescaped, so it must hold no blank or LF. An empty value still leaves the
// blank after the key, as in "etag ", and Split reads that back as an empty value.
void Line(std::string &out, std::string_view key, std::string_view value)
{
    out += key;
    out += ' ';
    AppendEscaped(out, value);
    out += '\n';
}

// Accepts a text only if it is a number from end to end: "12x" stops before end and fails, as does
// a value too large for T. Twenty characters are enough for the largest 64-bit unsigned number.
// value may have been changed even when the result is false.
template<typename T>
bool Number(std::string_view text, T &value)
{
    if (text.empty() || text.size() > 20)
        return false;
    const auto end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// Exactly the 16 digits HexOf writes, leading zeros included, so a shortened check value is
// refused instead of being read as a smaller number.
bool HexNumber(std::string_view text, std::uint64_t &value)
{
    if (text.size() != 16)
        return false;
    const auto end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, 16);
    return error == std::errc() && ptr == end;
}

std::string HexOf(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Reads a text one line at a time, and blocks of a given length.
class TCursor {
public:
    // The cursor and the lines it gives are views: the text must outlive both.
    explicit TCursor(std::string_view text)
        : m_text(text)
    { }

    bool AtEnd() const { return m_at >= m_text.size(); }
    // The number of lines taken so far, which is also the number of the last line read; 0 before
    // the first.
    int line() const { return m_line; }

    // The next line without its LF (and a CR before it); false at the end
    // or for a last line without LF (a file cut short).
    bool NextLine(std::string_view &line)
    {
        if (AtEnd())
            return false;
        const std::size_t end = m_text.find('\n', m_at);
        if (end == std::string_view::npos)
            return false;
        line = m_text.substr(m_at, end - m_at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_at = end + 1;
        ++m_line;
        return true;
    }

    // length bytes, then a LF.
    bool Block(std::size_t length, std::string &out)
    {
        // m_at never passes the end of the text, so the subtraction can't wrap. length + 1 could,
        // so the caller must cap length first. Asking for the LF right after the block catches a
        // length that doesn't fit the content.
        if (m_text.size() - m_at < length + 1 || m_text[m_at + length] != '\n')
            return false;
        out.assign(m_text.substr(m_at, length));
        // Line ends inside the block count too, so that later line numbers agree with what a text
        // editor shows. The block "a\nb" has length 3 and moves m_line on by 2: one for its inner
        // LF, one for the closing LF.
        for (std::size_t i = m_at; i < m_at + length; ++i)
            if (m_text[i] == '\n')
                ++m_line;
        m_at += length + 1;
        ++m_line;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    int m_line = 0;
};

// A line "key value": the key, and the value after one blank.
bool Split(std::string_view line, std::string_view &key, std::string_view &value)
{
    // The first blank parts the line, so a value may itself hold blanks. With no blank, substr
    // takes the whole line as the key: "fin" gives the key "fin" and an empty value. An empty
    // line, or one that starts with a blank, gives false.
    const std::size_t blank = line.find(' ');
    key = line.substr(0, blank);
    value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    return !key.empty();
}

std::string DamagedWords(std::string_view name, int line)
{
    return "Le fichier « " + std::string(name) + " » est endommagé (ligne " + std::to_string(line) +
        ") : la synchronisation est arrêtée pour ne rien perdre ni doubler. Les fiches ne sont pas "
        "touchées. Déplacez ce fichier hors du dossier des fiches : la synchronisation suivante "
        "reliera de nouveau les fiches aux contacts identiques.";
}

TBookFileCheck Damaged(std::string_view name, int line)
{
    TBookFileCheck check;
    check.state = TBookFileState::Damaged;
    check.line = std::max(line, 1);
    check.words = DamagedWords(name, check.line);
    return check;
}

// The file whole, up to limit bytes: a bigger one is Damaged at its line 1
// (Pavix never writes one).
TBookFileCheck ReadBounded(const std::string &path, std::string_view name, std::size_t limit,
                           std::string &bytes)
{
    TBookFileCheck check;
    bytes.clear();
    switch (platform::Existence(path)) {
    // A missing file is a normal first use, so it returns without a fault or words for the user.
    case platform::TExistence::Missing: return check;
    case platform::TExistence::NotAFile:
        check.state = TBookFileState::NotRead;
        check.fault = ffNotAFile;
        break;
    case platform::TExistence::File: {
        int error = 0;
        bool stopped = false;
        bool tooLarge = false;
        const platform::TOpenAndRead read = platform::ReadOpenedBytes(
            path,
            [&](const char *piece, std::size_t size, std::uint64_t, std::uint64_t total) {
                // The running size is tested as well as total, so bytes stays within limit even if
                // more arrives than total announced.
                if (total > limit || bytes.size() + size > limit) {
                    tooLarge = true;
                    return false;
                }
                bytes.append(piece, size);
                return true;
            },
            error, stopped);
        // Tested before read and error, so that a file refused by the callback is reported as
        // damaged whatever the interrupted read returned.
        if (tooLarge) {
            bytes.clear();
            return Damaged(name, 1);
        }
        if (read == platform::TOpenAndRead::NotAFile) {
            check.state = TBookFileState::NotRead;
            check.fault = ffNotAFile;
        } else if (read == platform::TOpenAndRead::OpenFailed || error != 0) {
            check.state = TBookFileState::NotRead;
            check.fault = platform::FaultOf(error);
        } else {
            check.state = TBookFileState::Read;
            return check;
        }
        break;
    }
    }
    // Reached by the failures alone: a partly read file must not be left in bytes.
    bytes.clear();
    check.words = "Le fichier « " + std::string(name) +
        " » n'a pas pu être lu : la synchronisation est arrêtée. Les fiches ne sont pas touchées.";
    return check;
}

} // namespace

// A 64-bit FNV-1a hash of the card's bytes: xor, then multiply, with the product wrapping. Equal
// cards give equal values, but equal values don't strictly prove equal cards. A value kept from an
// earlier run can be compared only while the constants and the order of the two steps stay as they
// are.
std::uint64_t CardCheck(const TCard &card)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint8_t byte : card.bytes) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// --- Pavix.carnet --------------------------------------------------------------------------

std::string BookFileText(const TBookRecord &record)
{
    // The text is built without checking the limits ReadBookText applies (value lengths, field
    // capacities, number of links), so the record must already respect them to be readable again.
    std::string out;
    out.reserve(256 + record.links.size() * 1024);
    out += BookHeader;
    out += '\n';
    Line(out, "adresse", record.account.address);
    Line(out, "utilisateur", record.account.user);
    Line(out, "carnet", record.account.bookUrl);
    for (const TServerFingerprint &known : record.account.fingerprints) {
        // The fingerprint comes first because the reader parts the two at the first blank: its
        // digits hold none, while blanks in the server's name are not escaped.
        out += "empreinte ";
        AppendEscaped(out, known.sha256);
        out += ' ';
        AppendEscaped(out, known.server);
        out += '\n';
    }
    for (const TBookLink &link : record.links) {
        out += "contact\n";
        Line(out, "uid", link.uid);
        Line(out, "href", link.href);
        Line(out, "etag", link.etag);
        if (link.pending)
            out += "en attente\n";
        // Card 12 with a check value of 255 gives "fiche 12 00000000000000ff", plus " ancienne"
        // when fileOlder is set. For the two other places fileOlder is not written, so it doesn't
        // survive a reload.
        switch (link.saved) {
        case TSavedPlace::Card:
            out += "fiche " + std::to_string(link.savedCard) + ' ' + HexOf(link.savedCheck) +
                (link.fileOlder ? " ancienne\n" : "\n");
            break;
        case TSavedPlace::Left: out += "fiche supprimée\n"; break;
        case TSavedPlace::Unsaved: out += "fiche non enregistrée\n"; break;
        }
        // The agreed card on one line, its fields parted by tabs. A tab inside a field has become
        // "%09", so a raw tab is always a separator. This relies on cfDesignation being the first
        // of AllFields: it is the one field with no tab before it.
        out += "accord ";
        for (const TCardField f : AllFields) {
            if (f != cfDesignation)
                out += '\t';
            AppendEscaped(out, FieldText(link.agreed, f));
        }
        out += "\nfin\n";
    }
    out += BookEnd;
    out += '\n';
    return out;
}

// Works in two states: outside a contact it takes account lines, "contact" and the end line;
// inside one it takes the link's fields, in any order, until "fin". The record counts as read only
// once the end line is met with nothing after it.
TBookFileCheck ReadBookText(std::string_view text, TBookRecord &record)
{
    record = TBookRecord();
    TCursor cursor(text);
    std::string_view line, key, value;
    std::string unescaped;
    // Empties what was already parsed, so that no caller works with half of the links.
    auto damaged = [&]() {
        record = TBookRecord();
        return Damaged(BookFileName, cursor.line() + (cursor.AtEnd() ? 1 : 0));
    };
    if (!cursor.NextLine(line) || line != BookHeader) {
        record = TBookRecord();
        return Damaged(BookFileName, 1);
    }
    // Reads the value of the current line. One byte takes at most three characters once escaped,
    // so anything longer than three times the limit is refused before decoding; the decoded length
    // is then checked against the limit itself.
    auto valueInto = [&](std::string &into) {
        return value.size() <= MaxBookValueBytes * 3 && Unescape(value, into) &&
            into.size() <= MaxBookValueBytes;
    };
    bool inLink = false;
    // Each field of a link once: uid, href, etag, fiche, accord.
    unsigned seen = 0;
    TBookLink link;
    while (cursor.NextLine(line)) {
        // Tested before Split, which would turn "fin du carnet" into the key "fin". Inside a
        // contact this line is damage: there "fin" must have an empty value, and here the value is
        // "du carnet".
        if (!inLink && line == BookEnd) {
            if (!cursor.AtEnd())
                return damaged();
            TBookFileCheck check;
            check.state = TBookFileState::Read;
            return check;
        }
        if (!Split(line, key, value))
            return damaged();
        if (!inLink) {
            if (key == "adresse") {
                if (!valueInto(record.account.address))
                    return damaged();
            } else if (key == "utilisateur") {
                if (!valueInto(record.account.user))
                    return damaged();
            } else if (key == "carnet") {
                if (!valueInto(record.account.bookUrl))
                    return damaged();
            } else if (key == "empreinte") {
                const std::size_t blank = value.find(' ');
                if (blank == std::string_view::npos || record.account.fingerprints.size() >= 1000)
                    return damaged();
                TServerFingerprint known;
                // Only the form AcceptFingerprint keeps is taken: 64 small digits, with no
                // capitals or colons. A fingerprint without a server is refused too.
                if (!Unescape(value.substr(0, blank), known.sha256) || known.sha256.size() != 64 ||
                    known.sha256.find_first_not_of("0123456789abcdef") != std::string::npos ||
                    !Unescape(value.substr(blank + 1), known.server) || known.server.empty() ||
                    known.server.size() > MaxBookValueBytes)
                    return damaged();
                record.account.fingerprints.push_back(std::move(known));
            } else if (key == "contact" && value.empty()) {
                if (record.links.size() >= std::size_t(2) * CardCount)
                    return damaged();
                // Everything is reset for the new contact: the previous link was moved from, and
                // flags such as pending or fileOlder must not carry over.
                inLink = true;
                seen = 0;
                link = TBookLink();
            } else {
                return damaged();
            }
            continue;
        }
        unsigned bit = 0;
        if (key == "uid") {
            bit = 1;
            if (!valueInto(link.uid) || link.uid.empty())
                return damaged();
        } else if (key == "href") {
            bit = 2;
            if (!valueInto(link.href) || link.href.empty())
                return damaged();
        } else if (key == "etag") {
            // Unlike uid and href, the ETag may be empty.
            bit = 4;
            if (!valueInto(link.etag))
                return damaged();
        } else if (key == "fiche") {
            bit = 8;
            if (value == "supprimée") {
                link.saved = TSavedPlace::Left;
            } else if (value == "non enregistrée") {
                link.saved = TSavedPlace::Unsaved;
            } else {
                // Traced with "12 00000000000000ff ancienne": the blank is at 2, check starts as
                // "00000000000000ff ancienne", the suffix is cut off and sets fileOlder, then 12
                // and the 16 digits are read. The card number must lie within 1..CardCount.
                const std::size_t blank = value.find(' ');
                std::string_view check =
                    blank == std::string_view::npos ? std::string_view() : value.substr(blank + 1);
                constexpr std::string_view Older = " ancienne";
                if (check.size() > Older.size() && check.substr(check.size() - Older.size()) == Older) {
                    link.fileOlder = true;
                    check.remove_suffix(Older.size());
                }
                if (blank == std::string_view::npos || !Number(value.substr(0, blank), link.savedCard) ||
                    link.savedCard < 1 || link.savedCard > CardCount || !HexNumber(check, link.savedCheck))
                    return damaged();
                link.saved = TSavedPlace::Card;
            }
        } else if (key == "accord") {
            bit = 16;
            std::size_t at = 0;
            for (const TCardField f : AllFields) {
                const std::size_t tab = value.find('\t', at);
                // The last field must have no tab after it and the others must have one, so a
                // missing or an extra field is damage instead of shifting values into the wrong
                // fields. cfMail2 must therefore stay the last of AllFields.
                const bool last = f == cfMail2;
                if (last != (tab == std::string_view::npos))
                    return damaged();
                // A field longer than the card can hold is refused here, before it reaches
                // SetCardField.
                if (!Unescape(value.substr(at, last ? std::string_view::npos : tab - at), unescaped) ||
                    unescaped.size() > static_cast<std::size_t>(FieldCapacity(f)))
                    return damaged();
                SetCardField(link.agreed, f, unescaped);
                // On the last field tab is npos and this wraps to 0, which does no harm because
                // the loop ends there.
                at = tab + 1;
            }
        } else if (key == "en" && value == "attente") {
            // This bit lies outside the mask 31 tested at "fin": the line is optional, but may
            // still appear only once.
            bit = 32;
            link.pending = true;
        } else if (key == "fin" && value.empty()) {
            // 1 + 2 + 4 + 8 + 16 = 31: the five fields must all have been seen. A link without its
            // href (bit 2) gives 29 and is refused.
            if ((seen & 31) != 31)
                return damaged();
            record.links.push_back(std::move(link));
            inLink = false;
            continue;
        } else {
            return damaged();
        }
        // The value was stored before this test for a repeated field, which is harmless because
        // damaged() throws the whole record away.
        if (seen & bit)
            return damaged();
        seen |= bit;
    }
    // The lines ran out before the end line: the file was cut short.
    return damaged();
}

TBookFileCheck ReadBookFile(const std::string &path, TBookRecord &record)
{
    // Emptied before anything can fail, so record is also empty when the file is missing or can't
    // be read. The returned state is what tells these cases from a book that holds nothing.
    record = TBookRecord();
    std::string bytes;
    TBookFileCheck check = ReadBounded(path, BookFileName, MaxBookFileBytes, bytes);
    if (check.state != TBookFileState::Read)
        return check;
    return ReadBookText(bytes, record);
}

TFileResult WriteBookFile(const std::string &path, const TBookRecord &record)
{
    return platform::SaveFile(path, BookFileText(record));
}

// --- Pavix-carnet.journal ---------------------------------------------------------------------

std::string JournalText(const TSyncJournal &journal)
{
    std::string out;
    std::size_t size = 64;
    for (const TJournalEntry &entry : journal.entries)
        size += entry.href.size() + entry.vcardBefore.size() + entry.body.size() + 256;
    out.reserve(size);
    out += JournalHeader;
    out += '\n';
    out += "synchro " + std::to_string(journal.when) + '\n';
    for (const TJournalEntry &entry : journal.entries) {
        out += "contact\n";
        Line(out, "href", entry.href);
        if (entry.existed) {
            Line(out, "avant", entry.etagBefore);
            // vCards have line ends of their own, so they are stored as raw bytes behind their
            // length instead of being escaped. The body "AB\r\n" is written as "corps 4", its four
            // bytes, then one LF that isn't part of the length.
            out += "vcard " + std::to_string(entry.vcardBefore.size()) + '\n';
            out += entry.vcardBefore;
            out += '\n';
        } else {
            out += "absent\n";
        }
        if (entry.verb == TServerVerb::Put) {
            out += "corps " + std::to_string(entry.body.size()) + '\n';
            out += entry.body;
            out += '\n';
        } else {
            out += "suppression\n";
        }
        // The new ETag may be empty: "fait " with nothing after it still says that the operation
        // was done, and differs from "pas fait".
        if (entry.done)
            Line(out, "fait", entry.etagAfter);
        else
            out += "pas fait\n";
        out += "fin\n";
    }
    out += JournalEnd;
    out += '\n';
    return out;
}

// Unlike the links of the book, an entry has a fixed order of lines, so the reader asks for them
// one by one and needs no record of the fields seen.
TBookFileCheck ReadJournalText(std::string_view text, TSyncJournal &journal)
{
    journal = TSyncJournal();
    TCursor cursor(text);
    std::string_view line, key, value;
    auto damaged = [&]() {
        journal = TSyncJournal();
        return Damaged(BookJournalFileName, cursor.line() + (cursor.AtEnd() ? 1 : 0));
    };
    auto small = [&](std::string &into) {
        return value.size() <= MaxBookValueBytes * 3 && Unescape(value, into) &&
            into.size() <= MaxBookValueBytes;
    };
    // The line with the length has just been read, so the cursor stands on the block's first byte.
    // The cap must come before Block: it also keeps length + 1 from wrapping there.
    auto block = [&](std::string &into) {
        std::size_t length = 0;
        return Number(value, length) && length <= MaxJournalBytes && cursor.Block(length, into);
    };
    if (!cursor.NextLine(line) || line != JournalHeader) {
        journal = TSyncJournal();
        return Damaged(BookJournalFileName, 1);
    }
    if (!cursor.NextLine(line) || !Split(line, key, value) || key != "synchro" ||
        !Number(value, journal.when))
        return damaged();
    while (cursor.NextLine(line)) {
        if (line == JournalEnd) {
            if (!cursor.AtEnd())
                return damaged();
            TBookFileCheck check;
            check.state = TBookFileState::Read;
            return check;
        }
        // The entry count is tested before another is read, so a journal holds at most four times
        // CardCount entries.
        if (line != "contact" || journal.entries.size() >= std::size_t(4) * CardCount)
            return damaged();
        // A fresh entry each time: what a line leaves out, such as the ETag before for "absent",
        // keeps its default instead of the previous contact's value.
        TJournalEntry entry;
        // href, then the state before, then what was sent, then its answer.
        if (!cursor.NextLine(line) || !Split(line, key, value) || key != "href" || !small(entry.href) ||
            entry.href.empty())
            return damaged();
        if (!cursor.NextLine(line))
            return damaged();
        if (line == "absent") {
            entry.existed = false;
        } else {
            if (!Split(line, key, value) || key != "avant" || !small(entry.etagBefore))
                return damaged();
            entry.existed = true;
            if (!cursor.NextLine(line) || !Split(line, key, value) || key != "vcard" ||
                !block(entry.vcardBefore))
                return damaged();
        }
        if (!cursor.NextLine(line))
            return damaged();
        if (line == "suppression") {
            entry.verb = TServerVerb::Delete;
        } else {
            entry.verb = TServerVerb::Put;
            if (!Split(line, key, value) || key != "corps" || !block(entry.body))
                return damaged();
        }
        if (!cursor.NextLine(line))
            return damaged();
        if (line == "pas fait") {
            entry.done = false;
        } else {
            if (!Split(line, key, value) || key != "fait" || !small(entry.etagAfter))
                return damaged();
            entry.done = true;
        }
        if (!cursor.NextLine(line) || line != "fin")
            return damaged();
        journal.entries.push_back(std::move(entry));
    }
    // No end line was found, so even the complete entries before this point are dropped.
    return damaged();
}

TBookFileCheck ReadJournalFile(const std::string &path, TSyncJournal &journal)
{
    journal = TSyncJournal();
    std::string bytes;
    TBookFileCheck check = ReadBounded(path, BookJournalFileName, MaxJournalBytes, bytes);
    if (check.state != TBookFileState::Read)
        return check;
    return ReadJournalText(bytes, journal);
}

// Rewrites the journal whole: noting the answers after sending means passing all the entries
// again, not just those that changed.
TFileResult WriteJournalFile(const std::string &path, const TSyncJournal &journal)
{
    return platform::SaveFile(path, JournalText(journal));
}

} // namespace cardstore
