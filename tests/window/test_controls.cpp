// What the window needs from its controls beyond plain Qt: the field boxes'
// typing limit and change signal, the list's user selections, tool buttons
// that leave the focus alone, the French message boxes, the clock texts.

#include "windowtest.h"

#include "clock.h"
#include "dialogs.h"

#include <QClipboard>
#include <QSignalSpy>

using namespace cardstore;

// Two kinds of test share this class: the field, box and text tests build their own TFieldEdit or
// call the function directly, while the list and tool button tests drive the window that
// TWindowTest supplies, after reset() has put a table and a selected line into it. Qt Test runs
// each slot ending in _data first, then its partner once per row, so the columns added there must
// match the names and types fetched with QFETCH.
class TestControls : public TWindowTest {
    Q_OBJECT

private slots:

    void fieldChangeIsSynchronousAndOnlyOnChange();
    void fieldTyping_data();
    void fieldTyping();

    void listClick_data();
    void listClick();
    void lineTextReplacedKeepsSelection();
    void toolButtonsLeaveFocus();

    void confirmation_data();
    void confirmation();
    void information();

    void clockText_data();
    void clockText();
    void dateLineText_data();
    void dateLineText();

private:
    std::unique_ptr<TCardTable> makeFixture() const override
    {
        auto table = NewTable();
        for (int n : {1, 2, 3, 4, 5})
            table->card(n) = MakeCard({{cfNom, qPrintable(QStringLiteral("Nom%1").arg(n))}});
        return table;
    }
};

void TestControls::fieldChangeIsSynchronousAndOnlyOnChange()
{
    TFieldEdit edit;
    edit.setByteLimit(5);
    QStringList heard;
    // Sender and receiver live in one thread, so the connection is direct and the lambda runs
    // inside the call that changes the text. No event loop runs before the checks; a queued signal
    // would fail them.
    connect(&edit, &QLineEdit::textChanged, &edit, [&heard](const QString &text) { heard << text; });

    edit.assignText(QStringLiteral("abc"));
    QCOMPARE(heard, QStringList{QStringLiteral("abc")}); // before the assignment returned
    edit.assignText(QStringLiteral("abc"));
    edit.setText(QStringLiteral("abc"));
    QCOMPARE(heard.size(), 1);
    edit.assignText(QString());
    // A null QString compares equal to an empty one, so this row of texts holds whichever of the
    // two the signal carries.
    QCOMPARE(heard, (QStringList{QStringLiteral("abc"), QString()}));

    // A keystroke refused at the limit changes nothing, so nothing is heard.
    edit.assignText(QStringLiteral("abcde"));
    // "abcde" already fills the five bytes, so there is no room for the x.
    QTest::keyClick(&edit, Qt::Key_X);
    QCOMPARE(edit.text(), QStringLiteral("abcde"));
    QCOMPARE(heard, (QStringList{QStringLiteral("abc"), QString(), QStringLiteral("abcde")}));
}

void TestControls::fieldTyping_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<int>("selectFrom"); // -1: cursor at the end
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("action"); // type:..., paste:..., backspace
    QTest::addColumn<QString>("expected");

    // 22 characters, two more than the limit of 20 used with it: the limit holds back typing and
    // pasting, not text assigned by the program.
    const QString grouped = QStringLiteral("12 34 56 78 90 12 34 5");
    QTest::newRow("typing stops at the limit") << 5 << "" << -1 << 0 << "type:abcdefg"
                                               << "abcde";
    // Two letters take four bytes; a third would make six, over the limit of five, so it is
    // refused whole and not cut in half.
    QTest::newRow("accented letters count as two bytes") << 5 << "" << -1 << 0 << "type:ééééé"
                                                         << "éé";
    QTest::newRow("assigned text shown whole") << 20 << grouped << -1 << 0 << "" << grouped;
    QTest::newRow("nothing typed into an over-long text") << 20 << grouped << -1 << 0 << "type:9" << grouped;
    // The result still has 21 characters, over the limit: a deletion must go through even when it
    // does not bring the text back under it.
    QTest::newRow("deleting from an over-long text")
        << 20 << grouped << -1 << 0 << "backspace" << QStringLiteral("12 34 56 78 90 12 34 ");
    QTest::newRow("deleting a selection from an over-long text")
        << 20 << grouped << 0 << 3 << "backspace" << QStringLiteral("34 56 78 90 12 34 5");
    // "abc" leaves two of the five bytes free, so only "12" of the pasted text goes in.
    QTest::newRow("paste cut to fit") << 5 << "abc" << -1 << 0 << "paste:12345"
                                      << "abc12";
    // The selected "cd" is counted as free room: six bytes less the four that stay leaves two, and
    // "12" takes the place of "cd".
    QTest::newRow("paste over a selection cut to fit") << 6 << "abcdef" << 2 << 2 << "paste:12345"
                                                       << "ab12ef";
    QTest::newRow("paste that fits") << 6 << "ab" << -1 << 0 << "paste:1234"
                                     << "ab1234";
}

