// The history from the window: the menu "Édition" with "Annuler" and
// "Rétablir" naming their steps, greyed when there is none, and heard so by
// a screen reader; Ctrl+Z, Ctrl+Y and Ctrl+Maj+Z with the focus in a field
// box, in the list and in the search box, the boxes' own undo never taking
// the key; an undo selecting and showing the card it changed; "Annuler les
// modifications" as a step; an import undone whole; and nothing undone while
// a message box waits for its answer.

#include "keys.h"
#include "windowtest.h"

#include <QAccessible>
#include <QFile>
#include <QMenu>

using namespace cardstore;

namespace {

// The number runs through all four texts, so two cards never look alike and a card in the wrong
// place shows at once: Numbered(3) has "Fiche 3", "Nom3", "P3" and "Arras 3", and its line in the
// list reads "Nom3 P3". The other fields are not set here; the tests that type a street or a
// telephone number rely on that.
TCard Numbered(int n)
{
    const std::string number = std::to_string(n);
    TCard card;
    SetCardField(card, cfDesignation, "Fiche " + number);
    SetCardField(card, cfNom, "Nom" + number);
    SetCardField(card, cfPrenom, "P" + number);
    SetCardField(card, cfVillePays, "Arras " + number);
    return card;
}

// The action of the menu itself: its text names the step that would be undone next, its enabled
// state tells whether there is one, and trigger() runs it as a choice from the menu does.
QAction *Undo(TWdMain *w) { return MenuItem(w, "MenuItem15"); }
QAction *Redo(TWdMain *w) { return MenuItem(w, "MenuItem16"); }

// What a screen reader hears for item i of the menu "Édition".
QString HeardItem(TWdMain *w, int i)
{
    // Items count from 0 in the order of the menu: 0 is the undo, 1 the redo. The name heard has
    // no access-key mark, so "&Annuler : ..." is compared as "Annuler : ...".
    auto *menu = w->findChild<QMenu *>(QStringLiteral("MenuItem14"));
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(menu);
    // With no interface or no such item, the comparison fails on a readable text instead of the
    // test crashing on a null pointer.
    if (!face || !face->child(i))
        return QStringLiteral("<none>");
    return face->child(i)->text(QAccessible::Name);
}

// Where the keys are pressed. The data rows carry these values as int, and keysWhereverTheFocusIs
// casts them back.
enum TFocus { fcBox, fcList, fcSearch };

QWidget *FocusWidget(TWdMain *w, TFocus focus)
{
    switch (focus) {
    case fcBox: return FieldEdit(w, cfVillePays);
    case fcList: return List(w);
    case fcSearch: return LineEdit(w, "EdRech");
    }
    // Reached only by a value outside the enum, since each of its values returns above.
    return nullptr;
}

} // namespace

// Each test calls start(), works the window through its controls, then compares the whole table as
// bytes, the boxes and the menu's texts with what they were. fixture() serves twice: as the table
// loaded and as the reference for "everything undone".
class TestHistory : public TWindowTest {
    Q_OBJECT

protected:
    std::unique_ptr<TCardTable> makeFixture() const override
    {
        auto table = NewTable();
        for (int n = 1; n <= 5; ++n)
            table->card(n) = Numbered(n);
        return table;
    }

private:
    // The fixture, line `line` clicked, and no step before.
    void start(int line)
    {
        // The history is emptied after the reset, so a test's first undo can reach nothing older
        // than its own changes. The click on the line comes later and records no step:
        // menuNamesItsSteps finds both commands greyed just after start().
        reset(fixture(), line);
        window()->session().history().Clear();
        // An answered box may have left the window inactive: its keys
        // would then go nowhere.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        ClickLine(List(window()), line);
    }

private slots:
    void menuNamesItsSteps()
    {
        TWdMain *w = window();
        start(1);
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler"));
        QCOMPARE(Redo(w)->text(), QString::fromUtf8("&Rétablir"));
        QVERIFY(!Undo(w)->isEnabled());
        QVERIFY(!Redo(w)->isEnabled());
        // The order counts in this comparison: Qt shows the first shortcut of the list in the
        // menu, here Ctrl+Y.
        QCOMPARE(Redo(w)->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")),
                                      QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));

        {
            // The answerer must exist before the click, because the click returns only when its
            // message box has been answered. The block ends its life there, so it answers no later
            // box.
            TBoxAnswerer answers({"&Oui"});
            Button(w, "SpeedButton4")->click();
        }
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler : Supprimer la fiche 2"));
        QVERIFY(Undo(w)->isEnabled());
        QVERIFY(!Redo(w)->isEnabled());
        QCOMPARE(HeardItem(w, 0), QStringLiteral("Annuler : Supprimer la fiche 2"));

