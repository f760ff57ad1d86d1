#include "cardsession.h"

#include "addressbookfile.h"

#include "cardsearch.h"
#include "datafile.h"
#include "export.h"
#include "mailing.h"
#include "platform.h"
#include "text.h"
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

std::string OfCard(int n) { return " de la fiche " + std::to_string(n); }

// "« Nom »"
std::string Quoted(TCardField f) { return std::string("« ") + FoundFieldName(f) + " »"; }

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

TCardSession::TCardSession(std::string dataFile, std::string exportFile, std::string vcardFile,
                           std::string pdfFile, std::string xlsxFile)
    : m_table(std::make_unique<TCardTable>())
    , m_history(*m_table)
    , m_savedImage(std::make_unique<TCardTable>())
    , m_dataFile(std::move(dataFile))
    , m_backupFile(BackupFileOf(m_dataFile))
    , m_exportFile(std::move(exportFile))
    , m_vcardFile(std::move(vcardFile))
    , m_xlsxFile(std::move(xlsxFile))
    , m_trashFile(TrashFileOf(m_dataFile))
    , m_clock([] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    })
    , m_pdfFile(std::move(pdfFile))
    , m_book(std::make_unique<TSessionBook>())
{
    m_book->path = BookFileOf(m_dataFile);
    m_book->journalPath = BookJournalOf(m_dataFile);
    // The files written beside it take its permission bits at most.
    platform::AddCardFile(m_dataFile);
    m_history.SetClock([this] { return m_clock(); });
}

TCardSession::~TCardSession() { platform::RemoveCardFile(m_dataFile); }

TDataFilePresence TCardSession::presence() const
{
    return m_presenceLock ? m_presenceLock->presence() : TDataFilePresence::Unknown;
}

// --- Start-up ----------------------------------------------------------------

void TCardSession::StartUp()
{
    EmptyAllCards(*m_table);
    m_history.Clear();
    EmptyCard(m_undoCard);
    m_foundField = {};
    EmptyBuffer();
    m_bufferState = bsEmptyAtStart;
}

TStartResult TCardSession::LoadAtStartUp()
{
    // Taken before the load, so that two windows starting together see each
    // other; it never stops a load or a save.
    if (!m_presenceLock)
        m_presenceLock = std::make_unique<TDataFilePresenceLock>(m_dataFile);
    return load();
}

TStartResult TCardSession::Reload() { return load(); }

TStartResult TCardSession::load()
{
    const TStartResult result = loadTable();
    loadBook(result.outcome == slLoaded);
    return result;
}

