// "Lire fichier type "CSV"": the file chooser, the preview "Lire un fichier
// CSV — aperçu" (what it says, a column's field changed or left out,
// Escape), the refusal and "Lire les N premières", and the messages.

#include "csvpreview.h"
#include "textconv.h"
#include "windowtest.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTableWidget>

using namespace cardstore;

namespace {

// Three rows for the three outcomes of a read: a person, a contact the table already holds, and a
// line with only an organisation name. Against the fixture, two of them are new.
const std::string Google =
    "First Name,Last Name,Organization Name,E-mail 1 - Value,Phone 1 - Label,Phone 1 - "
    "Value,Address 1 - City,Address 1 - Postal Code\r\n"
    "Léa,Rey,,lea@exemple.fr,Mobile,06 11 22 33 44,Paris,75011\r\n"
    "Jean,Dupont,,,,01 23,,\r\n" // card 1 already
    ",,Pharmacie du Port,,,04 67 00 00 00,Sète,34200\r\n";

using TChanges = QList<QPair<int, QString>>;

// Answers the chooser with a name (Escape for none), then the preview: what
// it showed, a change of some columns' fields, then "&Lire" by Return, or
// Escape.
class TCsvAnswerer : public QObject {
public:
    // Polling starts at construction, so the object must exist before the menu item is triggered
    // and stay alive until that call returns: the dialogs are answered from timer events while
    // trigger() is still running.
    TCsvAnswerer(QString name, bool read = true, TChanges changes = {})
        : m_name(std::move(name))
        , m_read(read)
        , m_changes(std::move(changes))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { answer(); });
        // Repeats every 5 ms, because the chooser and the preview appear one after the other and
        // both need an answer from the same object.
        m_poll.start(5);
    }

    TChooserSeen chooser;
    int previews = 0;
    QString previewTitle;
    QString format;
    QString counts;
    QString cuts;
    // Appended to, not replaced, so one answerer fits one preview. It stays empty when the
    // preview's table has no row.
    QStringList firstCard; // the first row's card, field by field, after the changes
    QString defaultButton;

private:
    void answer()
    {
        // The mark sits on the dialog itself, so a timer tick that finds the same preview still
        // open does nothing, while a new dialog is answered afresh.
        static const char *const Answered = "pavixTestAnswered";
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property(Answered).toBool())
            return;
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            AnswerFileChooser(files, m_name, chooser);
            return;
        }
        auto *preview = qobject_cast<TCsvPreview *>(modal);
        // Another modal window, such as a message box, is left alone here; the tests have a
        // TBoxAnswerer for those.
        if (!preview)
            return;
        // Set before the columns are changed and the key is sent, so that a tick arriving during
        // either cannot count or answer this preview twice.
        preview->setProperty(Answered, true);
        ++previews;
        previewTitle = preview->windowTitle();
        format = preview->formatText();
        // The changes come before the counts, the cuts and the first row are read, so those show
        // the preview as it stands after the user's choice. The column is the file's, counted from
        // 0, and the text must match an entry of the list in full.
        for (const auto &[column, field] : m_changes) {
            QComboBox *box = preview->columnBox(column);
            QVERIFY(box);
            box->setCurrentIndex(box->findText(field));
        }
        counts = preview->countsText();
        cuts = preview->cutsText();
        // The row count is part of the condition because item(0, f) has nothing to return in an
        // empty table.
        for (int f = 0; f < FieldCount && preview->cardsTable()->rowCount() > 0; ++f)
            firstCard << preview->cardsTable()->item(0, f)->text();
        // Left empty when the button is not the default one, so a comparison with "&Lire" checks
        // both the text and the default state.
        defaultButton = preview->readButton()->isDefault() ? preview->readButton()->text() : QString();
        // The keys a user presses: Return on the focused column list reads.
        QWidget *focus = preview->focusWidget() ? preview->focusWidget() : preview;
        // Everything has been recorded by now, since this key ends the preview. It goes to the
        // dialog itself when no child has the focus.
        QTest::keyClick(focus, m_read ? Qt::Key_Return : Qt::Key_Escape);
    }

    QString m_name;
    bool m_read;
    TChanges m_changes;
    QTimer m_poll;
};

// Builds the expected row in the order of the preview's columns, 13 texts for a card: for example
// the Nom at index 3, the Prénom at 4, the first phone at 7 and the first mail at 11.
QStringList Fields(std::initializer_list<const char *> texts)
{
    QStringList fields;
    for (const char *text : texts)
        fields << QString::fromUtf8(text);
    return fields;
}

} // namespace

class TestCsvImport : public TWindowTest {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and before each data row, so a card read by
    // one row is gone for the next.
    void init() { reset(fixture(), 0); }

