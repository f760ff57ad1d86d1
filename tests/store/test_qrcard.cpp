#include "cardsession.h"
#include "qrcard.h"
#include "storetest.h"
#include "vcard.h"

#include <algorithm>
#include <utility>

using namespace cardstore;
using namespace storetest;

namespace {

std::string Full(TCardField f, char c) { return std::string(static_cast<std::size_t>(FieldCapacity(f)), c); }

std::string VCardOf(const TCard &card)
{
    std::string text;
    AppendCardVCard(card, {}, text);
    return text;
}

struct TQrCase {
    const char *name;
    char fill;        // every field full of it
    char designation; // ... but the Désignation, Rue and Ville & Pays
    char comment;     // ... and the Commentaire
    bool dropped;     // the code leaves the Commentaire out
    bool small;       // within QrMaxVersion
};

TEST(QrCardTest, LongCardsLeaveTheCommentOutFirst)
{
    // Version 25 holds 997 bytes at M; a full card of letters makes 775, a
    // comma doubles its byte (escaped), a byte that is not UTF-8 triples
    // (U+FFFD).
    const TQrCase cases[] = {
        {"a full card of letters", 'a', 'a', 'a', false, true},
        {"too long by its comment", 'a', ',', '\xFF', true, true},
        {"too long without its comment too: a larger code, whole", ',', ',', ',', false, false},
    };
    for (const TQrCase &c : cases) {
        SCOPED_TRACE(c.name);
        TCard card{};
        for (TCardField f : AllFields)
            SetCardField(card, f, Full(f, c.fill));
        for (TCardField f : {cfDesignation, cfRue, cfVillePays})
            SetCardField(card, f, Full(f, c.designation));
        SetCardField(card, cfCommentaire, Full(cfCommentaire, c.comment));
        const TCardQr qr = CardQrCode(card);
        EXPECT_EQ(qr.commentDropped, c.dropped);
        TCard without = card;
        SetCardField(without, cfCommentaire, "");
        EXPECT_EQ(qr.text, VCardOf(c.dropped ? without : card));
        EXPECT_EQ(qr.text.find("\r\nNOTE:") == std::string::npos, c.dropped);
        ASSERT_GT(qr.code.size, 0);
        EXPECT_EQ(qr.code.size, 17 + 4 * qr.code.version);
        EXPECT_EQ(qr.code.modules.size(), static_cast<std::size_t>(qr.code.size * qr.code.size));
        EXPECT_EQ(qr.code.version <= QrMaxVersion, c.small) << qr.code.version;
        // The same code as the text alone makes.
        EXPECT_EQ(QrCodeOf(qr.text).modules, qr.code.modules);
    }
}

TEST(QrCardTest, CodesHoldTheirFinderPatterns)
{
    TCard card{};
    SetCardField(card, cfNom, "Martin");
    SetCardField(card, cfTel1, "02 38 11 22 33");
    const TQrCode code = CardQrCode(card).code;
    ASSERT_GT(code.size, 21);
    // Each corner but the bottom right: a dark 7 x 7 ring around a light
    // ring around a dark 3 x 3 square.
    for (const auto &[x0, y0] : {std::pair{0, 0}, std::pair{code.size - 7, 0}, std::pair{0, code.size - 7}}) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                const int ring = std::min(std::min(x, y), std::min(6 - x, 6 - y));
                EXPECT_EQ(code.dark(x0 + x, y0 + y), ring != 1) << x0 + x << "," << y0 + y;
            }
    }
}

TEST(QrCardTest, NoTextTooLongForAnyCode)
{
    EXPECT_EQ(QrCodeOf(std::string(997, 'a'), 25).version, 25);
    EXPECT_EQ(QrCodeOf(std::string(998, 'a'), 25).size, 0);
    EXPECT_EQ(QrCodeOf(std::string(3000, 'a')).size, 0);
}

TEST(QrCardTest, ImageFileBesideTheCardFile)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Pavix.dat", "Pavix-fiche-12.png"},
        {"/home/anne/cartes/Pavix.dat", "/home/anne/cartes/Pavix-fiche-12.png"},
        {"./Pavix.dat", "./Pavix-fiche-12.png"},
    };
    for (const auto &[data, image] : cases)
        EXPECT_EQ(QrImageFileOf(data, 12), image) << data;
    EXPECT_EQ(QrImageFileOf("Pavix.dat", 999), "Pavix-fiche-999.png");
}

class QrSessionTest : public TempFolderTest { };

TEST_F(QrSessionTest, ImageWrittenBesideTheCardFileThroughTheSafeWrite)
{
    const std::string data = Path("Pavix.dat");
    TCardSession session(data);
    SetCardField(session.table().card(12), cfNom, "Martin");
    EXPECT_EQ(session.CardQr(12).text, VCardOf(session.table().card(12)));
    EXPECT_EQ(session.CardQr(0).code.size, 0);
    EXPECT_EQ(session.CardQr(13).code.size, 0); // empty
    EXPECT_EQ(session.CardQr(13).text, "");

    const std::string png = "\x89PNG\r\n\x1A\nbytes";
    ASSERT_TRUE(session.ExportQrImage(12, png));
    EXPECT_EQ(session.QrImageFile(12), Path("Pavix-fiche-12.png"));
    EXPECT_EQ(ReadBytes(folder_ / "Pavix-fiche-12.png"), png);
    // Written again: replaced.
    ASSERT_TRUE(session.ExportQrImage(12, png + "2"));
    EXPECT_EQ(ReadBytes(folder_ / "Pavix-fiche-12.png"), png + "2");
    // No picture, no file.
    EXPECT_FALSE(session.ExportQrImage(13, ""));
    EXPECT_FALSE(fs::exists(folder_ / "Pavix-fiche-13.png"));
}

} // namespace
