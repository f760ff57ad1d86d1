// "Lire fichier type "vCard"": the file chooser, the cards read into the
// empty ones, and the messages that say what was read, cut and left out.

#include "labelsdialog.h"
#include "windowtest.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace cardstore;

namespace {

// Runs the vCard import of a real window against small files written to the current folder, then
// compares the dialogs shown and the whole card table with what each case expects. The import
// blocks in modal dialogs, so the objects that answer them are created first and work from timers
// or callbacks while the import call runs. Two tests go through the menu and the file chooser from
// start to finish, others call the import directly with a name. A process-wide fault hook makes
// reads fail or slow down, and is cleared after each test. Most contacts are built from bare
// property lines, which must each bring their own CRLF.
std::string Contact(const std::string &lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

// Answers the program's file chooser: what it showed, then the name typed
// into its file name box and Return, or Escape for an empty name.
class TChooserAnswerer
    : public QObject
    , public TChooserSeen {
public:
    // Must be alive before the import is triggered: the trigger returns only once the chooser has
    // closed, so nothing after it in the test could answer.
    explicit TChooserAnswerer(QString name)
        : m_name(std::move(name))
    {
        // Any other active modal widget, such as a message box, fails the cast and is left for the
        // box answerer. What the chooser showed is recorded in this object's TChooserSeen part,
        // which the tests read afterwards.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                AnswerFileChooser(chooser, m_name, *this);
        });
        m_poll.start(5);
    }

private:
    QString m_name;
    QTimer m_poll;
};

} // namespace

class TestImport : public TWindowTest {
    Q_OBJECT

private slots:
    // Each test, and each row of a data-driven test, starts again from the fixture, so no row sees
    // the cards an earlier one read.
    void init() { reset(fixture(), 0); }
    // A failed check returns from the test at once, so the hook is cleared here rather than at the
    // end of the tests that set it. Left in place, it would fail or slow the reads of the tests
    // that follow.
    void cleanup() { platform::SetFaultHook({}); }

    void readsThroughTheChooser();
    void chooserCancelled();
    void messages_data();
    void messages();
    void tooFewEmptyCards_data();
    void tooFewEmptyCards();
    void fileThatCannotBeRead();
    void hostileFileNames_data();
    void hostileFileNames();
    void cardTextInDialogs();
    void longReadShowsProgressAndStops_data();
    void longReadShowsProgressAndStops();

private:
    // Three cards are in use here, 1, 2 and 4, which is why the messages below name cards 3, 5 and
    // 6 as the first ones filled.
    std::unique_ptr<TCardTable> makeFixture() const override { return ImportFixture(); }
};

void TestImport::readsThroughTheChooser()
{
    TWdMain *w = window();
    // Three shapes of name: surname and first name, surname alone, and a contact with only FN,
    // whose text is expected in the surname field.
    WriteFileBytes(QStringLiteral("contacts.vcf"),
                   Contact("N:Rey;Léa;;;\r\nTEL;TYPE=CELL:06 11 22 33 44\r\nEMAIL:lea@exemple.fr\r\n") +
                       Contact("N:Sébastien;;;;\r\n") + Contact("FN:Paul\r\n"));
    // Taken before the import, so that the comparison at the end proves the read changed the
    // window's table only and not the file on disk.
    const QByteArray dataBefore = FileBytes(QStringLiteral("Pavix.dat"));

    TChooserAnswerer chooser(QStringLiteral("contacts.vcf"));
    TBoxAnswerer answers({"OK"});
    QAction *item = MenuItem(w, "MenuItem10");
    QCOMPARE(item->text(), QStringLiteral("Lire fichier type \"&vCard\""));
    QVERIFY(item->isEnabled());
    item->trigger();

    QCOMPARE(chooser.shown, 1);
    QCOMPARE(chooser.title, QStringLiteral("Lire un fichier vCard"));
    QCOMPARE(chooser.folder, QDir::currentPath());
    QCOMPARE(chooser.filters, (QStringList{"Fiches vCard (*.vcf *.vcard)", "Tous les fichiers (*)"}));
    QVERIFY(chooser.nonNative);
    // Card 4 held something already: the range says only the cards read.
    QCOMPARE(answers.texts(), QStringList{"  3 fiches lues depuis « contacts.vcf » : fiches 3, 5 et 6.   "});

    // The expected table is the fixture with just three cards replaced, so the comparison also
    // catches a change to any card that should have been left alone.
    auto expected = ImportFixture();
    expected->card(3) = MakeCard(
        {{cfNom, "Rey"}, {cfPrenom, "Léa"}, {cfTel1, "06 11 22 33 44"}, {cfMail1, "lea@exemple.fr"}});
    expected->card(5) = MakeCard({{cfNom, "Sébastien"}});
    expected->card(6) = MakeCard({{cfNom, "Paul"}});
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    // The first card read is the current one; the list and counters show the new cards.
    QCOMPARE(w->currentCard(), 3);
    QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("3"));
    QCOMPARE(FieldEdit(w, cfNom)->text(), QStringLiteral("Rey"));
    QCOMPARE(LineText(List(w), 4), QStringLiteral("Sébastien "));
    QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("6"));
    // Used and empty cards add up to the table's 999: 3 cards of the fixture and 3 read give 6,
    // which leaves 993.
    QCOMPARE(LineEdit(w, "Edit3")->text(), QStringLiteral("993"));
    // Nothing saved, but quitting would ask.
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), dataBefore);
    QVERIFY(w->hasUnsavedChanges());
}

