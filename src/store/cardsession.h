// One working session of the card file: the table, the image of the data
// file as last read or written, the undo card, the copy buffer and the
// search state, with the rules that act on them. Plain standard C++: the
// window turns its events into these calls and their outcomes into widgets,
// message boxes and flashes; tests build a session on its own.
//
// Card numbers run 1..999 and field numbers 1..13, as in the table. The
// current card is the window's (its selected line); the session is told the
// card each operation works on.
#pragma once

#include "addressbook.h"
#include "cardfinder.h"
#include "cardhistory.h"
#include "cardimport.h"
#include "cardsearch.h"
#include "csvimport.h"
#include "datafilecheck.h"
#include "datafilelock.h"
#include "directoryorder.h"
#include "doubles.h"
#include "export.h"
#include "qrcard.h"
#include "text.h"
#include "trash.h"
#include "vcard.h"
#include "vcardread.h"
#include "xlsxexport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// How the start-up load went.
enum TStartLoad {
    slNoDataFile, // no data file: the user is asked whether to create it
    slNotFound,   // the file was gone by the time it was read
    slOpenFailed, // the file is there but cannot be opened: saving is refused
    slReadFailed, // the file was opened but not read whole
    slLoaded,
};

// The start-up load (or a reload): its outcome, and why the file was not
// read whole (ffTooShort for a file that ends early).
struct TStartResult {
    TStartLoad outcome = slNotFound;
    TFileFault fault = ffNone;
};

enum TCreateOutcome {
    coCreated, // the file was written from the table
    coFound,   // a file appeared meanwhile: it was read, nothing was written
    coFailed,  // it could not be written
};

struct TCreateResult {
    TCreateOutcome outcome = coFailed;
    TFileFault fault = ffNone; // coFailed: why
    TStartResult found;        // coFound: the read of the file that appeared
};

enum TSaveOutcome {
    svSaved,
    svChangedElsewhere, // the file holds other cards than this session last read or wrote:
                        // nothing was written (Save(TIfChanged::WriteOver) writes over them)
    svNotLoaded,        // before the start-up load: nothing to save yet
    svRefused,          // the table holds only part of the file, or none of it (see refusal)
    svFailed,           // the data file could not be written; it keeps its former bytes (and
                        // when the cards that left the table could not go into the trash, nothing
                        // was written: trash says why)
    svBusy,             // another window was saving and did not end within a second: nothing
                        // was written (try again)
    svNotRead,          // the file is there but could not be read for the comparison (fault
                        // says why): its bytes were not seen, nothing was written
};

// Why saves are refused for the rest of the run.
enum TSaveRefusal {
    srNone,
    srNotOpened,  // the start-up load could not open the data file
    srReadPartly, // the start-up load stopped part-way through the file
};

// What a save does when the file holds other cards than it last saw.
enum class TIfChanged {
    Stop,      // write nothing, answer svChangedElsewhere
    WriteOver, // the user agreed: write over the cards found at the last svChangedElsewhere
};

struct TSaveResult {
    TSaveOutcome outcome = svSaved;
    TFileFault fault = ffNone;       // svFailed: why the file could not be written; svNotRead:
                                     // why it could not be read
    TSaveRefusal refusal = srNone;   // svRefused: why saves are refused
    TFileFault backupFault = ffNone; // svSaved: why the backup could not be written (the save
                                     // went on without it)
    TTrashWriteResult trash;         // svFailed: why the trash could not be written, if it was that
    int trashed = 0;                 // cards put into the trash before the data file
    bool backupDropped = false;      // svSaved: the disk was full, and the backup was removed
                                     // to make room for the cards (backupFault ffDiskFull)
    TFileFault bookFault = ffNone;   // svSaved: why "Pavix.carnet" could not be written (the
                                     // cards were saved; the next sync matches them by content)
};

// Where "Revenir à la version ..." takes the cards from.
enum class TRevertSource {
    Saved,  // the data file as it is now
    Backup, // the backup, the save before
};

