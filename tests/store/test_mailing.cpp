// Mailings: cards to La Poste's address blocks and the faults listed before
// printing, the cards a mailing takes, and the sheets' geometry.

#include "cardsession.h"
#include "mailing.h"
#include "storetest.h"

#include <memory>
#include <utility>

using namespace cardstore;
using namespace storetest;

namespace {

using TFields = std::vector<std::pair<TCardField, std::string>>;

// Fields that a case does not list stay as the braces left them, so each case names just what its
// card holds. Texts go in through SetCardField, so a text longer than its field would be cut
// before AddressBlock sees it. The longest streets below stay whole: 48 and 45 bytes in a field of
// 50.
TCard CardOf(const TFields &fields)
{
    TCard card{};
    for (const auto &[f, text] : fields)
        SetCardField(card, f, text);
    return card;
}

// Stands in for the platform's sorting. The sign of the result gives the order, and bytes are
// compared as unsigned values, so an accented capital would sort after Z. The names below are
// plain ASCII, which keeps the expected orders the same on every machine.
int ByteOrder(std::string_view a, std::string_view b) { return a.compare(b); }

struct TBlockCase {
    const char *name;
    TFields card;
    // From top to bottom. Compared as a whole vector, so a missing, extra or misplaced line fails
    // the case.
    std::vector<std::string> lines;
    // In the order AddressBlock reports them; empty means that the card can be printed as it is.
    std::vector<TAddressFault> faults;
};

} // namespace

