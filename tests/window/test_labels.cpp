// Labels and envelopes: every block where its sheet or envelope puts it,
// read back from the PDF with poppler's pdftotext -bbox, the offset moving
// them all, nothing outside its label; and the dialog of "Fichier →
// Étiquettes et enveloppes...": its first choices, the choices kept, the
// cards listed as not following the rules, Escape, the PDF and the print
// dialog at the envelope's size.

#include "labels.h"
#include "labelsdialog.h"
#include "mailing.h"
#include "pdftext.h"
#include "windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace cardstore;

namespace {

constexpr double PointsPerMm = 72 / 25.4;
// Allowed only for where a block starts, its left edge and its top. The check that words stay
// inside their box is tighter, 0.1 mm.
constexpr double Tolerance = 0.5; // millimetres

// Card n of the sheets' fixture: "P" and its number heads its block, on one
// of one to four lines.
std::unique_ptr<TCardTable> SheetCards(int count)
{
    // The remainders vary the number of lines. Card 12 keeps only its name, since 12 divides by 3
    // and by 4; card 5 has name, street, town and service, four lines. Changing a divisor changes
    // which block heights the position tests cover.
    auto table = NewTable();
    for (int n = 1; n <= count; ++n) {
        TCard &card = table->card(n);
        // Adding 1000 gives each card a distinct single word, P1001 for card 1, which the tests
        // look for as the first word of its block.
        SetCardField(card, cfPrenom, "P" + std::to_string(1000 + n));
        SetCardField(card, cfNom, n % 2 ? "Lafleur" : "Griffith");
        if (n % 3)
            SetCardField(card, cfRue, std::to_string(n) + ", rue de l'Office");
        if (n % 4)
            SetCardField(card, cfVillePays, "62000 Arras");
        if (n % 5 == 0)
            SetCardField(card, cfDesignation, "Affaires sociales");
    }
    return table;
}

// The words of one page inside a box (their middle in it), in millimetres.
QList<TPdfWord> WordsIn(const QList<TPdfWord> &words, const TRectMm &box)
{
    // The words come in as points and go out as millimetres, so a result must not be passed
    // through here again. Their order is kept, which lets BlockFaults take the first one as the
    // head of the block.
    QList<TPdfWord> inside;
    for (const TPdfWord &w : words) {
        const double x = (w.xMin + w.xMax) / 2 / PointsPerMm;
        const double y = (w.yMin + w.yMax) / 2 / PointsPerMm;
        // Only the middle has to be inside, so a word that overhangs an edge is still returned and
        // BlockFaults can report it. Edges count as inside.
        if (x >= box.left && x <= box.left + box.width && y >= box.top && y <= box.top + box.height)
            inside << TPdfWord{w.text, w.xMin / PointsPerMm, w.yMin / PointsPerMm, w.xMax / PointsPerMm,
                               w.yMax / PointsPerMm};
    }
    return inside;
}

// The box is taken by value, so the sheet's or envelope's own rectangle stays as it is. Positive
// dx goes right and positive dy goes down, because top is measured from the head of the page.
TRectMm Moved(TRectMm box, double dx, double dy)
{
    box.left += dx;
    box.top += dy;
    return box;
}

// Where a block must stand: its first line's left at the box's left, the
// block centred from top to bottom, every word inside the box. Empty when
// it does; otherwise what is wrong.
QString BlockFaults(const QList<TPdfWord> &words, const QString &head, int lineCount, const TRectMm &box)
{
    // This return must come before first() is used below, which an empty list does not allow. The
    // word count in the message tells an empty box from one headed by another word.
    if (words.isEmpty() || words.first().text != head)
        return QStringLiteral("%1 does not head its box (%2 words)").arg(head).arg(words.size());
    const TPdfWord &first = words.first();
    const double lineHeight = first.yMax - first.yMin;
    // The block's height is taken as the first word's height times the number of lines. Three
    // lines of 5 mm in a box 30 mm high leave 15 mm, so the first line must start 7.5 mm below the
    // box's top.
    const double top = box.top + (box.height - lineHeight * lineCount) / 2;
    QString faults;
    if (std::abs(first.xMin - box.left) > Tolerance)
        faults += QStringLiteral(" left %1 for %2").arg(first.xMin).arg(box.left);
    if (std::abs(first.yMin - top) > Tolerance)
        faults += QStringLiteral(" top %1 for %2").arg(first.yMin).arg(top);
    // Each word is checked, not just the first, and the faults add up in one message, so a single
    // failure shows everything wrong with the block.
    for (const TPdfWord &w : words) {
        if (w.xMin < box.left - 0.1 || w.xMax > box.left + box.width + 0.1 || w.yMin < box.top - 0.1 ||
            w.yMax > box.top + box.height + 0.1)
            faults += QStringLiteral(" \"%1\" outside").arg(w.text);
    }
    return faults.isEmpty() ? QString() : head + faults;
}

QString WritePdf(const QTemporaryDir &folder, const QByteArray &pdf)
{
    const QString path = folder.filePath(QStringLiteral("labels.pdf"));
    QFile file(path);
    // A file that cannot be opened or a short write gives an empty path, which callers can test
    // with isEmpty. The file is closed when the function returns, so the PDF is complete on disk
    // before pdftotext reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return path;
}

// Runs act on the dialog that the menu item opens, inside its event loop;
// the dialog must be closed by act.
void WithDialog(TWdMain *window, const std::function<void(TLabelsDialog *)> &act)
{
    bool ran = false;
    QTimer::singleShot(0, window, [&] {
        auto *dialog = qobject_cast<TLabelsDialog *>(QApplication::activeModalWidget());
        // A failed QVERIFY only returns from this lambda. Then ran stays false, and the check
        // after trigger() fails as well.
        QVERIFY(dialog);
        ran = true;
        act(dialog);
        // A failed QCOMPARE inside act returns from act early, before it has closed the dialog.
        // Without this reject the dialog's event loop would go on and the test would hang.
        if (dialog->isVisible())
            dialog->reject();
    });
    MenuItem(window, "MenuItem20")->trigger();
    QVERIFY(ran);
}

// T stands only in the return type, so the compiler cannot deduce it and each call has to name the
// widget class.
template<typename T>
T *In(TLabelsDialog *dialog, const char *name)
{
    return Control<T>(dialog, QString::fromLatin1(name));
}

} // namespace

