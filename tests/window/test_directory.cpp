// The directory on paper: the French order of the cards, and the PDF as a
// reader gets it back (poppler's pdftotext and pdffonts): every card whole on
// one page, in order, the heading and page numbers, the fonts embedded.

#include "directory.h"
#include "drive.h"
#include "pdftext.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cardstore;

namespace {

using TCards = QList<QPair<int, QList<QPair<int, QString>>>>;

// Cards that are not listed stay empty, and so does one listed without fields, such as {1, {}}.
// Fields are plain ints in the list, cast back here, which keeps the nested initialisers short.
std::unique_ptr<TCardTable> TableOf(const TCards &cards)
{
    auto table = NewTable();
    for (const auto &[n, fields] : cards) {
        for (const auto &[f, text] : fields)
            SetCardField(table->card(n), TCardField(f), text.toStdString());
    }
    return table;
}

// A field filled up to its capacity: its text, then letters.
std::string Full(int f, const std::string &text)
{
    std::string full = text;
    const std::string fill = "abcdefghijklmnopqrstuvwxyz";
    // The letter depends on the length so far: "Carte001 " has 9 bytes, so the filling starts at
    // index 9 with "j". Lengths are in bytes, so an accented letter counts for two.
    while (full.size() < std::size_t(FieldCapacity(f)))
        full += fill[full.size() % fill.size()];
    // Cuts a text that was already longer than the field. The cut is by bytes and can split an
    // accented letter, which Text() allows for.
    return full.substr(0, std::size_t(FieldCapacity(f)));
}

// 999 cards with every field full; card n is named "Carte" and 1000 - n, so
// the directory runs from card 999 to card 1.
std::unique_ptr<TCardTable> FullTable()
{
    auto table = NewTable();
    for (int n = 1; n <= CardCount; ++n) {
        // Card 1 gets "999" and card 999 gets "001". The zeros keep three digits throughout, so
        // that the order of the texts is also the order of the numbers.
        const std::string id = QStringLiteral("%1").arg(1000 - n, 3, 10, QLatin1Char('0')).toStdString();
        TCard &card = table->card(n);
        // The id goes into the text of every field, so no two cards share a name line;
        // pdfReadBack() finds a card's page by that line and fails if it is on several pages.
        SetCardField(card, cfNom, Full(cfNom, "Carte" + id + " "));
        SetCardField(card, cfPrenom, Full(cfPrenom, "Élodie" + id + " "));
        SetCardField(card, cfDesignation, Full(cfDesignation, "Désignation " + id + " "));
        SetCardField(card, cfCommentaire, Full(cfCommentaire, "Commentaire " + id + " "));
        SetCardField(card, cfCategorie, Full(cfCategorie, "Catégorie " + id + " "));
        SetCardField(card, cfRue, Full(cfRue, id + " rue de l'Église "));
        SetCardField(card, cfVillePays, Full(cfVillePays, "Orléans " + id + " France "));
        SetCardField(card, cfTel1, "01 23 45 67 " + id);
        SetCardField(card, cfTel2, "06 11 22 33 " + id);
        SetCardField(card, cfTel3, "+33 3 21 00 00 " + id);
        SetCardField(card, cfTel4, Full(cfTel4, "04" + id));
        SetCardField(card, cfMail1, Full(cfMail1, "c" + id + "@exemple.fr."));
        SetCardField(card, cfMail2, Full(cfMail2, "d" + id + "@exemple.org."));
    }
    return table;
}

// A field as the directory shows it: the half character that the byte cut
// leaves at the end of a full field is not drawn.
QString Text(const TCard &card, TCardField f)
{
    // Bytes that are not valid UTF-8 become the replacement character. 29 "A" and an "é" take 31
    // bytes; when the cut falls inside the "é", its first byte is left and turns into that mark,
    // and the chop leaves the 29 letters.
    QString text = QString::fromStdString(GetCardField(card, f));
    if (text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    return text;
}

// The lines a card must show: its name line, numbers and mails, and the rest
// of what it holds, each as drawn.
QStringList ExpectedLines(const TCard &card)
{
    // The filter keeps only non-empty parts, so a card with just the Prénom "Zoé" gives "Zoé" and
    // not a leading space before it.
    const QString name =
        QStringList{Text(card, cfNom), Text(card, cfPrenom)}.filter(QRegularExpression(".")).join(' ');
    QStringList lines;
    // A card without a name is headed by its Désignation. Without that either, this entry is empty
    // and is removed at the end, so the next line that holds something comes first.
    lines << (name.isEmpty() ? Text(card, cfDesignation) : name);
    // Added only below a name; otherwise the Désignation is already the heading and would be
    // expected twice.
    if (!name.isEmpty())
        lines << Text(card, cfDesignation);
    lines << Text(card, cfRue) << Text(card, cfVillePays);
    const char *const phones[] = {"Tél. 1 : ", "Tél. 2 : ", "Tél. 3 : ", "Tél. 4 : "};
    int i = 0;
    for (const TCardField f : {cfTel1, cfTel2, cfTel3, cfTel4}) {
        // The label advances for empty phones too, so a card with only its second phone still
        // expects "Tél. 2 : ".
        const char *label = phones[i++];
        if (!Text(card, f).isEmpty())
            lines << QString::fromUtf8(label) + Text(card, f);
    }
    if (!Text(card, cfMail1).isEmpty())
        lines << QStringLiteral("Mail 1 : ") + Text(card, cfMail1);
    if (!Text(card, cfMail2).isEmpty())
        lines << QStringLiteral("Mail 2 : ") + Text(card, cfMail2);
    if (!Text(card, cfCategorie).isEmpty())
        lines << QStringLiteral("Catégorie : ") + Text(card, cfCategorie);
    lines << Text(card, cfCommentaire);
    // An empty string equals a null one in Qt, so this drops each field added above without a test
    // for content. An empty card would leave an empty list.
    lines.removeAll(QString());
    return lines;
}

// The page (0 first) whose text holds line as a line of its own; -1 when none
// does, -2 when several do.
int PageOfLine(const QList<QStringList> &pages, const QString &line)
{
    int found = -1;
    for (int p = 0; p < pages.size(); ++p) {
        // The whole line must match, not a part of it. Once a second page has it, found is -2 and
        // stays so for further matches, since only -1 is replaced by a page number. Two matches on
        // one page count as one.
        if (pages.at(p).contains(line))
            found = found == -1 ? p : -2;
    }
    return found;
}

} // namespace

class TestDirectory : public QObject {
    Q_OBJECT

private slots:
    void frenchOrder_data();
    void frenchOrder();
    void pdfReadBack_data();
    void pdfReadBack();
};

void TestDirectory::frenchOrder_data()
{
    QTest::addColumn<TCards>("cards");
    QTest::addColumn<QList<int>>("expected");

    // Accents are ignored at first: Éa, Émile, Eva, Ève follow the second letter a, m, v, then "a"
    // before "e" sets Eva ahead of Ève. By code point, the accented names would come after Zola.
    QTest::newRow("accents sort with their letters")
        << TCards{{1, {{cfNom, "Zola"}}}, {2, {{cfNom, "Émile"}}}, {3, {{cfNom, "Eva"}}},
                  {4, {{cfNom, "Ève"}}},  {5, {{cfNom, "Fabre"}}}, {6, {{cfNom, "Éa"}}}}
        << QList<int>{6, 2, 3, 4, 5, 1};
    // The three spellings of Emile count as the same Nom, so the Prénom decides: Ange, Bruno,
    // Cyril, hence cards 2, 3, 1. Emilie follows, as "e" comes before "i".
    QTest::newRow("capitals do not split a name") << TCards{{1, {{cfNom, "emile"}, {cfPrenom, "Cyril"}}},
                                                            {2, {{cfNom, "Emile"}, {cfPrenom, "Ange"}}},
                                                            {3, {{cfNom, "EMILE"}, {cfPrenom, "Bruno"}}},
                                                            {4, {{cfNom, "Durand"}}},
                                                            {5, {{cfNom, "Emilie"}}}}
                                                  << QList<int>{4, 2, 3, 1, 5};
    // The accent weighs less than the Prénom: Anne comes before Zoé although they belong to
    // different spellings. Emma is last, "m" coming after "i".
    QTest::newRow("Émile and Emile side by side, the Prénom after")
        << TCards{{1, {{cfNom, "Émile"}, {cfPrenom, "Zoé"}}},
                  {2, {{cfNom, "Emma"}}},
                  {3, {{cfNom, "Emile"}, {cfPrenom, "Anne"}}},
                  {4, {{cfNom, "Dubois"}}}}
        << QList<int>{4, 3, 1, 2};
    // "Œ" sorts as "Oe", so Œil precedes Oeuvre by "i" before "u". "Ç" sorts as "C", so Çà stands
    // between Ca and Cz.
    QTest::newRow("ligatures and cedillas") << TCards{{1, {{cfNom, "Oeuvre"}}},
                                                      {2, {{cfNom, "Œil"}}},
                                                      {3, {{cfNom, "Çà"}}},
                                                      {4, {{cfNom, "Ca"}}},
                                                      {5, {{cfNom, "Cz"}}}}
                                            << QList<int>{4, 3, 5, 2, 1};
    // A card's heading decides its place, whichever field it comes from: nothing for card 5, then
    // Boulangerie, Dupont, école, Martin, Zoé. Of the two cards named Martin Paul, the one with a
    // Désignation comes second.
    QTest::newRow("designations and first names among the names, empty names first")
        << TCards{{1, {{cfNom, "Martin"}, {cfPrenom, "Paul"}}},
                  {2, {{cfDesignation, "Boulangerie"}}},
                  {3, {{cfDesignation, "école Jules Ferry"}}},
                  {4, {{cfNom, "Dupont"}}},
                  {5, {{cfTel1, "01 02"}}},
                  {6, {{cfNom, "Martin"}, {cfPrenom, "Paul"}, {cfDesignation, "Atelier"}}},
                  {7, {{cfPrenom, "Zoé"}}}}
        << QList<int>{5, 2, 4, 3, 1, 6, 7};
    // One field is enough to be listed, even a mail without a name; card 1 holds nothing and has
    // no place in the order.
    QTest::newRow("empty cards are left out")
        << TCards{{1, {}}, {999, {{cfMail2, "a@b.fr"}}}} << QList<int>{999};
}

void TestDirectory::frenchOrder()
{
    QFETCH(TCards, cards);
    QFETCH(QList<int>, expected);
    const std::vector<int> order = FrenchDirectoryOrder(*TableOf(cards));
    // Copied into a QList because the expected column is one. The comparison covers the length
    // too, so an extra or missing card fails.
    QCOMPARE(QList<int>(order.begin(), order.end()), expected);
}

void TestDirectory::pdfReadBack_data()
{
    // Test data are copied into and out of a QVariant, which a unique_ptr does not allow; hence
    // the shared pointer around each table.
    QTest::addColumn<std::shared_ptr<TCardTable>>("table");
    QTest::addColumn<QList<int>>("order");

    // The names count down as the card numbers go up, so the order expected is simply 999 to 1.
    QTest::newRow("999 full cards") << std::shared_ptr<TCardTable>(FullTable()) << [] {
        QList<int> order;
        for (int n = CardCount; n >= 1; --n)
            order << n;
        return order;
    }();
    // Short lines: two columns, blocks of several heights across column and
    // page breaks.
    QTest::newRow("300 short cards in two columns") <<
        [] {
            auto table = NewTable();
            for (int n = 1; n <= 300; ++n) {
                // Adding 1000 and dropping the first digit pads with zeros: 7 becomes "1007", then
                // "007". The names then sort as the numbers do.
                const std::string id = std::to_string(1000 + n).substr(1);
                SetCardField(table->card(n), cfNom, "Nom" + id);
                SetCardField(table->card(n), cfTel1, "01 " + id);
                // Every third card gets a mail and every seventh a town, so blocks have two, three
                // or, as for card 21, four lines.
                if (n % 3 == 0)
                    SetCardField(table->card(n), cfMail1, "n" + id + "@exemple.fr");
                if (n % 7 == 0)
                    SetCardField(table->card(n), cfVillePays, "Lille " + id);
            }
            return std::shared_ptr<TCardTable>(std::move(table));
        }()
                                                    << [] {
                                                           QList<int> order;
                                                           for (int n = 1; n <= 300; ++n)
                                                               order << n;
                                                           return order;
                                                       }();
    // No card to look for, but pdfReadBack() still requires at least one page with its heading and
    // "Page 1 / 1" on a single page.
    QTest::newRow("an empty table") << std::shared_ptr<TCardTable>(NewTable()) << QList<int>{};
    QTest::newRow("one name") << std::shared_ptr<TCardTable>(TableOf({{500, {{cfNom, "Seul"}}}}))
                              << QList<int>{500};
    // The headings come from different fields: Anaïs from a Prénom, Émile Jean from both names,
    // Garage du Centre from a Désignation, then Zèbre, which gives 9, 3, 2, 1.
    QTest::newRow("a few cards, some without names")
        << std::shared_ptr<TCardTable>(
               TableOf({{1, {{cfNom, "Zèbre"}, {cfTel2, "06 00"}}},
                        {2, {{cfDesignation, "Garage du Centre"}, {cfMail1, "g@c.fr"}}},
                        {3, {{cfNom, "Émile"}, {cfPrenom, "Jean"}, {cfCategorie, "Amis"}}},
                        {9, {{cfPrenom, "Anaïs"}, {cfVillePays, "Liège Belgique"}}}}))
        << QList<int>{9, 3, 2, 1};
    // Letters that a font's shaping would join into one ligature glyph, in
    // bold and in the body, found as typed.
    QTest::newRow("ligature letters as typed")
        << std::shared_ptr<TCardTable>(TableOf(
               {{1, {{cfNom, "Lafleur"}, {cfPrenom, "Griffith"}, {cfMail1, "lafleur@office-affaires.fr"}}},
                {2, {{cfDesignation, "Officine Baffle"}, {cfRue, "fi fl ff ffi ffl ft st"}}},
                {3, {{cfPrenom, "Effie"}, {cfCommentaire, "Œuvre æ fjord"}}}}))
        << QList<int>{3, 1, 2};
    // A full Nom whose last character the byte cut split: no mark for it.
    QTest::newRow("a character cut at the end of a field")
        << std::shared_ptr<TCardTable>(TableOf({{1, {{cfNom, QString(29, 'A') + "é"}}}})) << QList<int>{1};
}

void TestDirectory::pdfReadBack()
{
    QFETCH(std::shared_ptr<TCardTable>, table);
    QFETCH(QList<int>, order);
    // Tested before any PDF is made, since nothing further can be checked without the two
    // programs.
    if (!PdfToolsHere)
        QSKIP("poppler's pdftotext and pdffonts are Linux programs");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Pavix.pdf"));
    {
        // The date is passed in, so the heading can be compared with a fixed text, "lundi 14
        // décembre 2026". The block ends the QFile's life, which closes it and writes out its
        // buffer before the tools open the path.
        const QByteArray pdf = DirectoryPdf(*table, QDate(2026, 12, 14));
        QVERIFY(pdf.startsWith("%PDF-"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(pdf), pdf.size());
    }

    const QStringList texts = PdfPageTexts(path);
    QVERIFY(!texts.isEmpty());
    QList<QStringList> pages;
    // Lines are kept apart by page, so that a position is a pair of page and line, both from 0.
    for (const QString &text : texts)
        pages << text.split(QLatin1Char('\n'));
    const int pageCount = int(pages.size());

    // The heading and "Page n / N" on every page, once.
    for (int p = 0; p < pageCount; ++p) {
        const QString page = texts.at(p);
        QVERIFY2(page.contains(QStringLiteral("Pavix — Répertoire")), qPrintable(QString::number(p + 1)));
        QVERIFY2(page.contains(QStringLiteral("lundi 14 décembre 2026")), qPrintable(QString::number(p + 1)));
        // The count runs over the whole page text, so a card added to the data must not contain
        // "Page " itself.
        QCOMPARE(page.count(QStringLiteral("Page ")), 1);
        QVERIFY2(page.contains(QStringLiteral("Page %1 / %2").arg(p + 1).arg(pageCount)),
                 qPrintable(page.left(2000)));
    }

    // Every card whole on one page, its lines in their order, the cards in
    // the directory's order.
    int lastPage = 0;
    // One before the first line, so that the first card may stand at any line of the first page.
    int lastLine = -1;
    for (const int n : order) {
        const QStringList lines = ExpectedLines(table->card(n));
        // A negative result, for a line not found or found on several pages, stops the test here,
        // before it is used as an index.
        const int page = PageOfLine(pages, lines.first());
        QVERIFY2(page >= 0,
                 qPrintable(QStringLiteral("card %1: %2 on page %3").arg(n).arg(lines.first()).arg(page)));
        int at = int(pages.at(page).indexOf(lines.first()));
        // Compares page first and line second: a card on a later page may have a smaller line
        // number, while on the same page it must start below the last line of the card before.
        QVERIFY2(page > lastPage || (page == lastPage && at > lastLine),
                 qPrintable(QStringLiteral("card %1 out of order").arg(n)));
        for (const QString &line : lines.mid(1)) {
            // The search stays on the card's own page, so a card broken across two pages fails
            // here. Asking for exactly at + 1 also excludes a foreign line, such as one from the
            // other column, between two lines of the card.
            const int next = int(pages.at(page).indexOf(line, at + 1));
            QVERIFY2(next == at + 1,
                     qPrintable(QStringLiteral("card %1, page %2: \"%3\" not right after \"%4\"")
                                    .arg(n)
                                    .arg(page + 1)
                                    .arg(line, pages.at(page).value(at))));
            at = next;
        }
        lastPage = page;
        // The position of the card's last line, not its first, so that the next card cannot begin
        // inside this one.
        lastLine = at;
    }
    // Looks at all pages together: a character cut in half at the end of a field must leave no
    // mark anywhere in the PDF.
    QVERIFY(!texts.join(QString()).contains(QChar::ReplacementCharacter));
    QCOMPARE(PdfFontsNotEmbedded(path), QStringList());
}

QTEST_MAIN(TestDirectory)
#include "test_directory.moc"