// Each line has its own rule for letters. The surname goes to capitals with its accents kept
// (DUPRÉ), the first name and street keep their case, and the town loses its accents too
// (ORLEANS). France is dropped wherever it stands, while another country, written out or told by a
// prefix such as CH-, becomes the last line.
TEST(AddressBlockTest, CardsToBlocks)
{
    using F = TAddressFault;
    // The limit shows in the lengths. "Résidence les Tilleuls 145 avenue du Maréchal" is 45
    // characters without its comma, so it breaks at the last blank that fits and leaves 36 on the
    // first line. The name and the town of 43 characters are reported, not broken. Five digits are
    // asked of French postcodes alone: 6200 Arras is a fault, 1000 Bruxelles is not. A card with
    // neither street nor town gets NoAddress alone, not one fault for each missing part.
    const TBlockCase cases[] = {
        {"postcode, town, France after a comma",
         {{cfNom, "Martin"},
          {cfPrenom, "Paul"},
          {cfRue, "12, rue de la Paix"},
          {cfVillePays, "75011 Paris, France"}},
         {"Paul MARTIN", "12 rue de la Paix", "75011 PARIS"},
         {}},
        {"postcode and town",
         {{cfNom, "Dupré"}, {cfRue, "3 place de l'Église"}, {cfVillePays, "45000 Orléans"}},
         {"DUPRÉ", "3 place de l'Église", "45000 ORLEANS"},
         {}},
        {"town then postcode",
         {{cfPrenom, "Zoé"}, {cfRue, "Chemin des Prés"}, {cfVillePays, "Paris 75011"}},
         {"Zoé", "Chemin des Prés", "75011 PARIS"},
         {}},
        {"F- before the postcode",
         {{cfNom, "Lafleur"}, {cfRue, "BP. 12"}, {cfVillePays, "F-62000 Arras"}},
         {"LAFLEUR", "BP 12", "62000 ARRAS"},
         {}},
        {"France without a comma, cedex",
         {{cfNom, "Roy"}, {cfRue, "1 av. Foch"}, {cfVillePays, "59000 Lille Cedex France"}},
         {"ROY", "1 av Foch", "59000 LILLE CEDEX"},
         {}},
        {"abroad: the country on its own last line",
         {{cfNom, "Peeters"},
          {cfPrenom, "Anne"},
          {cfRue, "Rue Haute 5"},
          {cfVillePays, "1000 Bruxelles, Belgique"}},
         {"Anne PEETERS", "Rue Haute 5", "1000 BRUXELLES", "BELGIQUE"},
         {}},
        {"abroad from a postcode's letters",
         {{cfNom, "Muller"}, {cfRue, "Bahnhofstrasse 1"}, {cfVillePays, "CH-8001 Zürich"}},
         {"MULLER", "Bahnhofstrasse 1", "8001 ZURICH", "SUISSE"},
         {}},
        {"abroad, a known country without a comma",
         {{cfNom, "Dubois"}, {cfRue, "Rue du Pont 2"}, {cfVillePays, "4000 Liège Belgique"}},
         {"DUBOIS", "Rue du Pont 2", "4000 LIEGE", "BELGIQUE"},
         {}},
        {"Désignation only",
         {{cfDesignation, "Mairie de Saint-Omer"}, {cfRue, "Place Foch"}, {cfVillePays, "62500 Saint-Omer"}},
         {"Mairie de Saint-Omer", "Place Foch", "62500 SAINT-OMER"},
         {}},
        {"both a name and a Désignation, on two lines",
         {{cfNom, "Œuvray"},
          {cfPrenom, "Élise"},
          {cfDesignation, "Boulangerie du Centre"},
          {cfRue, "4 rue Neuve"},
          {cfVillePays, "80000 Amiens"}},
         {"Élise ŒUVRAY", "Boulangerie du Centre", "4 rue Neuve", "80000 AMIENS"},
         {}},
        {"a long street in two lines, cut at a blank",
         {{cfNom, "Petit"},
          {cfRue, "Résidence les Tilleuls, 145 avenue du Maréchal"},
          {cfVillePays, "13001 Marseille"}},
         {"PETIT", "Résidence les Tilleuls 145 avenue du", "Maréchal", "13001 MARSEILLE"},
         {}},
        {"a street with no blank to cut it at",
         {{cfNom, "Petit"}, {cfRue, std::string(45, 'x')}, {cfVillePays, "13001 Marseille"}},
         {"PETIT", std::string(45, 'x'), "13001 MARSEILLE"},
         {F::StreetTooLong}},
        {"no postcode",
         {{cfNom, "Sans"}, {cfRue, "2 rue Basse"}, {cfVillePays, "Arras, France"}},
         {"SANS", "2 rue Basse", "ARRAS"},
         {F::NoPostcode}},
        {"a French postcode is five digits",
         {{cfNom, "Court"}, {cfRue, "2 rue Basse"}, {cfVillePays, "6200 Arras"}},
         {"COURT", "2 rue Basse", "6200 ARRAS"},
         {F::NoPostcode}},
        {"a postcode without a town",
         {{cfNom, "Seul"}, {cfRue, "2 rue Basse"}, {cfVillePays, "62000"}},
         {"SEUL", "2 rue Basse", "62000"},
         {F::NoTown}},
        {"no street",
         {{cfNom, "Vide"}, {cfVillePays, "62000 Arras"}},
         {"VIDE", "62000 ARRAS"},
         {F::NoStreet}},
        {"no address at all", {{cfNom, "Loin"}, {cfTel1, "01 02"}}, {"LOIN"}, {F::NoAddress}},
        {"no recipient",
         {{cfRue, "1 rue Haute"}, {cfVillePays, "62000 Arras"}},
         {"1 rue Haute", "62000 ARRAS"},
         {F::NoRecipient}},
        {"a town line too long",
         {{cfNom, "Long"},
          {cfRue, "1 rue Haute"},
          {cfVillePays, "62000 Villeneuve-sur-les-Hauteurs-de-la-Lys"}},
         {"LONG", "1 rue Haute", "62000 VILLENEUVE-SUR-LES-HAUTEURS-DE-LA-LYS"},
         {F::TownTooLong}},
        {"a name too long",
         {{cfNom, "Montmorency-Laval"},
          {cfPrenom, "Marie-Christine-Annabelle"},
          {cfRue, "1 rue"},
          {cfVillePays, "62000 Arras"}},
         {"Marie-Christine-Annabelle MONTMORENCY-LAVAL", "1 rue", "62000 ARRAS"},
         {F::NameTooLong}},
        {"blanks and a cut last character",
         {{cfNom, "  Henri   "}, {cfRue, " 7 ,  rue   Haute "}, {cfVillePays, "62000   Arras  ,  France "}},
         {"HENRI", "7 rue Haute", "62000 ARRAS"},
         {}},
    };
    for (const TBlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TAddressBlock block = AddressBlock(CardOf(c.card));
        EXPECT_EQ(block.lines, c.lines);
        EXPECT_EQ(block.faults, c.faults);
        // This bound holds for blocks with faults as well.
        EXPECT_LE(block.lines.size(), std::size_t(AddressLinesMax));
        // Only a block without faults promises lines that fit. One with a fault keeps its text
        // whole, as the 45 x's do, so the length check would fail there.
        if (c.faults.empty()) {
            for (const std::string &line : block.lines)
                EXPECT_LE(Utf8Length(line), AddressLineMax) << line;
        }
    }
}