        // The undo moves the step from one command to the other: the undo loses its name and is
        // greyed, the redo takes the same name.
        Undo(w)->trigger();
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler"));
        QVERIFY(!Undo(w)->isEnabled());
        QCOMPARE(Redo(w)->text(), QString::fromUtf8("&Rétablir : Supprimer la fiche 2"));
        QVERIFY(Redo(w)->isEnabled());
        QCOMPARE(HeardItem(w, 1), QString::fromUtf8("Rétablir : Supprimer la fiche 2"));

        // A new change drops the step undone.
        Button(w, "SpeedButton5")->click();
        // The undo left card 2 selected, so the move is named after card 2.
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler : Monter la fiche 2"));
        QVERIFY(!Redo(w)->isEnabled());
    }

    void keysWhereverTheFocusIs_data()
    {
        // Three places for the focus, each with both redo keys: six rows.
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("redoKey");
        QTest::newRow("box, Ctrl+Y") << int(fcBox) << "Ctrl+Y";
        QTest::newRow("box, Ctrl+Maj+Z") << int(fcBox) << "Ctrl+Shift+Z";
        QTest::newRow("list, Ctrl+Y") << int(fcList) << "Ctrl+Y";
        QTest::newRow("list, Ctrl+Maj+Z") << int(fcList) << "Ctrl+Shift+Z";
        QTest::newRow("search box, Ctrl+Y") << int(fcSearch) << "Ctrl+Y";
        QTest::newRow("search box, Ctrl+Maj+Z") << int(fcSearch) << "Ctrl+Shift+Z";
    }

    void keysWhereverTheFocusIs()
    {
        QFETCH(int, focus);
        QFETCH(QString, redoKey);
        TWdMain *w = window();
        start(2);
        TFieldEdit *town = FieldEdit(w, cfVillePays);
        town->setFocus();
        TypeOver(town, QStringLiteral("Lille"));
        // The state a redo must bring back; the state an undo must bring back is the fixture, as
        // the town is the only change.
        const QByteArray typed = TableBytes(w->table());
        QWidget *target = FocusWidget(w, TFocus(focus));
        target->setFocus();
        // The focus may arrive a little later, and keys sent before that would test the wrong
        // widget.
        QTRY_COMPARE(w->focusWidget(), target);
        // This gives the search box an undo of its own. If it took Ctrl+Z, "nom" would vanish and
        // the town would stay "Lille".
        if (focus == fcSearch)
            Type(target, QStringLiteral("nom"));

        QTest::keySequence(target, QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
        QCOMPARE(town->text(), QStringLiteral("Arras 3"));
        QCOMPARE(SelectedLine(List(w)), 2);
        if (focus == fcSearch)
            QCOMPARE(LineEdit(w, "EdRech")->text(), QStringLiteral("nom")); // its own text stays

        QTest::keySequence(target, QKeySequence(redoKey));
        QCOMPARE(TableBytes(w->table()), typed);
        QCOMPARE(town->text(), QStringLiteral("Lille"));

        // Nothing more to redo: the key does nothing, not even in a box.
        QTest::keySequence(target, QKeySequence(redoKey));
        QCOMPARE(TableBytes(w->table()), typed);
        QCOMPARE(town->text(), QStringLiteral("Lille"));
    }

    // The box's own undo never runs: after the history's undo of a typing,
    // a second Ctrl+Z with nothing left to undo leaves the box as it is.
    void theBoxesOwnUndoIsReplaced()
    {
        TWdMain *w = window();
        start(0);
        TFieldEdit *nom = FieldEdit(w, cfNom);
        nom->setFocus();
        // Puts the cursor at the end with nothing selected, so the letters are added to "Nom1" and
        // do not replace it.
        nom->end(false);
        Type(nom, QStringLiteral("abc"));
        QCOMPARE(nom->text(), QStringLiteral("Nom1abc"));
        QTest::keySequence(nom, QKeySequence(QStringLiteral("Ctrl+Z")));
        // One Ctrl+Z takes back all three letters, as typing in one field is one step.
        QCOMPARE(nom->text(), QStringLiteral("Nom1"));
        QTest::keySequence(nom, QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(nom->text(), QStringLiteral("Nom1"));
        QCOMPARE(LineText(List(w), 0), QStringLiteral("Nom1 P1"));
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
    }

    // Each button's command is one step: undone from the menu, the table
    // as before byte for byte and the boxes showing it; redone, as after.
    void eachButtonIsOneStep_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("step");
        QTest::newRow("Effacer") << "SpeedButton2" << QStringList{"&Oui"} << "Effacer la fiche 3";
        QTest::newRow("Inserrer") << "SpeedButton3" << QStringList{}
                                  << QString::fromUtf8("Insérer une fiche vide en 3");
        QTest::newRow("Supprimer") << "SpeedButton4" << QStringList{"&Oui"} << "Supprimer la fiche 3";
        QTest::newRow("Monter") << "SpeedButton5" << QStringList{} << "Monter la fiche 3";
        QTest::newRow("Descendre") << "SpeedButton9" << QStringList{} << "Descendre la fiche 3";
        QTest::newRow("Coller") << "SpeedButton7" << QStringList{"&Oui"} << "Coller sur la fiche 3";
        QTest::newRow("Es") << "SpeedButton11" << QStringList{}
                            << QString::fromUtf8("Grouper les chiffres de « Tel1 » de la fiche 3");
        QTest::newRow("Maj/Min") << "CheckBox1" << QStringList{}
                                 << QString::fromUtf8("Mettre « Nom » de la fiche 3 en minuscules");
    }

    void eachButtonIsOneStep()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, answers);
        QFETCH(QString, step);
        TWdMain *w = window();
        start(2);
        // Prepares work for two of the rows: ungrouped digits for "Es", and capitals for the check
        // box, whose step is expected to be "en minuscules".
        TypeOver(FieldEdit(w, cfTel1), QStringLiteral("0612345678"));
        TypeOver(FieldEdit(w, cfNom), QStringLiteral("NOM3"));
        if (button == QLatin1String("SpeedButton7")) {
            ClickLine(List(w), 0);
            Button(w, "SpeedButton6")->click();
            ClickLine(List(w), 2);
        }
        // Taken after the typing and the copying, so one undo must come back to here, not to the
        // fixture.
        const QByteArray before = TableBytes(w->table());
        const QStringList boxesBefore = BoxTexts(w);
        {
            TBoxAnswerer answerer(answers);
            if (button == QLatin1String("CheckBox1"))
                Tick(w, "CheckBox1")->click();
            else
                Button(w, button.toLatin1().constData())->click();
        }
        const QByteArray after = TableBytes(w->table());
        // Without this, a command that did nothing would pass the comparisons of the table below.
        QVERIFY(after != before);
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler : ") + step);
        Undo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), before);
        QCOMPARE(BoxTexts(w), boxesBefore);
        QCOMPARE(Redo(w)->text(), QString::fromUtf8("&Rétablir : ") + step);
        Redo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), after);
    }

    // The box's context menu offers the history's commands, not its own.
    void contextMenuHasTheHistorysItems()
    {
        TWdMain *w = window();
        start(0);
        TypeOver(FieldEdit(w, cfRue), QStringLiteral("1 rue"));
        // The cast gives both pointers one type, which the braced list needs for its element type
        // to be deduced.
        for (QLineEdit *box : {static_cast<QLineEdit *>(FieldEdit(w, cfRue)), LineEdit(w, "EdRech")}) {
            std::unique_ptr<QMenu> menu(BoxContextMenu(box, Undo(w), Redo(w)));
            const QList<QAction *> actions = menu->actions();
            QVERIFY(actions.size() >= 2);
            // The very actions of the menu "Édition", not copies, so name and greyed state agree
            // in both places.
            QCOMPARE(actions[0], Undo(w));
            QCOMPARE(actions[1], Redo(w));
            QVERIFY(actions[2]->isSeparator());
            const std::unique_ptr<QMenu> own(box->createStandardContextMenu());
            // Same number of entries as Qt's own menu: the history's two commands take the place
            // of two items and are not added to them.
            QCOMPARE(actions.size(), own->actions().size());
        }
    }

    // The typing in one field is one step until another field is chosen.
    void typingInOneFieldIsOneStep()
    {
        TWdMain *w = window();
        start(0);
        TFieldEdit *rue = FieldEdit(w, cfRue);
        TFieldEdit *town = FieldEdit(w, cfVillePays);
        rue->setFocus();
        Type(rue, QStringLiteral("1 rue"));
        // Leaving the field and coming back closes the first step: "1 rue" and " Haute" are undone
        // one after the other although both were typed in the same box.
        town->setFocus();
        rue->setFocus();
        Type(rue, QStringLiteral(" Haute"));
        QCOMPARE(Undo(w)->text(), QString::fromUtf8("&Annuler : Saisir « Rue » de la fiche 1"));
        Undo(w)->trigger();
        QCOMPARE(rue->text(), QStringLiteral("1 rue"));
        Undo(w)->trigger();
        QCOMPARE(rue->text(), QString());
        // Two undos empty the history, so the typing made exactly two steps, not one for each
        // letter.
        QVERIFY(!Undo(w)->isEnabled());
    }

    // An undo selects and shows the card its step changed.
    void undoShowsTheCardItChanged()
    {
        TWdMain *w = window();
        start(1);
        {
            TBoxAnswerer answers({"&Oui"});
            Button(w, "SpeedButton4")->click();
        }
        ClickLine(List(w), 3);
        Undo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
        QCOMPARE(SelectedLine(List(w)), 1);
        QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("2"));
        QCOMPARE(BoxTexts(w), CardTexts(fixture().card(2)));
        QCOMPARE(LineText(List(w), 1), QStringLiteral("Nom2 P2"));
        Redo(w)->trigger();
        QCOMPARE(BoxTexts(w), CardTexts(fixture().card(3)));
        QCOMPARE(LineText(List(w), 1), QStringLiteral("Nom3 P3"));
    }

    void annulerLesModificationsIsAStep()
    {
        TWdMain *w = window();
        start(2);
        TypeOver(FieldEdit(w, cfNom), QStringLiteral("Martin"));
        TypeOver(FieldEdit(w, cfPrenom), QStringLiteral("Paul"));
        const QByteArray typed = TableBytes(w->table());
        // The button puts the card back as it was but leaves the two typing steps in the history.
        // Three undos follow: the first brings "Martin Paul" back, the other two take away the
        // first name, then the name.
        Button(w, "SpeedButton10")->click();
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler : Annuler les modifications de la fiche 3"));
        Undo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), typed);
        QCOMPARE(LineText(List(w), 2), QStringLiteral("Martin Paul"));
        Undo(w)->trigger();
        Undo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
        QCOMPARE(LineText(List(w), 2), QStringLiteral("Nom3 P3"));
    }

    void anImportIsOneStep()
    {
        TWdMain *w = window();
        start(0);
        WriteFileBytes(QStringLiteral("history.vcf"),
                       QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ménard;Paul;;;\r\n"
                                  "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\n"
                                  "N:Roux;Anne;;;\r\nEND:VCARD\r\n"));
        {
            TBoxAnswerer answers({"OK"});
            w->ImportVCardFile(QStringLiteral("history.vcf"));
        }
        QCOMPARE(Undo(w)->text(), QStringLiteral("&Annuler : Lire 2 fiches vCard"));
        // The five cards of the fixture and the two read make 7; the undo takes both away at once.
        QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("7"));
        Undo(w)->trigger();
        QCOMPARE(TableBytes(w->table()), TableBytes(fixture()));
        QCOMPARE(LineEdit(w, "Edit2")->text(), QStringLiteral("5"));
        QCOMPARE(SelectedLine(List(w)), 5);
        QCOMPARE(LineText(List(w), 5), QStringLiteral(" "));
        Redo(w)->trigger();
        QCOMPARE(LineText(List(w), 5), QString::fromUtf8("Ménard Paul"));
        QCOMPARE(LineText(List(w), 6), QStringLiteral("Roux Anne"));
    }

    // A message box waits: neither the keys nor the menu's command undo.
    void nothingIsUndoneWhileABoxWaits()
    {
        TWdMain *w = window();
        start(1);
        TypeOver(FieldEdit(w, cfRue), QStringLiteral("2 place"));
        const QByteArray typed = TableBytes(w->table());
        {
            // The function runs while the box is open. It tries the key on the box, then calls the
            // command directly, which checks that the command itself refuses and not merely that
            // the box keeps the keys from the window.
            TBoxAnswerer answers({"&Non"}, [w](QMessageBox *box) {
                QTest::keySequence(box, QKeySequence(QStringLiteral("Ctrl+Z")));
                w->UndoStep();
            });
            Button(w, "SpeedButton4")->click();
            // Proves that the box did open; otherwise the attempts to undo would never have been
            // made and the test would pass for nothing.
            QCOMPARE(answers.texts().size(), 1);
        }
        // "&Non" refuses the deletion, so the typed street must be the only change, and its step
        // must still be there to undo.
        QCOMPARE(TableBytes(w->table()), typed);
        QVERIFY(Undo(w)->isEnabled());
        QCOMPARE(Undo(w)->text(), QString::fromUtf8("&Annuler : Saisir « Rue » de la fiche 2"));
    }
};

// Supplies main() with the application object the widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestHistory)
#include "test_history.moc"
