// The history of the card session: each command one step, undone byte for
// byte and redone, the typing in one field one step, the steps across a
// save, a new change dropping the steps undone, the cards that left the
// table for the trash, a step of several cards taken back whole, and the
// memory that a long run keeps.

#include "cardsession.h"
#include "datafile.h"
#include "storetest.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace cardstore;
using storetest::TableBytes;
using storetest::WriteBytes;

namespace {

std::string Label(int n) { return "fiche " + std::to_string(n); }

// Cards 1..used carry their number in Nom and Tel1 ("0n"); a few bytes of
// an older text after the end of card 3's Rue, as a file written by
// another program may hold: the history must keep them too.
std::unique_ptr<TCardTable> Labelled(int used)
{
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= used; ++n) {
        SetCardField(table->card(n), cfNom, Label(n));
        SetCardField(table->card(n), cfTel1, "0" + std::to_string(n) + "12345678");
    }
    if (used >= 3)
        table->card(3).bytes[static_cast<std::size_t>(FieldOffset(cfRue) + 20)] = 'x';
    return table;
}

class HistoryTest : public storetest::TempFolderTest {
protected:
    void SetUp() override
    {
        storetest::TempFolderTest::SetUp();
        session = std::make_unique<TCardSession>(Path(DataFileName), Path(ExportFileName),
                                                 Path(VCardFileName), Path(PdfFileName));
        WriteBytes(Path(DataFileName), TableBytes(*Labelled(10)));
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
        session->history().SetClock([this] { return ++clock; });
    }

    std::string Bytes() const { return TableBytes(session->table()); }

    std::unique_ptr<TCardSession> session;
    std::int64_t clock = 1000;
};