TEST(AddressBlockTest, FaultLines)
{
    // The blanks at both ends belong to the text, two before and three after, and the card number
    // is not padded.
    EXPECT_EQ(AddressFaultLine(12, {TAddressFault::NoPostcode}), "  Fiche 12 : pas de code postal.   ");
    // Several faults share one line, joined by commas in the order given. DoesNotFit is handed in
    // here, as none of the block cases above expects it.
    EXPECT_EQ(AddressFaultLine(999, {TAddressFault::NoStreet, TAddressFault::DoesNotFit}),
              "  Fiche 999 : pas de rue, ne tient pas sur l'étiquette.   ");
}

TEST(AddressBlockTest, PostalCapitals)
{
    // Ligatures and ß become two letters, so the result can be longer than the text: "œuf" has
    // three characters, OEUF four. A length must therefore be measured after the conversion.
    EXPECT_EQ(Utf8PostalCase("Orléans Çà ÿ œuf Æble straße"), "ORLEANS CA Y OEUF AEBLE STRASSE");
    // Ł has no decomposition into L and a mark in Unicode, so taking the accents off is not enough
    // for it.
    EXPECT_EQ(Utf8PostalCase("Łódź Škofja"), "LODZ SKOFJA");
    // Unlike the postal form, this one keeps accents and ligatures.
    EXPECT_EQ(Utf8UpperCase("dupré œil ÿ"), "DUPRÉ ŒIL Ÿ");
    // Characters are counted, not bytes: the é takes two bytes, so the string has four.
    EXPECT_EQ(Utf8Length("Zoé"), 3);
    // A character cut at the field's end counts as nothing and is dropped.
    EXPECT_EQ(Utf8PostalCase(std::string("Ab\xC3")), "AB");
}

TEST(MailingCardsTest, Selections)
{
    // On the heap, since 999 cards of 443 bytes make over 440 KB. Cards 1 and 5 have just a street
    // and card 2 just a town, and each counts as an address. Card 3 has a name and a category but
    // no address, and card 4 stays empty.
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Zola");
    SetCardField(table->card(1), cfRue, "1 rue A");
    SetCardField(table->card(1), cfCategorie, "Amis");
    SetCardField(table->card(2), cfNom, "Abel");
    SetCardField(table->card(2), cfVillePays, "62000 Arras");
    SetCardField(table->card(3), cfNom, "Martin");
    SetCardField(table->card(3), cfCategorie, "Amis");
    SetCardField(table->card(5), cfNom, "Bon");
    SetCardField(table->card(5), cfRue, "5 rue B");
    SetCardField(table->card(5), cfCategorie, "Club");

    struct TCase {
        const char *name;
        // In order: which cards, the category, the current card, the first and last card of the
        // range, and whether to sort as the directory does.
        TMailingSelection selection;
        std::vector<int> expected;
    };
    // Directory order goes by name: Abel, Bon, Zola are cards 2, 5, 1. Only WithAddress asks for
    // an address, so card 3 is taken by its category, as the current card and in the range. Empty
    // card 4 is passed over even when asked for, and an empty category name does not match card 2,
    // which has none.
    const TCase cases[] = {
        {"with an address, directory order", {TMailingCards::WithAddress, "", 1, 1, 999, true}, {2, 5, 1}},
        {"with an address, card order", {TMailingCards::WithAddress, "", 1, 1, 999, false}, {1, 2, 5}},
        {"one category, with an address or not", {TMailingCards::Category, "Amis", 1, 1, 999, false}, {1, 3}},
        {"no category named", {TMailingCards::Category, "", 1, 1, 999, false}, {}},
        {"the current card", {TMailingCards::Current, "", 3, 1, 999, true}, {3}},
        {"an empty current card", {TMailingCards::Current, "", 4, 1, 999, true}, {}},
        {"cards 2 to 4", {TMailingCards::Range, "", 1, 2, 4, false}, {2, 3}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MailingCards(*table, c.selection, ByteOrder), c.expected);
    }
    // Amis stands on two cards but is listed once, and card 2's empty category is not listed.
    EXPECT_EQ(MailingCategories(*table, ByteOrder), (std::vector<std::string>{"Amis", "Club"}));
}