// QTest runs the private slots as test cases in the order declared, and the slots ending in _data
// supply the rows of the test they are named after. Helpers such as resetAll must stay out of that
// section, or they would be run as tests.
class TestLabels : public TWindowTest {
    Q_OBJECT

    std::unique_ptr<TCardTable> makeFixture() const override
    {
        // The tests' expected lists depend on these five cards. By surname the order is Dupont 2,
        // Lafleur 3, Martin 1, Sans 4, Zed 5; cards 1 and 3 share the category Amis and card 2
        // alone has Club, so two categories exist.
        auto table = NewTable();
        table->card(1) = MakeCard({{cfNom, "Martin"},
                                   {cfPrenom, "Paul"},
                                   {cfRue, "12, rue de la Paix"},
                                   {cfVillePays, "75011 Paris, France"},
                                   {cfCategorie, "Amis"}});
        table->card(2) = MakeCard({{cfNom, "Dupont"},
                                   {cfPrenom, "Jeanne"},
                                   {cfRue, "3 place de l'Église"},
                                   {cfVillePays, "45000 Orléans"},
                                   {cfCategorie, "Club"}});
        table->card(3) = MakeCard({{cfNom, "Lafleur"},
                                   {cfPrenom, "Griffith"},
                                   {cfDesignation, "Office des affaires"},
                                   {cfRue, "1 rue Haute"},
                                   {cfVillePays, "62000 Arras"},
                                   {cfCategorie, "Amis"}});
        // This card has a street and a town but no postcode, and no category: it is the one listed
        // as a fault under the first choices.
        table->card(4) = MakeCard({{cfNom, "Sans"}, {cfRue, "2 rue Basse"}, {cfVillePays, "Arras"}});
        table->card(5) = MakeCard({{cfNom, "Zed"}, {cfTel1, "01 02 03 04 05"}});
        return table;
    }

    // The choices file outlives a dialog, so one left by an earlier test would change what the
    // next dialog opens with. Removing the PDFs makes sure that one found later was written by the
    // current test. A file that is not there is no error.
    void resetAll()
    {
        reset(fixture(), 0);
        QFile::remove(QString::fromLatin1(MailingChoicesFileName));
        QFile::remove(QString::fromLatin1(LabelsPdfFileName));
        QFile::remove(QString::fromLatin1(EnvelopesPdfFileName));
    }

private slots:
    void sheetPositions_data();
    void sheetPositions();
    void envelopePositions_data();
    void envelopePositions();
    void tooLongIsCutToItsLabel();
    void firstChoices();
    void choicesKept();
    void faultsListedAndChosen();
    void printDialogAtEnvelopeSize();
};

