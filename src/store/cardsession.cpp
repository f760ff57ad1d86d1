#include "cardsession.h"

#include "cardsearch.h"
#include "datafile.h"
#include "export.h"
#include "platform.h"
#include "vcard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <map>
#include <thread>
#include <unordered_set>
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
    , m_backupFile(BackupFileOf(m_dataFile))
    , m_exportFile(std::move(exportFile))
    , m_vcardFile(std::move(vcardFile))
    , m_trashFile(TrashFileOf(m_dataFile))
    , m_clock([] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    })
{
    // The files written beside it take its permission bits at most.
    platform::AddCardFile(m_dataFile);
}

TCardSession::~TCardSession() { platform::RemoveCardFile(m_dataFile); }

TFileCompany TCardSession::company() const
{
    return m_company ? m_company->company() : TFileCompany::Unknown;
}

// --- Start-up ----------------------------------------------------------------

void TCardSession::StartUp()
{
    EmptyAllCards(*m_table);
    EmptyCard(m_undoCard);
    m_foundField = {};
    EmptyBuffer();
}

TStartResult TCardSession::LoadAtStartUp()
{
    // Taken before the load, so that two windows starting together see each
    // other; it never stops a load or a save.
    if (!m_company)
        m_company = std::make_unique<TDataFileLock>(m_dataFile);
    return load();
}

TStartResult TCardSession::Reload() { return load(); }

TStartResult TCardSession::load()
{
    m_loaded = true;
    m_refusal = srNone;
    m_offered = {};
    m_diskImage = {};
    if (!DataFileExists(m_dataFile))
        return {slNoDataFile, ffNone};
    const TLoadResult read = LoadTable(*m_table, m_dataFile);
    switch (read.outcome) {
    case loLoaded:
        *m_savedImage = *m_table;
        m_diskImage = TableImage(*m_table);
        return {slLoaded, ffNone};
    case loOpenFailed: m_refusal = srNotOpened; return {slOpenFailed, read.fault};
    case loReadFailed:
        // The cards read are the saved ones: closing without an edit asks
        // nothing.
        *m_savedImage = *m_table;
        if (read.fault == ffTooShort) {
            // A file that ends early holds no more than was read. A "yes" to
            // the question after an edit writes a whole file, the cards read
            // and empty cards after them. The image is the bytes this very
            // read saw: a second read could see another file (one being
            // replaced at that moment), and a save would then write empty
            // cards over the cards the table lacks without a question.
            m_diskImage = {true,
                           std::string(reinterpret_cast<const char *>(m_table->data()), read.bytesRead)};
        } else {
            // The read stopped in the middle of the file (a failing disk, a
            // network folder that went away, a part another program locks):
            // the cards after that point are in the file and not in the
            // table, and a save would write empty cards over them.
            m_refusal = srReadPartly;
        }
        return {slReadFailed, read.fault};
    case loNotFound: break;
    }
    return {slNotFound, ffNone};
}

TCreateResult TCardSession::CreateDataFile()
{
    // Another window may create the file too, or a copy may have been put
    // in the folder while the question was open or while the new file was
    // written: such a file holds cards, and is read instead of written over.
    // The new file takes the name only while no file has it.
    platform::TWriteRules rules;
    rules.mustBeNew = true;
    const platform::TSaveReport report = DataFileExists(m_dataFile)
        ? platform::TSaveReport{platform::TSaveWay::Fail, platform::TSaveReason::NameTaken, 0}
        : platform::ReplaceFileContents(m_dataFile, m_table->data(), TableSize, rules);
    if (report.reason == platform::TSaveReason::NameTaken) {
        TCreateResult found;
        found.outcome = coFound;
        found.found = load();
        return found;
    }
    if (!report.Saved())
        return {coFailed, platform::FaultOf(report), {}};
    *m_savedImage = *m_table;
    m_diskImage = TableImage(*m_table);
    return {coCreated, ffNone, {}};
}

// --- Saving and leaving ------------------------------------------------------------

bool TCardSession::SavesCanBeLocked() const
{
    TDataFileSaveLock probe(m_dataFile);
    return probe.Try() != TSaveLockTry::None;
}