TEST(LabelSheetTest, SheetsFitTheirPaper)
{
    for (const TLabelSheet &sheet : LabelSheets) {
        SCOPED_TRACE(sheet.name);
        // Labels count from 0, so this is the last one, whose right and bottom edges give the
        // margins left over.
        const TRectMm last = sheet.Label(sheet.Count() - 1);
        EXPECT_GE(sheet.left, 0);
        EXPECT_GE(sheet.top, 0);
        // The tolerance takes up rounding in the sums of fractional millimetres.
        EXPECT_LE(last.left + last.width, A4Width + 1e-9);
        EXPECT_LE(last.top + last.height, A4Height + 1e-9);
        // Centred on the sheet, as the makers cut them.
        EXPECT_NEAR(sheet.left, A4Width - (last.left + last.width), 1e-9);
        EXPECT_NEAR(sheet.top, A4Height - (last.top + last.height), 1e-9);
        // A label other than 0, because a box that ignored its index would pass at label 0.
        const TRectMm box = sheet.TextBox(sheet.columns + 1);
        const TRectMm label = sheet.Label(sheet.columns + 1);
        EXPECT_NEAR(box.left, label.left + sheet.marginX, 1e-9);
        EXPECT_NEAR(box.top, label.top + sheet.marginY, 1e-9);
    }
    for (const TEnvelope &envelope : Envelopes) {
        SCOPED_TRACE(envelope.name);
        EXPECT_LE(envelope.window.left + envelope.window.width, envelope.width);
        EXPECT_LE(envelope.window.top + envelope.window.height, envelope.height);
        // Strictly above the window, so that the sender's address cannot show through it.
        EXPECT_LT(envelope.sender.top + envelope.sender.height, envelope.window.top);
    }
}

using MailingFilesTest = TempFolderTest;

// The mailing's files beside the data file, through the session: the PDF,
// and the dialog's choices read back, none when the file is missing, empty
// or longer than a choices file ever is.
TEST_F(MailingFilesTest, BesideTheDataFile)
{
    const std::string data = Path("Pavix.dat");
    // The mailing calls below are made without StartUp or a load; the path given here decides
    // where their files go.
    TCardSession session(data);
    EXPECT_EQ(session.MailingFile(false), Path("Pavix-etiquettes.pdf"));
    EXPECT_EQ(session.MailingFile(true), Path("Pavix-enveloppes.pdf"));
    // A bare file name gives a bare file name, with no folder put before it.
    EXPECT_EQ(MailingFileOf("Pavix.dat", MailingChoicesFileName), "Pavix-etiquettes.ini");

    // An empty PDF is refused, and the call reports it.
    EXPECT_FALSE(session.ExportMailing(true, ""));
    ASSERT_TRUE(session.ExportMailing(true, "%PDF-"));
    EXPECT_EQ(ReadBytes(Path("Pavix-enveloppes.pdf")), "%PDF-");

    EXPECT_EQ(session.ReadMailingChoices(), "");
    ASSERT_TRUE(session.KeepMailingChoices("quoi=enveloppes\n"));
    EXPECT_EQ(session.ReadMailingChoices(), "quoi=enveloppes\n");
    // Written past the session to test the limit itself: exactly MailingChoicesMax bytes are still
    // read whole.
    WriteBytes(Path(MailingChoicesFileName), std::string(MailingChoicesMax, 'x'));
    EXPECT_EQ(session.ReadMailingChoices().size(), MailingChoicesMax);
    // One byte more and nothing is read, rather than a first part that could end in the middle of
    // a choice.
    WriteBytes(Path(MailingChoicesFileName), std::string(MailingChoicesMax + 1, 'x'));
    EXPECT_EQ(session.ReadMailingChoices(), "");
}