void TestImport::chooserCancelled()
{
    TWdMain *w = window();
    // The empty name makes the answerer press Escape. The box answerer below has no answers to
    // give; it is there to record any message, and none is expected.
    TChooserAnswerer chooser{QString()};
    TBoxAnswerer answers;
    MenuItem(w, "MenuItem10")->trigger();
    QCOMPARE(chooser.shown, 1);
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestImport::messages_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    // The informative text under the message: filled for the two files that give an error, empty
    // for every row where the contacts could be understood.
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("changed"); // cards filled

    // The same contact as one the fixture already holds, so rows that use it expect it to be
    // counted as present and not read.
    const std::string dupont = Contact("N:Dupont;Jean;;;\r\nTEL:01 23\r\n");
    const std::string rey = Contact("N:Rey;Léa;;;\r\n");
    // 29 letters and an e with its combining accent: the accent would go past
    // 30 bytes, so the letter goes with it.
    const std::string longName = Contact("N:" + std::string(29, 'n') + "e\xCC\x81;;;;\r\n");
    // Two numbers more than the four telephone fields can take.
    const std::string sixNumbers = Contact("N:Six\r\nTEL:1\r\nTEL:2\r\nTEL:3\r\nTEL:4\r\nTEL:5\r\nTEL:6\r\n");
    QTest::newRow("one card") << QByteArray::fromStdString(rey)
                              << "  1 fiche lue depuis « contacts.vcf » : fiche 3.   " << QString() << 1;
    // Both kinds of duplicate at once: the first contact is already in the table, and the third
    // repeats the second, read a moment before from the same file. Three contacts therefore give
    // one read and two skipped.
    QTest::newRow("already present") << QByteArray::fromStdString(dupont + rey + rey)
                                     << "  1 fiche lue depuis « contacts.vcf » : fiche 3.   \n"
                                        "  2 fiches déjà présentes n'ont pas été lues une seconde fois.   "
                                     << QString() << 1;
    QTest::newRow("all present") << QByteArray::fromStdString(dupont)
                                 << "  Aucune fiche lue depuis « contacts.vcf ».   \n"
                                    "  1 fiche déjà présente n'a pas été lue une seconde fois.   "
                                 << QString() << 0;
    // The message counts characters while the field's limit is in bytes: 29 letters, the e and its
    // accent are 31 characters but 32 bytes in UTF-8.
    QTest::newRow("cut and too many numbers")
        << QByteArray::fromStdString(rey + longName + sixNumbers)
        << "  3 fiches lues depuis « contacts.vcf » : fiches 3, 5 et 6.   \n"
           "  Fiche 5 : Nom trop long (31 caractères), coupé à la taille du champ.   \n"
           "  Plus de 4 numéros ou de 2 mails, les suivants laissés de côté : fiche 6.   "
        << QString() << 3;
    // 38 characters: cut to the field's 30 it would be another address.
    QTest::newRow("a long mail into the comment")
        << QByteArray::fromStdString(Contact("N:Rey\r\nEMAIL:marie-francoise.de-la-rochefou@free.fr\r\n"))
        << "  1 fiche lue depuis « contacts.vcf » : fiche 3.   \n"
           "  Fiche 3 : Mail 1 trop long (38 caractères), mis dans Commentaire.   "
        << QString() << 1;
    // The lone E9 bytes are not valid UTF-8, so the reader has to guess the letters. The literal
    // is split before the last "e" because that letter is a hexadecimal digit and would otherwise
    // be taken into the escape.
    QTest::newRow("letters guessed") << QByteArray::fromStdString(rey +
                                                                  Contact("N:L\xE9vy;Ren\xE9"
                                                                          "e\r\n"))
                                     << "  2 fiches lues depuis « contacts.vcf » : fiches 3 et 5.   \n"
                                        "  Lettres devinées ou remplacées, à vérifier : fiche 5.   "
                                     << QString() << 2;
    // The second contact has no END line. As a complete one came before it, the result is a normal
    // message with a note, not the error of the last row.
    QTest::newRow("the last one broken off") << QByteArray::fromStdString(rey + "BEGIN:VCARD\r\nN:Coupé\r\n")
                                             << "  1 fiche lue depuis « contacts.vcf » : fiche 3.   \n"
                                                "  1 fiche interrompue avant sa fin n'a pas été lue.   "
                                             << QString() << 1;
    QTest::newRow("no vCard") << QByteArray("Nom;Prénom\r\nDupont;Jean\r\n")
                              << " Erreur en lecture du fichier « contacts.vcf »."
                              << "Le fichier ne contient aucune fiche vCard." << 0;
    QTest::newRow("only a broken contact")
        << QByteArray("BEGIN:VCARD\r\nN:Coupé\r\n") << " Erreur en lecture du fichier « contacts.vcf »."
        << "Le fichier s'arrête au milieu d'une fiche." << 0;
}