    void readsThroughTheChooserAndThePreview();
    void chooserCancelled();
    void preview_data();
    void preview();
    void tooFewEmptyCards_data();
    void tooFewEmptyCards();
    void messages_data();
    void messages();

private:
    // The tests call the same ImportFixture() to build their expected tables, so a change to its
    // cards moves both sides; the card numbers 3 and 5 and the count of 3 used cards written in
    // the tests must then follow.
    std::unique_ptr<TCardTable> makeFixture() const override { return ImportFixture(); }
};

void TestCsvImport::readsThroughTheChooserAndThePreview()
{
    TWdMain *w = window();
    WriteFileBytes(QStringLiteral("contacts.csv"), Google);
    // Kept to show at the end that reading a file changes the table in memory and leaves the data
    // file as it was.
    const QByteArray dataBefore = FileBytes(QStringLiteral("Pavix.dat"));

    TCsvAnswerer csv(QStringLiteral("contacts.csv"));
    TBoxAnswerer answers({"OK"});
    QAction *item = MenuItem(w, "MenuItem6");
    QCOMPARE(item->text(), QStringLiteral("&Lire fichier type \"CSV\""));
    QVERIFY(item->isEnabled());
    // Returns only once the chooser, the preview and the final message have been closed, so the
    // checks below can read what the answerers recorded.
    item->trigger();

    QCOMPARE(csv.chooser.shown, 1);
    QCOMPARE(csv.chooser.title, QStringLiteral("Lire un fichier CSV"));
    QCOMPARE(csv.chooser.folder, QDir::currentPath());
    QCOMPARE(csv.chooser.filters, (QStringList{"Tableaux CSV (*.csv *.txt)", "Tous les fichiers (*)"}));
    QVERIFY(csv.chooser.nonNative);
    QCOMPARE(csv.previews, 1);
    QCOMPARE(csv.previewTitle, QString::fromUtf8("Lire un fichier CSV — aperçu"));
    QCOMPARE(csv.format, QString::fromUtf8("Format : Google Contacts, UTF-8, séparateur « , »."));
    // Three rows less the Dupont already present leave two. They take cards 3 and 5, not 3 and 4,
    // because only empty cards are filled and card 4 is in use.
    QCOMPARE(csv.counts,
             QString::fromUtf8("3 contacts dans le fichier ; 2 nouveaux iront dans les fiches 3 et 5.\n"
                               "1 contact déjà présent ne sera pas lu une seconde fois."));
    QCOMPARE(csv.cuts, QString::fromUtf8("Rien ne sera coupé."));
    // Postal code and city are joined in one field, "75011" and "Paris" giving "75011 Paris". The
    // phone's label "Mobile" appears in no field.
    QCOMPARE(csv.firstCard,
             Fields({"", "", "", "Rey", "Léa", "", "75011 Paris", "06 11 22 33 44", "", "", "",
                     "lea@exemple.fr", ""}));
    QCOMPARE(csv.defaultButton, QStringLiteral("&Lire"));
    QCOMPARE(answers.texts(),
             QStringList{"  2 fiches lues depuis « contacts.csv » : fiches 3 et 5.   \n"
                         "  1 fiche déjà présente n'a pas été lue une seconde fois.   "});

    // A fresh fixture with just the two cards replaced: comparing whole tables also proves that no
    // other card was touched.
    auto expected = ImportFixture();
    expected->card(3) = MakeCard({{cfNom, "Rey"},
                                  {cfPrenom, "Léa"},
                                  {cfVillePays, "75011 Paris"},
                                  {cfTel1, "06 11 22 33 44"},
                                  {cfMail1, "lea@exemple.fr"}});
    expected->card(5) = MakeCard(
        {{cfDesignation, "Pharmacie du Port"}, {cfVillePays, "34200 Sète"}, {cfTel1, "04 67 00 00 00"}});
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    // The window moves to the first card read, not to the last.
    QCOMPARE(w->currentCard(), 3);
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("5"));
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), dataBefore);
    // One step, undone at once.
    QCOMPARE(MenuItem(w, "MenuItem15")->isEnabled(), true);
    // A single trigger must take back both cards, which the comparison with the untouched fixture
    // confirms.
    MenuItem(w, "MenuItem15")->trigger();
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestCsvImport::chooserCancelled()
{
    TWdMain *w = window();
    // The null name stands for Escape in the chooser. Braces are needed: with parentheses, the
    // line would declare a function named csv.
    TCsvAnswerer csv{QString()};
    TBoxAnswerer answers;
    MenuItem(w, "MenuItem6")->trigger();
    QCOMPARE(csv.chooser.shown, 1);
    QCOMPARE(csv.previews, 0);
    // An empty list means that no message box came up, as a cancelled choice needs no report.
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// Files are given as bytes so that a row can hold Windows-1252 text. In the export row the literal
// is split after \xE9, because the "e" that follows is a hexadecimal digit and would be taken into
// the escape.
void TestCsvImport::preview_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("read");
    QTest::addColumn<TChanges>("changes");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("firstCard"); // in the preview, after the changes
    QTest::addColumn<QString>("cuts");
    QTest::addColumn<int>("readCards"); // from card 3 on

    // The phone number sits under "Remarque" on purpose for the rows below: the guess from the
    // header puts it in the comment, at index 1, until the column is given another field.
    const QByteArray club = "Nom;Prénom;Remarque;Ville\r\nDurand;Léa;0600000000;Lyon\r\n";
    QTest::newRow("as guessed") << club << true << TChanges{}
                                << QString::fromUtf8("Format : format inconnu, UTF-8, séparateur « ; ».")
                                << Fields({"", "0600000000", "", "Durand", "Léa", "", "Lyon", "", "", "", "",
                                           "", ""})
                                << QString::fromUtf8("Rien ne sera coupé.") << 1;
    // Column 2 is "Remarque" and column 3 "Ville": the number moves from index 1 to the first
    // phone at index 7, and "Lyon" disappears from index 6.
    QTest::newRow("a column's field changed, another left out")
        << club << true
        << TChanges{{2, QString::fromUtf8("Portable")}, {3, QString::fromUtf8("laissée de côté")}}
        << QString::fromUtf8("Format : format inconnu, UTF-8, séparateur « ; ».")
        << Fields({"", "", "", "Durand", "Léa", "", "", "0600000000", "", "", "", "", ""})
        << QString::fromUtf8("Rien ne sera coupé.") << 1;
    // The preview shows the same card as in the first row; only the key differs, so the 0 at the
    // end comes from Escape alone.
    QTest::newRow("Escape reads nothing")
        << club << false << TChanges{}
        << QString::fromUtf8("Format : format inconnu, UTF-8, séparateur « ; ».")
        << Fields({"", "0600000000", "", "Durand", "Léa", "", "Lyon", "", "", "", "", "", ""})
        << QString::fromUtf8("Rien ne sera coupé.") << 0;
    // Pavix's own export in Windows-1252, a mail too long for its field.
    QTest::newRow("Pavix's own export, what will be cut")
        << QByteArray(";;;L\xE9vy;Ren\xE9"
                      "e;;;;;;;marie-francoise.de-la-rochefoucauld@free.fr;\r\n"
                      ";;;;;;;;;;;;\r\n")
        << true << TChanges{}
        << QString::fromUtf8("Format : export de Pavix, Windows-1252, séparateur « ; ».")
        << Fields({"", "marie-francoise.de-la-rochefoucauld@free.fr", "", "Lévy", "Renée", "", "", "", "", "",
                   "", "", ""})
        << QString::fromUtf8("Ce qui sera coupé :\n"
                             "  Fiche 3 : Mail 1 trop long (43 caractères), mis dans Commentaire.   ")
        << 1;
}