enum class TRevertOutcome {
    Reverted, // the table holds the file's cards; nothing was written
    Missing,  // there is no such file: nothing changed
    Damaged,  // it is shorter than a card file: nothing changed
    NotRead,  // it could not be opened or read (fault says why): nothing changed
};

struct TRevertResult {
    TRevertOutcome outcome = TRevertOutcome::Missing;
    TFileFault fault = ffNone;
    int changedCards = 0; // cards that differ from the table before
};

enum class TTrashRestoreOutcome {
    Restored, // the cards are in the next empty cards
    TooFew,   // fewer empty cards than cards to put back: nothing changed
    Nothing,  // no card was chosen
};

struct TTrashRestore {
    TTrashRestoreOutcome outcome = TTrashRestoreOutcome::Nothing;
    std::vector<int> cards; // Restored: where each went, in the order given
    int emptyCards = 0;     // TooFew: how many there were
                            // to make room for the cards (backupFault ffDiskFull)
};

// A command that must ask the user first changes nothing until asked: called
// with TConsent::Unasked it names the question in its outcome, and the
// window asks it in its words and calls again with the answer's consent.
enum class TConsent {
    Unasked,
    Given,
};

enum TClearOutcome {
    clCleared,
    clAskClear, // "Effacer la fiche ?": nothing changed
};

enum TDeleteOutcome {
    dlDeleted,
    dlAskDelete, // the card is not empty, "Supprimer la fiche ?": nothing changed
};

// What the copy buffer is, which its four controls show.
enum TBufferState {
    bsEmptyAtStart,
    bsHoldsCard,
    bsEmptiedByClearing, // the user cleared its tick
    bsEmptiedByPaste,    // the tick keeps its check mark, greyed
};

enum TInsertOutcome {
    ioInserted,
    ioLastCardUsed, // card 999 holds something: nothing changed
};

enum TPasteOutcome {
    poPasted,
    poBufferEmpty, // nothing to paste: nothing changed
    poAskReplace,  // the card is not empty, "Remplacer tout de même ?": nothing changed
};

struct TSearchOutcome {
    // False when a search was already running: this one did nothing.
    bool ran = false;
    TSearchResult result;
};

struct TSessionBook;

class TCardSession {
public:
    explicit TCardSession(std::string dataFile, std::string exportFile = ExportFileName,
                          std::string vcardFile = VCardFileName, std::string pdfFile = PdfFileName,
                          std::string xlsxFile = XlsxFileName);
    ~TCardSession();
    TCardSession(const TCardSession &) = delete;
    TCardSession &operator=(const TCardSession &) = delete;

    TCardTable &table() { return *m_table; }
    const TCardTable &table() const { return *m_table; }
    // The table as the data file held it when last read or written (empty
    // until then).
    const TCardTable &savedImage() const { return *m_savedImage; }
    const TCard &undoCard() const { return m_undoCard; }
    const TCard &copyCard() const { return m_copyCard; }
    bool bufferHoldsCard() const { return m_bufferFull; }
    TBufferState bufferState() const { return m_bufferState; }
    // The field of the last search's hit; 0 (no field) before any hit,
    // while a search runs and after a miss.
    TCardField foundField() const { return m_foundField; }
    // Whether the start-up load has run: before it the table holds nothing
    // of the file, and nothing is saved or asked.
    bool loaded() const { return m_loaded; }
    bool saveRefused() const { return m_refusal != srNone; }
    TSaveRefusal saveRefusal() const { return m_refusal; }
    // Who else had the data file open when the start-up load took its lock.
    TDataFilePresence presence() const;
    const std::string &dataFile() const { return m_dataFile; }

    // --- Start-up ---------------------------------------------------------------
    // The empty state before the load: no cards, an empty undo card, no
    // search hit, an empty copy buffer. The image and the save refusal stay.
    void StartUp();
    // Takes the data file's lock (kept to the end of the session) and reads
    // the file into the table if there is one. On a load the image is the
    // table, and so it is after a short file: the cards read are all that
    // the file holds. When the file cannot be opened, or its read stops
    // part-way, later saves are refused: the file still holds cards that the
    // table lacks. A file that may be read but not written loads.
    TStartResult LoadAtStartUp();
    // Reads the data file again as the start-up load does (the save refusal
    // decided anew, the lock kept): what a test uses to put a window back on
    // a file it has just written.
    TStartResult Reload();
    // Writes the table as a new data file (the user accepted its creation),
    // unless a file appeared meanwhile: that one is then read as at start-up
    // and nothing is written.
    TCreateResult CreateDataFile();

