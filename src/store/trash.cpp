/*
 * Keeps removed cards as vCards in one file and reads them back as cards. TrashText writes a
 * contact for each card with its removal time and number, reads that contact again at once, and
 * adds the card's raw bytes in base64 when the fields alone do not give the same card. Both
 * readers, from a file and from memory, pass their contacts through TrashTake, which prefers those
 * raw bytes, and then through NewestFirst. Appending and emptying first load the whole file and
 * refuse to write over one that cannot be read or does not start like a vCard file.
 */
#include "trash.h"

#include "cardimport.h"
#include "datafile.h"
#include "platform.h"
#include "text.h"
#include "utf8scan.h"
#include "vcard.h"
#include "vcardread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace cardstore {

namespace {

constexpr std::string_view Base64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four digits, and a short last group is filled up with "=". Four bytes give (4
// + 2) / 3 * 4 = 8 characters, the last two of them "==".
std::string Base64(const std::uint8_t *bytes, std::size_t size)
{
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t at = 0; at < size; at += 3) {
        const std::size_t left = size - at;
        // A byte past the end counts as zero, so bytes[] is read only below size.
        const unsigned triple = (unsigned{bytes[at]} << 16) | (left > 1 ? unsigned{bytes[at + 1]} << 8 : 0u) |
            (left > 2 ? unsigned{bytes[at + 2]} : 0u);
        text += Base64Digits[(triple >> 18) & 63];
        text += Base64Digits[(triple >> 12) & 63];
        text += left > 1 ? Base64Digits[(triple >> 6) & 63] : '=';
        text += left > 2 ? Base64Digits[triple & 63] : '=';
    }
    return text;
}

// False for anything but base64 of exactly a card's bytes (blanks a folded
// line may have kept are skipped).
bool CardOfBase64(std::string_view text, TCard &card)
{
    // bits gathers six bits a digit and held counts those not yet given out: 6, then 12 (a byte
    // out, 4 left), 10 (2 left), 8 (0 left), so four digits make three bytes. Older bits shifted
    // out at the top of bits are already used.
    std::size_t filled = 0;
    unsigned bits = 0;
    int held = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '=')
            continue;
        const std::size_t digit = Base64Digits.find(c);
        if (digit == std::string_view::npos)
            return false;
        bits = (bits << 6) | static_cast<unsigned>(digit);
        held += 6;
        if (held >= 8) {
            held -= 8;
            // A byte too many is refused before it is written, which keeps the write inside the
            // card. On false the card may be partly filled, so the caller must replace it.
            if (filled == CardSize)
                return false;
            card.bytes[filled++] = static_cast<std::uint8_t>((bits >> held) & 0xFF);
        }
    }
    return filled == CardSize;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (H. Hinnant's algorithms): no time zone, no system call.
std::int64_t DaysOfDate(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so that a leap day falls at its end. 1970-01-01 becomes year
    // 1969 with doy 306: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division rounds towards zero, so a negative year is first moved down by 399 to reach the era
    // below it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysOfDate. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, hence day
// 1 of month 1; the year is 369 + 1600, plus 1 because January belongs to the March year before.
void DateOfDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Reads count digits at text[at..]: false when they are not all there.
bool Digits(std::string_view text, std::size_t &at, int count, int &value)
{
    // On failure at has already moved past the digits that were read, and value holds a part of
    // the number; callers give up on false.
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Moves on only when c stands there, so a caller can ignore the result for an optional sign or
// test it for a required one.
bool Skip(std::string_view text, std::size_t &at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// The card an import makes of a contact.
TCard CardOf(const TContact &contact) { return CardOfContact(contact, FitWholeCharacters); }

bool SameCard(const TCard &a, const TCard &b) { return a.bytes == b.bytes; }

// Whether the vCard of a card gives the card back, byte for byte.
bool VCardGivesBack(const TCard &card, const std::string &vcard)
{
    bool same = false;
    // Counting the contacts matters: a text read as two contacts would otherwise pass if the last
    // one matched.
    int given = 0;
    ReadVCards(vcard, [&](const TContact &contact) {
        ++given;
        same = SameCard(CardOf(contact), card);
    });
    return given == 1 && same;
}

// Whether the bytes are a vCard file: nothing but blank lines (and a byte
// order mark) before a "BEGIN:VCARD", or no more than those.
bool LooksLikeVCards(std::string_view bytes)
{
    if (bytes.substr(0, 3) == Utf8ByteOrderMark)
        bytes.remove_prefix(3);
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    // An empty file counts as a vCard file, so a trash that EmptyTrash has emptied can be read and
    // added to again.
    if (start == std::string_view::npos)
        return true;
    constexpr std::string_view Begin = "BEGIN:VCARD";
    if (bytes.size() - start < Begin.size())
        return false;
    for (std::size_t i = 0; i < Begin.size(); ++i) {
        const char c = bytes[start + i];
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != Begin[i])
            return false;
    }
    return true;
}

// The whole file, when it is there: Missing, Read with its bytes, or why
// not.
struct TWholeFile {
    TTrashState state = TTrashState::Missing;
    TFileFault fault = ffNone;
    std::string bytes;
};

// Callers look at state before they use bytes, because a read that breaks off leaves the pieces
// that came before it in place.
TWholeFile ReadWhole(const std::string &path)
{
    TWholeFile file;
    switch (platform::Existence(path)) {
    case platform::TExistence::Missing: return file;
    case platform::TExistence::NotAFile:
        file.state = TTrashState::NotRead;
        file.fault = ffNotAFile;
        return file;
    case platform::TExistence::File: break;
    }
    int error = 0;
    // An error counts even when the file was opened, so a half-read file ends as NotRead and is
    // not written back shortened.
    const platform::TOpenAndRead read = platform::ReadInPieces(
        path, [&](const char *piece, std::size_t size) { file.bytes.append(piece, size); }, error);
    if (read == platform::TOpenAndRead::NotAFile) {
        file.state = TTrashState::NotRead;
        file.fault = ffNotAFile;
    } else if (read == platform::TOpenAndRead::OpenFailed || error != 0) {
        file.state = TTrashState::NotRead;
        file.fault = platform::FaultOf(error);
    } else {
        file.state = LooksLikeVCards(file.bytes) ? TTrashState::Read : TTrashState::NotVCard;
    }
    return file;
}

// Takes each contact of a trash into result: the card it gives back, its
// number and time.
TVCardReader::TTake TrashTake(TTrashRead &result)
{
    // The function holds result by reference, so result must outlive the reading.
    return [&result](const TContact &contact) {
        TTrashCard entry;
        // The raw bytes win over the fields, since TrashText adds them just when the fields do not
        // suffice. If they are damaged, the card is made from the fields instead.
        if (contact.cardBytes.empty() || !CardOfBase64(contact.cardBytes, entry.card))
            entry.card = CardOf(contact);
        if (IsCardEmpty(entry.card)) {
            ++result.emptyContacts;
            return;
        }
        const std::string_view number = TrimBlanks(contact.cardNumber);
        // Digits alone, three at most, so std::stoi can neither throw nor overflow. "007" gives 7,
        // and a number outside 1..CardCount becomes 0.
        if (!number.empty() && number.size() <= 3 &&
            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int n = std::stoi(std::string(number));
            entry.number = n >= 1 && n <= CardCount ? n : 0;
        }
        // Without a readable time the card gets 0, which sorts it behind every card removed after
        // 1970 began.
        if (!ReadRevision(contact.revision, entry.removed))
            entry.removed = 0;
        result.cards.push_back(entry);
    };
}

void NewestFirst(std::vector<TTrashCard> &cards)
{
    // Appended in the order they left: the last written is the newest.
    std::reverse(cards.begin(), cards.end());
    // The stable sort keeps the reversed order among equal times: A and B removed at 10 and C at
    // 5, written in that order, come out as B, A, C.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const TTrashCard &a, const TTrashCard &b) { return a.removed > b.removed; });
}

} // namespace

std::string TrashFileOf(const std::string &dataPath) { return FileBesideDataFile(dataPath, TrashFileName); }

std::string RevisionText(std::int64_t seconds)
{
    // Rounded down also before 1970, so that inDay stays within 0..86399: -1 gives day -1 and
    // 86399, which is 1969-12-31T23:59:59Z.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    DateOfDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                  static_cast<int>(inDay / 3600), static_cast<int>(inDay / 60 % 60),
                  static_cast<int>(inDay % 60));
    return text;
}

// Takes the date with or without dashes and the time with or without colons. seconds is written
// only on success.
bool ReadRevision(std::string_view text, std::int64_t &seconds)
{
    text = TrimBlanks(text);
    std::size_t at = 0;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    if (!Digits(text, at, 4, y))
        return false;
    // The first dash decides for the second: "2024-0501" is refused, as is "202405-01".
    const bool dashes = Skip(text, at, '-');
    if (!Digits(text, at, 2, m) || (dashes && !Skip(text, at, '-')) || !Digits(text, at, 2, d))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    std::int64_t offset = 0;
    // A date without a time means midnight UTC.
    if (Skip(text, at, 'T')) {
        // at stands on the hours, so a colon two places on tells which form the time has; both
        // colons are then required.
        const bool colons = at + 2 < text.size() && text[at + 2] == ':';
        if (!Digits(text, at, 2, hh) || (colons && !Skip(text, at, ':')) || !Digits(text, at, 2, mm) ||
            (colons && !Skip(text, at, ':')) || !Digits(text, at, 2, ss))
            return false;
        // Second 60, a leap second, is let through and counts as the first second of the next
        // minute.
        if (hh > 23 || mm > 59 || ss > 60)
            return false;
        if (Skip(text, at, '.')) // fractions of a second
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
        // The zone may be "+02", "+0200" or "+02:00". The offset is taken off the local time:
        // 10:00:00+02:00 has offset 7200 and gives 08:00 UTC. A time with no zone is read as UTC.
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            const int sign = text[at++] == '+' ? 1 : -1;
            int oh = 0, om = 0;
            if (!Digits(text, at, 2, oh))
                return false;
            Skip(text, at, ':');
            if (at < text.size() && !Digits(text, at, 2, om))
                return false;
            offset = sign * (oh * 3600 + om * 60);
        } else {
            Skip(text, at, 'Z');
        }
    }
    // Anything left over makes the whole text invalid.
    if (at != text.size())
        return false;
    seconds = DaysOfDate(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + hh * 3600 +
        mm * 60 + ss - offset;
    return true;
}

std::string TrashCardName(const TCard &card)
{
    const std::string_view last = TrimBlanks(FieldText(card, cfNom));
    const std::string_view first = TrimBlanks(FieldText(card, cfPrenom));
    if (!last.empty() || !first.empty()) {
        std::string name(last);
        if (!last.empty() && !first.empty())
            name += ' ';
        name += first;
        return name;
    }
    // With no name, the first field in AllFields' order that holds more than blanks stands for the
    // card; the result is empty when none does.
    for (TCardField f : AllFields) {
        const std::string_view text = TrimBlanks(FieldText(card, f));
        if (!text.empty())
            return std::string(text);
    }
    return {};
}

std::string TrashText(const std::vector<TTrashCard> &cards)
{
    std::string text;
    std::string vcard;
    for (const TTrashCard &entry : cards) {
        std::string extra = "REV:" + RevisionText(entry.removed) + "\r\n";
        extra += "X-PAVIX-FICHE:" + std::to_string(entry.number) + "\r\n";
        // AppendCardVCard adds to what the string holds, so it is cleared before each use.
        vcard.clear();
        AppendCardVCard(entry.card, extra, vcard);
        if (!VCardGivesBack(entry.card, vcard)) {
            // One line of base64 folded at 75 bytes, the first holding the
            // name too.
            const std::string digits = Base64(entry.card.bytes.data(), CardSize);
            std::string line = "X-PAVIX-OCTETS:";
            std::size_t at = 0;
            // The property name takes 15 characters, leaving 60 digits for the first line. Later
            // lines hold a blank and 74 digits, 75 again.
            std::size_t room = 75 - line.size();
            while (at < digits.size()) {
                line.append(digits, at, room);
                at += room;
                line += "\r\n";
                // The blank marks a continued line. After the last digits it would join the next
                // property to this one.
                if (at < digits.size())
                    line += ' ';
                room = 74;
            }
            // The contact is built anew with the bytes among its extra lines, after the time and
            // number.
            extra += line;
            vcard.clear();
            AppendCardVCard(entry.card, extra, vcard);
        }
        text += vcard;
    }
    return text;
}

TTrashRead ReadTrash(const std::string &path)
{
    TTrashRead result;
    switch (platform::Existence(path)) {
    case platform::TExistence::Missing: return result;
    case platform::TExistence::NotAFile:
        result.state = TTrashState::NotRead;
        result.fault = ffNotAFile;
        return result;
    case platform::TExistence::File: break;
    }
    // A file of something else is not read on: the start tells.
    {
        char head[4096];
        std::size_t got = 0;
        int error = 0;
        // Only the first 4096 bytes are looked at here; ReadVCardFile then opens the path itself
        // for the full read.
        switch (platform::OpenAndRead(path, head, sizeof head, got, error)) {
        case platform::TOpenAndRead::NotAFile:
            result.state = TTrashState::NotRead;
            result.fault = ffNotAFile;
            return result;
        case platform::TOpenAndRead::OpenFailed:
            result.state = TTrashState::NotRead;
            result.fault = platform::FaultOf(error);
            return result;
        case platform::TOpenAndRead::Read:
            if (!LooksLikeVCards(std::string_view(head, got))) {
                result.state = TTrashState::NotVCard;
                return result;
            }
            break;
        }
    }
    const TVCardFileScan scan = ReadVCardFile(path, TrashTake(result));
    if (scan.fault != ffNone) {
        result.state = TTrashState::NotRead;
        result.fault = scan.fault;
        // Cards taken before the fault are dropped, so a partial list is not shown as the trash.
        result.cards.clear();
        return result;
    }
    result.brokenOff = scan.scan.brokenOff;
    result.state = TTrashState::Read;
    NewestFirst(result.cards);
    return result;
}

// The same reading for bytes already in memory, where no file fault can arise.
TTrashRead ReadTrashText(std::string_view bytes)
{
    TTrashRead result;
    if (!LooksLikeVCards(bytes)) {
        result.state = TTrashState::NotVCard;
        return result;
    }
    const TVCardScan scan = ReadVCards(bytes, TrashTake(result));
    result.brokenOff = scan.brokenOff;
    result.state = TTrashState::Read;
    NewestFirst(result.cards);
    return result;
}

TTrashWriteResult AppendToTrash(const std::string &path, const std::vector<TTrashCard> &cards)
{
    TTrashWriteResult result;
    // The file is loaded and saved again in full with the new cards at its end. A missing file has
    // no bytes, so saving creates it.
    TWholeFile file = ReadWhole(path);
    switch (file.state) {
    case TTrashState::NotVCard: result.outcome = TTrashWrite::NotVCard; return result;
    case TTrashState::NotRead:
        result.outcome = TTrashWrite::NotRead;
        result.fault = file.fault;
        return result;
    case TTrashState::Missing:
    case TTrashState::Read: break;
    }
    // Without a line end here, a last "END:VCARD" would run into the new "BEGIN:VCARD" on one
    // line.
    if (!file.bytes.empty() && file.bytes.back() != '\n')
        file.bytes += "\r\n";
    file.bytes += TrashText(cards);
    const TFileResult written = platform::SaveFile(path, file.bytes);
    if (!written) {
        result.outcome = TTrashWrite::Failed;
        result.fault = written.fault;
    }
    return result;
}

TTrashWriteResult EmptyTrash(const std::string &path)
{
    TTrashWriteResult result;
    const TWholeFile file = ReadWhole(path);
    switch (file.state) {
    // Nothing to empty, and no file is created.
    case TTrashState::Missing: return result;
    case TTrashState::NotVCard: result.outcome = TTrashWrite::NotVCard; return result;
    // Only a file known to be the trash is emptied.
    case TTrashState::NotRead:
        result.outcome = TTrashWrite::NotRead;
        result.fault = file.fault;
        return result;
    case TTrashState::Read: break;
    }
    // The file stays, with no bytes in it, instead of being deleted.
    const TFileResult written = platform::SaveFile(path, std::string_view());
    if (!written) {
        result.outcome = TTrashWrite::Failed;
        result.fault = written.fault;
    }
    return result;
}

} // namespace cardstore
