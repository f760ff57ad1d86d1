// The history of the changes made to the table: every command that changes
// cards is one named step, which undo takes back byte for byte and redo does
// again, for the whole run. A step keeps only what it changed (the cards it
// wrote, before and after, and the card a gap closed over or pushed out), so
// an import of 999 cards costs well under 1 MB and a thousand card commands
// about 1 MB. Plain standard C++.
//
// Each step also records the cards that left the table with it (deleted,
// cleared, pasted over, replaced), with the number they had and the time:
// the trash keeps those of the steps done when the user saves.
#pragma once

#include "card.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cardstore {

// What each card is, whatever its number: an identity that follows the
// card through every change of the table, undo and redo included. Every
// place holds one; a
// card written over with TLeaves::Yes, deleted or pushed out takes its
// identity away, and the empty or new card in its place gets a new one; so
// does a card written into an empty place.
// The online address book links its contacts to identities.
using TCardIdentities = std::array<std::uint32_t, CardCount>;

// Whether the card that a step writes over leaves the table: it then goes
// to the trash at the next save. An empty card never does.
enum class TLeaves { No, Yes };

// A card that left the table in a step.
struct TLeftCard {
    int card = 0;          // the number it had, 1..999
    TCard bytes;           // its 443 bytes as they were
    std::int64_t when = 0; // seconds since 1970 (UTC), when the step was done
    std::string step;      // the step's name
};

// What an undo or a redo did: the card to select and show, and the step.
struct THistoryMove {
    bool done = false; // false: nothing to undo or redo, or not now (a search or a step running)
    int card = 0;
    std::string name;
};

class TCardHistory;

// One step being made: each call changes the table at once and is recorded;
// Commit() puts the step into the history. A step dropped without Commit()
// takes back everything it changed, so a command that fails half-way leaves
// the table as it was. One step is open at a time.
class TCardStep {
public:
    TCardStep(TCardStep &&other) noexcept;
    TCardStep &operator=(TCardStep &&) = delete;
    TCardStep(const TCardStep &) = delete;
    TCardStep &operator=(const TCardStep &) = delete;
    ~TCardStep();

    // Card n := card, byte for byte. With TLeaves::Yes the card n held
    // leaves the table (unless it was empty).
    void Put(int n, const TCard &card, TLeaves leaves = TLeaves::No);
    // Card n goes as "Supprimer" takes it: the cards after it move up one
    // place, card 999 is empty. The card leaves the table (unless empty).
    void Delete(int n);
    // An empty card at n, the cards from n on one place down; card 999 is
    // pushed out (a caller makes sure it is empty: it is kept by the step,
    // but never counted as leaving).
    void Insert(int n);
    void Swap(int a, int b);
    // Card (the bytes card n holds now, or held) leaves the table with
    // this step, whatever Put says: for a command that decides itself what
    // is lost (a return to a save). Nothing for an empty card.
    void NoteLeft(int n, const TCard &card);
    // Card n's identity := id (undone and redone with the step): a merge
    // whose result goes on as the card it took the place of.
    void Link(int n, std::uint32_t id);
    // The card that undo and redo select; by default the first one changed.
    void SetShownCard(int n);
    void SetShownCards(int beforeStep, int afterStep);
    // The step's name, when it is known only once the step is made.
    void Rename(std::string name);
    // Into the history, the steps undone before it dropped. A step that
    // changed no byte is dropped instead. Returns whether it was kept.
    bool Commit();
    bool changedAnything() const;

private:
    friend class TCardHistory;
    struct TData;
    TCardStep(TCardHistory &history, std::string name);
    void rollBack();

    TCardHistory *m_history;
    TData *m_data;
};

class TCardHistory {
public:
    // The steps are kept while they stay under this many bytes; beyond, the
    // oldest go, but never while fewer than MinSteps are kept.
    static constexpr std::size_t MaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t MinSteps = 1000;

    explicit TCardHistory(TCardTable &table);
    ~TCardHistory();
    TCardHistory(const TCardHistory &) = delete;
    TCardHistory &operator=(const TCardHistory &) = delete;

    // A new step; see TCardStep.
    TCardStep Begin(std::string name);
    bool stepOpen() const { return m_open; }

    bool CanUndo() const;
    bool CanRedo() const;
    // The name of the step an undo (a redo) would take back (do again); ""
    // when there is none.
    std::string UndoName() const;
    std::string RedoName() const;
    THistoryMove Undo();
    THistoryMove Redo();

    // Typing: text into field f of card n. The typing in one field of one
    // card is one step until EndTyping() or any other step, undo or redo.
    void Type(int n, TCardField f, std::string_view text, const std::string &name);
    void EndTyping() { m_typing = false; }

    // Card n's identity (0 for a number outside 1..999), and the card that
    // has an identity (0 when none has it now).
    std::uint32_t IdentityOf(int n) const;
    int CardOfIdentity(std::uint32_t id) const;
    const TCardIdentities &identities() const;
    // An identity no card had before.
    std::uint32_t NewIdentity();
    // Every place a new identity, outside any step: a new load of the file.
    void NewIdentities();
    struct TIdentities;

    // Forgets every step (a new load of the file). Cards waiting for the
    // trash stay waiting.
    void Clear();

    // The cards that left the table in the steps done and not handed to the
    // trash yet, oldest first; those of steps undone are not among them.
    std::vector<TLeftCard> PendingLeftCards() const;
    // They are in the trash: a step undone and redone after this does not
    // give them again.
    void MarkLeftCardsTrashed();

    std::size_t steps() const;
    std::size_t undoable() const { return m_done; }
    // The memory the steps hold, in bytes.
    std::size_t bytes() const { return m_bytes; }
    // Runs after every change of what can be undone or redone (a step
    // made, undone, redone, dropped, the history cleared): the window shows
    // the names there.
    void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    // The time a step records; the system's clock unless set.
    void SetClock(std::function<std::int64_t()> clock);

private:
    friend class TCardStep;
    struct TStep;
    void commit(TStep &&step);
    std::int64_t now() const;

    TCardTable &m_table;
    std::unique_ptr<TIdentities> m_ids;
    std::vector<TStep> m_steps;
    std::size_t m_done = 0;
    std::size_t m_bytes = 0;
    bool m_open = false;
    bool m_typing = false;
    int m_typingCard = 0;
    TCardField m_typingField{};
    // Cards left by steps that grew too old to keep, still owed to the trash.
    std::vector<TLeftCard> m_owed;
    std::function<std::int64_t()> m_clock;
    std::function<void()> m_onChange;
    void changed() const
    {
        if (m_onChange)
            m_onChange();
    }
};

} // namespace cardstore