    // --- Saving and leaving ------------------------------------------------------
    // Writes the table over the data file, the former bytes kept in the
    // backup. The comparison of the file with what this session last read
    // or wrote and the write are one step: no other window saves in between.
    // When the file holds other cards, nothing is written unless ifChanged
    // says to write over them, and then only over those the last
    // svChangedElsewhere found: cards saved since are asked about again.
    // beforeWrite runs once the save is sure to write, before the backup
    // and the write (the window's flash begins there).
    //
    // The save lock of another window's save is waited for up to
    // LockWaitMilliseconds, in slices of LockSliceMilliseconds, with
    // whileWaiting (see SetLockWait) run between them; then svBusy, nothing
    // written. Where no lock can be had at all (see SavesCanBeLocked) the
    // file is compared again right before the rename. A comparison that
    // cannot read the file stops the save (svNotRead). When the disk turns
    // out too full for the cards and the backup, the backup goes and the
    // cards are saved (backupDropped).
    TSaveResult Save(TIfChanged ifChanged = TIfChanged::Stop, const std::function<void()> &beforeWrite = {});
    // Run between two tries at the save lock while another window saves:
    // the window keeps its event loop running there. Without it the save
    // sleeps.
    void SetLockWait(std::function<void()> whileWaiting) { m_lockWait = std::move(whileWaiting); }
    static constexpr int LockWaitMilliseconds = 1000;
    static constexpr int LockSliceMilliseconds = 10;
    // Whether a save lock can be had for this data file at all (on its lock
    // file or on the file itself); false means that two windows saving at
    // once could write over each other's cards, which the user is told.
    bool SavesCanBeLocked() const;
    // True when some byte of the table differs from the image: a save would
    // change the file. Only edits change bytes, so looking at cards never
    // makes changes; an edit taken back leaves none either, unless it wiped
    // what lay after its field's text.
    bool HasUnsavedChanges() const;
    // Whether leaving must first ask to save: after the start-up load, with
    // cards that differ from the file's. The close and the end of the
    // desktop session both go by it.
    bool MustAskBeforeQuit() const { return m_loaded && HasUnsavedChanges(); }
    // Whether leaving goes on after the user chose to save first: only when
    // the save took the cards (not when it failed, was refused, or was not
    // let write over another window's cards).
    static bool MayQuitAfterSave(const TSaveResult &save) { return save.outcome == svSaved; }
    // What the data file held when last read or written here.
    const TDiskImage &diskImage() const { return m_diskImage; }
    // The backup file beside the data file.
    const std::string &backupFile() const { return m_backupFile; }

    // --- One card ---------------------------------------------------------------
    // Field f of card n := text, cut to the field's capacity, zeros after
    // it. Nothing for a card or field number out of range. Only an edit of
    // that field stores it: showing a card never does, so a field whose
    // bytes are not UTF-8 keeps them until it is edited.
    void StoreField(int n, TCardField f, std::string_view text);
    // Every byte of card n 0; "Effacer" asks first (TConsent::Unasked).
    TClearOutcome ClearCard(int n, TConsent consent = TConsent::Given);
    // "Es": the digits of telephone field f of card n grouped, from text,
    // the box's text (which may show more than the field keeps): the
    // grouped text, shown whole while the card keeps what fits.
    TPhoneGrouping GroupPhone(int n, TCardField f, std::string_view text);
    // "Maj/Min": text (the Nom box's) in capitals or in small letters into
    // the Nom of card n; the text to show.
    std::string ChangeCase(int n, bool capitals, std::string_view text);
    // Two doubles merged as one step, named "Fusionner les fiches 12 et 45":
    // result into card first, card second emptied, both cards as they were
    // leaving the table for the trash (1..999 both, not the same card;
    // otherwise nothing changes).
    void MergeDoubles(int first, int second, const TCard &result);
    // The undo card := card n. Nothing for a card number out of range.
    // Choosing a card ends the typing's step.
    void TakeSnapshot(int n);
    // Card n := the undo card, byte for byte: the card as it was when the
    // snapshot was taken. Nothing for a card number out of range.
    void RestoreSnapshot(int n);
    // The list line of a card while its Nom, Prénom and Désignation are
    // typed: the two names as the boxes hold them, one blank between, or
    // for a card with neither its designation (as CardListLine).
    static std::string LiveListLine(std::string_view nom, std::string_view prenom,
                                    std::string_view designation = {});

