// "Fiches en double" and the merge: the menu item and its key, the lines and
// their order, "Pas un double", the merge box (the fields side by side, the
// equal ones marked, the defaults, what will not be kept), Escape, and the
// merge itself into the lower-numbered card. The window's own Unicode fold.

#include "windowtest.h"

#include "doublesdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

using namespace cardstore;

namespace {

std::unique_ptr<TCardTable> Fixture()
{
    // The first eight cards filled form four pairs, each alike on different grounds; cards 100 and
    // 101 are a pair that must not be reported.
    auto table = NewTable();
    // Shares only its mail address with card 80, which holds it in the other mail field and with
    // capitals.
    table->card(3) = MakeCard({{cfNom, "Roux"}, {cfMail1, "a.roux@exemple.fr"}});
    table->card(7) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
    table->card(9) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}, {cfVillePays, "Brest"}});
    // Cards 12 and 45 agree on three grounds at once: 06 12 34 56 78 against +33 6 12 34 56 78,
    // held in different phone fields, the mail apart from its case, and the name apart from accent
    // and case. The streets differ, and only 45 has a city and a second number, so the merge has
    // something to choose and something to carry over.
    table->card(12) = MakeCard({{cfNom, "Ménard"},
                                {cfPrenom, "Paul"},
                                {cfTel1, "06 12 34 56 78"},
                                {cfRue, "3 rue Haute"},
                                {cfMail1, "paul@exemple.fr"}});
    // These two differ only by accents and case, which gives "proches" in the list where cards 7
    // and 9 give "même".
    table->card(20) = MakeCard({{cfNom, "Lefèvre"}, {cfPrenom, "Zoé"}});
    table->card(21) = MakeCard({{cfNom, "LEFEVRE"}, {cfPrenom, "Zoe"}});
    table->card(45) = MakeCard({{cfNom, "MENARD"},
                                {cfPrenom, "Paul"},
                                {cfTel2, "+33 6 12 34 56 78"},
                                {cfTel3, "04 78 00 11 22"},
                                {cfRue, "8 rue Basse"},
                                {cfVillePays, "Lyon"},
                                {cfMail1, "PAUL@exemple.fr"}});
    table->card(80) = MakeCard({{cfNom, "Anne"}, {cfMail2, "A.Roux@Exemple.fr"}});
    // Look-alikes: a family's landline, a surname.
    table->card(100) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Léa"}, {cfTel1, "01 45 67 89 10"}});
    table->card(101) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Hugo"}, {cfTel1, "01.45.67.89.10"}});
    return table;
}

// Runs act on the first modal dialog of type T that opens, once, then
// closes it with Escape if act left it open.
template<typename T>
void WhenOpen(QObject *owner, bool &opened, const std::function<void(T *)> &act)
{
    // The poll is started before the dialog is opened, and its ticks arrive through the dialog's
    // own event loop. act is copied into the lambda, but opened is held by reference and has to
    // outlive the polling.
    auto *poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, &opened, act] {
        // The cast gives null both when no modal window is open and when it is of another type, so
        // a poll for the merge box keeps waiting while only the list of doubles is open.
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before act runs: the wait below and act itself can process events, and another
        // tick would run act a second time. deleteLater, because this code is still inside the
        // timer's own signal.
        poll->stop();
        poll->deleteLater();
        // Says only that the dialog appeared. It is set before the wait for activation, and act is
        // skipped if that wait fails.
        opened = true;
        // Without a window manager nothing activates a new window: as a
        // click would.
        dialog->activateWindow();
        if (QTest::qWaitForWindowActive(dialog))
            act(dialog);
        // A check that fails inside act leaves act early with the dialog still open; this Escape
        // then ends it, so the caller is not held up.
        if (dialog->isVisible())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll->start(5);
}

QStringList Lines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

// Qt Test runs the slots in the order they are declared. The full list of four lines is checked
// before notADoubleForTheRun dismisses a pair, and the merge tests after it use only cards 12 and
// 45.
class TestDoubles : public TWindowTest {
    Q_OBJECT

private slots:
    void init() { reset(fixture(), 0); }
    void menuItemAndKey();
    void linesStrongestFirst();
    void notADoubleForTheRun();
    void escapeChangesNothing();
    void mergeBox();
    void mergeIntoTheLowerCard();
    void mergeUndoneInOneStep();
    void importSaysHowManyLookAlike();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(); }
    // Opens the dialog with its key from the list, runs act in it.
    bool withDoubles(const std::function<void(TDoublesDialog *)> &act)
    {
        TWdMain *w = window();
        bool opened = false;
        // Has to come before the key press, which does not return until the modal dialog is
        // closed.
        WhenOpen<TDoublesDialog>(w, opened, act);
        QTest::keyClick(List(w), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        // The main window must be active again before the next key is sent to it, and nothing else
        // activates it when there is no window manager.
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) && opened;
    }
};