void TestCsvImport::preview()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, read);
    QFETCH(TChanges, changes);
    QFETCH(QString, format);
    QFETCH(QStringList, firstCard);
    QFETCH(QString, cuts);
    QFETCH(int, readCards);

    TWdMain *w = window();
    WriteFileBytes(QStringLiteral("club.csv"), file.toStdString());
    TCsvAnswerer csv(QStringLiteral("club.csv"), read, changes);
    TBoxAnswerer answers({"OK"});
    MenuItem(w, "MenuItem6")->trigger();
    QCOMPARE(csv.previews, 1);
    QCOMPARE(csv.format, format);
    QCOMPARE(csv.firstCard, firstCard);
    QCOMPARE(csv.cuts, cuts);
    // The "OK" box reports a finished read; after Escape there must be none.
    QCOMPARE(answers.texts().size(), read ? 1 : 0);
    // The fixture has 3 used cards, so a row that reads one card must end at 4, and the Escape row
    // at 3.
    QCOMPARE(CountCards(w->table()).used, 3 + readCards);
    if (readCards > 0) {
        // What the preview promised is what the card must hold, field by field. In the export row
        // this proves that the 43-character mail went whole into Commentaire and that Mail 1
        // stayed empty.
        for (TCardField f : AllFields)
            QCOMPARE(ToQString(FieldText(w->table().card(3), f)), firstCard[int(FieldIndex(f))]);
    }
}

