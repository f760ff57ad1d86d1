// "Export → Fiche en code QR...": the current card's code in its dialog, read
// back with a real decoder (zbarimg) from the saved picture and from the
// dialog as it stands on screen, then by Pavix's own vCard reader: the same
// card; the Commentaire left out of a card too long for one code, and said;
// Escape; an empty card; the picture beside the card file.

#include "qrdialog.h"
#include "vcard.h"
#include "vcardread.h"
#include "windowtest.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>

using namespace cardstore;

namespace {

// Card 2, with an accent, a comma and a semicolon; card 3 too long for a
// code of version 25 unless its Commentaire is left out; card 4 empty.
std::unique_ptr<TCardTable> Fixture()
{
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Arnaud"}});
    table->card(2) = FullCard();
    SetCardField(table->card(2), cfCommentaire, "clés; sonner, puis attendre");
    TCard &longCard = table->card(3);
    for (TCardField f : AllFields)
        SetCardField(longCard, f, std::string(static_cast<std::size_t>(FieldCapacity(f)), 'a'));
    for (TCardField f : {cfDesignation, cfRue, cfVillePays})
        SetCardField(longCard, f, std::string(static_cast<std::size_t>(FieldCapacity(f)), ','));
    SetCardField(longCard, cfCommentaire, std::string(50, '\xFF'));
    table->card(5) = MakeCard({{cfNom, "Fin"}});
    return table;
}

#ifndef _WIN32
// What zbarimg reads in a picture file: the code's bytes as they are.
QByteArray Decoded(const QString &picture)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), picture});
    if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0)
        return "zbarimg: " + zbar.readAllStandardError();
    return zbar.readAllStandardOutput();
}
#endif

std::vector<TContact> Contacts(const QByteArray &text)
{
    std::vector<TContact> contacts;
    ReadVCards(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
               [&](const TContact &contact) { contacts.push_back(contact); });
    return contacts;
}

QStringList ContactTexts(const TContact &contact)
{
    QStringList texts;
    for (TCardField f : AllFields)
        texts << QString::fromStdString(contact.field(f));
    return texts;
}

QByteArray VCardOf(const TCard &card)
{
    std::string text;
    AppendCardVCard(card, {}, text);
    return QByteArray::fromStdString(text);
}

} // namespace

class TestQr : public TWindowTest {
    Q_OBJECT

private slots:
    void codeReadsBackAsTheCard_data();
    void codeReadsBackAsTheCard();
    void modulePixels_data();
    void modulePixels();
    void escapeCloses();
    void emptyCardHasNoCode();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
};

void TestQr::codeReadsBackAsTheCard_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("commentLeftOut");
    QTest::newRow("a whole card") << 2 << false;
    QTest::newRow("too long: the comment left out") << 3 << true;
}