void TestLabels::sheetPositions_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");
    for (std::size_t s = 0; s < LabelSheets.size(); ++s) {
        const TLabelSheet &sheet = LabelSheets[s];
        // The values must have exactly the column types declared above, hence int(s) for an index
        // of type size_t.
        QTest::addRow("%s, a full sheet", sheet.name) << int(s) << 1 << 0.0 << 0.0;
        // Starting at Count() - 4 leaves five labels on the first sheet. With 21 labels that is
        // label 17: five cards fill 17 to 21 and the other sixteen go on a second sheet.
        QTest::addRow("%s, from label %d", sheet.name, sheet.Count() - 4)
            << int(s) << sheet.Count() - 4 << 0.0 << 0.0;
        // The offset moves the print 1.5 mm right and 2 mm up. Starting at label 2 also sends the
        // last card to a second sheet.
        QTest::addRow("%s, offset", sheet.name) << int(s) << 2 << 1.5 << -2.0;
    }
}

void TestLabels::sheetPositions()
{
    QFETCH(int, sheet);
    QFETCH(int, start);
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);
    if (!PdfToolsHere)
        QSKIP("poppler's pdftotext is a Linux program");
    const TLabelSheet &s = LabelSheets[std::size_t(sheet)];
    // A whole sheet of cards: from label 1 every label; from a later one
    // the rest of the first sheet and the start of a second.
    const int count = s.Count();
    auto table = SheetCards(count);
    TLabelJob job;
    job.sheet = sheet;
    job.startLabel = start;
    job.offsetX = offsetX;
    job.offsetY = offsetY;
    for (int n = 1; n <= count; ++n)
        job.cards.push_back(n);

    QTemporaryDir folder;
    const QString path = WritePdf(folder, LabelsPdf(*table, job));
    QVERIFY(!path.isEmpty());
    const QList<QList<TPdfWord>> pages = PdfPageWords(path);
    // There are as many cards as labels, so any start after label 1 pushes at least one card onto
    // a second sheet, and never onto a third.
    QCOMPARE(pages.size(), start == 1 ? 1 : 2);
    for (int i = 0; i < count; ++i) {
        // This is the zero-based place counted across sheets: the remainder by count is the label
        // and the quotient is the page. With 21 labels and start 17, card 1 is at 16, page 0, and
        // card 6 at 21, the first label of page 1.
        const int at = start - 1 + i;
        const int n = i + 1;
        const TRectMm label = Moved(s.Label(at % count), offsetX, offsetY);
        const QList<TPdfWord> words = WordsIn(pages.at(at / count), label);
        // The words are gathered from the whole label but judged against its text box, so one
        // lying in the label's margin is reported. The line count comes from AddressBlock for the
        // same card, so the expected centring follows each card's length.
        const QString fault = BlockFaults(words, QStringLiteral("P%1").arg(1000 + n),
                                          int(AddressBlock(table->card(n)).lines.size()),
                                          Moved(s.TextBox(at % count), offsetX, offsetY));
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("label %1: %2").arg(at % count + 1).arg(fault)));
    }
    // The labels before the start are left blank, and no word is off the
    // labels.
    int placed = 0;
    for (int p = 0; p < pages.size(); ++p) {
        for (int at = 0; at < count; ++at)
            placed += int(WordsIn(pages.at(p), Moved(s.Label(at), offsetX, offsetY)).size());
        // Only the first page can have labels skipped; on later pages the bound is 0 and the loop
        // does nothing.
        for (int at = 0; at < (p == 0 ? start - 1 : 0); ++at)
            QVERIFY(WordsIn(pages.at(p), Moved(s.Label(at), offsetX, offsetY)).isEmpty());
    }
    int total = 0;
    for (const auto &page : pages)
        total += int(page.size());
    // A word in a gap between labels or in the sheet's margin is counted in total but not in
    // placed, so the two differ.
    QCOMPARE(placed, total);
}