void TestImport::messages()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    QFETCH(QString, why);
    QFETCH(int, changed);

    TWdMain *w = window();
    WriteFileBytes(QStringLiteral("contacts.vcf"), file.toStdString());
    TChooserAnswerer chooser(QStringLiteral("contacts.vcf"));
    TBoxAnswerer answers({"OK"});
    MenuItem(w, "MenuItem10")->trigger();
    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(answers.informativeTexts(), QStringList{why});
    // Counts over the whole table, so a contact written to some unexpected card shows up even
    // where the message is right.
    QCOMPARE(CountCards(w->table()).used, 3 + changed);
    // The extra checks are chosen by row name: renaming a row in the data function without
    // renaming it here would skip them silently.
    if (QByteArray(QTest::currentDataTag()) == "a long mail into the comment") {
        QCOMPARE(FieldBytes(w->table().card(3), cfMail1), QByteArray());
        QCOMPARE(FieldBytes(w->table().card(3), cfCommentaire),
                 QByteArray("marie-francoise.de-la-rochefou@free.fr"));
    }
    if (QByteArray(QTest::currentDataTag()) == "letters guessed")
        QCOMPARE(FieldBytes(w->table().card(5), cfPrenom), QByteArray("Renée"));
    if (QByteArray(QTest::currentDataTag()) == "cut and too many numbers") {
        // The cut keeps 29 bytes although 30 would fit, because the letter is dropped together
        // with its accent.
        QCOMPARE(FieldBytes(w->table().card(5), cfNom), QByteArray(29, 'n'));
        // The first four numbers are kept in file order, so the fourth field holds "4" and numbers
        // 5 and 6 are dropped.
        QCOMPARE(FieldBytes(w->table().card(6), cfTel4), QByteArray("4"));
    }
}