    // --- The table --------------------------------------------------------------
    // An empty card at place n, the cards from n on one place down; refused
    // while card 999 is used, since it would be lost.
    TInsertOutcome InsertBlankCard(int n);
    // Card n goes, the cards after it move up one place, card 999 is empty;
    // a card that is not empty is asked about first (TConsent::Unasked).
    TDeleteOutcome DeleteCard(int n, TConsent consent = TConsent::Given);
    // Exchanges card n with the one above (below); the card's number after
    // the move, n itself when it was already first (last).
    int MoveCardUp(int n);
    int MoveCardDown(int n);

    // --- Copy buffer -------------------------------------------------------------
    // The buffer := a copy of card n as it is now.
    void CopyCard(int n);
    // Card n := the buffer, which is emptied; pasting over a card that is
    // not empty is asked about first (TConsent::Unasked).
    TPasteOutcome PasteInto(int n, TConsent consent = TConsent::Given);
    void EmptyBuffer();

    // --- Search and export ---------------------------------------------------------
    // The next card after fromCard (0..999, 0 = none) holding text in one of
    // its fields. betweenCards runs after each card examined; a search
    // started from there does nothing and says so (ran false), so that one
    // search never runs inside another.
    // Such a search is kept waiting: TakeWaitingSearch() is true once for
    // each, for the caller to run it after its own, in turn.
    TSearchOutcome Search(std::string_view text, int fromCard,
                          const std::function<void()> &betweenCards = {});
    bool TakeWaitingSearch();
    // The folded cards behind "Trouver une fiche", kept from one opening to
    // the next; made with fold the first time.
    TCardFinder &Finder(const TTextFold &fold);
    // What each card is known by for "Fiches en double", and the pairs the
    // user said are no doubles, for the whole run; made with fold the first
    // time.
    TDoubleFinder &Doubles(const TTextFold &fold);
    // All cards to the export file; true when it was written whole.
    TFileResult ExportCsv();
    // The cards that are not empty to the vCard file; true when it was
    // written whole, otherwise it says why.
    TFileResult ExportVCard();
    // The printed directory's PDF (made by the window, which draws it) to
    // its file beside the data file; an empty document is a failure.
    TFileResult ExportPdf(std::string_view pdf);
    // The cards that hold something to the spreadsheet file (XLSX); true
    // when it was written whole.
    TFileResult ExportXlsx();
    // Card n (1..999) as a QR code of its vCard ("Fiche en code QR").
    TCardQr CardQr(int n) const;
    // The picture of card n's code (a PNG made by the window, which draws
    // it) to "Pavix-fiche-N.png" beside the data file; an empty picture is a
    // failure.
    TFileResult ExportQrImage(int n, std::string_view png);
    std::string QrImageFile(int n) const;
    // A mailing's PDF (made by the window, which draws it) to
    // "Pavix-etiquettes.pdf" or "Pavix-enveloppes.pdf" beside the data
    // file; an empty document is a failure.
    TFileResult ExportMailing(bool envelopes, std::string_view pdf);
    std::string MailingFile(bool envelopes) const;
    // The labels dialog's choices, kept beside the data file in
    // "Pavix-etiquettes.ini"; empty when there are none to read.
    std::string ReadMailingChoices() const;
    TFileResult KeepMailingChoices(std::string_view text);