void TestLabels::envelopePositions_data()
{
    QTest::addColumn<int>("envelope");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");
    for (std::size_t e = 0; e < Envelopes.size(); ++e) {
        QTest::addRow("%s", Envelopes[e].name) << int(e) << 0.0 << 0.0;
        // Here the offset has the other signs, 1 mm left and 2.5 mm down.
        QTest::addRow("%s, offset", Envelopes[e].name) << int(e) << -1.0 << 2.5;
    }
}

void TestLabels::envelopePositions()
{
    QFETCH(int, envelope);
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);
    if (!PdfToolsHere)
        QSKIP("poppler's pdftotext is a Linux program");
    const TEnvelope &e = Envelopes[std::size_t(envelope)];
    auto table = SheetCards(4);
    // Card 7 is outside the cards that SheetCards fills and has no name, so its block starts with
    // the service line. That is why the sender's block is expected to be headed by "Expéditeur"
    // and to have three lines.
    SetCardField(table->card(7), cfDesignation, "Expéditeur");
    SetCardField(table->card(7), cfRue, "5 rue Haute");
    SetCardField(table->card(7), cfVillePays, "62000 Arras");
    TLabelJob job;
    job.envelopes = true;
    job.envelope = envelope;
    job.sender = 7;
    job.offsetX = offsetX;
    job.offsetY = offsetY;
    // Each card gets its own envelope, so three pages are expected. Cards 1 and 2 have three lines
    // and card 3, without a street, has two, which tests the centring at two heights.
    job.cards = {1, 2, 3};

    QTemporaryDir folder;
    const QString path = WritePdf(folder, LabelsPdf(*table, job));
    QVERIFY(!path.isEmpty());
    const QList<QList<TPdfWord>> pages = PdfPageWords(path);
    QCOMPARE(pages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString fault = BlockFaults(
            WordsIn(pages.at(i), Moved(e.window, offsetX, offsetY)), QStringLiteral("P%1").arg(1001 + i),
            int(AddressBlock(table->card(i + 1)).lines.size()), Moved(e.window, offsetX, offsetY));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The sender's block is looked for on each page, and it moves by the same offset as the
        // address.
        const QString sender =
            BlockFaults(WordsIn(pages.at(i), Moved(e.sender, offsetX, offsetY)), QStringLiteral("Expéditeur"),
                        3, Moved(e.sender, offsetX, offsetY));
        QVERIFY2(sender.isEmpty(), qPrintable(sender));
    }
    // The page is the envelope, long side across.
    const QPageLayout layout = LabelPageLayout(job);
    QCOMPARE(layout.orientation(), QPageLayout::Landscape);
    // fullRect is the whole paper, margins included, with the orientation applied, so its width is
    // the long side and can be compared with the envelope's width directly.
    const QSizeF size = layout.fullRect(QPageLayout::Millimeter).size();
    QVERIFY2(std::abs(size.width() - e.width) < 1 && std::abs(size.height() - e.height) < 1,
             qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
}

void TestLabels::tooLongIsCutToItsLabel()
{
    if (!PdfToolsHere)
        QSKIP("poppler's pdftotext is a Linux program");
    auto table = SheetCards(2);
    // Fifty W's without a space cannot be wrapped at a word boundary, so the line has to be
    // shortened to stay in the label.
    SetCardField(table->card(2), cfDesignation, std::string(50, 'W'));
    TLabelJob job;
    job.sheet = 3; // L7159, the smallest labels
    job.cards = {1, 2};
    // Card 2 alone is reported, although it is still in the job: the list warns, it does not
    // remove the card.
    QCOMPARE(CardsNotFitting(*table, job), std::vector<int>{2});
    QTemporaryDir folder;
    const QString path = WritePdf(folder, LabelsPdf(*table, job));
    const QList<QList<TPdfWord>> pages = PdfPageWords(path);
    QCOMPARE(pages.size(), 1);
    const TLabelSheet &s = LabelSheets[3];
    int inside = 0;
    for (int at = 0; at < 2; ++at) {
        const QList<TPdfWord> words = WordsIn(pages.at(0), s.Label(at));
        inside += int(words.size());
        const TRectMm box = s.TextBox(at);
        // It is the extent of the words in the PDF that is measured, so the text itself must end
        // by the right edge of the box.
        for (const TPdfWord &w : words)
            QVERIFY2(w.xMax <= box.left + box.width + 0.1, qPrintable(w.text));
    }
    // Both cards are on the first two labels, so any word beyond these would make the page's count
    // larger.
    QCOMPARE(inside, int(pages.at(0).size()));
    // Every letter as typed: no ligature in the text layer.
    const QString text = PdfPageTexts(path).join(QString());
    // "Office" and "Griffith" hold letter groups that fonts often join. A joined sign in the PDF
    // would replace several letters and the search would fail. The surname is expected in
    // capitals, as the address block prints it.
    QVERIFY2(text.contains(QStringLiteral("l'Office")) && text.contains(QStringLiteral("GRIFFITH")),
             qPrintable(text));
}