void TestImport::tooFewEmptyCards_data()
{
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("read"); // cards read from 998 on

    // The file has four contacts, but one is already in the table, so the question speaks of
    // three. With 997 cards used, 999 - 997 leaves two free.
    const QString two = QStringLiteral("  Ce fichier contient 3 fiches ; seules 2 fiches sont libres.   ");
    QTest::newRow("the first ones read")
        << 997 << "Lire les 2 premières"
        << QStringList{two,
                       "  2 fiches lues depuis « contacts.vcf » : fiches 998 et 999.   \n"
                       "  Les fiches suivantes du fichier n'ont pas été lues : aucune autre fiche n'est "
                       "libre.   \n"
                       "  1 fiche déjà présente n'a pas été lue une seconde fois.   "}
        << QStringList{"Lire les 2 premières", "Annuler"} << 2;
    // An empty second text accepts whatever the second box says, while still requiring that it
    // appears. An empty button list skips the checks on the buttons.
    QTest::newRow("Return reads them")
        << 997 << "<Return>" << QStringList{two, QString()} << QStringList{} << 2;
    QTest::newRow("cancelled") << 997 << "Annuler" << QStringList{two}
                               << QStringList{"Lire les 2 premières", "Annuler"} << 0;
    QTest::newRow("Escape cancels") << 997 << "<Escape>" << QStringList{two} << QStringList{} << 0;
    QTest::newRow("one empty card")
        << 998 << "Lire la première"
        << QStringList{"  Ce fichier contient 3 fiches ; seule 1 fiche est libre.   ", QString()}
        << QStringList{"Lire la première", "Annuler"} << 1;
    // The card already there does not count: three new ones, and no card free.
    QTest::newRow("no empty card") << 999 << "OK"
                                   << QStringList{"  Ce fichier contient 3 fiches ; aucune fiche n'est "
                                                  "libre.\n  Aucune fiche n'a été lue.   "}
                                   << QStringList{"OK"} << 0;
}

// Fills cards 1 to `used`, leaving the free ones at the end of the table, and imports A, a
// duplicate of card 1, B and C. The duplicate sits between new contacts, so reading only the first
// two must give A and B.
void TestImport::tooFewEmptyCards()
{
    QFETCH(int, used);
    QFETCH(QString, answer);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, buttons);
    QFETCH(int, read);

    TWdMain *w = window();
    auto table = NewTable();
    // The number differs from card to card, so the file's contact "Plein" with number 1 matches
    // card 1 and no other.
    for (int n = 1; n <= used; ++n)
        table->card(n) = MakeCard({{cfNom, "Plein"}, {cfTel1, qPrintable(QString::number(n))}});
    reset(*table, 0);
    WriteFileBytes(QStringLiteral("contacts.vcf"),
                   Contact("N:A\r\n") + Contact("N:Plein\r\nTEL:1\r\n") + Contact("N:B\r\n") +
                       Contact("N:C\r\n"));
    TChooserAnswerer chooser(QStringLiteral("contacts.vcf"));
    // The second answer is used only where a read follows the question; the rows that cancel or
    // find no free card show a single box.
    TBoxAnswerer answers({answer, "OK"});
    MenuItem(w, "MenuItem10")->trigger();
    QStringList shown = answers.texts();
    // The message after a read by Return is the one the button gives.
    if (texts.size() == 2 && texts.last().isEmpty() && shown.size() == 2)
        texts.last() = shown.last();
    QCOMPARE(shown, texts);
    if (!buttons.isEmpty())
        QCOMPARE(answers.buttons().constFirst(), buttons);
    // With two buttons, the one that reads must be the default, which is what lets Return stand
    // for it in the other row.
    if (buttons.size() == 2)
        QCOMPARE(answers.defaultButtons().constFirst(), buttons.constFirst());
    // Takes over the starting table as the base of the expected one; `table` is null from here on.
    auto expected = std::move(table);
    const char *const names[] = {"A", "B", "C"};
    // With 997 used and 2 read, A lands in card 998 and B in 999. With 998 used and 1 read, A
    // lands in 999.
    for (int k = 0; k < read; ++k)
        expected->card(used + 1 + k) = MakeCard({{cfNom, names[k]}});
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    if (read > 0)
        QCOMPARE(LineEdit(w, "Edit3")->text(), QString::number(CardCount - used - read));
}

