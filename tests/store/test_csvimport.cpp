// A CSV file through the card session: what the preview sees of it, what
// an import would do without doing it, and the import itself into the
// empty cards (copies skipped, all or the first ones, nothing stored broken).
#include "cardsession.h"
#include "csvimport.h"
#include "export.h"
#include "storetest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace cardstore;
using namespace storetest;

namespace {

const std::string Google =
    "First Name,Last Name,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value\r\n"
    "Marie,Lévy,marie-francoise.de-la-rochefoucauld@example.fr,Mobile,06 12 34 56 78\r\n"
    "Jean,Dupont,,,0102030405\r\n"
    "Paul,Roux,,,\r\n"
    ",,,,\r\n";

class CsvImportTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        session_ = std::make_unique<TCardSession>(Path("Pavix.dat"));
        ASSERT_EQ(session_->LoadAtStartUp().outcome, slNoDataFile);
    }

    TCsvFileView View(const std::string &bytes)
    {
        WriteBytes(folder_ / "file.csv", bytes);
        return ViewCsvFile(Path("file.csv"));
    }

    TImportReport Import(const TCsvFileView &view, bool readFirst = false)
    {
        TImportOptions options;
        options.readFirst = [readFirst](const TImportReport &) { return readFirst; };
        return session_->ImportCsv(Path("file.csv"), view.dialect, view.mapping, options);
    }

    std::unique_ptr<TCardSession> session_;
};

TEST_F(CsvImportTest, ViewSaysWhatThePreviewShows)
{
    const TCsvFileView view = View(Google);
    EXPECT_EQ(view.fault, ffNone);
    EXPECT_EQ(view.mapping.format, TCsvFormat::GoogleContacts);
    EXPECT_EQ(view.dialect.separator, ',');
    EXPECT_EQ(view.rows, 4);
    EXPECT_EQ(view.first.at(0), "First Name");
    ASSERT_EQ(view.sample.size(), 4u);
    EXPECT_EQ(view.sample[1].at(4), "0102030405");
    ASSERT_EQ(view.mapping.columns.size(), 5u);
    EXPECT_EQ(view.mapping.columns[4].typeColumn, 3);

    // Without a header the first row is a contact of the sample.
    const TCsvFileView plain = View("Mairie;;Services\nPoste;;Services\n");
    EXPECT_FALSE(plain.mapping.header);
    EXPECT_EQ(plain.rows, 2);
    EXPECT_EQ(plain.sample.size(), 2u);

    EXPECT_EQ(ViewCsvFile(Path("absent.csv")).fault, ffNotAFile);
    EXPECT_EQ(ViewCsvFile(folder_.string()).fault, ffNotAFile);
}