void TestQr::codeReadsBackAsTheCard()
{
    QFETCH(int, card);
    QFETCH(bool, commentLeftOut);
    TWdMain *w = window();
    reset(fixture(), card - 1);
    const QString picture = QStringLiteral("Pavix-fiche-%1.png").arg(card);
    QFile::remove(picture);

    TCard expected = fixture().card(card);
    if (commentLeftOut)
        SetCardField(expected, cfCommentaire, "");
    QStringList title, note, description, name, shownPicture;
    QList<int> modulePixels;
    QByteArray saved;
    TBoxAnswerer answerer;
    TDialogDriver<TQrDialog> driver([&](TQrDialog *dialog) {
        title << dialog->windowTitle();
        note << (dialog->note()->isVisibleTo(dialog) ? dialog->note()->text() : QString());
        name << dialog->code()->accessibleName();
        description << dialog->code()->accessibleDescription();
        // The dialog as it stands on screen.
        const QString screen = QDir::current().filePath(QStringLiteral("dialog-screen.png"));
        dialog->grab().save(screen);
        shownPicture << screen;
        dialog->saveButton()->click(); // its box answered by answerer
        dialog->reject();
    });
    MenuItem(w, "MenuItem25")->trigger();
    QVERIFY(driver.opened());
    QCOMPARE(title, QStringList{QStringLiteral("Fiche %1 en code QR").arg(card)});
    QCOMPARE(name, QStringList{QStringLiteral("Code QR de la fiche %1").arg(card)});
    QCOMPARE(note,
             QStringList{commentLeftOut
                             ? QString::fromUtf8("Le commentaire n'est pas dans le code : la fiche "
                                                 "est trop longue pour un seul code.")
                             : QString()});
    // The box says where the picture went; the picture is beside Pavix.dat.
    QCOMPARE(
        answerer.texts(),
        QStringList{
            QString::fromUtf8("\n  Image enregistrée dans le fichier \"Pavix-fiche-%1.png\".").arg(card)});
    QVERIFY(QFile::exists(picture));
    QCOMPARE(description, QStringList{QString::fromUtf8(VCardOf(expected))});
    const std::vector<TContact> described = Contacts(description.value(0).toUtf8());
    QCOMPARE(described.size(), std::size_t(1));
    QCOMPARE(ContactTexts(described[0]), CardTexts(expected));

    // Read back from the file and from the screen: the card's vCard, which
    // Pavix's reader turns into the same card. zbarimg is a Linux program:
    // under Wine the picture is held to the code module by module below,
    // and the Linux run decodes the same code.
#ifndef _WIN32
    for (const QString &from : {picture, shownPicture.value(0)}) {
        const QByteArray text = Decoded(from);
        QCOMPARE(text, VCardOf(expected));
        const std::vector<TContact> contacts = Contacts(text);
        QCOMPARE(contacts.size(), std::size_t(1));
        QCOMPARE(ContactTexts(contacts[0]), CardTexts(expected));
    }
#endif

    // At least 4 pixels a module, and 4 modules of quiet zone: white all
    // round, the finder pattern's black corner just inside.
    QImage image(picture);
    const TQrCode code = CardQrCode(fixture().card(card)).code;
    QCOMPARE(image.width(), image.height());
    const int pixels = image.width() / (code.size + 8);
    QVERIFY2(pixels >= 4 * w->devicePixelRatioF(), qPrintable(QString::number(pixels)));
    QCOMPARE(pixels, TQrDialog::ModulePixels(code.size, w->devicePixelRatioF()));
    QCOMPARE(image.width(), (code.size + 8) * pixels);
    QCOMPARE(QColor(image.pixel(4 * pixels - 1, 4 * pixels - 1)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(4 * pixels, 4 * pixels)), QColor(Qt::black));
    // Each module's centre: dark where the code is.
    int wrong = 0;
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            wrong += (qGray(image.pixel((x + 4) * pixels + pixels / 2, (y + 4) * pixels + pixels / 2)) <
                      128) != code.dark(x, y);
    QCOMPARE(wrong, 0);
    QFile::remove(picture);
}

void TestQr::modulePixels_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("version 1: about 360 pixels") << 21 << qreal(1) << 12;
    QTest::newRow("version 25: never under 4") << 117 << qreal(1) << 4;
    QTest::newRow("version 1 at 150 %") << 21 << qreal(1.5) << 18;
    QTest::newRow("version 25 at 200 %: 4 pixels of the screen's") << 117 << qreal(2) << 8;
    QTest::newRow("version 25 at 125 %: whole device pixels") << 117 << qreal(1.25) << 5;
}

void TestQr::modulePixels()
{
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    QFETCH(int, pixels);
    QCOMPARE(TQrDialog::ModulePixels(size, ratio), pixels);
}

void TestQr::escapeCloses()
{
    TWdMain *w = window();
    reset(fixture(), 0);
    bool closed = false;
    TDialogDriver<TQrDialog> driver([&](TQrDialog *dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        closed = !dialog->isVisible();
    });
    TBoxAnswerer answerer;
    MenuItem(w, "MenuItem25")->trigger();
    QVERIFY(driver.opened());
    QVERIFY(closed);
    QCOMPARE(answerer.texts(), QStringList());
    QVERIFY(!QFile::exists(QStringLiteral("Pavix-fiche-1.png")));
}

void TestQr::emptyCardHasNoCode()
{
    TWdMain *w = window();
    reset(fixture(), 3);
    TBoxAnswerer answerer;
    TDialogDriver<TQrDialog> driver([](TQrDialog *dialog) { dialog->reject(); });
    MenuItem(w, "MenuItem25")->trigger();
    QVERIFY(!driver.opened());
    QCOMPARE(answerer.texts(),
             QStringList{QString::fromUtf8("  La fiche 4 est vide : elle n'a pas de code QR.   ")});
}

QTEST_MAIN(TestQr)
#include "test_qr.moc"