    // --- The trash and the saves before ---------------------------------------------
    // The trash beside the data file ("Pavix-corbeille.vcf").
    const std::string &trashFile() const { return m_trashFile; }
    // Cards that left the table in the steps of the history done since the
    // last save, as they were, with their numbers and times: at the next
    // save, those that are not back in the table go into the trash, before
    // the data file is written. A step undone gives none.
    std::vector<TTrashCard> leftCards() const;
    // When a card leaves the table (seconds since 1970 UTC); tests set it.
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // The trash as it is on disk, newest first.
    TTrashRead ReadTrash() const;
    // The cards into the next empty cards, in card order, in their order;
    // all or nothing. Nothing is saved, and the trash keeps them.
    TTrashRestore RestoreFromTrash(const std::vector<TCard> &cards);
    // The trash emptied (unless it is no vCard file).
    TTrashWriteResult EmptyTrash();
    // The table := the cards of the data file as it is now, or of the
    // backup; the cards of the table that are no longer there count as
    // having left it. Nothing is written; a file that cannot give a whole
    // table changes nothing.
    TRevertResult RevertTo(TRevertSource source);

    // --- Import -------------------------------------------------------------------
    // The contacts a reader gives into the next empty cards, in card order,
    // in file order; a card that holds something is never touched. All or
    // nothing: when the new contacts outnumber the empty cards (unless
    // options.readFirst asks for the first ones), when the file cannot be
    // read to its end or its read is stopped, the table stays as it was. No
    // value is stored broken (cardimport.h). Nothing is saved.
    // The whole import is one step of the history, "Lire 12 fiches" followed
    // by kind ("vCard", "CSV"). Refused before the start-up load: the load
    // would write over the cards read (MayImport(); the report then says
    // imCancelled, nothing read).
    TImportReport ImportContacts(const TContactReader &read, const TImportOptions &options = {},
                                 std::string_view kind = {});
    // The same with the contacts of a vCard file.
    TImportReport ImportVCard(const std::string &path, const TImportOptions &options = {});
    // The same with the rows of a CSV file, under the mapping the user settled on.
    TImportReport ImportCsv(const std::string &path, const TCsvDialect &dialect, const TCsvMapping &mapping,
                            const TImportOptions &options = {});
    // What an import of the contacts would do, the table left as it is: the
    // cards they would go into and what would not go whole into its field.
    // When they outnumber the empty cards, what reading the first ones would
    // do (firstOnly). progress may stop the read (imCancelled).
    TImportReport PreviewImport(const TContactReader &read, const TFitText &fit = FitWholeCharacters,
                                const TReadProgress &progress = {}) const;
    bool MayImport() const { return m_loaded; }

    // --- History -------------------------------------------------------------------
    // Every change of the table above is one step; undo puts the table back
    // byte for byte as before the step, redo does it again. Neither runs
    // while a search or another step runs. The card to select and show is
    // in the outcome. A save leaves the history as it is.
    bool CanUndo() const { return !m_searching && !m_saving && m_history.CanUndo(); }
    bool CanRedo() const { return !m_searching && !m_saving && m_history.CanRedo(); }
    std::string UndoName() const { return CanUndo() ? m_history.UndoName() : std::string(); }
    std::string RedoName() const { return CanRedo() ? m_history.RedoName() : std::string(); }
    THistoryMove Undo();
    THistoryMove Redo();
    // A command of several cards as one named step (see TCardStep).
    TCardStep BeginStep(std::string name) { return m_history.Begin(std::move(name)); }
    // Another field or card is chosen: the next typing is a step of its own.
    void EndTyping() { m_history.EndTyping(); }
    const TCardHistory &history() const { return m_history; }
    TCardHistory &history() { return m_history; }
    // The cards of PendingLeftCards() are in the trash.
    void MarkLeftCardsTrashed() { m_history.MarkLeftCardsTrashed(); }