TSaveResult TCardSession::Save(TIfChanged ifChanged, const std::function<void()> &beforeWrite)
{
    TSaveResult result;
    if (!m_loaded) {
        result.outcome = svNotLoaded;
        return result;
    }
    if (m_refusal != srNone) {
        result.outcome = svRefused;
        result.refusal = m_refusal;
        return result;
    }
    // Another window's save holds the lock from its comparison to its
    // rename; this one waits for it in short slices (the window's event loop
    // runs between them), then compares the file with what it last saw: it
    // finds those cards and asks. A lock still held after a second belongs
    // to a save on a very slow disk or a program stopped in the middle of
    // one: nothing is written without the lock, the user may try again.
    TDataFileSaveLock saving(m_dataFile);
    TSaveLockTry tried = saving.Try();
    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds);
    while (tried == TSaveLockTry::Busy && std::chrono::steady_clock::now() < waitEnd) {
        const auto sliceEnd =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(LockSliceMilliseconds);
        if (m_lockWait)
            m_lockWait();
        std::this_thread::sleep_until(sliceEnd);
        tried = saving.Try();
    }
    if (tried == TSaveLockTry::Busy) {
        result.outcome = svBusy;
        return result;
    }

    std::string held;
    TFileFault readFault = ffNone;
    const TDiskCheck check = CheckDataFile(m_diskImage, m_dataFile, held, readFault);
    switch (check) {
    case dcChanged:
        if (ifChanged != TIfChanged::WriteOver || !m_offered.exists || m_offered.bytes != held) {
            m_offered = {true, held};
            result.outcome = svChangedElsewhere;
            return result;
        }
        break;
    // The file is there and its bytes were not seen: they are never
    // written over, and the user is told why they could not be read.
    case dcReadFailed:
        result.outcome = svNotRead;
        result.fault = readFault;
        return result;
    // A file that is gone is simply written again; a folder or a device in
    // its place is never written over, and the save says so.
    case dcSame:
    case dcMissing:
    case dcUnreadable: break;
    }
    const bool fileThere = check == dcChanged || (check == dcSame && m_diskImage.exists);

    if (beforeWrite)
        beforeWrite();

    // The cards that left the table go into the trash before the data file
    // loses them: when the trash cannot take them, nothing is written, and
    // the file keeps them.
    const std::vector<TTrashCard> trashed = cardsForTrash();
    if (!trashed.empty()) {
        result.trash = AppendToTrash(m_trashFile, trashed);
        if (!result.trash) {
            result.outcome = svFailed;
            result.fault = result.trash.fault;
            return result;
        }
        result.trashed = static_cast<int>(trashed.size());
        m_leftCards.clear();
    }

    // What the file held goes to the backup first, through the same safe
    // replace (a backup with another name is replaced, never written in
    // place, so that a kill leaves one whole backup): the cards of the
    // former save, or those of the other window after a yes to the
    // question. A save that would leave the file as it is keeps the backup
    // as it is, and a file that held nothing gives none. The backup is a
    // help, not a condition: when it cannot be written, the save goes on.
    if (!held.empty() &&
        (held.size() != TableSize || std::memcmp(held.data(), m_table->data(), TableSize) != 0)) {
        platform::TWriteRules backupRules;
        backupRules.replaceOnly = true;
        result.backupFault = platform::SaveFile(m_backupFile, held, backupRules).fault;
    }

    // Without any lock, another window may save between the comparison and
    // the rename: the file is compared again right before it.
    platform::TWriteRules rules;
    std::string seen;
    TFileFault seenFault = ffNone;
    if (tried == TSaveLockTry::None && check != dcUnreadable)
        rules.lastCheck = [&]() -> int {
            const TDiskCheck again = CheckDataFile({fileThere, held}, m_dataFile, seen, seenFault);
            return again == dcSame ? 0 : EAGAIN;
        };
    platform::TSaveReport written =
        platform::ReplaceFileContents(m_dataFile, m_table->data(), TableSize, rules);
    // The disk is too full for the cards and their backup: the backup goes
    // (the file it copies is still whole on the disk), and the cards are
    // saved, which is what the user asked for.
    if (platform::FaultOf(written) == ffDiskFull && DataFileExists(m_backupFile) &&
        platform::RemoveFile(m_backupFile) == 0) {
        result.backupFault = ffDiskFull;
        result.backupDropped = true;
        written = platform::ReplaceFileContents(m_dataFile, m_table->data(), TableSize, rules);
    }
    if (written.reason == platform::TSaveReason::Stopped) {
        if (seenFault != ffNone) {
            result.outcome = svNotRead;
            result.fault = seenFault;
        } else {
            m_offered = {!seen.empty() || DataFileExists(m_dataFile), seen};
            result.outcome = svChangedElsewhere;
        }
        return result;
    }
    if (!written.Saved()) {
        result.outcome = svFailed;
        result.fault = platform::FaultOf(written);
        result.backupDropped = false;
        return result;
    }
    *m_savedImage = *m_table;
    m_diskImage = TableImage(*m_table);
    m_offered = {};
    m_leftCards.clear();
    result.outcome = svSaved;
    return result;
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
    if (!ValidCard(n))
        return;
    noteLeaving(n);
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
        EmptyCard(m_table->card(n));
    }
    return ioInserted;
}

