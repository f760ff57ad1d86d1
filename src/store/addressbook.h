// The online address book (CardDAV): what the store decides about it. Plain
// standard C++: the HTTP client (src/sync) lists and fetches the server's
// contacts and sends what the store tells it to; the dialog shows the plan
// in words and the user's answers. Every rule is here: which card is which
// contact (the links, kept in "Pavix.carnet" beside the card file), what
// changed on which side, what is a conflict, what may be deleted, what is
// sent, and the journal that undoes the last sync on the server.
//
// A sync, as the controller runs it:
//   1. the client lists the book: std::vector<TServerEntry> (href + ETag);
//   2. session.HrefsToFetch(listing): the hrefs whose vCard the plan needs;
//      the client fetches them (addressbook-multiget): TServerContact;
//   3. session.PlanSync(listing, fetched): the changes, each with its words
//      and its answer (the dialog lets the user change the answers);
//   4. session.StartSync(plan): the journal written, then the server
//      operations (TServerOp, in order); nothing is sent when the journal
//      could not be written;
//   5. the client sends them in order, one TServerResult each (it may stop
//      part-way: cancel, network gone);
//   6. session.ApplySync(plan, start.ops, results): the links, the journal
//      and "Pavix.carnet" updated, and what came from the server put into
//      the table as ONE history step, unsaved.
// "Annuler la dernière synchronisation" is the same with
// session.LastSyncHrefs() and session.PlanUndoLastSync(listing, fetched).
//
// A sync cut short at any point leaves nothing to mend: the next plan
// compares contents, not only ETags, so a contact created or changed by an
// interrupted sync is recognised (no double) and only what is left is done.
#pragma once

#include "card.h"
#include "filefault.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cardstore {

inline constexpr const char *BookFileName = "Pavix.carnet";
inline constexpr const char *BookJournalFileName = "Pavix-carnet.journal";

// "Pavix.carnet" and "Pavix-carnet.journal" beside the data file.
std::string BookFileOf(const std::string &dataPath);
std::string BookJournalOf(const std::string &dataPath);

// --- The account -------------------------------------------------------------------
// A certificate the system does not trust, accepted by the user for one
// server ("host:port" as the client names it): its SHA-256 fingerprint, 64
// hexadecimal digits in small letters.
struct TServerFingerprint {
    std::string server;
    std::string sha256;
};

// What "Pavix.carnet" keeps of the account. Never the password: that stays
// in the system's keyring (src/sync).
struct TBookAccount {
    std::string address; // as the user typed it ("Adresse")
    std::string user;    // "Utilisateur"
    std::string bookUrl; // the address book found (or typed), a whole URL ending in '/'
    std::vector<TServerFingerprint> fingerprints;

    // The fingerprint accepted for server, "" when none.
    std::string FingerprintOf(const std::string &server) const;
    // Accepts (or replaces) the fingerprint for server: 64 hexadecimal
    // digits, capitals, colons and blanks between them allowed (kept as 64
    // small digits); anything else is not taken.
    void AcceptFingerprint(const std::string &server, const std::string &sha256);
};

// --- What the server holds --------------------------------------------------------
// One contact of the book's listing (PROPFIND, getetag). href is the path
// as the server gave it (percent-encoded, e.g. "/dav/anne/contacts/x.vcf");
// the client resolves it against the book's URL. etag keeps its quotes.
struct TServerEntry {
    std::string href;
    std::string etag;
};

// One contact fetched (addressbook-multiget or GET): its vCard's bytes as
// the server sent them.
struct TServerContact {
    std::string href;
    std::string etag;
    std::string vcard;
};

// --- The plan ---------------------------------------------------------------------
enum class TSyncKind {
    // To the server:
    CreateOnServer, // a card no contact has: a new contact (If-None-Match: *)
    UpdateOnServer, // changed in Pavix only: the contact updated (If-Match)
    DeleteOnServer, // emptied or deleted in Pavix: the contact deleted (If-Match); consent
    // From the server:
    NewFromServer,    // a contact no card has: into the next empty card
    UpdateFromServer, // changed on the server only: its card updated
    DeleteFromServer, // deleted on the server: its card emptied; consent
    // Both:
    Conflict, // changed on both sides (or changed on one, deleted on the other)
    // A card and a contact that hold the same (a sync cut short, a restart
    // without saving, a book filled by another program): linked, nothing
    // sent or changed. Listed in words, no question.
    Match,
    // "Annuler la dernière synchronisation":
    RestoreOnServer,  // the contact put back as it was before the last sync
    RemoveFromServer, // a contact the last sync created, deleted again
    ChangedSince,     // changed on the server since the last sync: left as it is
};

// Which side a conflict is about.
enum class TConflict {
    None,
    BothChanged,     // changed in Pavix and on the server
    DeletedInPavix,  // emptied or deleted in Pavix, changed on the server
    DeletedOnServer, // changed in Pavix, deleted on the server
};

// What the user said about a change. A plan's changes start at Apply,
// except deletions and conflicts, which start at Ask: nothing is deleted and
// no conflict is decided without the user. Ask and Skip do nothing now (the
// change is in the next plan again).
enum class TSyncAnswer {
    Ask,
    Apply,
    Skip,
    KeepPavix,  // conflict: Pavix's card goes to the server (or the contact is deleted)
    TakeServer, // conflict: the server's contact into the card (or the card emptied)
    KeepBoth,   // conflict: Pavix's card stays and goes to the server as a new contact,
                // the server's contact goes into an empty card
};