void TestControls::fieldTyping()
{
    QFETCH(int, limit);
    QFETCH(QString, assigned);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, action);
    QFETCH(QString, expected);

    TFieldEdit edit;
    edit.setByteLimit(limit);
    edit.assignText(assigned);
    // Checked before the action, so that a text cut by the assignment is not mistaken for a fault
    // in the typing.
    QCOMPARE(edit.text(), assigned);
    if (selectFrom >= 0)
        edit.setSelection(selectFrom, selectLength);
    else
        edit.end(false);

    if (action.startsWith(QLatin1String("type:"))) {
        Type(&edit, action.mid(5));
    } else if (action.startsWith(QLatin1String("paste:"))) {
        // This replaces what the clipboard held, and the paste then goes through the real Ctrl+V
        // key path.
        QGuiApplication::clipboard()->setText(action.mid(6));
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    } else if (action == QLatin1String("backspace")) {
        QTest::keyClick(&edit, Qt::Key_Backspace);
    }
    QCOMPARE(edit.text(), expected);
}

void TestControls::listClick_data()
{
    QTest::addColumn<int>("startLine");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicks"); // times ListBox1Click ran
    QTest::addColumn<int>("endLine");

    QTest::newRow("mouse on another line") << 1 << "click:3" << 1 << 3;
    // A click on the line already selected changes no selection but still counts, so the signal
    // cannot rest on selection changes alone.
    QTest::newRow("mouse on the selected line") << 2 << "click:2" << 1 << 2;
    QTest::newRow("Ctrl+mouse on the selected line") << 2 << "ctrlclick:2" << 1 << 2;
    QTest::newRow("right button on another line") << 1 << "rightclick:3" << 0 << 1;
    QTest::newRow("right button on the selected line") << 2 << "rightclick:2" << 0 << 2;
    QTest::newRow("middle button on another line") << 1 << "middleclick:3" << 0 << 1;
    QTest::newRow("right double click on another line") << 1 << "rightdoubleclick:3" << 0 << 1;
    QTest::newRow("Down key") << 1 << "key:down" << 1 << 2;
    QTest::newRow("Up key") << 3 << "key:up" << 1 << 2;
    QTest::newRow("move down command") << 1 << "button:SpeedButton9" << 0 << 2;
    QTest::newRow("search hit") << 0 << "search:nom5" << 0 << 4;
}

// The list's click event, seen through what ListBox1Click does: it shows the
// current card and puts the focus in the Nom box.
void TestControls::listClick()
{
    QFETCH(int, startLine);
    QFETCH(QString, action);
    QFETCH(int, clicks);
    QFETCH(int, endLine);

    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), startLine);
    QCOMPARE(SelectedLine(list), startLine);

    // Attached after reset(), so that the selection made while setting up is not counted.
    QSignalSpy userClicks(list, &TListBox::userClicked);
    // The focus starts outside the Nom box; otherwise finding it there at the end would prove
    // nothing about the click.
    LineEdit(w, "EdRech")->setFocus();

    const QString verb = action.section(QLatin1Char(':'), 0, 0);
    const QString what = action.section(QLatin1Char(':'), 1);
    if (verb == QLatin1String("click"))
        ClickLine(list, what.toInt());
    else if (verb == QLatin1String("ctrlclick"))
        ClickLine(list, what.toInt(), Qt::ControlModifier);
    else if (verb == QLatin1String("rightclick"))
        ClickLine(list, what.toInt(), Qt::NoModifier, Qt::RightButton);
    else if (verb == QLatin1String("middleclick"))
        ClickLine(list, what.toInt(), Qt::NoModifier, Qt::MiddleButton);
    else if (verb == QLatin1String("rightdoubleclick")) {
        QListWidgetItem *item = list->item(what.toInt());
        // visualItemRect() gives viewport coordinates, so the event goes to the viewport and not
        // to the list itself.
        QTest::mouseDClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                           list->visualItemRect(item).center());
    } else if (verb == QLatin1String("key"))
        QTest::keyClick(list, what == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Up);
    else if (verb == QLatin1String("button"))
        Button(w, qPrintable(what))->click();
    else if (verb == QLatin1String("search")) {
        TypeOver(LineEdit(w, "EdRech"), what);
        Button(w, "SpeedButton8")->click();
    }

    QCOMPARE(userClicks.size(), clicks);
    QCOMPARE(SelectedLine(list), endLine);
    if (clicks > 0) {
        QCOMPARE(FieldEdit(w, cfNom)->text(), QStringLiteral("Nom%1").arg(endLine + 1));
        QCOMPARE(LineEdit(w, "Edit1")->text(), QString::number(endLine + 1));
        QCOMPARE(QApplication::focusWidget(), FieldEdit(w, cfNom));
    } else {
        // With no user click the focus must stay out of the Nom box, or a search or a move command
        // would pull the user away from where they were.
        QVERIFY(QApplication::focusWidget() != FieldEdit(w, cfNom));
    }
}