TEST_F(CsvImportTest, PreviewChangesNothing)
{
    SetCardField(session_->table().card(1), cfNom, "Déjà");
    const TCsvFileView view = View(Google);
    const TImportReport preview =
        session_->PreviewImport(CsvContactReader(Path("file.csv"), view.dialect, view.mapping));
    EXPECT_EQ(preview.outcome, imRead);
    EXPECT_EQ(preview.cards, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(preview.emptyContacts, 1);
    // The 46-letter mail goes whole into Commentaire, never cut.
    ASSERT_EQ(preview.notes.size(), 1u);
    EXPECT_EQ(preview.notes[0].card, 2);
    EXPECT_EQ(preview.notes[0].field, cfMail1);
    EXPECT_EQ(preview.notes[0].kind, fnMovedToComment);
    EXPECT_TRUE(IsCardEmpty(session_->table().card(2)));
}

TEST_F(CsvImportTest, ImportsIntoEmptyCardsSkippingCopies)
{
    SetCardField(session_->table().card(2), cfNom, "Roux");
    SetCardField(session_->table().card(2), cfPrenom, "Paul");
    const TCsvFileView view = View(Google);
    const TImportReport report = Import(view);
    EXPECT_EQ(report.outcome, imRead);
    EXPECT_EQ(report.cards, (std::vector<int>{1, 3}));
    EXPECT_EQ(report.duplicates, 1);
    const TCard &marie = session_->table().card(1);
    EXPECT_EQ(GetCardField(marie, cfPrenom), "Marie");
    EXPECT_EQ(GetCardField(marie, cfTel1), "06 12 34 56 78");
    EXPECT_EQ(GetCardField(marie, cfMail1), "");
    EXPECT_EQ(GetCardField(marie, cfCommentaire), "marie-francoise.de-la-rochefoucauld@example.fr");
    EXPECT_EQ(GetCardField(session_->table().card(3), cfTel1), "0102030405");

    // The whole import is one step: undone, the table is as it was.
    EXPECT_EQ(session_->UndoName(), "Lire 2 fiches CSV");
    session_->Undo();
    EXPECT_TRUE(IsCardEmpty(session_->table().card(1)));
    EXPECT_TRUE(IsCardEmpty(session_->table().card(3)));
    EXPECT_EQ(GetCardField(session_->table().card(2), cfNom), "Roux");
}

// The user's mapping is the one read: a column left out, another moved.
TEST_F(CsvImportTest, ImportsUnderTheUsersMapping)
{
    TCsvFileView view = View("Nom;Ville;Remarque\nDurand;Lyon;0600000000\n");
    view.mapping.columns[1].role = TCsvRole::Skip;
    view.mapping.columns[2].role = TCsvRole::Portable;
    ASSERT_EQ(Import(view).outcome, imRead);
    EXPECT_EQ(GetCardField(session_->table().card(1), cfVillePays), "");
    EXPECT_EQ(GetCardField(session_->table().card(1), cfTel1), "0600000000");
}

// More new contacts than empty cards: nothing, or the first ones when asked.
TEST_F(CsvImportTest, TooManyThenTheFirstOnes)
{
    for (int n = 1; n <= CardCount - 2; ++n)
        SetCardField(session_->table().card(n), cfNom, "N" + std::to_string(n));
    const TCsvFileView view = View(Google);
    const std::string before = TableBytes(session_->table());
    TImportReport report = Import(view, false);
    EXPECT_EQ(report.outcome, imTooFew);
    EXPECT_EQ(TableBytes(session_->table()), before);
    report = Import(view, true);
    EXPECT_EQ(report.outcome, imRead);
    EXPECT_TRUE(report.firstOnly);
    EXPECT_EQ(report.cards, (std::vector<int>{998, 999}));
}

// Pavix.csv of 999 full cards read back through the whole import into an
// empty card file: every card at its number, field for field, for text that
// Windows-1252 holds (the formula guard's apostrophes taken off again).
TEST_F(CsvImportTest, OwnExportOf999CardsReadBackWhole)
{
    std::mt19937 draw(39);
    static const char *const pieces[] = {"a",  "Z", " ", "é", "€", "œ", ",", ";",
                                         "\"", "'", "=", "+", "-", "@", "0", "7"};
    auto table = std::make_unique<TCardTable>();
    for (int n = 1; n <= CardCount; ++n) {
        for (TCardField f : AllFields) {
            std::string text;
            const std::size_t size = draw() % (static_cast<std::size_t>(FieldCapacity(f)) + 1);
            for (;;) {
                const std::string piece = pieces[draw() % std::size(pieces)];
                if (text.size() + piece.size() > size)
                    break;
                text += piece;
            }
            SetCardField(table->card(n), f, text);
        }
        SetCardField(table->card(n), cfNom, "N" + std::to_string(n));
    }
    ASSERT_TRUE(ExportCsv(*table, Path("Pavix.csv")));
    const TCsvFileView view = ViewCsvFile(Path("Pavix.csv"));
    EXPECT_EQ(view.mapping.format, TCsvFormat::PavixExport);
    EXPECT_EQ(view.dialect.encoding, TCsvEncoding::Windows1252);
    const TImportReport report = session_->ImportCsv(Path("Pavix.csv"), view.dialect, view.mapping);
    ASSERT_EQ(report.outcome, imRead);
    EXPECT_EQ(report.cards.size(), static_cast<std::size_t>(CardCount));
    EXPECT_TRUE(report.notes.empty());
    for (int n = 1; n <= CardCount; ++n)
        for (TCardField f : AllFields)
            ASSERT_EQ(FieldText(session_->table().card(n), f), FieldText(table->card(n), f))
                << "card " << n << " field " << f;
}

TEST_F(CsvImportTest, NoRowIsNoContact)
{
    const TCsvFileView view = View("");
    EXPECT_EQ(Import(view).outcome, imNoContacts);
    EXPECT_EQ(Import(View("Nom;Prénom\r\n")).outcome, imNoContacts);
}

} // namespace
