// Editing the current card in place: every change of a field box goes into
// the card at once, the list line follows the surname and first name, the
// snapshot and "Annuler les modifications", the "Es" grouping buttons, the
// "Maj/Min" tick and the row colours.

#include "windowtest.h"

#include <QSignalSpy>

using namespace cardstore;

namespace {

// Counts the change events of all 13 field boxes.
class TChangeCount {
public:
    // Counting starts at construction, so an instance is made after the edits that prepare a test.
    explicit TChangeCount(const QWidget *window)
    {
        for (int f = 1; f <= FieldCount; ++f)
            m_spies.push_back(std::make_unique<QSignalSpy>(FieldEdit(window, f), &QLineEdit::textChanged));
    }
    int total() const
    {
        // The sum runs from construction and is not reset by reading it: a second action that
        // changes nothing leaves the same total.
        int sum = 0;
        for (const auto &spy : m_spies)
            sum += int(spy->size());
        return sum;
    }

private:
    // Held by pointer because a QSignalSpy can be neither copied nor moved into the vector.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

class TestEditing : public TWindowTest {
    Q_OBJECT

private slots:

    void typingWritesThrough_data();
    void typingWritesThrough();
    void liveListLine_data();
    void liveListLine();
    void accentedSurnameLongerThanItsField();
    void undoAfterEdits();
    void undoRightAfterClickChangesNothing();
    void clickOnSelectedLineTakesNewSnapshot();
    void groupPhone_data();
    void groupPhone();
    void caseTick_data();
    void caseTick();
    void highlightUntilColoursReset();

private:
    std::unique_ptr<TCardTable> makeFixture() const override
    {
        // Card 3 stays empty for the tests that type into a blank card. Card 2 has an ungrouped
        // phone number and no street, and card 10 is the one found by the search for "lilas".
        auto table = NewTable();
        table->card(1) = FullCard();
        table->card(2) = MakeCard({{cfNom, "Martin"}, {cfPrenom, "Léa"}, {cfTel1, "0123456789"}});
        table->card(10) = MakeCard({{cfNom, "Leroy"}, {cfPrenom, "Paul"}, {cfRue, "Rue des Lilas"}});
        return table;
    }
};

void TestEditing::typingWritesThrough_data()
{
    QTest::addColumn<int>("field");
    // One row for each field number, from 1 to FieldCount.
    for (int f = 1; f <= FieldCount; ++f)
        QTest::addRow("field %d", f) << f;
}

void TestEditing::typingWritesThrough()
{
    QFETCH(int, field);
    TWdMain *w = window();
    reset(fixture(), 2);
    // Read before the key press, to show afterwards that the edit reached the table in memory but
    // not the file.
    const QByteArray fileBefore = FileBytes(QStringLiteral("Pavix.dat"));

    // No event loop between the keystroke and the check: the change is stored
    // inside the key handling.
    QTest::keyClick(FieldEdit(w, field), Qt::Key_X, Qt::NoModifier);
    auto expected = NewTable();
    *expected = fixture();
    SetCardField(expected->card(3), TCardField(field), "x");
    // Compares the whole table, so a key that also touched another field or another card would
    // fail here.
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), fileBefore);
}

void TestEditing::liveListLine_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("expected");

    // Starts from the empty card, so both names are built from nothing.
    QTest::newRow("both typed") << 2 << "Dupont"
                                << "Jean"
                                << "Dupont Jean";
    // Without a name, the line shows the card's designation.
    QTest::newRow("both deleted") << 0 << ""
                                  << ""
                                  << "Pharmacie";
    // The line is the surname, a blank and the first name. The blank stays when one of the two is
    // empty, hence "Durand " here and " Zoé" below.
    QTest::newRow("surname only") << 1 << "Durand"
                                  << ""
                                  << "Durand ";
    QTest::newRow("first name only") << 1 << ""
                                     << "Zoé"
                                     << " Zoé";
}