TStartResult TCardSession::loadTable()
{
    m_loaded = true;
    m_refusal = srNone;
    m_offered = {};
    m_diskImage = {};
    // The steps before were made on other cards than the file's.
    m_history.Clear();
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
    TSaveResult saved;
    bookSaved(saved);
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
    // Every command ends the typing's step; after a save, so that an undo
    // finds the cards as saved.
    m_history.EndTyping();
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
    const TSearchMark savingMark(m_saving);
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
        m_history.MarkLeftCardsTrashed();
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
    // Where there was no file, the new one takes the name only while no
    // file has it: one that another program put there meanwhile is asked
    // about, not written over.
    rules.mustBeNew = !fileThere && check != dcUnreadable;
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
    if (written.reason == platform::TSaveReason::NameTaken) {
        // The file that came is compared as at the start of a save.
        seenFault = ffNone;
        if (CheckDataFile({false, {}}, m_dataFile, seen, seenFault) == dcReadFailed) {
            result.outcome = svNotRead;
            result.fault = seenFault;
        } else {
            m_offered = {true, seen};
            result.outcome = svChangedElsewhere;
        }
        return result;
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
    // Those back in the table are no loss: they are not asked about again.
    m_history.MarkLeftCardsTrashed();
    result.outcome = svSaved;
    bookSaved(result);
    return result;
}

bool TCardSession::HasUnsavedChanges() const
{
    return std::memcmp(m_table->data(), m_savedImage->data(), TableSize) != 0;
}

// --- One card ------------------------------------------------------------------

void TCardSession::StoreField(int n, TCardField f, std::string_view text)
{
    if (ValidCard(n) && FieldCapacity(f) > 0)
        m_history.Type(n, f, text, "Saisir " + Quoted(f) + OfCard(n));
}

TClearOutcome TCardSession::ClearCard(int n, TConsent consent)
{
    m_history.EndTyping();
    if (consent == TConsent::Unasked)
        return clAskClear;
    // Nothing of what the card held stays readable in the file.
    if (ValidCard(n)) {
        TCardStep step = BeginStep("Effacer la fiche " + std::to_string(n));
        step.Put(n, TCard{}, TLeaves::Yes);
        step.Commit();
    }
    return clCleared;
}

TPhoneGrouping TCardSession::GroupPhone(int n, TCardField f, std::string_view text)
{
    m_history.EndTyping();
    TPhoneGrouping grouping = GroupPhoneField(f, text);
    if (grouping.grouped && ValidCard(n)) {
        TCard card = m_table->card(n);
        SetCardField(card, f, grouping.text);
        TCardStep step = BeginStep("Grouper les chiffres de " + Quoted(f) + OfCard(n));
        step.Put(n, card);
        step.Commit();
    }
    return grouping;
}

std::string TCardSession::ChangeCase(int n, bool capitals, std::string_view text)
{
    m_history.EndTyping();
    std::string changed = capitals ? AsciiUpperCase(text) : AsciiLowerCase(text);
    if (ValidCard(n)) {
        TCard card = m_table->card(n);
        SetCardField(card, cfNom, changed);
        TCardStep step = BeginStep("Mettre " + Quoted(cfNom) + OfCard(n) +
                                   (capitals ? " en majuscules" : " en minuscules"));
        step.Put(n, card);
        step.Commit();
    }
    return changed;
}

void TCardSession::MergeDoubles(int first, int second, const TCard &result)
{
    if (!ValidCard(first) || !ValidCard(second) || first == second)
        return;
    // Both cards as they were leave the table, for the trash: a value the
    // merge left out is still there, and undo gives both back.
    TCardStep step =
        BeginStep("Fusionner les fiches " + std::to_string(first) + " et " + std::to_string(second));
    // The merged card goes on as the first one (its link with a contact
    // of the online address book kept), or as the second when only that
    // one was linked.
    const std::uint32_t firstId = m_history.IdentityOf(first);
    const std::uint32_t secondId = m_history.IdentityOf(second);
    bool secondLinked = false, firstLinked = false;
    for (const TBookLink &link : m_book->record.links) {
        firstLinked = firstLinked || link.id == firstId;
        secondLinked = secondLinked || link.id == secondId;
    }
    if (m_table->card(first).bytes != result.bytes)
        step.NoteLeft(first, m_table->card(first));
    step.Put(first, result);
    step.Put(second, TCard{}, TLeaves::Yes);
    if (secondLinked && !firstLinked)
        step.Link(first, secondId);
    step.SetShownCard(first);
    step.Commit();
}

void TCardSession::TakeSnapshot(int n)
{
    m_history.EndTyping();
    if (ValidCard(n))
        m_undoCard = m_table->card(n);
}

void TCardSession::RestoreSnapshot(int n)
{
    m_history.EndTyping();
    if (!ValidCard(n))
        return;
    TCardStep step = BeginStep("Annuler les modifications" + OfCard(n));
    step.Put(n, m_undoCard);
    step.Commit();
}

std::string TCardSession::LiveListLine(std::string_view nom, std::string_view prenom,
                                       std::string_view designation)
{
    if (nom.empty() && prenom.empty() && !designation.empty())
        return std::string(designation);
    std::string line(nom);
    line += ' ';
    line += prenom;
    return line;
}

// --- The table ---------------------------------------------------------------------

TInsertOutcome TCardSession::InsertBlankCard(int n)
{
    m_history.EndTyping();
    if (!IsCardEmpty(m_table->card(CardCount)))
        return ioLastCardUsed;
    if (ValidCard(n)) {
        // The gap, then the card cleared once: a card 999 with empty
        // fields may still hold bytes after them, which go with it.
        TCardStep step = BeginStep("Insérer une fiche vide en " + std::to_string(n));
        step.Insert(n);
        step.Commit();
    }
    return ioInserted;
}

TDeleteOutcome TCardSession::DeleteCard(int n, TConsent consent)
{
    m_history.EndTyping();
    if (!ValidCard(n))
        return dlDeleted;
    if (consent == TConsent::Unasked && !IsCardEmpty(m_table->card(n)))
        return dlAskDelete;
    TCardStep step = BeginStep("Supprimer la fiche " + std::to_string(n));
    step.Delete(n);
    step.Commit();
    return dlDeleted;
}

int TCardSession::MoveCardUp(int n)
{
    m_history.EndTyping();
    if (n <= 1 || n > CardCount)
        return n;
    TCardStep step = BeginStep("Monter la fiche " + std::to_string(n));
    step.Swap(n, n - 1);
    step.SetShownCards(n, n - 1);
    step.Commit();
    return n - 1;
}

int TCardSession::MoveCardDown(int n)
{
    m_history.EndTyping();
    if (n < 1 || n >= CardCount)
        return n;
    TCardStep step = BeginStep("Descendre la fiche " + std::to_string(n));
    step.Swap(n, n + 1);
    step.SetShownCards(n, n + 1);
    step.Commit();
    return n + 1;
}

// --- Copy buffer ---------------------------------------------------------------------

void TCardSession::CopyCard(int n)
{
    m_history.EndTyping();
    if (!ValidCard(n))
        return;
    m_copyCard = m_table->card(n);
    m_bufferFull = true;
    m_bufferState = bsHoldsCard;
}

TPasteOutcome TCardSession::PasteInto(int n, TConsent consent)
{
    m_history.EndTyping();
    if (!m_bufferFull || !ValidCard(n))
        return poBufferEmpty;
    if (consent == TConsent::Unasked && !IsCardEmpty(m_table->card(n)))
        return poAskReplace;
    TCardStep step = BeginStep("Coller sur la fiche " + std::to_string(n));
    step.Put(n, m_copyCard, TLeaves::Yes);
    step.Commit();
    EmptyBuffer();
    m_bufferState = bsEmptiedByPaste;
    return poPasted;
}

void TCardSession::EmptyBuffer()
{
    m_history.EndTyping();
    EmptyCard(m_copyCard);
    m_bufferFull = false;
    m_bufferState = bsEmptiedByClearing;
}

// --- Search and export -----------------------------------------------------------------

TSearchOutcome TCardSession::Search(std::string_view text, int fromCard,
                                    const std::function<void()> &betweenCards)
{
    m_history.EndTyping();
    TSearchOutcome outcome;
    if (m_searching) {
        ++m_searchesWaiting;
        return outcome;
    }
    const TSearchMark mark(m_searching);
    outcome.ran = true;
    m_foundField = {};
    outcome.result = SearchCards(*m_table, text, fromCard, betweenCards);
    m_foundField = outcome.result.field;
    return outcome;
}

bool TCardSession::TakeWaitingSearch()
{
    if (m_searching || m_searchesWaiting == 0)
        return false;
    --m_searchesWaiting;
    return true;
}

TCardFinder &TCardSession::Finder(const TTextFold &fold)
{
    if (!m_finder)
        m_finder = std::make_unique<TCardFinder>(fold);
    return *m_finder;
}

TDoubleFinder &TCardSession::Doubles(const TTextFold &fold)
{
    if (!m_doubles)
        m_doubles = std::make_unique<TDoubleFinder>(fold);
    return *m_doubles;
}

TFileResult TCardSession::ExportPdf(std::string_view pdf)
{
    if (pdf.empty())
        return TFileResult{ffUnknown};
    return WriteExportFile(pdf, m_pdfFile);
}

TFileResult TCardSession::ExportCsv() { return cardstore::ExportCsv(*m_table, m_exportFile); }

TFileResult TCardSession::ExportVCard() { return cardstore::ExportVCard(*m_table, m_vcardFile); }

TFileResult TCardSession::ExportXlsx() { return cardstore::ExportXlsx(*m_table, m_xlsxFile); }

TCardQr TCardSession::CardQr(int n) const
{
    return n >= 1 && n <= CardCount ? CardQrCode(m_table->card(n)) : TCardQr{};
}

std::string TCardSession::QrImageFile(int n) const { return QrImageFileOf(m_dataFile, n); }

TFileResult TCardSession::ExportQrImage(int n, std::string_view png)
{
    if (png.empty() || n < 1 || n > CardCount)
        return TFileResult{ffUnknown};
    return WriteExportFile(png, QrImageFile(n));
}

std::string TCardSession::MailingFile(bool envelopes) const
{
    return MailingFileOf(m_dataFile, envelopes ? EnvelopesPdfFileName : LabelsPdfFileName);
}

TFileResult TCardSession::ExportMailing(bool envelopes, std::string_view pdf)
{
    if (pdf.empty())
        return TFileResult{ffUnknown};
    return WriteExportFile(pdf, MailingFile(envelopes));
}

std::string TCardSession::ReadMailingChoices() const
{
    return cardstore::ReadMailingChoices(MailingFileOf(m_dataFile, MailingChoicesFileName));
}

TFileResult TCardSession::KeepMailingChoices(std::string_view text)
{
    return WriteExportFile(text, MailingFileOf(m_dataFile, MailingChoicesFileName));
}

// --- The trash and the saves before -------------------------------------------------

std::vector<TTrashCard> TCardSession::leftCards() const
{
    std::vector<TTrashCard> cards;
    for (const TLeftCard &left : m_history.PendingLeftCards()) {
        TTrashCard card;
        card.card = left.bytes;
        card.number = left.card;
        card.removed = left.when;
        cards.push_back(card);
    }
    return cards;
}

std::vector<TTrashCard> TCardSession::cardsForTrash() const
{
    std::vector<TTrashCard> cards;
    const std::vector<TTrashCard> leftCards = this->leftCards();
    if (leftCards.empty())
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
    for (const TTrashCard &left : leftCards) {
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
    const int count = static_cast<int>(cards.size());
    TCardStep step = BeginStep("Remettre " + std::to_string(count) +
                               (count == 1 ? " fiche de la corbeille" : " fiches de la corbeille"));
    for (std::size_t i = 0; i < cards.size(); ++i)
        step.Put(empty[i], cards[i]);
    step.Commit();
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
    TCardStep step = BeginStep(source == TRevertSource::Saved ? "Revenir à la version enregistrée"
                                                              : "Revenir à la version précédente");
    for (int n = 1; n <= CardCount; ++n) {
        const TCard &card = m_table->card(n);
        if (card.bytes != read->card(n).bytes)
            ++result.changedCards;
        if (const auto there = inFile.find(key(card)); there != inFile.end() && there->second > 0)
            --there->second;
        else
            step.NoteLeft(n, card);
    }
    // A card that changes goes on as the file's: where the file still
    // holds what this session last read or wrote there, with the identity
    // it had then (its link with the online address book); elsewhere as a
    // new card, which the next sync matches by content.
    for (int n = 1; n <= CardCount; ++n) {
        if (m_table->card(n).bytes == read->card(n).bytes)
            continue;
        step.Put(n, read->card(n));
        const bool asSaved =
            source == TRevertSource::Saved && read->card(n).bytes == m_savedImage->card(n).bytes;
        step.Link(n, asSaved ? m_book->savedIds[FieldIndex(n)] : m_history.NewIdentity());
    }
    step.Commit();
    result.outcome = TRevertOutcome::Reverted;
    return result;
}

// --- History -------------------------------------------------------------------

THistoryMove TCardSession::Undo()
{
    // A search reads the table between its cards, and lets events run
    // there; so does a save waiting for another window's.
    if (!CanUndo())
        return {};
    return m_history.Undo();
}

THistoryMove TCardSession::Redo()
{
    if (!CanRedo())
        return {};
    return m_history.Redo();
}

// --- Import --------------------------------------------------------------------

TImportReport TCardSession::ImportContacts(const TContactReader &read, const TImportOptions &options,
                                           std::string_view kind)
{
    TImportReport report;
    if (!m_loaded) {
        report.outcome = imCancelled;
        return report;
    }
    // The placement writes into the table; the step keeps the cards it
    // changed, found by comparing with the table as it was.
    const auto before = std::make_unique<TCardTable>(*m_table);
    TCardStep step = BeginStep(std::string());
    report = cardstore::ImportContacts(*m_table, read, options);
    std::vector<std::pair<int, TCard>> filled;
    for (int n = 1; n <= CardCount; ++n)
        if (std::memcmp(m_table->card(n).bytes.data(), before->card(n).bytes.data(), CardSize) != 0) {
            filled.emplace_back(n, m_table->card(n));
            m_table->card(n) = before->card(n);
        }
    for (const auto &[n, card] : filled)
        step.Put(n, card);
    const int count = static_cast<int>(filled.size());
    std::string name = "Lire " + std::to_string(count) + (count == 1 ? " fiche" : " fiches");
    if (!kind.empty())
        name += " " + std::string(kind);
    step.Rename(std::move(name));
    step.Commit();
    return report;
}

TImportReport TCardSession::ImportCsv(const std::string &path, const TCsvDialect &dialect,
                                      const TCsvMapping &mapping, const TImportOptions &options)
{
    return ImportContacts(CsvContactReader(path, dialect, mapping), options, "CSV");
}

TImportReport TCardSession::PreviewImport(const TContactReader &read, const TFitText &fit,
                                          const TReadProgress &progress) const
{
    auto copy = std::make_unique<TCardTable>(*m_table);
    TImportOptions options;
    options.fit = fit;
    options.progress = progress;
    options.readFirst = [](const TImportReport &) { return true; };
    return cardstore::ImportContacts(*copy, read, options);
}

TImportReport TCardSession::ImportVCard(const std::string &path, const TImportOptions &options)
{
    return ImportContacts(
        [&path](const TContactTake &take, const TReadProgress &progress) {
            return ReadVCardContacts(path, take, progress);
        },
        options, "vCard");
}

} // namespace cardstore