struct TSyncChange {
    TSyncKind kind = TSyncKind::Match;
    TConflict conflict = TConflict::None;
    // The card (1..999) in Pavix, 0 when none (deleted in Pavix, or a new
    // contact: then card is the empty card it is planned into, 0 when no
    // card is empty).
    int card = 0;
    std::string href;
    // In French, for the list: "Créer sur le serveur : fiche 12, Ménard Paul".
    std::string words;
    // Both sides, for the dialog (empty cards where a side has none): the
    // card as it is in Pavix, and the contact as a card would hold it.
    TCard pavixCard;
    TCard serverCard;
    TSyncAnswer answer = TSyncAnswer::Apply;

    // For the store's own use (ServerOps, ApplySync): the contact's UID,
    // its ETag as listed, its vCard as fetched ("" when none), the card as
    // last agreed, the link.
    std::string uid;
    std::string etag;
    std::string serverVCard;
    TCard agreed;
    std::uint32_t link = 0;
    // The UID (and href) a new contact gets: a card created on the server,
    // or Pavix's side of KeepBoth.
    std::string newUid;
    std::string newHref;
    // Fields changed in Pavix that the server keeps as it has them (its
    // value did not go whole into the card).
    std::vector<TCardField> kept;

    // A deletion on either side, or a conflict whose answer deletes.
    bool Deletes() const;
};

struct TSyncPlan {
    // Nothing may be planned (e.g. a damaged "Pavix.carnet", no book yet):
    // refusal says why and what to do, in French; changes is empty.
    bool refused = false;
    std::string refusal;
    std::vector<TSyncChange> changes;
    // Deletions listed (on either side). More than MaxQuietDeletions, or more
    // than a tenth of the book (server contacts and linked cards, whichever
    // is larger), asks again: askAgain, and nothing is deleted until the
    // dialog has asked its second question and set deletionsConfirmed.
    int deletions = 0;
    bool askAgain = false;
    bool deletionsConfirmed = false;
    // An undo of the last sync (PlanUndoLastSync).
    bool undo = false;
    // The contacts the book holds, as listed.
    int serverContacts = 0;
    // For the store's own use: links whose contact is unchanged for Pavix
    // under a new ETag (href, ETag), and links to forget (their contact and
    // their card are both gone).
    std::vector<std::pair<std::string, std::string>> etagsSeen;
    std::vector<std::string> forget;

    // Which plan this is: the session applies each plan once.
    std::uint64_t serial = 0;

    static constexpr int MaxQuietDeletions = 10;

    // Whether a deletion with Apply may go ahead: not while askAgain stands
    // unconfirmed.
    bool DeletionsMayGo() const { return !askAgain || deletionsConfirmed; }
    // Changes that would do something with their present answers.
    int ToDo() const;
};

// --- What is sent --------------------------------------------------------------------
enum class TServerVerb { Put, Delete };

struct TServerOp {
    TServerVerb verb = TServerVerb::Put;
    std::string href;
    // If-Match with this ETag (quotes kept) when not empty; If-None-Match: *
    // when ifNoneMatch (a new contact: never written over one that exists).
    std::string ifMatch;
    bool ifNoneMatch = false;
    // Put: the vCard (text/vcard; charset=utf-8).
    std::string body;
    // The change of the plan it carries out.
    std::size_t change = 0;
};

// The server's answer to one operation: the HTTP status (0 when it was not
// sent or no answer came), and the new ETag when the server gave one.
struct TServerResult {
    int status = 0;
    std::string etag;

    bool Done() const { return status >= 200 && status < 300; }
    // 412: the contact changed meanwhile (or a new one's href is taken): a
    // conflict in the next plan, never tried again as it was.
    bool ChangedMeanwhile() const { return status == 412; }
};

// The operations of a plan with its present answers, in order.
std::vector<TServerOp> ServerOps(const TSyncPlan &plan);

// --- The files beside the card file -------------------------------------------------------
// How "Pavix.carnet" (or the journal) was found.
enum class TBookFileState {
    Missing, // none: no account, no link (a first sync)
    Read,
    Damaged, // not a file Pavix wrote whole: nothing of it is used and it is never written over
    NotRead, // could not be opened or read (fault says why)
};

struct TBookFileCheck {
    TBookFileState state = TBookFileState::Missing;
    TFileFault fault = ffNone;
    int line = 0; // Damaged: the first line that is not right (1 = the first)
    // Damaged or NotRead: a sentence for the user, in French, that says
    // what to do.
    std::string words;
};

// What StartSync gives: the operations to send, once the journal holds the
// contacts' states before them. When the journal could not be written,
// ops is empty, journal says why, and nothing may be sent.
struct TSyncStart {
    std::vector<TServerOp> ops;
    TFileResult journal;
};

// What ApplySync did.
struct TSyncApplied {
    int sent = 0;             // operations the server did
    int changedMeanwhile = 0; // 412: conflicts in the next plan
    int failed = 0;           // other answers, or not sent: in the next plan again
    std::vector<int> cards;   // the cards that changed from the server (one history step)
    TFileResult bookFile;     // "Pavix.carnet" written (ffNone when it was)
    TFileResult journal;      // the journal completed
};

// The name of the history step a sync makes in the table.
inline constexpr const char *SyncStepName = "Synchroniser le carnet en ligne";
inline constexpr const char *UndoSyncStepName = "Annuler la dernière synchronisation";

} // namespace cardstore