void TestDoubles::menuItemAndKey()
{
    TWdMain *w = window();
    QAction *item = MenuItem(w, "MenuItem21");
    QCOMPARE(item->text(), QStringLiteral("Fiches en &double..."));
    QCOMPARE(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    auto *edition = w->findChild<QMenu *>(QStringLiteral("MenuItem14"));
    QVERIFY(edition);
    QCOMPARE(edition->title(), QString::fromUtf8("É&dition"));
    QVERIFY(edition->actions().contains(item));
    QString title;
    // Copied out while the dialog is open, then compared outside: a failed QCOMPARE in the lambda
    // would leave only the lambda, not the test.
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) { title = dialog->windowTitle(); }));
    QCOMPARE(title, QStringLiteral("Fiches en double"));
}

void TestDoubles::linesStrongestFirst()
{
    QStringList lines;
    QString merge, notDouble;
    QList<QKeySequence> keys;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        lines = Lines(dialog->pairs());
        merge = dialog->mergeButton()->text();
        notDouble = dialog->notDoubleButton()->text();
        keys << dialog->mergeButton()->shortcut() << dialog->notDoubleButton()->shortcut();
    }));
    // The order is by strength, not by card number: three grounds first, then mail, same name,
    // close name. The phone is quoted as card 12 writes it, and the names are quoted only where
    // their spelling differs. Cards 100 and 101 share a landline and a surname but no first name,
    // so they have no line.
    QCOMPARE(lines,
             (QStringList{
                 QString::fromUtf8("Fiches 12 et 45 : même téléphone (06 12 34 56 78), même mail, nom et "
                                   "prénom proches (Ménard Paul, MENARD Paul)"),
                 QString::fromUtf8("Fiches 3 et 80 : même mail"),
                 QString::fromUtf8("Fiches 7 et 9 : même nom et prénom"),
                 QString::fromUtf8("Fiches 20 et 21 : nom et prénom proches (Lefèvre Zoé, LEFEVRE Zoe)"),
             }));
    QCOMPARE(merge, QStringLiteral("&Fusionner..."));
    QCOMPARE(notDouble, QStringLiteral("&Pas un double"));
    QCOMPARE(keys,
             (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::ALT | Qt::Key_P)}));
}

void TestDoubles::notADoubleForTheRun()
{
    QStringList after, reopened;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        // Row 1 is the second line, cards 3 and 80.
        dialog->pairs()->setCurrentRow(1);
        dialog->notDoubleButton()->click();
        after = Lines(dialog->pairs());
    }));
    // Opened a second time to show that the dismissal outlasts the dialog; the last check shows
    // that it is not kept in the table.
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) { reopened = Lines(dialog->pairs()); }));
    QCOMPARE(after.size(), 3);
    QVERIFY(!after.join('\n').contains(QStringLiteral("Fiches 3 et 80")));
    QCOMPARE(reopened, after);
    QCOMPARE(TableBytes(window()->table()), TableBytes(fixture()));
}

void TestDoubles::escapeChangesNothing()
{
    bool mergeOpened = false;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        const int lines = dialog->pairs()->count();
        // No row is selected first, so Return acts on the row that is current on opening, the pair
        // 12 and 45.
        WhenOpen<TMergeDialog>(dialog, mergeOpened, [](TMergeDialog *merge) {
            // A choice changed, then Escape.
            merge->choice(cfNom, true)->click();
            QTest::keyClick(merge, Qt::Key_Escape);
        });
        QTest::keyClick(dialog->pairs(), Qt::Key_Return);
        // The same count means that Escape neither merged the pair nor dismissed it.
        QCOMPARE(dialog->pairs()->count(), lines);
    }));
    QVERIFY(mergeOpened);
    QCOMPARE(TableBytes(window()->table()), TableBytes(fixture()));
    QVERIFY(!window()->session().MustAskBeforeQuit());
}