void TestImport::fileThatCannotBeRead()
{
    TWdMain *w = window();
    WriteFileBytes(QStringLiteral("contacts.vcf"), Contact("N:Rey\r\n"));
    // The file exists and is a valid vCard, so the failure can come only from this hook. It
    // refuses the opening for reading and returns 0, no error, for every other step.
    platform::SetFaultHook(
        [](platform::TFileStep step) { return step == platform::TFileStep::OpenRead ? EACCES : 0; });
    TBoxAnswerer answers({"OK"});
    // Calls the import with a name directly, so no chooser appears and none has to be answered.
    w->ImportVCardFile(QStringLiteral("contacts.vcf"));
    QCOMPARE(answers.texts(), QStringList{" Erreur en lecture du fichier « contacts.vcf »."});
    QCOMPARE(answers.informativeTexts(), QStringList{WhyReadProtected});
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestImport::hostileFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder"); // a folder under that name: the error box
    QTest::addColumn<QString>("message");
    // The tags are left unclosed on purpose: the slash of a closing tag would be a path separator,
    // and the name could not be one file in the current folder.
    QTest::newRow("a heading and a link")
        << "<h1>Titre<a href=x>lien.vcf" << false
        << "  1 fiche lue depuis « <h1>Titre<a href=x>lien.vcf » : fiche 3.   ";
    // As rich text the box would read the picture "x", a FIFO here: the
    // window would wait for a writer forever.
    QTest::newRow("a picture of a FIFO")
        << "<img src=x>.vcf" << false << "  1 fiche lue depuis « <img src=x>.vcf » : fiche 3.   ";
    // A folder cannot be read as a file, which brings the name into the error message instead of
    // the success one.
    QTest::newRow("the error box") << "<b>dossier<img src=x>" << true
                                   << " Erreur en lecture du fichier « <b>dossier<img src=x> ».";
}

// File names are the user's (or anyone's) text: every box shows them as
// they are, never as markup, and opens nothing.
void TestImport::hostileFileNames()
{
#ifdef Q_OS_WIN
    QSKIP("Windows allows neither < nor > in a file name, nor FIFOs in a folder");
#else
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, message);
    TWdMain *w = window();
    // An earlier row or test that failed part way may have left its FIFO behind, and mkfifo fails
    // on a name that exists.
    QFile::remove(QStringLiteral("x"));
    // Named "x" to match the src=x of the file names: a relative picture name would lead to it,
    // and opening a FIFO for reading waits until someone writes.
    QVERIFY(mkfifo("x", 0600) == 0);
    if (folder)
        QVERIFY(QDir().mkdir(name));
    else
        WriteFileBytes(name, Contact("N:Rey\r\n"));
    QStringList formats;
    // The labels have to be inspected while the box is open, so this runs from the answerer and
    // not after the import has returned.
    TBoxAnswerer answers({"OK"}, [&formats](QMessageBox *box) {
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            // Formats are gathered here and judged after the import. The two checks below return
            // only from this callback when they fail, not from the test.
            formats << QString::number(int(label->textFormat()));
            QVERIFY(!label->openExternalLinks());
            QVERIFY(!(label->textInteractionFlags() & Qt::LinksAccessibleByMouse));
        }
    });
    w->ImportVCardFile(name);
    QCOMPARE(answers.texts(), QStringList{message});
    // Without this, a box in which no label with text was found would pass the next check, as 0
    // equals 0.
    QVERIFY(!formats.isEmpty());
    QCOMPARE(formats.count(QString::number(int(Qt::PlainText))), formats.size());
    QFile::remove(QStringLiteral("x"));
#endif
}

// A read that takes more than a second shows how far it has come, and its
// "Annuler" stops it with nothing read. Each piece of the file is slowed by
// the fault seam, as a slow network folder would.
// What a card holds may come from any file: the dialogs that show it show
// it as it is, and read no picture it names (a FIFO "x" would hang them).
void TestImport::cardTextInDialogs()
{
#ifndef Q_OS_WIN
    QFile::remove(QStringLiteral("x"));
    QVERIFY(mkfifo("x", 0600) == 0);
#endif
    // A session of its own on another data file, so the hostile names never enter the window's
    // table.
    TCardSession session("labels.dat");
    session.table().card(1) = MakeCard({{cfNom, "<img src=x>"}, {cfPrenom, "<a href=y>Léa"}});
    TLabelsDialog dialog(session, 1);
    dialog.findChild<QRadioButton *>(QStringLiteral("EnvelopesChoice"))->click();
    // The sender is the card with the hostile names, which puts surname and first name, joined by
    // a space, into the label checked below.
    dialog.findChild<QSpinBox *>(QStringLiteral("SenderCard"))->setValue(1);
    auto *name = dialog.findChild<QLabel *>(QStringLiteral("SenderName"));
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("<img src=x> <a href=y>Léa"));
    QCOMPARE(name->textFormat(), Qt::PlainText);
    dialog.show();
    // Waits until the dialog is really on screen, so that its labels have been laid out while the
    // FIFO still exists; it is removed only afterwards.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QFile::remove(QStringLiteral("x"));
}