// Each command is one step with its name; undo gives the table back byte
// for byte and names the card to show, redo gives the table after the step.
TEST_F(HistoryTest, EachCommandIsOneStepUndoneAndRedone)
{
    const struct TCase {
        const char *name;
        std::function<void(TCardSession &)> prepare;
        std::function<void(TCardSession &)> command;
        const char *step;
        int shownAfterUndo;
        int shownAfterRedo;
    } cases[] = {
        {"typing", nullptr, [](TCardSession &s) { s.StoreField(4, cfRue, "1 rue Haute"); },
         "Saisir « Rue » de la fiche 4", 4, 4},
        {"Es", nullptr, [](TCardSession &s) { s.GroupPhone(2, cfTel1, "0212345678"); },
         "Grouper les chiffres de « Tel1 » de la fiche 2", 2, 2},
        {"Maj/Min", nullptr, [](TCardSession &s) { s.ChangeCase(5, true, "fiche 5"); },
         "Mettre « Nom » de la fiche 5 en majuscules", 5, 5},
        {"Effacer", nullptr, [](TCardSession &s) { s.ClearCard(3); }, "Effacer la fiche 3", 3, 3},
        {"Inserrer", nullptr, [](TCardSession &s) { s.InsertBlankCard(2); }, "Insérer une fiche vide en 2", 2,
         2},
        {"Supprimer", nullptr, [](TCardSession &s) { s.DeleteCard(3); }, "Supprimer la fiche 3", 3, 3},
        {"Monter", nullptr, [](TCardSession &s) { s.MoveCardUp(3); }, "Monter la fiche 3", 3, 2},
        {"Descendre", nullptr, [](TCardSession &s) { s.MoveCardDown(3); }, "Descendre la fiche 3", 3, 4},
        {"Coller", [](TCardSession &s) { s.CopyCard(1); }, [](TCardSession &s) { s.PasteInto(3); },
         "Coller sur la fiche 3", 3, 3},
        {"Annuler les modifications",
         [](TCardSession &s) {
             s.TakeSnapshot(3);
             s.StoreField(3, cfNom, "Autre");
             s.EndTyping();
         },
         [](TCardSession &s) { s.RestoreSnapshot(3); }, "Annuler les modifications de la fiche 3", 3, 3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        session->Reload();
        ASSERT_FALSE(session->CanUndo());
        if (c.prepare)
            c.prepare(*session);
        const std::string before = Bytes();
        c.command(*session);
        const std::string after = Bytes();
        ASSERT_NE(after, before);
        EXPECT_EQ(session->UndoName(), c.step);
        EXPECT_EQ(session->RedoName(), "");

        const THistoryMove undone = session->Undo();
        EXPECT_TRUE(undone.done);
        EXPECT_EQ(undone.name, c.step);
        EXPECT_EQ(undone.card, c.shownAfterUndo);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(session->RedoName(), c.step);

        const THistoryMove redone = session->Redo();
        EXPECT_TRUE(redone.done);
        EXPECT_EQ(redone.card, c.shownAfterRedo);
        EXPECT_EQ(Bytes(), after);
    }
}

TEST_F(HistoryTest, CommandsThatChangeNothingMakeNoStep)
{
    session->MoveCardUp(1);
    session->MoveCardDown(CardCount);
    session->MoveCardUp(12); // two empty cards
    session->ClearCard(20);
    session->DeleteCard(CardCount);
    session->InsertBlankCard(500);
    session->TakeSnapshot(2);
    session->RestoreSnapshot(2);
    session->StoreField(2, cfNom, Label(2));
    session->GroupPhone(2, cfTel2, "");
    EXPECT_FALSE(session->CanUndo());
    EXPECT_EQ(session->Undo().done, false);
}

// One field of one card typed in is one step until another field, another
// card or a command; typed back to what it held, it is no step at all.
TEST_F(HistoryTest, TypingInOneFieldIsOneStep)
{
    const std::string start = Bytes();
    session->StoreField(2, cfRue, "1");
    session->StoreField(2, cfRue, "1 r");
    session->StoreField(2, cfRue, "1 rue");
    const std::string firstField = Bytes();
    session->StoreField(2, cfVillePays, "Lille");
    session->StoreField(2, cfVillePays, "Lille 59");
    session->EndTyping(); // another box chosen, and this one again
    session->StoreField(2, cfVillePays, "Lille 59000");
    EXPECT_EQ(session->history().undoable(), 3u);

    session->Undo();
    EXPECT_EQ(GetCardField(session->table().card(2), cfVillePays), "Lille 59");
    session->Undo();
    EXPECT_EQ(Bytes(), firstField);
    session->Undo();
    EXPECT_EQ(Bytes(), start);

    // Typing after an undo starts a step of its own, and drops those undone.
    session->StoreField(2, cfRue, "2");
    EXPECT_FALSE(session->CanRedo());
    session->StoreField(2, cfRue, "");
    EXPECT_FALSE(session->CanUndo());
    EXPECT_EQ(Bytes(), start);
}

// A save keeps the steps; an undo past it makes the cards differ from the
// file, so leaving asks again, and the typing after a save is a new step.
TEST_F(HistoryTest, TheHistoryLastsAcrossASave)
{
    session->StoreField(2, cfRue, "1 rue");
    ASSERT_EQ(session->Save().outcome, svSaved);
    EXPECT_FALSE(session->MustAskBeforeQuit());
    session->StoreField(2, cfRue, "1 rue Haute");
    EXPECT_EQ(session->history().undoable(), 2u);
    session->Undo();
    EXPECT_FALSE(session->MustAskBeforeQuit());
    session->Undo();
    EXPECT_TRUE(session->MustAskBeforeQuit());
    session->Redo();
    EXPECT_FALSE(session->MustAskBeforeQuit());
}

TEST_F(HistoryTest, NothingIsUndoneWhileASearchRuns)
{
    session->DeleteCard(4);
    bool tried = false;
    session->Search("fiche 9", 1, [&] {
        if (tried)
            return;
        tried = true;
        EXPECT_FALSE(session->CanUndo());
        EXPECT_EQ(session->UndoName(), "");
        EXPECT_FALSE(session->Undo().done);
    });
    EXPECT_TRUE(tried);
    EXPECT_TRUE(session->CanUndo());
}

// The cards that leave the table, for the trash: only those of the steps
// done, each once, with the number it had and when it left.
TEST_F(HistoryTest, CardsThatLeftTheTableAreThoseOfTheStepsDone)
{
    const TCard three = session->table().card(3);
    const TCard five = session->table().card(5);
    session->DeleteCard(3); // card 3 leaves; the old 5 is now 4
    session->ClearCard(4);  // the old 5 leaves
    session->CopyCard(1);
    session->PasteInto(20); // over an empty card: nothing leaves
    session->StoreField(2, cfNom, "");
    session->StoreField(2, cfTel1, ""); // an edit is no leaving

    std::vector<TLeftCard> left = session->history().PendingLeftCards();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].card, 3);
    EXPECT_EQ(std::memcmp(left[0].bytes.bytes.data(), three.bytes.data(), CardSize), 0);
    EXPECT_EQ(left[0].step, "Supprimer la fiche 3");
    EXPECT_EQ(left[1].card, 4);
    EXPECT_EQ(std::memcmp(left[1].bytes.bytes.data(), five.bytes.data(), CardSize), 0);
    EXPECT_LT(left[0].when, left[1].when);

    // Undone before the save: never reaches the trash.
    session->Undo();
    session->Undo();
    session->Undo();
    session->Undo();
    left = session->history().PendingLeftCards();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].card, 3);

    // Trashed, then undone and redone: not given twice.
    session->MarkLeftCardsTrashed();
    session->Undo();
    session->Redo();
    EXPECT_TRUE(session->history().PendingLeftCards().empty());
    session->Redo();
    left = session->history().PendingLeftCards();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].card, 4);
}

