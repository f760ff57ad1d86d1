// The directory's order: which cards it holds and how the comparison the
// window passes in places them; and the safe write of its PDF.

#include "directoryorder.h"
#include "storetest.h"
#include "text.h"

#include <cerrno>
#include <memory>
#include <utility>

using namespace cardstore;
using namespace storetest;

namespace {

// Byte order: the store's rules without a language's collation (the French
// one is tested with the window, which passes it in).
int ByteOrder(std::string_view a, std::string_view b) { return a.compare(b); }

// One row of the table test. A card the row does not mention stays empty in its table, and
// expected lists card numbers, not positions.
struct TOrderCase {
    const char *name;
    // Each entry pairs a card number with the fields to set on it. The number does not depend on
    // the entry's place in the list, so a row can fill card 9 before cards 3 and 7 and check that
    // equal keys still come out as 3, 7, 9.
    std::vector<std::pair<int, std::vector<std::pair<TCardField, std::string>>>> cards;
    std::vector<int> expected;
};

TEST(DirectoryOrderTest, Table)
{
    // An absent part of a key sorts before any text, hence card 4, a Nom alone, ahead of its
    // namesakes. Where the Prenom stands for the Nom, the keys are Abel (3), Anne (5), Bernard
    // (1), Claire (4), Zoé (2); card 2's Designation "Aaa" would put it first if it counted before
    // the Prenom.
    const TOrderCase cases[] = {
        {"an empty table", {}, {}},
        {"by Nom",
         {{1, {{cfNom, "Martin"}}}, {2, {{cfNom, "Bernard"}}}, {999, {{cfNom, "Dubois"}}}},
         {2, 999, 1}},
        {"Nom, then Prenom, then Designation",
         {{1, {{cfNom, "Martin"}, {cfPrenom, "Paul"}}},
          {2, {{cfNom, "Martin"}, {cfPrenom, "Anne"}, {cfDesignation, "Poste"}}},
          {3, {{cfNom, "Martin"}, {cfPrenom, "Anne"}, {cfDesignation, "Mairie"}}},
          {4, {{cfNom, "Martin"}}}},
         {4, 3, 2, 1}},
        {"no names: the Designation stands for the Nom",
         {{1, {{cfNom, "Martin"}}},
          {2, {{cfDesignation, "Garage"}}},
          {3, {{cfNom, "Bernard"}}},
          {4, {{cfDesignation, "Pharmacie"}, {cfTel1, "01"}}}},
         {3, 2, 1, 4}},
        {"no Nom: the Prenom stands for it, before the Designation",
         {{1, {{cfNom, "Bernard"}}},
          {2, {{cfPrenom, "Zoé"}, {cfDesignation, "Aaa"}}},
          {3, {{cfNom, "Abel"}}},
          {4, {{cfPrenom, "Claire"}}},
          {5, {{cfDesignation, "Claire"}, {cfPrenom, "Anne"}}}},
         {3, 5, 1, 4, 2}},
        {"a Prenom alone equal to a Nom: sorts as a Nom with no Prenom",
         {{1, {{cfPrenom, "Martin"}}}, {2, {{cfNom, "Martin"}, {cfPrenom, "Luc"}}}},
         {1, 2}},
        {"a card with no Nom, Prenom nor Designation comes first",
         {{5, {{cfNom, "Adam"}}}, {6, {{cfMail1, "x@y.fr"}}}},
         {6, 5}},
        {"a Designation equal to a Nom: the Prenom decides",
         {{1, {{cfNom, "Garage"}, {cfPrenom, "Luc"}}}, {2, {{cfDesignation, "Garage"}}}},
         {2, 1}},
        {"equal keys keep the card order",
         {{9, {{cfNom, "Petit"}, {cfTel1, "1"}}},
          {3, {{cfNom, "Petit"}, {cfTel1, "2"}}},
          {7, {{cfNom, "Petit"}}}},
         {3, 7, 9}},
        {"empty cards are left out", {{1, {}}, {2, {{cfCommentaire, "seul"}}}}, {2}},
    };
    for (const TOrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new table for each row: cards filled by one row would otherwise appear in the order of
        // the next.
        auto table = std::make_unique<TCardTable>();
        for (const auto &[n, fields] : c.cards) {
            for (const auto &[f, text] : fields)
                SetCardField(table->card(n), f, text);
        }
        EXPECT_EQ(DirectoryOrder(*table, ByteOrder), c.expected);
    }
}

TEST(DirectoryOrderTest, TheComparisonPassedInDecides)
{
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "b");
    SetCardField(table->card(2), cfNom, "C");
    SetCardField(table->card(3), cfNom, "a");
    // The byte of "C" is 67, below "a" (97) and "b" (98), so the capital on card 2 comes first.
    EXPECT_EQ(DirectoryOrder(*table, ByteOrder), (std::vector<int>{2, 3, 1}));
    // With case set aside the same cards read a, b, c, which moves card 2 from first to last.
    const TTextOrder ignoringCase = [](std::string_view a, std::string_view b) {
        return AsciiLowerCase(a).compare(AsciiLowerCase(b));
    };
    EXPECT_EQ(DirectoryOrder(*table, ignoringCase), (std::vector<int>{3, 1, 2}));
}