void TestLabels::firstChoices()
{
    resetAll();
    WithDialog(window(), [](TLabelsDialog *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Étiquettes et enveloppes"));
        QVERIFY(In<QRadioButton>(d, "LabelsChoice")->isChecked());
        QCOMPARE(In<QComboBox>(d, "ModelChoice")->currentText(),
                 QStringLiteral("Avery L7160 (63,5 × 38,1 mm, 3 × 7)"));
        QVERIFY(In<QRadioButton>(d, "AllWithAddress")->isChecked());
        QVERIFY(In<QRadioButton>(d, "DirectoryOrder")->isChecked());
        QCOMPARE(In<QSpinBox>(d, "StartLabel")->value(), 1);
        // The limit is the number of labels on the chosen sheet, 3 × 7 = 21.
        QCOMPARE(In<QSpinBox>(d, "StartLabel")->maximum(), 21);
        QCOMPARE(In<QDoubleSpinBox>(d, "OffsetX")->value(), 0.0);
        QCOMPARE(In<QDoubleSpinBox>(d, "OffsetY")->value(), 0.0);
        // A sender belongs to envelopes only, and labels are the first choice.
        QVERIFY(!In<QSpinBox>(d, "SenderCard")->isEnabled());
        // Every card with an address, in the directory's French order.
        QCOMPARE(d->job().cards, (std::vector<int>{2, 3, 1}));
        // Amis is on two cards and some cards have no category, so a count of 2 shows that repeats
        // are merged and blanks left out.
        QCOMPARE(In<QComboBox>(d, "CategoryChoice")->count(), 2);
        // Named for a screen reader, and Escape closes it.
        QCOMPARE(In<QSpinBox>(d, "StartLabel")->accessibleName(), QStringLiteral("Commencer à l'étiquette"));
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
    });
    // A look at the dialog writes nothing.
    QVERIFY(!QFile::exists(QString::fromLatin1(MailingChoicesFileName)));
}