// A command of several cards as one step, as the imports and the merges
// make it; dropped without Commit() it takes its changes back.
TEST_F(HistoryTest, AStepOfSeveralCards)
{
    const std::string start = Bytes();
    {
        TCardStep step = session->BeginStep("Fusionner les fiches 2 et 7");
        TCard merged = session->table().card(2);
        SetCardField(merged, cfMail1, "a@b.fr");
        step.Put(2, merged, TLeaves::Yes);
        step.Delete(7);
        step.Insert(1);
        step.Swap(1, 5);
        step.SetShownCard(2);
        EXPECT_FALSE(session->CanUndo()); // not while the step is open
        EXPECT_TRUE(step.Commit());
    }
    const std::string after = Bytes();
    EXPECT_EQ(session->UndoName(), "Fusionner les fiches 2 et 7");
    EXPECT_EQ(session->history().PendingLeftCards().size(), 2u);
    EXPECT_EQ(session->Undo().card, 2);
    EXPECT_EQ(Bytes(), start);
    session->Redo();
    EXPECT_EQ(Bytes(), after);

    {
        TCardStep step = session->BeginStep("Lire 3 fiches CSV");
        step.Put(30, session->table().card(1));
        step.Delete(1);
        // A fault half-way: no Commit().
    }
    EXPECT_EQ(Bytes(), after);
    EXPECT_EQ(session->UndoName(), "Fusionner les fiches 2 et 7");
    EXPECT_FALSE(session->CanRedo());
}

TEST_F(HistoryTest, ANewLoadForgetsTheStepsButNotTheCardsOwedToTheTrash)
{
    session->DeleteCard(2);
    session->Reload();
    EXPECT_FALSE(session->CanUndo());
    EXPECT_EQ(session->history().PendingLeftCards().size(), 1u);
}

// A run of two thousand commands: every step kept, and all of them undone
// give back the first table byte for byte, redone the last one.
TEST_F(HistoryTest, AWholeRunIsKeptAndUndoneToItsStart)
{
    const std::string start = Bytes();
    for (int i = 0; i < 2000; ++i) {
        const int n = 1 + (i * 37) % 40;
        switch (i % 6) {
        case 0: session->StoreField(n, cfCommentaire, "commande " + std::to_string(i)); break;
        case 1: session->DeleteCard(n); break;
        case 2: session->InsertBlankCard(n); break;
        case 3: session->MoveCardDown(n); break;
        case 4: session->ClearCard(n); break;
        case 5:
            session->CopyCard(n + 1);
            session->PasteInto(n);
            break;
        }
        session->EndTyping();
    }
    const std::string end = Bytes();
    const std::size_t steps = session->history().undoable();
    EXPECT_GE(steps, 1000u);
    EXPECT_LT(session->history().bytes(), std::size_t(10) << 20);
    while (session->CanUndo())
        session->Undo();
    EXPECT_EQ(Bytes(), start);
    while (session->CanRedo())
        session->Redo();
    EXPECT_EQ(Bytes(), end);
}

} // namespace