void TestDoubles::mergeBox()
{
    bool mergeOpened = false;
    QStringList seen;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        WhenOpen<TMergeDialog>(dialog, mergeOpened, [&](TMergeDialog *merge) {
            seen << merge->windowTitle();
            // Equal values marked, whatever their writing.
            for (const TCardField f : {cfNom, cfPrenom, cfTel1, cfRue, cfMail1})
                seen << QStringLiteral("%1 %2").arg(f).arg(merge->sameMark(f)->text());
            // The defaults: the non-empty one, the lower card's when both.
            seen << QStringLiteral("Ville %1").arg(merge->choice(cfVillePays, true)->isChecked());
            // The flag of choice picks the card: true is 45, the only one with a city, and false
            // is 12, whose street wins because both cards have one.
            seen << QStringLiteral("Rue %1").arg(merge->choice(cfRue, false)->isChecked());
            seen << QStringLiteral("Rue ticked %1").arg(merge->keepOther(cfRue)->isChecked());
            seen << merge->lostList()->text();
            // The other street not kept: listed before the merge.
            merge->keepOther(cfRue)->click();
            seen << merge->lostList()->text();
        });
        // act leaves the merge box open, so WhenOpen closes it with Escape. That is why the table
        // must still equal the fixture below.
        dialog->mergeButton()->click();
    }));
    QVERIFY(mergeOpened);
    // The leading numbers are the values of the field constants. cfTel1 (8) has no mark although
    // both cards hold the same number, because card 45 has it in cfTel2. The lost list is empty
    // while the other street is ticked, and names it once the tick is cleared.
    QCOMPARE(seen,
             (QStringList{QStringLiteral("Fusionner les fiches 12 et 45"), "4 =", "5 =", "8 ", "6 ",
                          "12 =", "Ville 1", "Rue 1", "Rue ticked 1", "",
                          QString::fromUtf8("Ne seront pas gardés : Rue : 8 rue Basse")}));
    QCOMPARE(TableBytes(window()->table()), TableBytes(fixture()));
}

void TestDoubles::mergeIntoTheLowerCard()
{
    bool mergeOpened = false;
    QStringList after;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        // Return: "Fusionner", the box's default button.
        WhenOpen<TMergeDialog>(dialog, mergeOpened, [](TMergeDialog *merge) {
            QTest::keyClick(merge->focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(dialog->pairs(), Qt::Key_Return);
        after = Lines(dialog->pairs());
    }));
    QVERIFY(mergeOpened);
    const TCardTable &table = window()->table();
    // All defaults are accepted. Card 12 keeps its own name, street, phone and mail, and takes
    // Lyon and 04 78 00 11 22 from card 45. The other street, ticked to be kept, goes into the
    // comment. The +33 form is the number already in cfTel1, so it is not stored again.
    QCOMPARE(CardTexts(table.card(12)),
             CardTexts(MakeCard({{cfNom, "Ménard"},
                                 {cfPrenom, "Paul"},
                                 {cfCommentaire, "8 rue Basse"},
                                 {cfTel1, "06 12 34 56 78"},
                                 {cfTel3, "04 78 00 11 22"},
                                 {cfRue, "3 rue Haute"},
                                 {cfVillePays, "Lyon"},
                                 {cfMail1, "paul@exemple.fr"}})));
    QVERIFY(IsCardEmpty(table.card(45)));
    QVERIFY(!after.join('\n').contains(QStringLiteral("Fiches 12 et 45")));
    // The merged card is the current one.
    QCOMPARE(SelectedLine(List(window())), 11);
}

// The merge is one step: "Annuler" gives both cards back, byte for byte.
void TestDoubles::mergeUndoneInOneStep()
{
    bool mergeOpened = false;
    QVERIFY(withDoubles([&](TDoublesDialog *dialog) {
        WhenOpen<TMergeDialog>(dialog, mergeOpened, [](TMergeDialog *merge) {
            QTest::keyClick(merge->focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(dialog->pairs(), Qt::Key_Return);
    }));
    QVERIFY(mergeOpened);
    // Proves that the merge took place; without it the comparison with the fixture could pass with
    // nothing undone.
    QVERIFY(IsCardEmpty(window()->table().card(45)));
    QAction *undo = MenuItem(window(), "MenuItem15");
    QCOMPARE(undo->text(), QStringLiteral("&Annuler : Fusionner les fiches 12 et 45"));
    undo->trigger();
    QCOMPARE(CardDifferences(window()->table(), fixture()), QString());
}

// After an import, the message says how many cards read look like cards
// already there, and where to see them.
void TestDoubles::importSaysHowManyLookAlike()
{
    // Of the three cards, Dupont Jean has the name of cards 7 and 9 but counts once, Rey has the
    // mail of cards 3 and 80 in another case, and Neuf Nina resembles none. Hence the 2 in the
    // message.
    QFile file(QStringLiteral("proches.vcf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Dupont;Jean;;;\r\nTEL:06 99 88 77 66\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rey;;;;\r\nEMAIL:A.ROUX@exemple.fr\r\nEND:VCARD\r\n"
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Neuf;Nina;;;\r\nEND:VCARD\r\n");
    file.close();
    // Set up before the import, whose message box would otherwise wait for an answer.
    TBoxAnswerer answers({"OK"});
    window()->ImportVCardFile(QStringLiteral("proches.vcf"));
    QCOMPARE(answers.texts().size(), 1);
    const QStringList lines = answers.texts().constFirst().split(QLatin1Char('\n'));
    QCOMPARE(lines.constLast(),
             QString::fromUtf8("  2 fiches lues ressemblent à des fiches déjà présentes : "
                               "Édition → Fiches en double.   "));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class.
QTEST_MAIN(TestDoubles)
#include "test_doubles.moc"
