// The copy buffer: "Copier", "Coller", the tick that empties the buffer and
// the panel around them.

#include "windowtest.h"

using namespace cardstore;

namespace {

TCard Five()
{
    return MakeCard({{cfNom, "Cinq"}, {cfPrenom, "Jean"}, {cfRue, "5 rue Haute"}, {cfTel1, "05 05"}});
}

// Holds two fields that card 5 lacks, cfDesignation and cfMail1, so a paste that merged fields
// instead of replacing the whole card would leave them behind and fail the comparisons with
// Five().
TCard Eight()
{
    return MakeCard(
        {{cfDesignation, "Huit"}, {cfNom, "Huit"}, {cfPrenom, "Anne"}, {cfMail1, "anne@huit.fr"}});
}

// The four controls of the buffer, in words.
QString BufferState(const QWidget *window)
{
    const QCheckBox *tick = Tick(window, "CheckBox4");
    // One string for all four controls lets a single QCOMPARE print the whole state when it fails.
    // QColor::name() gives lower-case hex digits, hence toUpper() to match the constants below.
    return QStringLiteral("panel %1, tick %2 %3, Copier %4, Coller %5")
        .arg(ShownColour(Panel(window, "Panel4")).name().toUpper(),
             tick->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"),
             tick->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear"),
             Button(window, "SpeedButton6")->isEnabled() ? QStringLiteral("enabled")
                                                         : QStringLiteral("disabled"),
             Button(window, "SpeedButton7")->isEnabled() ? QStringLiteral("enabled")
                                                         : QStringLiteral("disabled"));
}

const QString Emptied = QStringLiteral("panel #86A7B0, tick disabled clear, Copier enabled, Coller disabled");
const QString Holding = QStringLiteral("panel #00FF00, tick enabled ticked, Copier disabled, Coller enabled");
// Differs from Emptied only in the tick: a paste disables it but leaves it ticked, while a click
// on the tick also clears it.
const QString EmptiedByPaste =
    QStringLiteral("panel #86A7B0, tick disabled ticked, Copier enabled, Coller disabled");

} // namespace

class TestCopy : public TWindowTest {
    Q_OBJECT

private slots:

    void bufferStates();
    void pasteOverUsedCard_data();
    void pasteOverUsedCard();
    void copyIsAValue();
    void undoAfterPaste();
    void highlightStaysAfterPasteGoesWithCopy();
    void bufferSurvivesOtherCommands();

private:
    // Only cards 5 and 8 are used, which leaves card 9 as an empty target where a paste asks
    // nothing.
    std::unique_ptr<TCardTable> makeFixture() const override
    {
        auto table = NewTable();
        table->card(5) = Five();
        table->card(8) = Eight();
        return table;
    }
};

void TestCopy::bufferStates()
{
    TWdMain *w = window();
    QCOMPARE(BufferState(w), Emptied); // as at start
    reset(fixture(), 4);
    // Gets no answers because no box is expected; the check of its texts at the end would show one
    // that came up on the way.
    TBoxAnswerer answers;

    Button(w, "SpeedButton6")->click();
    QCOMPARE(BufferState(w), Holding);
    QCOMPARE(Fields(w->copyCard()), Fields(Five()));

    QCheckBox *tick = Tick(w, "CheckBox4");
    // A mouse event at the centre goes through the check box's own hit test, which click() would
    // bypass.
    QTest::mouseClick(tick, Qt::LeftButton, Qt::NoModifier, tick->rect().center());
    QCOMPARE(BufferState(w), Emptied);
    QVERIFY(IsCardEmpty(w->copyCard()));
    Button(w, "SpeedButton7")->click(); // disabled: does nothing
    // An empty string means no difference: copying, emptying the buffer and pressing the disabled
    // button left the table as it was.
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());

    Button(w, "SpeedButton6")->click();
    QCOMPARE(BufferState(w), Holding);
    ClickLine(List(w), 8); // card 9, empty: no question
    Button(w, "SpeedButton7")->click();
    QCOMPARE(BufferState(w), EmptiedByPaste);
    QVERIFY(IsCardEmpty(w->copyCard()));
    QCOMPARE(Fields(w->table().card(9)), Fields(Five()));

    // The selection is now card 9 with its pasted content, so this copies straight from the state
    // that a paste leaves.
    Button(w, "SpeedButton6")->click();
    QCOMPARE(BufferState(w), Holding);
    QCOMPARE(answers.texts(), QStringList());
}

void TestCopy::pasteOverUsedCard_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("pasted");

    QTest::newRow("Oui") << "&Oui" << true;
    QTest::newRow("Non") << "&Non" << false;
    QTest::newRow("Ignorer") << "&Ignorer" << false;
    // Leaving the box without choosing a button must count as a refusal, like Non and Ignorer.
    QTest::newRow("box closed") << "<Escape>" << false;
}