void TestEditing::liveListLine()
{
    QFETCH(int, line);
    QFETCH(QString, nom);
    QFETCH(QString, prenom);
    QFETCH(QString, expected);

    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), line);
    // Kept because the surname is changed first: until the first name is typed over, the line
    // still ends with the old one.
    const QString oldPrenom = FieldEdit(w, cfPrenom)->text();

    // Clears the surname alone. For Martin Léa the line becomes " Léa", not the designation, since
    // a first name is left.
    TypeOver(FieldEdit(w, cfNom), QString());
    QCOMPARE(LineText(list, line), QLatin1Char(' ') + oldPrenom);
    // Each keystroke rewrites the line.
    for (int i = 1; i <= nom.size(); ++i) {
        // One character at a time, with a check after each: for Durand the line reads "D Léa",
        // then "Du Léa", and so on.
        Type(FieldEdit(w, cfNom), nom.mid(i - 1, 1));
        QCOMPARE(LineText(list, line), nom.left(i) + QLatin1Char(' ') + oldPrenom);
    }
    TypeOver(FieldEdit(w, cfPrenom), prenom);

    QCOMPARE(LineText(list, line), expected);
    QCOMPARE(SelectedLine(list), line);
    // The card must hold exactly the UTF-8 bytes of what was typed, an empty name included.
    QCOMPARE(FieldBytes(w->table().card(line + 1), cfNom), nom.toUtf8());
    QCOMPARE(FieldBytes(w->table().card(line + 1), cfPrenom), prenom.toUtf8());
}

void TestEditing::accentedSurnameLongerThanItsField()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), 2);
    const QString thirty(30, QChar(0xE9)); // é, two bytes each

    Type(FieldEdit(w, cfNom), thirty); // the box takes the 15 that its field keeps
    QCOMPARE(FieldEdit(w, cfNom)->text(), QString(15, QChar(0xE9)));
    // The list line is cut at the same 15 letters as the box, followed by the blank for the empty
    // first name.
    QCOMPARE(LineText(list, 2), QString(15, QChar(0xE9)) + QLatin1Char(' '));
    QCOMPARE(FieldBytes(w->table().card(3), cfNom), QString(15, QChar(0xE9)).toUtf8());

    // A click on the line fills the boxes again from the card, so this checks the stored bytes: a
    // cut inside a two-byte letter would show here.
    ClickLine(list, 2);
    QCOMPARE(FieldEdit(w, cfNom)->text(), QString(15, QChar(0xE9)));
    QCOMPARE(LineText(list, 2), QString(15, QChar(0xE9)) + QLatin1Char(' '));
}

void TestEditing::undoAfterEdits()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), 0);

    // The edits below touch six fields: designation, surname, first name, street, first phone and
    // second mail.
    Type(FieldEdit(w, cfDesignation), QStringLiteral(" du Centre"));
    TypeOver(FieldEdit(w, cfNom), QStringLiteral("Durand"));
    TypeOver(FieldEdit(w, cfPrenom), QStringLiteral("Jean"));
    TypeOver(FieldEdit(w, cfRue), QString());
    TypeOver(FieldEdit(w, cfTel1), QStringLiteral("0102030405"));
    // Groups the number just typed, so this field changes twice, yet undoing sets its box only
    // once.
    Button(w, "SpeedButton11")->click();
    TypeOver(FieldEdit(w, cfMail2), QStringLiteral("x@y"));
    QCOMPARE(LineText(list, 0), QStringLiteral("Durand Jean"));

    // Made after the edits, so that it counts only what undoing does.
    TChangeCount changes(w);
    Button(w, "SpeedButton10")->click();
    QCOMPARE(changes.total(), 6); // only the boxes that differ are set
    QCOMPARE(BoxTexts(w), CardTexts(FullCard()));
    QCOMPARE(Fields(w->table().card(1)), Fields(FullCard()));
    QCOMPARE(LineText(list, 0), QStringLiteral("Dupont Élodie"));
    QCOMPARE(LineEdit(w, "Edit1")->text(), QStringLiteral("1"));
    QCOMPARE(RowColourFaults(w), QString());
    QCOMPARE(SelectedLine(list), 0);

    // The boxes already match the snapshot, so a second undo sets none of them and the running
    // total stays at 6.
    Button(w, "SpeedButton10")->click();
    QCOMPARE(changes.total(), 6);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestEditing::undoRightAfterClickChangesNothing()
{
    TWdMain *w = window();
    reset(fixture(), 1);
    TChangeCount changes(w);
    // Nothing was edited since the line was selected, so undoing must not even rewrite a box with
    // its own text.
    Button(w, "SpeedButton10")->click();
    QCOMPARE(changes.total(), 0);
    QCOMPARE(CardDifferences(w->table(), fixture()), QString());
}