TEST(DirectoryOrderTest, FullTableHoldsEveryCardOnce)
{
    auto table = std::make_unique<TCardTable>();
    // The names all have four digits, so byte order agrees with number order; names such as "10"
    // and "2" would not. They fall as n rises, so the expected order is the card numbers reversed.
    for (int n = 1; n <= CardCount; ++n)
        SetCardField(table->card(n), cfNom, std::to_string(2000 - n)); // "1999" .. "1001"
    const std::vector<int> order = DirectoryOrder(*table, ByteOrder);
    // An assertion, since the loop below indexes order up to CardCount - 1.
    ASSERT_EQ(order.size(), std::size_t(CardCount));
    for (int i = 0; i < CardCount; ++i)
        EXPECT_EQ(order[std::size_t(i)], CardCount - i);
}

class DirectoryFileTest : public TempFolderTest { };

TEST_F(DirectoryFileTest, WriteReplacesTheFormerFile)
{
    const std::string path = Path(PdfFileName);
    // The former file is far longer than the nine bytes written next, so a tail left over from it
    // would show.
    WriteBytes(path, std::string(50000, 'j'));
    ASSERT_TRUE(WriteExportFile("%PDF-1.4\n", path));
    EXPECT_EQ(ReadBytes(path), "%PDF-1.4\n");
    // The folder holds the PDF alone: no working file stays beside it.
    EXPECT_EQ(Entries(), std::vector<std::string>{PdfFileName});
}

TEST_F(DirectoryFileTest, FailedWriteKeepsTheFormerFileAndSaysWhy)
{
    const std::string path = Path(PdfFileName);
    WriteBytes(path, "ancien");
    // Both writing steps report a full disk, the in-place one included, while other steps get 0
    // and go on.
    platform::SetFaultHook([](platform::TFileStep step) {
        return step == platform::TFileStep::Write || step == platform::TFileStep::WriteInPlace ? ENOSPC : 0;
    });
    EXPECT_EQ(WriteExportFile("%PDF-1.4\n", path).fault, ffDiskFull);
    EXPECT_EQ(ReadBytes(path), "ancien");
    EXPECT_EQ(Entries(), std::vector<std::string>{PdfFileName});
}

TEST_F(DirectoryFileTest, AFolderInItsPlaceIsNoFile)
{
    const std::string path = Path(PdfFileName);
    // A folder under the PDF's name must be refused with its own fault and left standing.
    fs::create_directory(path);
    EXPECT_EQ(WriteExportFile("%PDF-1.4\n", path).fault, ffNotAFile);
    EXPECT_TRUE(fs::is_directory(path));
}

} // namespace