void TestImport::longReadShowsProgressAndStops_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("stopped") << true;
    QTest::newRow("read to its end") << false;
}

void TestImport::longReadShowsProgressAndStops()
{
    QFETCH(bool, stop);
    TWdMain *w = window();
    std::string many;
    // The number in the name makes each contact different, so none is dropped as a duplicate. With
    // its 400-letter note a contact takes about 460 bytes, and 5000 of them about 2.3 MB, enough
    // for the file to be read in many pieces.
    for (int i = 0; i < 5000; ++i)
        many += Contact("N:Nom" + std::to_string(i) + ";Prénom\r\nNOTE:" + std::string(400, 'n') + "\r\n");
    WriteFileBytes(QStringLiteral("gros.vcf"), many);
    // 34 pieces of 64 KiB, 40 ms each.
    platform::SetFaultHook([](platform::TFileStep step) {
        // Only the reading steps are slowed; returning 0 lets each of them go on normally.
        if (step == platform::TFileStep::Read)
            QThread::msleep(40);
        return 0;
    });
    // Looked up afresh at each call, since the box exists only during part of the import and a
    // kept pointer could outlive it.
    const auto progressBox = [w] {
        return w->findChild<QProgressDialog *>(QStringLiteral("importProgress"));
    };
    QString label;
    int shown = 0;
    // Declared after the variables its callback captures by reference, so it is destroyed before
    // them and cannot fire on dead ones.
    QTimer poll;
    // Runs inside the import call, which has to process events while it reads; otherwise neither
    // this poll nor the button could work.
    connect(&poll, &QTimer::timeout, [&] {
        QProgressDialog *progress = progressBox();
        // The count also serves as a latch: after the first sighting the label is not read again
        // and the button is not clicked twice.
        if (!progress || !progress->isVisible() || shown > 0)
            return;
        ++shown;
        label = progress->findChild<QLabel *>()->text();
        QCOMPARE(progress->findChild<QLabel *>()->textFormat(), Qt::PlainText);
        if (stop)
            progress->findChild<QPushButton *>()->click();
    });
    poll.start(20);
    // Read to its end, the file holds more contacts than the empty cards:
    // the question comes once the progress box has gone.
    bool progressShownWithTheQuestion = true;
    // The flag starts as true and is cleared only from here, so the check further down fails if
    // the question never appears.
    TBoxAnswerer answers({"Annuler"}, [&](QMessageBox *) {
        // A box that has been deleted and one that is merely hidden both count as gone.
        progressShownWithTheQuestion = progressBox() && progressBox()->isVisible();
    });
    w->ImportVCardFile(QStringLiteral("gros.vcf"));
    // Fails if the progress box was never seen, in which case the label compared next would be
    // empty too.
    QCOMPARE(shown, 1);
    QCOMPARE(label, QStringLiteral("  Lecture de « gros.vcf »...   "));
    if (stop) {
        // Stopped long before the end: nothing read, nothing more said.
        QCOMPARE(answers.texts(), QStringList());
    } else {
        // The fixture uses 3 of the 999 cards, which leaves 996 for the 5000 contacts. The
        // question is answered "Annuler".
        QCOMPARE(answers.texts(),
                 QStringList{"  Ce fichier contient 5000 fiches ; seules 996 fiches sont libres.   "});
        QVERIFY(!progressShownWithTheQuestion);
    }
    // Holds for both rows: stopping the read and declining the question must each leave every card
    // as it was.
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

// Provides main and runs the private slots, each once per row of its data function. The class is
// declared in this source file, so its generated moc code has to be included below.
QTEST_MAIN(TestImport)
#include "test_import.moc"