void TCardSession::DeleteCard(int n)
{
    if (!ValidCard(n))
        return;
    noteLeaving(n);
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
    if (m_table->card(n).bytes != m_copyCard.bytes)
        noteLeaving(n);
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

TFileResult TCardSession::ExportCsv() { return cardstore::ExportCsv(*m_table, m_exportFile); }

TFileResult TCardSession::ExportVCard() { return cardstore::ExportVCard(*m_table, m_vcardFile); }

// --- The trash and the saves before -------------------------------------------------

void TCardSession::noteLeaving(int n) { noteLeaving(m_table->card(n), n); }

void TCardSession::noteLeaving(const TCard &card, int n)
{
    if (IsCardEmpty(card))
        return;
    TTrashCard left;
    left.card = card;
    left.number = n;
    left.removed = m_clock();
    m_leftCards.push_back(left);
}

std::vector<TTrashCard> TCardSession::cardsForTrash() const
{
    std::vector<TTrashCard> cards;
    if (m_leftCards.empty())
        return cards;
    // A card that is back (an undo, a paste) is no loss, and one that left
    // twice goes in once, at the last time it left.
    std::map<std::string, int> inTable;
    const auto key = [](const TCard &card) {
        return std::string(reinterpret_cast<const char *>(card.bytes.data()), CardSize);
    };
    for (const TCard &card : m_table->cards)
        if (!IsCardEmpty(card))
            ++inTable[key(card)];
    std::map<std::string, std::size_t> taken;
    for (const TTrashCard &left : m_leftCards) {
        const std::string k = key(left.card);
        if (const auto back = inTable.find(k); back != inTable.end() && back->second > 0) {
            --back->second;
            continue;
        }
        if (const auto twice = taken.find(k); twice != taken.end()) {
            cards[twice->second] = left;
            continue;
        }
        taken.emplace(k, cards.size());
        cards.push_back(left);
    }
    return cards;
}

TTrashRead TCardSession::ReadTrash() const { return cardstore::ReadTrash(m_trashFile); }

TTrashRestore TCardSession::RestoreFromTrash(const std::vector<TCard> &cards)
{
    TTrashRestore restore;
    if (cards.empty())
        return restore;
    std::vector<int> empty;
    for (int n = 1; n <= CardCount && empty.size() < cards.size(); ++n)
        if (IsCardEmpty(m_table->card(n)))
            empty.push_back(n);
    if (empty.size() < cards.size()) {
        restore.outcome = TTrashRestoreOutcome::TooFew;
        restore.emptyCards = static_cast<int>(empty.size());
        return restore;
    }
    for (std::size_t i = 0; i < cards.size(); ++i)
        m_table->card(empty[i]) = cards[i];
    restore.outcome = TTrashRestoreOutcome::Restored;
    restore.cards = std::move(empty);
    return restore;
}

TTrashWriteResult TCardSession::EmptyTrash() { return cardstore::EmptyTrash(m_trashFile); }

TRevertResult TCardSession::RevertTo(TRevertSource source)
{
    TRevertResult result;
    const std::string &path = source == TRevertSource::Saved ? m_dataFile : m_backupFile;
    auto read = std::make_unique<TCardTable>();
    const TLoadResult load = LoadTable(*read, path);
    switch (load.outcome) {
    case loNotFound: result.outcome = TRevertOutcome::Missing; return result;
    case loOpenFailed:
        result.outcome = TRevertOutcome::NotRead;
        result.fault = load.fault;
        return result;
    case loReadFailed:
        result.outcome = load.fault == ffTooShort ? TRevertOutcome::Damaged : TRevertOutcome::NotRead;
        result.fault = load.fault;
        return result;
    case loLoaded: break;
    }
    // The cards of the table that the file does not hold leave it.
    std::map<std::string, int> inFile;
    const auto key = [](const TCard &card) {
        return std::string(reinterpret_cast<const char *>(card.bytes.data()), CardSize);
    };
    for (const TCard &card : read->cards)
        ++inFile[key(card)];
    for (int n = 1; n <= CardCount; ++n) {
        const TCard &card = m_table->card(n);
        if (card.bytes != read->card(n).bytes)
            ++result.changedCards;
        if (const auto there = inFile.find(key(card)); there != inFile.end() && there->second > 0)
            --there->second;
        else
            noteLeaving(n);
    }
    *m_table = *read;
    result.outcome = TRevertOutcome::Reverted;
    return result;
}

// --- Import --------------------------------------------------------------------

TImportReport TCardSession::ImportContacts(const TContactReader &read, const TImportOptions &options)
{
    return cardstore::ImportContacts(*m_table, read, options);
}

TImportReport TCardSession::ImportVCard(const std::string &path, const TImportOptions &options)
{
    return ImportContacts(
        [&path](const TContactTake &take, const TReadProgress &progress) {
            return ReadVCardContacts(path, take, progress);
        },
        options);
}

} // namespace cardstore