    // --- The online address book (addressbook.h) --------------------------------------
    // Each card linked with a contact of the server keeps the link through
    // every command (moves, inserts, deletions, imports, merges, undo and
    // redo): a card's number is not its identity. The links and the account
    // are kept in "Pavix.carnet" beside the data file, read at the start-up
    // load and written at each save and right after each sync (see
    // addressbook.cpp for when and why).
    // How "Pavix.carnet" was found at the load; while it is Damaged or
    // NotRead nothing is planned (the plan's refusal says why) and the file
    // is never written over.
    const TBookFileCheck &bookFile() const;
    const TBookAccount &bookAccount() const;
    // The account (address, user, book, accepted fingerprints) into
    // "Pavix.carnet" at once. Refused while the file is damaged.
    TFileResult SetBookAccount(const TBookAccount &account);
    // The cards linked with a contact now.
    int LinkedCards() const;
    // The hrefs of the listing whose vCard the plan needs: contacts new to
    // Pavix, contacts whose ETag changed, and those whose card changed in
    // Pavix (an update starts from the server's vCard).
    std::vector<std::string> HrefsToFetch(const std::vector<TServerEntry> &listing) const;
    // Both directions, in words; nothing changes (see addressbook.h).
    TSyncPlan PlanSync(const std::vector<TServerEntry> &listing,
                       const std::vector<TServerContact> &fetched) const;
    // The journal written, then the operations to send.
    TSyncStart StartSync(const TSyncPlan &plan);
    // The servers' answers (results[i] for ops[i]; fewer results than ops:
    // the rest was not sent) and what comes from the server into the table,
    // as one history step named SyncStepName, unsaved.
    TSyncApplied ApplySync(const TSyncPlan &plan, const std::vector<TServerOp> &ops,
                           const std::vector<TServerResult> &results);
    // Whether the journal holds a sync that can be undone on the server.
    bool CanUndoLastSync() const;
    // The hrefs the last sync changed: the client fetches them for the plan.
    std::vector<std::string> LastSyncHrefs() const;
    // The server's contacts put back as the last sync found them; a contact
    // changed since is listed (ChangedSince) and left as it is. Then
    // StartSync / ApplySync as for a sync (the journal is not written again
    // and is emptied once the undo is applied).
    TSyncPlan PlanUndoLastSync(const std::vector<TServerEntry> &listing,
                               const std::vector<TServerContact> &fetched) const;

private:
    // "Pavix.carnet" read again after a load: each link on its card's
    // identity (addressbooksession.cpp). Without a whole data file (none,
    // or read in part) no link is placed, and none is taken as deleted.
    void loadBook(bool wholeFile);
    // After a save: the data file's identities, and "Pavix.carnet" written
    // with the places the cards have there.
    void bookSaved(TSaveResult &result);
    TFileResult writeBook();
    // The read of the start-up load, again for a reload or a creation that
    // found a file; then "Pavix.carnet".
    TStartResult load();
    TStartResult loadTable();
    // The cards that left since the last save and are not back in the
    // table, each once.
    std::vector<TTrashCard> cardsForTrash() const;

    std::unique_ptr<TCardTable> m_table;
    TCardHistory m_history;
    std::unique_ptr<TCardTable> m_savedImage;
    TDiskImage m_diskImage;
    TCard m_undoCard;
    TCard m_copyCard;
    bool m_bufferFull = false;
    TBufferState m_bufferState = bsEmptyAtStart;
    TCardField m_foundField{};
    bool m_loaded = false;
    TSaveRefusal m_refusal = srNone;
    bool m_searching = false;
    // A save runs (its wait for another window's lets events run).
    bool m_saving = false;
    int m_searchesWaiting = 0;
    std::unique_ptr<TCardFinder> m_finder;
    std::unique_ptr<TDoubleFinder> m_doubles;
    // What the file held when the last save answered svChangedElsewhere.
    TDiskImage m_offered;
    std::unique_ptr<TDataFilePresenceLock> m_presenceLock;
    std::function<void()> m_lockWait;
    std::string m_dataFile;
    std::string m_backupFile;
    std::string m_exportFile;
    std::string m_vcardFile;
    std::string m_xlsxFile;
    std::string m_trashFile;
    std::function<std::int64_t()> m_clock;
    std::string m_pdfFile;
    std::unique_ptr<TSessionBook> m_book;
};

} // namespace cardstore
