/*
 * Bytes pass through a line reader whose callback sorts each unfolded line: it opens a contact,
 * closes it or adds a property to the open one. A closed contact is handed to the caller's
 * function at once, from inside Feed or Finish. The open contact and the counts last from one Feed
 * to the next, so a contact may be split between pieces at any byte. Finish must follow the last
 * Feed, or an unended last line and a contact left open go unnoticed. The file functions at the
 * end drive the same reader and turn its state into a fault, a stop or an import outcome.
 */
#include "vcardread.h"

#include "contactfields.h"
#include "platform.h"
#include "text.h"
#include "vcardlines.h"

#include <cstdint>
#include <utility>

namespace cardstore {

// The content lines (vcardlines.h) framed into vCards, each line's value
// decoded and handed to the contact it belongs to (contactfields.h).
class TVCardReader::TImpl {
public:
    // The callback keeps this, so the object must stay at one address; the unique_ptr in
    // TVCardReader sees to that.
    explicit TImpl(TTake take)
        : m_take(std::move(take))
        , m_lines([this](const TContentLine &line) { Line(line); })
    { }

    void Feed(std::string_view bytes) { m_lines.Feed(bytes); }

    void Finish()
    {
        // Comes before the check of m_inContact: a last END:VCARD without a line end is given only
        // here, and its contact would otherwise count as broken off.
        m_lines.Finish();
        if (m_inContact)
            ++m_brokenOff;
        m_inContact = false;
    }

    bool m_sawVCard = false;
    int m_contacts = 0;
    int m_brokenOff = 0;

private:
    void Line(const TContentLine &line)
    {
        if (!line.property)
            return;
        if (IsVCardBegin(line)) {
            m_sawVCard = true;
            // A BEGIN inside an open contact drops that one: BEGIN, BEGIN, END gives one contact
            // and one broken off.
            if (m_inContact)
                ++m_brokenOff;
            m_inContact = true;
            m_current.Reset();
            return;
        }
        if (!m_inContact)
            return;
        if (IsVCardEnd(line)) {
            m_inContact = false;
            m_current.Give(m_contact);
            ++m_contacts;
            m_take(m_contact);
            return;
        }
        if (SameAsciiLetters(line.name, "VERSION")) {
            m_current.Version(line.value);
            return;
        }
        // Properties no card uses leave before their parameters are read or their value decoded.
        const TVCardProperty property = VCardPropertyNamed(line.name);
        if (property == TVCardProperty::Other)
            return;
        const TVCardParameters parameters = VCardParametersOf(line.head);
        if (parameters.encoding == TVCardEncoding::Binary)
            return; // a photo, a sound: nothing a card keeps
        bool guessed = false;
        // The text is the decoder's own and lasts until its next call, so it is used up within
        // this line.
        const std::string &text = m_values.Text(line.value, parameters, m_lines.utf16(), guessed);
        if (guessed)
            m_current.NoteGuessed();
        m_current.Take(property, parameters.rank, text);
    }

    TTake m_take;
    TContentLineReader m_lines;
    TVCardValueDecoder m_values;
    bool m_inContact = false;
    TVCardContact m_current;
    TContact m_contact; // made in place each time: its texts keep their room
};

TVCardReader::TVCardReader(TTake take)
    : m_impl(std::make_unique<TImpl>(std::move(take)))
{ }

TVCardReader::~TVCardReader() = default;

void TVCardReader::Feed(std::string_view bytes) { m_impl->Feed(bytes); }
void TVCardReader::Finish() { m_impl->Finish(); }
bool TVCardReader::sawVCard() const { return m_impl->m_sawVCard; }
int TVCardReader::contacts() const { return m_impl->m_contacts; }
int TVCardReader::brokenOff() const { return m_impl->m_brokenOff; }

TVCardScan ReadVCards(std::string_view bytes, const TVCardReader::TTake &take)
{
    TVCardReader reader(take);
    reader.Feed(bytes);
    reader.Finish();
    return {reader.sawVCard(), reader.contacts(), reader.brokenOff()};
}

TVCardFileScan ReadVCardFile(const std::string &path, const TVCardReader::TTake &take,
                             const TReadProgress &progress)
{
    TVCardFileScan result;
    // A folder under that name does not open on one system and opens on
    // another: it is no file either way.
    if (platform::Existence(path) == platform::TExistence::NotAFile) {
        result.fault = ffNotAFile;
        return result;
    }
    TVCardReader reader(take);
    int error = 0;
    bool stopped = false;
    const platform::TOpenAndRead read = platform::ReadOpenedBytes(
        path,
        [&](const char *bytes, std::size_t size, std::uint64_t done, std::uint64_t total) {
            // Fed before progress is asked: when progress stops the read, this piece's contacts
            // have already been given.
            reader.Feed({bytes, size});
            return !progress || progress(done, total);
        },
        error, stopped);
    if (read == platform::TOpenAndRead::NotAFile) {
        result.fault = ffNotAFile;
        return result;
    }
    if (read == platform::TOpenAndRead::OpenFailed || error != 0) {
        result.fault = platform::FaultOf(error);
        return result;
    }
    result.stopped = stopped;
    // No Finish here, so a contact cut by the stop is not counted as broken off; scan keeps its
    // zeros even if contacts were given.
    if (stopped)
        return result;
    reader.Finish();
    result.scan = {reader.sawVCard(), reader.contacts(), reader.brokenOff()};
    return result;
}

TContactRead ReadVCardContacts(const std::string &path, const TContactTake &take,
                               const TReadProgress &progress)
{
    const TVCardFileScan read = ReadVCardFile(path, take, progress);
    TContactRead end;
    end.fault = read.fault;
    end.brokenOff = read.scan.brokenOff;
    // Fault and stop are tested first, since both leave sawVCard false and would pass for a file
    // without contacts.
    if (read.fault != ffNone)
        end.outcome = imNotRead;
    else if (read.stopped)
        end.outcome = imCancelled;
    else if (!read.scan.sawVCard)
        end.outcome = imNoContacts;
    else
        end.outcome = imRead; // no whole contact: the import tells broken off from none
    return end;
}

} // namespace cardstore
