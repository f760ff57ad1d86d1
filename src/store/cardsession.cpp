#include "cardsession.h"

#include <cstring>
#include <utility>

namespace cardstore {

namespace {

bool ValidCard(int n) { return n >= 1 && n <= CardCount; }

// Marks a search as running for as long as it lives.
class TSearchMark {
public:
    explicit TSearchMark(bool &mark)
        : m_mark(mark)
    {
        m_mark = true;
    }
    ~TSearchMark() { m_mark = false; }
    TSearchMark(const TSearchMark &) = delete;
    TSearchMark &operator=(const TSearchMark &) = delete;

private:
    bool &m_mark;
};

} // namespace

TCardSession::TCardSession(std::string dataFile, std::string exportFile, std::string vcardFile)
    : m_table(std::make_unique<TCardTable>())
    , m_savedImage(std::make_unique<TCardTable>())
    , m_dataFile(std::move(dataFile))
    , m_exportFile(std::move(exportFile))
    , m_vcardFile(std::move(vcardFile))
{ }

// --- Start-up ----------------------------------------------------------------

void TCardSession::StartUp()
{
    EmptyAllCards(*m_table);
    EmptyCard(m_undoCard);
    m_foundField = {};
    EmptyBuffer();
}

TStartLoad TCardSession::LoadAtStartUp()
{
    m_lastFault = ffNone;
    if (!DataFileExists(m_dataFile))
        return slNoDataFile;
    const TLoadResult read = ReadTable(*m_table, m_dataFile);
    m_lastFault = read.fault;
    switch (read.outcome) {
    case loLoaded:
        *m_savedImage = *m_table;
        m_diskImage = TableImage(*m_table);
        return slLoaded;
    case loOpenFailed: m_saveRefused = true; return slOpenFailed;
    case loReadFailed:
        // The load does not say how much of the table the short file
        // filled: its image is read again.
        m_diskImage = ReadDiskImage(m_dataFile);
        // A file that ends early holds no more than was read: those cards are
        // the saved ones, and closing without an edit asks nothing. A "yes"
        // to the question after an edit writes a whole file, the cards read
        // and empty cards after them. A read that failed in the middle of a
        // longer file does not make its cards the saved ones.
        if (read.fault == ffTooShort)
            *m_savedImage = *m_table;
        return slReadFailed;
    case loNotFound: break;
    }
    return slNotFound;
}

TFileResult TCardSession::CreateDataFile()
{
    const TFileResult written = SaveTable(*m_table, m_dataFile);
    m_lastFault = written.fault;
    if (written) {
        *m_savedImage = *m_table;
        m_diskImage = TableImage(*m_table);
    }
    return written;
}

// --- Saving and leaving ------------------------------------------------------------

TSaveOutcome TCardSession::Save()
{
    if (m_saveRefused) {
        m_lastFault = ffUnknown;
        return svRefused;
    }
    const TFileResult written = SaveTable(*m_table, m_dataFile);
    m_lastFault = written.fault;
    if (!written)
        return svFailed;
    *m_savedImage = *m_table;
    m_diskImage = TableImage(*m_table);
    return svSaved;
}

TDiskCheck TCardSession::CheckDataFile() const
{
    if (m_saveRefused)
        return dcSame;
    return cardstore::CheckDataFile(m_diskImage, m_dataFile);
}

bool TCardSession::HasUnsavedChanges() const
{
    return std::memcmp(m_table->data(), m_savedImage->data(), TableSize) != 0;
}

// --- One card ------------------------------------------------------------------

void TCardSession::StoreField(int n, TCardField f, std::string_view text)
{
    // SetCardField itself leaves a field number out of range alone.
    if (ValidCard(n))
        SetCardField(m_table->card(n), f, text);
}

void TCardSession::ClearCard(int n)
{
    // Nothing of what the card held stays readable in the file.
    if (ValidCard(n))
        EmptyCard(m_table->card(n));
}

void TCardSession::TakeSnapshot(int n)
{
    if (ValidCard(n))
        m_undoCard = m_table->card(n);
}

void TCardSession::RestoreSnapshot(int n)
{
    if (ValidCard(n))
        m_table->card(n) = m_undoCard;
}

// --- The table ---------------------------------------------------------------------

TInsertOutcome TCardSession::InsertBlankCard(int n)
{
    if (!IsCardEmpty(m_table->card(CardCount)))
        return ioLastCardUsed;
    if (ValidCard(n)) {
        OpenGapAt(*m_table, n);
        ClearCard(n);
    }
    return ioInserted;
}

void TCardSession::DeleteCard(int n)
{
    if (ValidCard(n))
        CloseGapAt(*m_table, n);
}

int TCardSession::MoveCardUp(int n)
{
    if (n <= 1 || n > CardCount)
        return n;
    SwapCards(*m_table, n, n - 1);
    return n - 1;
}

int TCardSession::MoveCardDown(int n)
{
    if (n < 1 || n >= CardCount)
        return n;
    SwapCards(*m_table, n, n + 1);
    return n + 1;
}

// --- Copy buffer ---------------------------------------------------------------------

void TCardSession::CopyCard(int n)
{
    if (!ValidCard(n))
        return;
    m_copyCard = m_table->card(n);
    m_bufferFull = true;
}

TPasteOutcome TCardSession::PasteInto(int n)
{
    if (!m_bufferFull || !ValidCard(n))
        return poBufferEmpty;
    m_table->card(n) = m_copyCard;
    EmptyBuffer();
    return poPasted;
}

void TCardSession::EmptyBuffer()
{
    EmptyCard(m_copyCard);
    m_bufferFull = false;
}

// --- Search and export -----------------------------------------------------------------

TSearchOutcome TCardSession::Search(std::string_view text, int fromCard,
                                    const std::function<void()> &betweenCards)
{
    TSearchOutcome outcome;
    if (m_searching)
        return outcome;
    const TSearchMark mark(m_searching);
    outcome.ran = true;
    m_foundField = {};
    outcome.result = SearchCards(*m_table, text, fromCard, betweenCards);
    m_foundField = outcome.result.field;
    return outcome;
}

TFileResult TCardSession::ExportCsv()
{
    const TFileResult written = cardstore::ExportCsv(*m_table, m_exportFile);
    m_lastFault = written.fault;
    return written;
}

TFileResult TCardSession::ExportVCard()
{
    const TFileResult written = cardstore::ExportVCard(*m_table, m_vcardFile);
    m_lastFault = written.fault;
    return written;
}

} // namespace cardstore