void TestCopy::pasteOverUsedCard()
{
    QFETCH(QString, answer);
    QFETCH(bool, pasted);

    TWdMain *w = window();
    reset(fixture(), 4);
    Button(w, "SpeedButton6")->click();
    ClickLine(List(w), 7);

    TBoxAnswerer answers({answer});
    Button(w, "SpeedButton7")->click();
    QCOMPARE(answers.texts(), QStringList{AskReplace});
    // value(0) gives an empty list when no box was shown, where at(0) would assert. The texts are
    // sorted because the order of buttons in a dialog can depend on the platform.
    QStringList buttons = answers.buttons().value(0);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Ignorer", "&Non", "&Oui"}));

    const TCard now8 = pasted ? Five() : Eight();
    QCOMPARE(Fields(w->table().card(8)), Fields(now8));
    QCOMPARE(BoxTexts(w), CardTexts(now8));
    QCOMPARE(LineText(List(w), 7), pasted ? QStringLiteral("Cinq Jean") : QStringLiteral("Huit Anne"));
    QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("8"));
    QCOMPARE(SelectedLine(List(w)), 7);
    QCOMPARE(BufferState(w), pasted ? EmptiedByPaste : Holding);
    // Only a paste that took place empties the buffer; after a refusal the copy is still there for
    // another target.
    QCOMPARE(Fields(w->copyCard()), Fields(pasted ? TCard() : Five()));
    QCOMPARE(Fields(w->table().card(5)), Fields(Five()));
}

void TestCopy::copyIsAValue()
{
    TWdMain *w = window();
    reset(fixture(), 4);
    Button(w, "SpeedButton6")->click();
    // Editing the source after the copy tells a value from a reference: with a reference to card
    // 5, card 9 would receive "Changé" and no phone number.
    TypeOver(FieldEdit(w, cfNom), QStringLiteral("Changé"));
    TypeOver(FieldEdit(w, cfTel1), QString());

    ClickLine(List(w), 8);
    TBoxAnswerer answers;
    Button(w, "SpeedButton7")->click();
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(Fields(w->table().card(9)), Fields(Five()));
    QCOMPARE(BoxTexts(w), CardTexts(Five()));
    QCOMPARE(LineText(List(w), 8), QStringLiteral("Cinq Jean"));
    QCOMPARE(FieldBytes(w->table().card(5), cfNom), QByteArray("Changé"));
    QCOMPARE(LineText(List(w), 4), QStringLiteral("Changé Jean"));
}

void TestCopy::undoAfterPaste()
{
    TWdMain *w = window();
    reset(fixture(), 4);
    Button(w, "SpeedButton6")->click();
    // This click takes the snapshot that the undo returns to. The paste must not take a new one,
    // or the undo would bring back the pasted card instead of Eight().
    ClickLine(List(w), 7);
    TBoxAnswerer answers({"&Oui"});
    Button(w, "SpeedButton7")->click();
    QCOMPARE(Fields(w->table().card(8)), Fields(Five()));

    Button(w, "SpeedButton10")->click();
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
    QCOMPARE(BoxTexts(w), CardTexts(Eight()));
    QCOMPARE(LineText(List(w), 7), QStringLiteral("Huit Anne"));
    QCOMPARE(answers.texts().size(), 1);
}

void TestCopy::highlightStaysAfterPasteGoesWithCopy()
{
    TWdMain *w = window();
    reset(fixture(), 4);
    Button(w, "SpeedButton6")->click();
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("anne@"));
    Button(w, "SpeedButton8")->click();
    QCOMPARE(SelectedLine(List(w)), 7);
    QCOMPARE(RowColourFaults(w, cfMail1), QString());

    TBoxAnswerer answers({"&Oui"});
    Button(w, "SpeedButton7")->click();
    QCOMPARE(answers.texts().size(), 1);
    QCOMPARE(Fields(w->table().card(8)), Fields(Five()));
    // The highlight belongs to the row, not to the text found: it stays on cfMail1 although the
    // pasted card has no mail.
    QCOMPARE(RowColourFaults(w, cfMail1), QString());

    Button(w, "SpeedButton6")->click();
    QCOMPARE(RowColourFaults(w), QString());
}

void TestCopy::bufferSurvivesOtherCommands()
{
    TWdMain *w = window();
    reset(fixture(), 4);
    Button(w, "SpeedButton6")->click();

    // Exactly two of the commands below ask a question. The count checked after them would reveal
    // a command that began to ask or stopped asking.
    TBoxAnswerer answers({"&Oui", "&Oui"});
    ClickLine(List(w), 7);
    Type(FieldEdit(w, cfNom), QStringLiteral("x"));
    Button(w, "SpeedButton9")->click();
    Button(w, "SpeedButton5")->click();
    Button(w, "SpeedButton3")->click();
    Button(w, "SpeedButton2")->click(); // the inserted card is empty, still asked
    ClickLine(List(w), 4);
    Button(w, "SpeedButton4")->click();
    Button(w, "SpeedButton1")->click();
    QCOMPARE(answers.texts().size(), 2);

    QCOMPARE(BufferState(w), Holding);
    QCOMPARE(Fields(w->copyCard()), Fields(Five()));
}

QTEST_MAIN(TestCopy)
#include "test_copy.moc"