void TestEditing::clickOnSelectedLineTakesNewSnapshot()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), 1);

    Type(FieldEdit(w, cfRue), QStringLiteral("Place"));
    // The line is already selected, but the click still takes a new snapshot, now with "Place" in
    // the street.
    ClickLine(list, 1);
    QCOMPARE(FieldEdit(w, cfRue)->text(), QStringLiteral("Place"));
    Type(FieldEdit(w, cfRue), QStringLiteral(" Haute"));
    TypeOver(FieldEdit(w, cfNom), QStringLiteral("Petit"));

    // Goes back to the second snapshot, not the first: the street returns to "Place" and not to
    // empty, while the surname, typed after the click, returns to Martin.
    Button(w, "SpeedButton10")->click();
    QCOMPARE(FieldEdit(w, cfRue)->text(), QStringLiteral("Place"));
    QCOMPARE(FieldBytes(w->table().card(2), cfRue), QByteArray("Place"));
    QCOMPARE(FieldBytes(w->table().card(2), cfNom), QByteArray("Martin"));
    QCOMPARE(LineText(list, 1), QStringLiteral("Martin Léa"));
}

void TestEditing::groupPhone_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("stored");

    // Ten digits give five pairs.
    QTest::newRow("Tel1") << "SpeedButton11" << 8 << "0123456789"
                          << "01 23 45 67 89" << QByteArray("01 23 45 67 89");
    // The dots are dropped before the digits are paired again.
    QTest::newRow("Tel2") << "SpeedButton12" << 9 << "01.23.45.67.89"
                          << "01 23 45 67 89" << QByteArray("01 23 45 67 89");
    // Fifteen digits would need seven blanks, 22 characters in all, more than the field holds. The
    // number stays whole rather than lose its end.
    QTest::newRow("Tel3, grouped longer than the field: left as typed")
        << "SpeedButton13" << 10 << "123456789012345"
        << "123456789012345" << QByteArray("123456789012345");
    // Dash, slash and blank mixed in one number all count as separators.
    QTest::newRow("Tel4") << "SpeedButton14" << 11 << "06-12/34 56"
                          << "06 12 34 56" << QByteArray("06 12 34 56");
    QTest::newRow("already grouped") << "SpeedButton11" << 8 << "06 12 34"
                                     << "06 12 34" << QByteArray("06 12 34");
    // Only blanks, dots, dashes and slashes may go: any other text would
    // lose more than separators, and stays as typed.
    QTest::newRow("no digit") << "SpeedButton12" << 9 << "abc"
                              << "abc" << QByteArray("abc");
    QTest::newRow("a word") << "SpeedButton13" << 10 << "inconnu"
                            << "inconnu" << QByteArray("inconnu");
    QTest::newRow("international, with a bracket")
        << "SpeedButton14" << 11 << "+33 (0)1 23 45 67 89"
        << "+33 (0)1 23 45 67 89" << QByteArray("+33 (0)1 23 45 67 89");
    QTest::newRow("a plus") << "SpeedButton11" << 8 << "+33 1 23 45 67 89"
                            << "+33 1 23 45 67 89" << QByteArray("+33 1 23 45 67 89");
    QTest::newRow("brackets") << "SpeedButton12" << 9 << "(0)1 23-45"
                              << "(0)1 23-45" << QByteArray("(0)1 23-45");
    // Only separators, but at least one digit is needed as well: removing them would leave the box
    // empty.
    QTest::newRow("separators without a digit") << "SpeedButton13" << 10 << " - . / "
                                                << " - . / " << QByteArray(" - . / ");
}