void TestLabels::choicesKept()
{
    resetAll();
    WithDialog(window(), [](TLabelsDialog *d) {
        // The kind is chosen before the model because ModelChoice lists either sheets or
        // envelopes: index 1 is the C5 envelope only once envelopes are chosen.
        In<QRadioButton>(d, "EnvelopesChoice")->click();
        In<QComboBox>(d, "ModelChoice")->setCurrentIndex(1);
        In<QSpinBox>(d, "SenderCard")->setValue(2);
        In<QRadioButton>(d, "OneCategory")->click();
        In<QComboBox>(d, "CategoryChoice")->setCurrentIndex(0);
        In<QRadioButton>(d, "CardOrder")->click();
        In<QDoubleSpinBox>(d, "OffsetX")->setValue(1.5);
        In<QDoubleSpinBox>(d, "OffsetY")->setValue(-2);
        // The first category is Amis, cards 1 and 3, here in order of number. Directory order
        // would give 3 then 1, Lafleur before Martin, so this also proves the CardOrder choice.
        QCOMPARE(d->job().cards, (std::vector<int>{1, 3}));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Escape cancels the printing, not the choices: once something was changed, closing the dialog
    // writes the file.
    QVERIFY(QFile::exists(QString::fromLatin1(MailingChoicesFileName)));
    WithDialog(window(), [](TLabelsDialog *d) {
        QVERIFY(In<QRadioButton>(d, "EnvelopesChoice")->isChecked());
        QCOMPARE(In<QComboBox>(d, "ModelChoice")->currentText(), QStringLiteral("C5 (229 × 162 mm)"));
        QCOMPARE(In<QSpinBox>(d, "SenderCard")->value(), 2);
        QVERIFY(In<QRadioButton>(d, "OneCategory")->isChecked());
        QCOMPARE(In<QComboBox>(d, "CategoryChoice")->currentText(), QStringLiteral("Amis"));
        QVERIFY(In<QRadioButton>(d, "CardOrder")->isChecked());
        QCOMPARE(In<QDoubleSpinBox>(d, "OffsetX")->value(), 1.5);
        QCOMPARE(In<QDoubleSpinBox>(d, "OffsetY")->value(), -2.0);
        // The decimal comma shows that the field follows French number format.
        QCOMPARE(In<QDoubleSpinBox>(d, "OffsetX")->text(), QStringLiteral("1,5 mm"));
        const TLabelJob job = d->job();
        QVERIFY(job.envelopes);
        QCOMPARE(job.envelope, 1);
        QCOMPARE(job.sender, 2);
        // Back to labels: the sheet chosen before, and a start label kept.
        In<QRadioButton>(d, "LabelsChoice")->click();
        In<QComboBox>(d, "ModelChoice")->setCurrentIndex(2);
        In<QSpinBox>(d, "StartLabel")->setValue(9);
        In<QRadioButton>(d, "CardRange")->click();
        In<QSpinBox>(d, "RangeFrom")->setValue(2);
        In<QSpinBox>(d, "RangeTo")->setValue(3);
        d->reject();
    });
    WithDialog(window(), [](TLabelsDialog *d) {
        QVERIFY(In<QRadioButton>(d, "LabelsChoice")->isChecked());
        QCOMPARE(In<QComboBox>(d, "ModelChoice")->currentIndex(), 2);
        QCOMPARE(In<QSpinBox>(d, "StartLabel")->value(), 9);
        QCOMPARE(d->job().cards, (std::vector<int>{2, 3}));
        d->reject();
    });
    // A damaged choices file gives the first time's choices.
    {
        // The inner block closes the file, and so flushes it, before the next dialog reads it.
        QFile file(QString::fromLatin1(MailingChoicesFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One fault of each sort: bytes that are not valid UTF-8, an empty value, a negative start
        // label, letters for a number, and a very long last line without an end.
        file.write("quoi=\xff\xfe\nmodele=\ndebut=-4\nde=abc\n" + QByteArray(5000, 'x'));
    }
    WithDialog(window(), [](TLabelsDialog *d) {
        QVERIFY(In<QRadioButton>(d, "LabelsChoice")->isChecked());
        QCOMPARE(In<QSpinBox>(d, "StartLabel")->value(), 1);
        d->reject();
    });
}

void TestLabels::faultsListedAndChosen()
{
    resetAll();
    WithDialog(window(), [](TLabelsDialog *d) {
        // Card 4 has no postcode; card 5 no address, listed when it is
        // among the chosen cards.
        QCOMPARE(d->faultLines(), QStringList{QStringLiteral("  Fiche 4 : pas de code postal.   ")});
        In<QRadioButton>(d, "OneCategory")->click();
        // Card 4 has no category, so once the choice is Amis it is no longer among the cards and
        // its fault goes from the list.
        QCOMPARE(d->faultLines(), QStringList());
        In<QRadioButton>(d, "CardRange")->click();
        // The range has not been touched, and its first values already take in cards 4 and 5.
        QCOMPARE(d->faultLines(),
                 (QStringList{QStringLiteral("  Fiche 4 : pas de code postal.   "),
                              QStringLiteral("  Fiche 5 : pas d'adresse.   ")}));
        // Unticked, a card is left out; ticked, it prints as it is.
        QCOMPARE(d->job().cards, (std::vector<int>{2, 3, 1}));
        auto *list = In<QListWidget>(d, "FaultList");
        // Item 0 is card 4. Ticked, it takes its directory place after Martin, while card 5, still
        // unticked, stays out.
        list->item(0)->setCheckState(Qt::Checked);
        QCOMPARE(d->job().cards, (std::vector<int>{2, 3, 1, 4}));

        // It must live until the last click below, since it answers the message boxes that would
        // otherwise block. Its texts add up: 0 for the labels, 1 for the envelopes, 2 for the
        // refusal.
        TBoxAnswerer answerer;
        In<QPushButton>(d, "PdfButton")->click();
        QCOMPARE(answerer.texts(),
                 QStringList{
                     QStringLiteral("  Données enregistrées dans le fichier \"Pavix-etiquettes.pdf\".   ")});
        if (PdfToolsHere) {
            const QString text = PdfPageTexts(QStringLiteral("Pavix-etiquettes.pdf")).join(QString());
            // These are the lines as printed, not as typed: first name before the surname in
            // capitals, "12, rue" without its comma, the town in capitals and "Orléans" without
            // its accent.
            for (const char *line : {"Jeanne DUPONT", "Griffith LAFLEUR", "Office des affaires",
                                     "12 rue de la Paix", "75011 PARIS", "45000 ORLEANS", "SANS", "ARRAS"})
                QVERIFY2(text.contains(QString::fromUtf8(line)), line);
            // Card 5 was left unticked, so its name must not be in the PDF.
            QVERIFY(!text.contains(QStringLiteral("ZED")));
        }
        // Envelopes: "Pavix-enveloppes.pdf".
        In<QRadioButton>(d, "EnvelopesChoice")->click();
        In<QPushButton>(d, "PdfButton")->click();
        // value() gives an empty string when no second message came, so the comparison fails
        // plainly where at() would stop the program.
        QCOMPARE(answerer.texts().value(1),
                 QStringLiteral("  Données enregistrées dans le fichier \"Pavix-enveloppes.pdf\".   "));
        QVERIFY(QFile::exists(QStringLiteral("Pavix-enveloppes.pdf")));
        // No card chosen: nothing is written.
        In<QSpinBox>(d, "RangeFrom")->setValue(900);
        In<QPushButton>(d, "PdfButton")->click();
        QCOMPARE(answerer.texts().value(2), QStringLiteral("  Aucune fiche à imprimer.   "));
        d->reject();
    });
}

void TestLabels::printDialogAtEnvelopeSize()
{
    // The printer takes the envelope's size, long side across, and draws
    // from the paper's corner.
    const QPageSize::PageSizeId ids[] = {QPageSize::EnvelopeDL, QPageSize::EnvelopeC5, QPageSize::EnvelopeC6};
    for (int e = 0; e < int(Envelopes.size()); ++e) {
        // A new printer for each envelope, so that a size left by the one before cannot make the
        // check pass.
        QPrinter printer(QPrinter::HighResolution);
        TLabelJob job;
        job.envelopes = true;
        job.envelope = e;
        SetLabelPrinter(printer, job);
        QCOMPARE(printer.pageLayout().pageSize().id(), ids[e]);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        QVERIFY(printer.fullPage());
    }
#ifdef Q_OS_WIN
    // QSKIP returns from the test, so on Windows the printer checks above still count and only the
    // dialog part is left out.
    QSKIP("Windows' print dialog is the system's own (comdlg32), no Qt widget that a test can read");
#endif
    resetAll();
    WithDialog(window(), [](TLabelsDialog *d) {
        In<QRadioButton>(d, "EnvelopesChoice")->click();
        In<QComboBox>(d, "ModelChoice")->setCurrentIndex(0);
        QList<QPageSize::PageSizeId> sizes;
        QList<QPageLayout::Orientation> orientations;
        // The timer repeats because click() blocks while the print dialog is open, and three
        // dialogs are to be caught. It is declared after the lists it fills, so it is destroyed
        // before them.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Until the print dialog is up, the active modal widget is the labels dialog; the cast
            // then gives null and the tick is ignored.
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            sizes << dialog->printer()->pageLayout().pageSize().id();
            orientations << dialog->printer()->pageLayout().orientation();
            // The values are noted before this closes the dialog, which is what lets the blocked
            // click() return.
            dialog->reject();
        });
        poll.start(5);
        In<QPushButton>(d, "PrintButton")->click();
        In<QComboBox>(d, "ModelChoice")->setCurrentIndex(2);
        In<QPushButton>(d, "PrintButton")->click();
        In<QRadioButton>(d, "LabelsChoice")->click();
        In<QPushButton>(d, "PrintButton")->click();
        // Comparing whole lists also checks that each click opened one print dialog and that it
        // was noted only once. The last entry shows that going back to labels restores A4 upright
        // after an envelope.
        QCOMPARE(sizes,
                 (QList<QPageSize::PageSizeId>{QPageSize::EnvelopeDL, QPageSize::EnvelopeC6, QPageSize::A4}));
        QCOMPARE(orientations,
                 (QList<QPageLayout::Orientation>{QPageLayout::Landscape, QPageLayout::Landscape,
                                                  QPageLayout::Portrait}));
        d->reject();
    });
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output for it has to be included here,
// after the class.
QTEST_MAIN(TestLabels)
#include "test_labels.moc"