void TestControls::lineTextReplacedKeepsSelection()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    reset(fixture(), 3);
    QSignalSpy userClicks(list, &TListBox::userClicked);

    list->item(3)->setText(QStringLiteral("Autre texte"));
    QCOMPARE(SelectedLine(list), 3);
    // Typing a Prenom rebuilds the line from card 4, giving "Nom4 Jo". The text set by hand is
    // overwritten, and neither change of text may move the selection or count as a click.
    Type(FieldEdit(w, cfPrenom), QStringLiteral("Jo"));
    QCOMPARE(SelectedLine(list), 3);
    QCOMPARE(LineText(list, 3), QStringLiteral("Nom4 Jo"));
    QCOMPARE(userClicks.size(), 0);
}

void TestControls::toolButtonsLeaveFocus()
{
    TWdMain *w = window();
    reset(fixture(), 0);
    // Given no answers, it serves to record any box that a button opens; the last check expects
    // none.
    TBoxAnswerer answerer;
    TFieldEdit *tel = FieldEdit(w, cfTel1);
    tel->setFocus();
    QCOMPARE(QApplication::focusWidget(), tel);

    // Buttons that neither ask nor move the focus on purpose.
    for (const char *name :
         {"SpeedButton11", "SpeedButton12", "SpeedButton13", "SpeedButton14", "SpeedButton10", "SpeedButton9",
          "SpeedButton5", "SpeedButton3", "SpeedButton6"}) {
        QToolButton *button = Button(w, name);
        // A disabled button would ignore the click and leave the focus alone, passing the next
        // check for the wrong reason.
        QVERIFY2(button->isEnabled(), name);
        // A real mouse press is needed, since click() does not go through the mouse handling that
        // can give a button the focus. There is no reset between buttons, so each click acts on
        // the state left by the one before.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(QApplication::focusWidget() == tel, name);
    }
    QCOMPARE(answerer.texts(), QStringList());
}

void TestControls::confirmation_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");

    // The answers are stored as int, so the test casts the result before comparing. Return gives
    // the default, Yes; Escape and closing the box both count as No, never as Ignore.
    QTest::newRow("Return") << "<Return>" << int(TAnswer::Yes);
    QTest::newRow("Oui") << "&Oui" << int(TAnswer::Yes);
    QTest::newRow("Non") << "&Non" << int(TAnswer::No);
    QTest::newRow("Ignorer") << "&Ignorer" << int(TAnswer::Ignore);
    QTest::newRow("Escape") << "<Escape>" << int(TAnswer::No);
    QTest::newRow("closed") << "<close>" << int(TAnswer::No);
}

void TestControls::confirmation()
{
    QFETCH(QString, action);
    QFETCH(int, answer);

    // Set up before the question, because the call returns only once the box has been answered.
    TBoxAnswerer answers({action});
    const TAnswer given = AskConfirmation(window(), QStringLiteral(" Question ? "));
    QCOMPARE(int(given), answer);
    QCOMPARE(answers.titles(), QStringList{QStringLiteral("Pavix")});
    // value(0) gives an empty list if no box was recorded, so the comparison fails instead of
    // reading out of range. Sorting removes the platform's own button order.
    QStringList buttons = answers.buttons().value(0);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Ignorer", "&Non", "&Oui"}));
}

void TestControls::information()
{
    for (const QString &action :
         {QStringLiteral("OK"), QStringLiteral("<Return>"), QStringLiteral("<Escape>")}) {
        TBoxAnswerer answers({action});
        ShowInformation(window(), QStringLiteral(" Avis. "));
        QCOMPARE(answers.titles(), QStringList{QStringLiteral("Pavix")});
        QCOMPARE(answers.buttons(), QList<QStringList>{QStringList{"OK"}});
    }
}

void TestControls::clockText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("expected");

    QTest::newRow("French afternoon") << QLocale(QLocale::French) << QTime(14, 3, 27) << "14:03:27";
    // Hours keep two digits, so midnight reads 00 and not 0 or 24.
    QTest::newRow("French midnight") << QLocale(QLocale::French) << QTime(0, 0, 5) << "00:00:05";
    QTest::newRow("German") << QLocale(QLocale::German) << QTime(9, 30, 0) << "09:30:00";
}

void TestControls::clockText()
{
    QFETCH(QLocale, locale);
    QFETCH(QTime, time);
    QFETCH(QString, expected);
    QCOMPARE(ClockText(time, locale), expected);
}

void TestControls::dateLineText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Wednesday") << QDate(2024, 1, 3) << "Mecredi  03/01/2024";
    QTest::newRow("Saturday") << QDate(2024, 1, 6) << "Samedi  06/01/2024";
    // Qt numbers the days from Monday as 1 to Sunday as 7, so this row and the next cover both
    // ends of the range.
    QTest::newRow("Sunday") << QDate(2024, 1, 7) << "Dimanche  07/01/2024";
    QTest::newRow("Monday") << QDate(2024, 1, 8) << "Lundi  08/01/2024";
}

void TestControls::dateLineText()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    // The locale is fixed so that the result does not depend on the machine's settings.
    QCOMPARE(DateLineText(date, QLocale(QLocale::French)), expected);
}

QTEST_MAIN(TestControls)
#include "test_controls.moc"