void TestEditing::groupPhone()
{
    QFETCH(QString, button);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, stored);

    TWdMain *w = window();
    reset(fixture(), 1);
    // Card 2 is the current one; its own phone number is replaced only in the row that uses field
    // 8.
    TypeOver(FieldEdit(w, field), typed);

    Button(w, qPrintable(button))->click();
    QCOMPARE(FieldEdit(w, field)->text(), shown);
    QCOMPARE(FieldBytes(w->table().card(2), field), stored);

    // Grouping again changes nothing, not even by a change event.
    TChangeCount changes(w);
    Button(w, qPrintable(button))->click();
    QCOMPARE(changes.total(), 0);
    QCOMPARE(FieldEdit(w, field)->text(), shown);
    QCOMPARE(FieldBytes(w->table().card(2), field), stored);

    // Nothing but that field changed.
    auto expected = NewTable();
    *expected = fixture();
    // The expected table differs from the fixture by this one field, so a button wired to another
    // phone field would fail.
    SetCardField(expected->card(2), TCardField(field), stored.toStdString());
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
}

void TestEditing::caseTick_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cleared"); // after the first click, which clears the tick
    QTest::addColumn<QString>("ticked");  // after the second

    QTest::newRow("Dupont") << "Dupont"
                            << "dupont"
                            << "DUPONT";
    // Only the unaccented letters change case, in both directions: the é stays small when the rest
    // goes to capitals.
    QTest::newRow("accented letters keep their case") << "élodie"
                                                      << "élodie"
                                                      << "éLODIE";
    // The same rule the other way: É stays a capital when the rest goes to small letters.
    QTest::newRow("capital accent") << "Émile Zola"
                                    << "Émile zola"
                                    << "ÉMILE ZOLA";
}

void TestEditing::caseTick()
{
    QFETCH(QString, typed);
    QFETCH(QString, cleared);
    QFETCH(QString, ticked);

    TWdMain *w = window();
    QCheckBox *tick = Tick(w, "CheckBox1");
    reset(fixture(), 2);
    // The test depends on the tick being on at the start: the first click then clears it and gives
    // small letters, the second sets it and gives capitals.
    QVERIFY(tick->isChecked());
    TypeOver(FieldEdit(w, cfNom), typed);
    QCOMPARE(FieldEdit(w, cfNom)->text(), typed); // typing is stored as typed

    tick->click();
    QVERIFY(!tick->isChecked());
    QCOMPARE(FieldEdit(w, cfNom)->text(), cleared);
    QCOMPARE(FieldBytes(w->table().card(3), cfNom), cleared.toUtf8());
    // The list line follows the change of case as it follows typing; the final blank is there
    // because card 3 has no first name.
    QCOMPARE(LineText(List(w), 2), cleared + QLatin1Char(' '));

    tick->click();
    QVERIFY(tick->isChecked());
    QCOMPARE(FieldEdit(w, cfNom)->text(), ticked);
    QCOMPARE(FieldBytes(w->table().card(3), cfNom), ticked.toUtf8());

    // The tick is on, yet the x stays small: the case is changed by the click on the tick, not by
    // later typing.
    Type(FieldEdit(w, cfNom), QStringLiteral("x"));
    QCOMPARE(FieldBytes(w->table().card(3), cfNom), (ticked + QLatin1Char('x')).toUtf8());
}

// A search highlight stays while the found card is edited, and goes with
// the next click on a line.
void TestEditing::highlightUntilColoursReset()
{
    TWdMain *w = window();
    reset(fixture(), 1);
    // No row is highlighted before the search, so the colour seen later comes from it.
    QCOMPARE(RowColourFaults(w), QString());
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("lilas"));
    Button(w, "SpeedButton8")->click();
    QCOMPARE(SelectedLine(List(w)), 9);
    QCOMPARE(RowColourFaults(w, cfRue), QString());

    // Typing, grouping, the case tick and undoing are each an occasion to repaint the rows; the
    // street must still be highlighted after all of them.
    Type(FieldEdit(w, cfRue), QStringLiteral(" 12"));
    TypeOver(FieldEdit(w, cfTel1), QStringLiteral("0102"));
    Button(w, "SpeedButton11")->click();
    // Clicked once, so the tick is left off. caseTick, which needs it on, is declared before this
    // test and so runs earlier.
    Tick(w, "CheckBox1")->click();
    Button(w, "SpeedButton10")->click();
    QCOMPARE(RowColourFaults(w, cfRue), QString());

    ClickLine(List(w), 9);
    QCOMPARE(RowColourFaults(w), QString());
}

QTEST_MAIN(TestEditing)
#include "test_editing.moc"