void TestCsvImport::tooFewEmptyCards_data()
{
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("read"); // cards read from used + 1 on

    // With 998 of the 999 cards used, only card 999 is free, so of A, B and C only A is read and
    // the final message says that the rest was not.
    QTest::newRow("the first one read")
        << 998 << QString::fromUtf8("Lire la première")
        << QString::fromUtf8(
               "3 contacts dans le fichier, 3 nouveaux ; seule 1 fiche est libre : le premier ira "
               "dans la fiche 999.")
        << QStringList{"  Ce fichier contient 3 fiches ; seule 1 fiche est libre.   ",
                       "  1 fiche lue depuis « contacts.csv » : fiche 999.   \n"
                       "  Les fiches suivantes du fichier n'ont pas été lues : aucune autre fiche n'est "
                       "libre.   "}
        << 1;
    // Cards 998 and 999 are free, yet nothing is read; the single text expected shows that no
    // report follows the cancelled question.
    QTest::newRow("cancelled")
        << 997 << "Annuler"
        << QString::fromUtf8("3 contacts dans le fichier, 3 nouveaux ; seules 2 fiches sont "
                             "libres : les 2 premiers iront dans les fiches 998 et 999.")
        << QStringList{"  Ce fichier contient 3 fiches ; seules 2 fiches sont libres.   "} << 0;
    // The refusal: no card free at all.
    QTest::newRow("no empty card") << 999 << "OK" << QString()
                                   << QStringList{"  Ce fichier contient 3 fiches ; aucune fiche n'est "
                                                  "libre.\n  Aucune fiche n'a été lue.   "}
                                   << 0;
}

void TestCsvImport::tooFewEmptyCards()
{
    QFETCH(int, used);
    QFETCH(QString, answer);
    QFETCH(QString, counts);
    QFETCH(QStringList, texts);
    QFETCH(int, read);

    TWdMain *w = window();
    auto table = NewTable();
    // Fills cards 1 to used without a gap, so the free ones are those at the end. The qPrintable
    // buffer lives until the end of the statement, long enough for MakeCard to read it.
    for (int n = 1; n <= used; ++n)
        table->card(n) = MakeCard({{cfNom, "Plein"}, {cfTel1, qPrintable(QString::number(n))}});
    // Replaces the table set by init(). The pointer w was fetched before and is used after, so
    // reset() has to keep the same window.
    reset(*table, 0);
    WriteFileBytes(QStringLiteral("contacts.csv"), "Nom;Prénom\r\nA;a\r\nB;b\r\nC;c\r\n");
    TCsvAnswerer csv(QStringLiteral("contacts.csv"));
    // Buttons in the order of the boxes: first the answer to the question or the refusal, then
    // "OK" for the report, which comes only when cards were read.
    TBoxAnswerer answers({answer, "OK"});
    MenuItem(w, "MenuItem6")->trigger();
    QCOMPARE(csv.previews, 1);
    // The row without a free card gives no counts, so there only the appearance of the preview is
    // checked, not its text.
    if (!counts.isEmpty())
        QCOMPARE(csv.counts, counts);
    QCOMPARE(answers.texts(), texts);
    // The table is handed over and must not be used under its old name from here on.
    auto expected = std::move(table);
    const char *const names[][2] = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
    // With used = 998 and read = 1, only card 999 is set, to A and a. With read = 0 the filled
    // table itself is expected.
    for (int k = 0; k < read; ++k)
        expected->card(used + 1 + k) = MakeCard({{cfNom, names[k][0]}, {cfPrenom, names[k][1]}});
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
}

void TestCsvImport::messages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // null: a folder of that name
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("why");

    // QByteArray("") is empty but not null, so this row writes a file of zero bytes instead of
    // making a folder.
    QTest::newRow("an empty file") << "vide.csv" << QByteArray("")
                                   << " Erreur en lecture du fichier « vide.csv »."
                                   << QString::fromUtf8("Le fichier ne contient aucune ligne à lire.");
    QTest::newRow("blank lines only")
        << "blanc.csv" << QByteArray("\r\n\r\n") << " Erreur en lecture du fichier « blanc.csv »."
        << QString::fromUtf8("Le fichier ne contient aucune ligne à lire.");
    // The header does not count as a line to read, so this file gets the same reason as an empty
    // one.
    QTest::newRow("a header and no row")
        << "entete.csv" << QByteArray("Nom;Prénom\r\n") << " Erreur en lecture du fichier « entete.csv »."
        << QString::fromUtf8("Le fichier ne contient aucune ligne à lire.");
    QTest::newRow("a folder") << "dossier.csv" << QByteArray()
                              << " Erreur en lecture du fichier « dossier.csv »." << WhyNotAFile;
}

void TestCsvImport::messages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(QString, why);

    TWdMain *w = window();
    // isNull() and not isEmpty(), which would also be true for the empty file and turn it into a
    // folder.
    if (file.isNull())
        QVERIFY(QDir().mkdir(name));
    else
        WriteFileBytes(name, file.toStdString());
    TBoxAnswerer answers({"OK"});
    // Called directly, without the chooser, and with no answerer for a preview: these files must
    // be refused before one is shown.
    w->ImportCsvFile(name);
    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(answers.informativeTexts(), QStringList{why});
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

QTEST_MAIN(TestCsvImport)
#include "test_csvimport.moc"
