// The window as designed: every control's place, look, texts and states
// before the window is first shown, the menus, the tab order, the frame and
// the pictures.

#include "support.h"

#include "card.h"
#include "fieldedit.h"
#include "listbox.h"
#include "panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>

namespace {

// One field's line in the right panel. The caption panel Pn and the edit box Ed share the top;
// their left edges, their height and the caption's width are the same in the 13 rows and are
// written once, in controls_data().
struct TFieldRow {
    const char *caption;
    int top;
    const char *labelColour;
    int editWidth;
    const char *editColour;
};

// The index is the field number less one, in the order cardstore::FieldCapacity() counts, so
// reordering the rows shifts the expected limits too. Rows lie 31 pixels apart within a colour and
// 39 where the colour changes: 10, 41, 72, then 111. The loops below count to a literal 13 and
// have to change along with the table.
const TFieldRow FieldRows[] = {
    {"Désignation", 10, "#82FFC0", 570, "#C1FFE0"},   {"Commentaire", 41, "#82FFC0", 570, "#C1FFE0"},
    {"Catégorie", 72, "#82FFC0", 380, "#C1FFE0"},     {"Nom", 111, "#00FF00", 380, "#B3FFB3"},
    {"Prénom", 142, "#00FF00", 380, "#B3FFB3"},       {"Rue", 181, "#FFFF00", 570, "#FFFFB7"},
    {"Ville & Pays", 212, "#FFFF00", 570, "#FFFFB7"}, {"Téléphone 1", 251, "#A3BBD6", 250, "#C2D2E4"},
    {"Téléphone 2", 282, "#A3BBD6", 250, "#C2D2E4"},  {"Téléphone 3", 313, "#A3BBD6", 250, "#C2D2E4"},
    {"Téléphone 4", 344, "#A3BBD6", 250, "#C2D2E4"},  {"Mail 1", 383, "#FFA851", 380, "#FFD5AA"},
    {"Mail 2", 414, "#FFA851", 380, "#FFD5AA"},
};

// The row counts from zero, the object names from one with two digits: row 0 with "Pn" gives
// "Pn01", row 12 gives "Pn13".
QString FieldName(const char *prefix, int row) { return QString::asprintf("%s%02d", prefix, row + 1); }

// QTest::newRow() takes a const char pointer. The returned array lives until the end of the
// statement, which is long enough because newRow() copies the tag. The test functions turn the tag
// back with fromUtf8(), so both ends have to stay UTF-8.
QByteArray Tag(const QString &name) { return name.toUtf8(); }

// Where QGroupBox puts the area inside its frame and title.
const QPoint GroupInnerOrigin(2, 18);

// Gives the text of a control through whichever accessor its class has, so that texts() can
// compare panels, labels, edits, buttons and the group in one way. The QAbstractButton case serves
// both the check boxes and the tool buttons, and the QLineEdit case takes in TFieldEdit.
QString ShownText(const QWidget *widget)
{
    if (auto *panel = qobject_cast<const TPanel *>(widget))
        return panel->caption();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    // A marker instead of an empty string: many rows expect "", and a control of a class not
    // handled above would otherwise pass them.
    return QStringLiteral("<no text>");
}

// The controls with the 19 pixel font. fonts_data() makes a row of each and noOtherFonts() exempts
// them from its sweep, so a control given this font has to be added here for both tests to agree.
const QStringList LargeFont = {
    "Pn01", "Pn02", "Pn03", "Pn04", "Pn05",   "Pn06",   "Pn07",   "Pn08",         "Pn09",
    "Pn10", "Pn11", "Pn12", "Pn13", "EdRech", "Panel5", "Panel9", "SpeedButton8",
};

} // namespace

// Most of the tests read one shared window that is built once and not shown, so they must not
// change it: a later test would see the change. In the data-driven pairs the _data slot fills the
// rows and, but for the menus, the row's tag is the object name of the control to look up.
class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void controls_data();
    void controls();
    void panels_data();
    void panels();
    void editColours_data();
    void editColours();
    void noOtherColours();
    void texts_data();
    void texts();
    void limits_data();
    void limits();
    void fonts_data();
    void fonts();
    void noOtherFonts();
    void states_data();
    void states();
    void cursors_data();
    void cursors();
    void toolTips();
    void toolButtonsTakeNoFocus();
    void tabOrder();
    void menuBar();
    void menuItems_data();
    void menuItems();
    void listBox();
    void frame();
    void shownWindow();
    void pictures_data();
    void pictures();
    void icon();

private:
    // Searches the whole tree below the window, not just direct children, and gives null for an
    // unknown name. Callers check the result before using it, so a renamed control fails its own
    // row instead of crashing the run.
    QWidget *control(const QString &name) const;

    // Declared before the window so that the default destruction, which runs in reverse, also ends
    // the window first, as cleanupTestCase() does.
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
};

void TestLayout::initTestCase()
{
    // Has to come before the window, so that it is already in place while the window's constructor
    // runs.
    m_cwd = std::make_unique<TTempCwd>();
    m_window = std::make_unique<TWdMain>();
}

void TestLayout::cleanupTestCase()
{
    // The reverse of the set-up: the window goes while the object it was built under still exists.
    m_window.reset();
    m_cwd.reset();
}

QWidget *TestLayout::control(const QString &name) const { return m_window->findChild<QWidget *>(name); }

void TestLayout::controls_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QRect>("geometry");

    // Positions are relative to the parent named in the row, as QWidget::geometry() reports them,
    // not to the window.
    auto row = [](const char *name, const char *parent, const char *kind, int x, int y, int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QByteArray(kind) << QRect(x, y, w, h);
    };
    // The two panels fill the client area side by side: 310 + 724 = 1034 wide and 484 high, the
    // size that frame() and shownWindow() expect.
    row("Panel1", "centralWidget", "TPanel", 0, 0, 310, 484);
    row("Panel2", "centralWidget", "TPanel", 310, 0, 724, 484);

    row("Label1", "Panel1", "QLabel", 12, 12, 34, 15);
    row("Edit1", "Panel1", "QLineEdit", 48, 8, 32, 23);
    row("Label2", "Panel1", "QLabel", 88, 13, 38, 15);
    row("Edit2", "Panel1", "QLineEdit", 128, 9, 32, 23);
    row("Label5", "Panel1", "QLabel", 168, 13, 31, 15);
    row("Edit3", "Panel1", "QLineEdit", 203, 9, 32, 23);
    row("Label3", "Panel1", "QLabel", 243, 12, 24, 15);
    row("Panel3", "Panel1", "TPanel", 273, 8, 25, 23);
    row("ListBox1", "Panel1", "TListBox", 10, 35, 290, 439);

    // Row 3, for example, gives Pn04 at (10, 111), 130 by 27, and Ed04 at (144, 111), 380 by 27.
    // The caption ends at 140, which leaves a gap of 4 pixels before the edit.
    for (int i = 0; i < 13; ++i) {
        const TFieldRow &f = FieldRows[i];
        QTest::newRow(Tag(FieldName("Pn", i)))
            << "Panel2" << QByteArray("TPanel") << QRect(10, f.top, 130, 27);
        QTest::newRow(Tag(FieldName("Ed", i)))
            << "Panel2" << QByteArray("TFieldEdit") << QRect(144, f.top, f.editWidth, 27);
    }

    row("CheckBox1", "Panel2", "QCheckBox", 528, 115, 66, 19);
    row("SpeedButton1", "Panel2", "QToolButton", 644, 109, 32, 30);
    // These four stand beside the Téléphone rows, each two pixels below the top of its edit: 253
    // against 251, 284 against 282. The edits end at 144 + 250 = 394, four pixels before the
    // buttons.
    row("SpeedButton11", "Panel2", "QToolButton", 398, 253, 23, 22);
    row("SpeedButton12", "Panel2", "QToolButton", 398, 284, 23, 22);
    row("SpeedButton13", "Panel2", "QToolButton", 398, 315, 23, 22);
    row("SpeedButton14", "Panel2", "QToolButton", 398, 346, 23, 22);
    row("GroupBox1", "Panel2", "QGroupBox", 436, 250, 266, 120);
    row("Panel5", "Panel2", "TPanel", 532, 383, 180, 25);
    row("Panel9", "Panel2", "TPanel", 532, 415, 180, 25);
    row("SpeedButton8", "Panel2", "QToolButton", 10, 447, 110, 29);
    row("EdRech", "Panel2", "QLineEdit", 122, 447, 226, 29);
    row("Label4", "Panel2", "QLabel", 356, 454, 76, 15);
    row("Panel6", "Panel2", "TPanel", 438, 447, 84, 29);

    // Inside the group: positions in its inner area.
    row("Panel7", "GroupBox1", "TPanel", 8, 0, 82, 66);
    // The parent is now Panel7, so the position counts from that panel's corner and takes no
    // correction for the group's frame.
    row("SpeedButton2", "Panel7", "QToolButton", 6, 6, 70, 26);
    row("SpeedButton4", "Panel7", "QToolButton", 6, 34, 70, 26);
    row("Panel8", "GroupBox1", "TPanel", 94, 0, 68, 66);
    row("SpeedButton3", "Panel8", "QToolButton", 6, 6, 56, 26);
    row("SpeedButton5", "Panel8", "QToolButton", 6, 34, 28, 26);
    row("SpeedButton9", "Panel8", "QToolButton", 36, 34, 26, 26);
    row("Panel4", "GroupBox1", "TPanel", 168, 0, 88, 66);
    row("SpeedButton6", "Panel4", "QToolButton", 6, 6, 76, 26);
    row("SpeedButton7", "Panel4", "QToolButton", 6, 34, 58, 26);
    row("CheckBox4", "Panel4", "QCheckBox", 68, 40, 18, 19);
    row("SpeedButton10", "GroupBox1", "QToolButton", 16, 72, 232, 22);
}

void TestLayout::controls()
{
    QFETCH(QString, parent);
    QFETCH(QByteArray, kind);
    QFETCH(QRect, geometry);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    // inherits() accepts subclasses too, so a row naming a base class passes for a derived
    // control. On failure the message shows the class actually found.
    QVERIFY2(widget->inherits(kind.constData()), widget->metaObject()->className());
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // Only direct children of the group are shifted. Panel7 is listed at (8, 0) and expected at
    // (10, 18), while SpeedButton2 inside it keeps its (6, 6).
    if (parent == QLatin1String("GroupBox1"))
        geometry.translate(GroupInnerOrigin);
    QCOMPARE(widget->geometry(), geometry);
}

void TestLayout::panels_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("border");

    // Plain int copies of the enumerators: a value streamed into a test row must have exactly the
    // type its column was declared with.
    const int none = TPanel::bvNone, lowered = TPanel::bvLowered, raised = TPanel::bvRaised;
    QTest::newRow("Panel1") << "#4FA7FF" << raised << lowered << 0;
    QTest::newRow("Panel2") << "#86A7B0" << raised << lowered << 0;
    QTest::newRow("Panel3") << "#FF0000" << raised << none << 0;
    // The caption panels are the only ones with a border width and with no outer bevel; their
    // colour comes from the same table row as the edit beside them.
    for (int i = 0; i < 13; ++i)
        QTest::newRow(Tag(FieldName("Pn", i))) << FieldRows[i].labelColour << none << lowered << 1;
    QTest::newRow("Panel5") << "#A2BAC1" << lowered << lowered << 0;
    QTest::newRow("Panel9") << "#A2BAC1" << lowered << lowered << 0;
    QTest::newRow("Panel6") << "#ADC2C9" << raised << lowered << 0;
    // No colour of their own: the right panel shows through.
    QTest::newRow("Panel7") << "" << raised << lowered << 0;
    QTest::newRow("Panel8") << "" << raised << lowered << 0;
    QTest::newRow("Panel4") << "" << raised << lowered << 0;
}

void TestLayout::panels()
{
    QFETCH(QString, colour);
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, border);

    auto *panel = qobject_cast<TPanel *>(control(QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(panel);
    // An empty string in the row stands for a panel without a colour, which is expected to report
    // an invalid QColor rather than, say, black.
    QCOMPARE(panel->color(), colour.isEmpty() ? QColor() : QColor(colour));
    QCOMPARE(panel->bevelOuter(), outer);
    QCOMPARE(panel->bevelInner(), inner);
    QCOMPARE(panel->borderWidth(), border);
    QCOMPARE(panel->focusPolicy(), Qt::NoFocus);
}

void TestLayout::editColours_data()
{
    QTest::addColumn<QString>("colour");

    QTest::newRow("Edit1") << "#CCD9DD";
    QTest::newRow("Edit2") << "#CCD9DD";
    QTest::newRow("Edit3") << "#CCD9DD";
    QTest::newRow("ListBox1") << "#CCD9DD";
    // Uses the edit's own paler shade, not the caption's: Ed01 expects #C1FFE0 where Pn01 expects
    // #82FFC0.
    for (int i = 0; i < 13; ++i)
        QTest::newRow(Tag(FieldName("Ed", i))) << FieldRows[i].editColour;
    QTest::newRow("EdRech") << "#A3BBC2";
}

void TestLayout::editColours()
{
    QFETCH(QString, colour);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    // A palette keeps a separate colour for each group, so a colour set for the active group alone
    // would be lost when the window loses the focus or the control is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(widget->palette().color(group, QPalette::Base), QColor(colour));
}

// The counterpart of editColours(): it sweeps all descendants to show that no other named control
// was given a palette. The coloured panels are not exempt, so their colour has to come from
// TPanel's own property and not from the palette.
void TestLayout::noOtherColours()
{
    QStringList coloured = {"Edit1", "Edit2", "Edit3", "ListBox1", "EdRech"};
    for (int i = 0; i < 13; ++i)
        coloured << FieldName("Ed", i);

    const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString name = widget->objectName();
        // Qt's own parts of the list and the edit boxes are theirs to paint.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || coloured.contains(name))
            continue;
        // Qt sets this attribute on a widget given a palette of its own, not on one that merely
        // inherits its parent's, so inherited colours do not trip the check.
        QVERIFY2(!widget->testAttribute(Qt::WA_SetPalette), qPrintable(widget->objectName()));
        QVERIFY2(!widget->autoFillBackground(), qPrintable(widget->objectName()));
    }
}

void TestLayout::texts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("Label1") << "Lignes";
    QTest::newRow("Edit1") << "0";
    QTest::newRow("Label2") << "Occup.";
    QTest::newRow("Edit2") << "999";
    QTest::newRow("Label5") << "Libres";
    QTest::newRow("Edit3") << "0";
    QTest::newRow("Label3") << "Data";
    for (const char *panel :
         {"Panel1", "Panel2", "Panel3", "Panel4", "Panel5", "Panel6", "Panel7", "Panel8", "Panel9"})
        QTest::newRow(panel) << "";
    for (int i = 0; i < 13; ++i) {
        QTest::newRow(Tag(FieldName("Pn", i))) << QString::fromUtf8(FieldRows[i].caption);
        QTest::newRow(Tag(FieldName("Ed", i))) << "";
    }
    QTest::newRow("CheckBox1") << "Maj/Min";
    QTest::newRow("CheckBox4") << "";
    QTest::newRow("SpeedButton1") << "";
    QTest::newRow("SpeedButton2") << "Effacer";
    QTest::newRow("SpeedButton3") << "Inserrer";
    QTest::newRow("SpeedButton4") << "Supprimer";
    QTest::newRow("SpeedButton5") << "";
    QTest::newRow("SpeedButton6") << "Copier";
    QTest::newRow("SpeedButton7") << "Coller";
    QTest::newRow("SpeedButton8") << "Recherche";
    QTest::newRow("SpeedButton9") << "";
    QTest::newRow("SpeedButton10") << "Annuler les modifications";
    for (const char *button : {"SpeedButton11", "SpeedButton12", "SpeedButton13", "SpeedButton14"})
        QTest::newRow(button) << "Es";
    QTest::newRow("GroupBox1") << "Fiche courante";
    QTest::newRow("EdRech") << "";
    QTest::newRow("Label4") << "Champ trouvé";
}

void TestLayout::texts()
{
    QFETCH(QString, text);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(ShownText(widget), text);
}

// A limit of 0 marks an edit without a byte limit. EdRech is the one such row, and limits() then
// requires it not to be a TFieldEdit at all.
void TestLayout::limits_data()
{
    QTest::addColumn<int>("limit");

    // FieldCapacity() counts fields from one, hence i + 1: Ed01 is checked against
    // FieldCapacity(1) and Ed13 against FieldCapacity(13).
    for (int i = 0; i < 13; ++i)
        QTest::newRow(Tag(FieldName("Ed", i))) << cardstore::FieldCapacity(i + 1);
    QTest::newRow("EdRech") << 0;
}

void TestLayout::limits()
{
    QFETCH(int, limit);

    auto *edit = qobject_cast<QLineEdit *>(control(QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(edit);
    // The limit applies to typing only: QLineEdit's own one is left alone.
    QCOMPARE(edit->maxLength(), 32767);
    if (limit > 0) {
        auto *field = qobject_cast<TFieldEdit *>(edit);
        QVERIFY(field);
        QCOMPARE(field->byteLimit(), limit);
    } else {
        QVERIFY(!qobject_cast<TFieldEdit *>(edit));
    }
}

void TestLayout::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("italic");

    const QString times = QStringLiteral("Times New Roman");
    // The third column is true for SpeedButton8 alone, the one italic control.
    for (const QString &name : LargeFont)
        QTest::newRow(Tag(name)) << times << 19 << (name == QLatin1String("SpeedButton8"));
    for (int i = 0; i < 13; ++i)
        QTest::newRow(Tag(FieldName("Ed", i))) << times << 16 << false;
    // The GUI font of every other control, inherited from the window.
    for (const char *name :
         {"Label1", "Edit1", "ListBox1", "CheckBox1", "SpeedButton2", "GroupBox1", "Label4"})
        QTest::newRow(name) << "Arial" << 11 << false;
}

void TestLayout::fonts()
{
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QFETCH(bool, italic);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    const QFont font = widget->font();
    // family() returns the name that was asked for, not the font the system substituted, so the
    // test does not need these fonts installed.
    QCOMPARE(font.family(), family);
    // pixelSize() is -1 for a font sized in points, so this also proves that the size was set in
    // pixels and does not vary with the screen's resolution.
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.italic(), italic);
    QCOMPARE(font.bold(), false);
}

// fonts() samples only some of the controls that keep the window's font; this sweep covers the
// rest by showing that none of them was given a font of its own.
void TestLayout::noOtherFonts()
{
    QStringList ownFont = LargeFont;
    for (int i = 0; i < 13; ++i)
        ownFont << FieldName("Ed", i);

    const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        // WA_SetFont is set by a font assigned to the widget itself; one passed down from the
        // parent leaves it clear. Unnamed helper widgets are checked as well, unlike in
        // noOtherColours().
        if (!ownFont.contains(widget->objectName()))
            QVERIFY2(!widget->testAttribute(Qt::WA_SetFont), qPrintable(widget->objectName()));
    }
}

// What the state column means depends on the control: read-only or editable for an edit, ticked or
// not for a check box. The buttons leave it empty, since states() compares only their enabled
// flag.
void TestLayout::states_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("state");

    QTest::newRow("Edit1") << true << "read-only";
    QTest::newRow("Edit2") << true << "read-only";
    QTest::newRow("Edit3") << true << "read-only";
    for (int i = 0; i < 13; ++i)
        QTest::newRow(Tag(FieldName("Ed", i))) << true << "editable";
    QTest::newRow("EdRech") << true << "editable";
    QTest::newRow("CheckBox1") << true << "ticked";
    QTest::newRow("CheckBox4") << false << "not ticked";
    // Of the fourteen buttons only SpeedButton7 starts disabled, as does CheckBox4 beside it in
    // Panel4.
    for (int n = 1; n <= 14; ++n)
        QTest::newRow(qPrintable(QStringLiteral("SpeedButton%1").arg(n))) << (n != 7) << "";
}

void TestLayout::states()
{
    QFETCH(bool, enabled);
    QFETCH(QString, state);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(widget->isEnabled(), enabled);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->isReadOnly() ? QStringLiteral("read-only") : QStringLiteral("editable"), state);
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        QCOMPARE(box->isChecked() ? QStringLiteral("ticked") : QStringLiteral("not ticked"), state);
}

void TestLayout::cursors_data()
{
    QTest::addColumn<int>("shape");

    // QWidget::cursor() falls back to the parent's cursor when the widget has none of its own.
    // Panel2 has the hand, so a child such as Label4 reports the arrow only if that was set on it;
    // the arrow rows catch one left out.
    const int hand = Qt::PointingHandCursor, arrow = Qt::ArrowCursor;
    for (const char *name :
         {"Panel2", "ListBox1", "SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4",
          "SpeedButton5", "SpeedButton6", "SpeedButton7", "SpeedButton8", "SpeedButton9", "SpeedButton11",
          "SpeedButton12", "SpeedButton13", "SpeedButton14", "EdRech", "CheckBox4"})
        QTest::newRow(name) << hand;
    for (int i = 0; i < 13; ++i) {
        QTest::newRow(Tag(FieldName("Ed", i))) << hand;
        QTest::newRow(Tag(FieldName("Pn", i))) << arrow;
    }
    // The right panel's hand is its own, not its children's.
    for (const char *name : {"Panel1", "CheckBox1", "GroupBox1", "Panel4", "Panel5", "Panel6", "Panel7",
                             "Panel8", "Panel9", "SpeedButton10", "Label4"})
        QTest::newRow(name) << arrow;
}

void TestLayout::cursors()
{
    QFETCH(int, shape);

    QWidget *widget = control(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(widget);
    QCOMPARE(int(widget->cursor().shape()), shape);
}

// A name not in the map yields an empty string, so the one comparison in the loop checks both that
// the six hints are right and that no other widget has one. The spaces around the texts are part
// of what is compared.
void TestLayout::toolTips()
{
    const QMap<QString, QString> hints = {
        {"SpeedButton1", " Sauver "},          {"SpeedButton2", " Effacer fiche "},
        {"SpeedButton4", " Supprimer fiche "}, {"SpeedButton3", " Inserrer fiche vide "},
        {"SpeedButton5", " Monter fiche "},    {"SpeedButton9", " Descendre fiche "},
    };
    QCOMPARE(m_window->toolTip(), QString());
    const QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    int found = 0;
    for (QWidget *widget : widgets) {
        const QString expected = hints.value(widget->objectName());
        QCOMPARE(widget->toolTip(), expected);
        if (!expected.isEmpty())
            ++found;
    }
    // A control missing from the window would simply not be met in the loop; the count of 6 makes
    // that a failure.
    QCOMPARE(found, hints.size());
}

void TestLayout::toolButtonsTakeNoFocus()
{
    // The name filter leaves out tool buttons that Qt creates for itself, such as the menu bar's
    // extension button.
    const QList<QToolButton *> buttons =
        m_window->findChildren<QToolButton *>(QRegularExpression("^SpeedButton"));
    // Guards the loop below, which would pass without checking anything if the pattern matched
    // nothing.
    QCOMPARE(buttons.size(), 14);
    for (QToolButton *button : buttons)
        QVERIFY2(button->focusPolicy() == Qt::NoFocus, qPrintable(button->objectName()));
}

void TestLayout::tabOrder()
{
    // CheckBox4 belongs here although it is disabled, because the walk looks at the focus policy
    // and not at the enabled state. It comes before CheckBox1, against the order of their
    // positions on the panel.
    QStringList expected = {"ListBox1", "Edit1", "Edit2", "Edit3"};
    for (int i = 0; i < 13; ++i)
        expected << FieldName("Ed", i);
    expected << "EdRech"
             << "CheckBox4"
             << "CheckBox1";

    // One full turn of the focus chain from the list; whatever does not take
    // the focus by Tab is never visited.
    QWidget *first = control(QStringLiteral("ListBox1"));
    QVERIFY(first);
    QStringList visited;
    QWidget *widget = first;
    do {
        // TabFocus is a single bit that StrongFocus and WheelFocus also contain, hence the mask
        // and not an equality. Controls with NoFocus or ClickFocus are passed over.
        if (widget->focusPolicy() & Qt::TabFocus)
            visited << widget->objectName();
        // The chain is a ring through the widgets of the window, so the walk ends on reaching the
        // list again. Testing at the end of the loop lets the list itself be recorded first.
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    QCOMPARE(visited, expected);
}

void TestLayout::menuBar()
{
    QMenuBar *bar = m_window->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("MainMenu1"));
    QStringList menus;
    QStringList titles;
    for (QAction *action : bar->actions()) {
        // Must precede the two lines below, which use the menu: QVERIFY leaves the test function
        // if an entry opens none.
        QVERIFY(action->menu());
        menus << action->menu()->objectName();
        titles << action->text();
    }
    // The lists are in the order shown on the bar, which the numbers in the object names do not
    // follow.
    QCOMPARE(menus, QStringList({"MenuItem1", "MenuItem14", "MenuItem7", "MenuItem5"}));
    QCOMPARE(titles, QStringList({"&Fichier", QString::fromUtf8("É&dition"), "&Export", "&Import"}));
}

// The four lists of a row run in parallel, one position for each menu entry, and must have equal
// lengths because menuItems() reads them with one index. The tag is only a label here; the menu is
// found through the first column.
void TestLayout::menuItems_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("Fichier") << "MenuItem1"
                             << QStringList({"MenuItem13", "MenuItem3", "MenuItem4", "MenuItem23",
                                             "MenuItem24", "MenuItem11", "MenuItem20", "MenuItem26",
                                             "MenuItem2"})
                             << QStringList({"&Trouver une fiche...", "&Création du fichier de données",
                                             "&Sauver", "Revenir à la version en&registrée",
                                             "Revenir à la version &précédente", "&Imprimer...",
                                             "Étiquettes et en&veloppes...", "Carnet d'adresses en &ligne...",
                                             "&Quitter"})
                             << QList<bool>({true, true, true, true, true, true, true, true, true})
                             << QStringList({"Ctrl+Shift+F", "", "", "", "", "", "", "", ""});
    // Nothing to undo or redo before the first change: both greyed.
    QTest::newRow("Edition") << "MenuItem14"
                             << QStringList({"MenuItem15", "MenuItem16", "MenuItem22", "MenuItem21"})
                             << QStringList({"&Annuler", QString::fromUtf8("&Rétablir"),
                                             QString::fromUtf8("Fiches &supprimées..."),
                                             "Fiches en &double..."})
                             << QList<bool>({false, false, true, true})
                             << QStringList({"Ctrl+Z", "Ctrl+Y", "", "Ctrl+Shift+D"});
    // The actions are counted as they stand in the menu, and a separator is an action too, so
    // adding one to a menu needs an entry in each list.
    QTest::newRow("Export")
        << "MenuItem7" << QStringList({"MenuItem8", "MenuItem17", "MenuItem9", "MenuItem12", "MenuItem25"})
        << QStringList({"&Sauver vers fichier type \"CSV\"", "Sauver vers fichier type \"&XLSX\"",
                        "Sauver vers fichier type \"&vCard\"", "Sauver vers fichier type \"&PDF\"",
                        "Fiche en code &QR..."})
        << QList<bool>({true, true, true, true, true}) << QStringList({"", "", "", "", ""});
    QTest::newRow("Import") << "MenuItem5" << QStringList({"MenuItem6", "MenuItem10"})
                            << QStringList({"&Lire fichier type \"CSV\"", "Lire fichier type \"&vCard\""})
                            << QList<bool>({true, true}) << QStringList({"", ""});
}

void TestLayout::menuItems()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, enabled);
    QFETCH(QStringList, keys);

    auto *dropDown = m_window->findChild<QMenu *>(menu);
    QVERIFY(dropDown);
    QVERIFY(dropDown->isEnabled());
    const QList<QAction *> actions = dropDown->actions();
    // Has to come before the loop: a menu with more entries than expected would otherwise index
    // past the end of the lists.
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->objectName(), items[i]);
        QCOMPARE(actions[i]->text(), texts[i]);
        QCOMPARE(actions[i]->isEnabled(), enabled[i]);
        // An empty string makes an empty key sequence, which equals the shortcut of an action that
        // has none, so the "" entries really check that no key is assigned.
        QCOMPARE(actions[i]->shortcut(), QKeySequence(keys[i]));
    }
}

void TestLayout::listBox()
{
    auto *list = m_window->findChild<TListBox *>(QStringLiteral("ListBox1"));
    QVERIFY(list);
    // Empty because this window has not been shown, so no cards have been listed yet.
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->horizontalExtent(), 600);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
}

void TestLayout::frame()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Pavix - v1.1.2 by Ostrevan"));
    QWidget *client = m_window->centralWidget();
    QVERIFY(client);
    // Equal minimum and maximum sizes fix the client area at 1034 by 484.
    QCOMPARE(client->minimumSize(), QSize(1034, 484));
    QCOMPARE(client->maximumSize(), QSize(1034, 484));

    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // Compared with each other and not with numbers, since the outer height includes the menu bar,
    // whose height depends on the style. Qt's defaults differ from each other, so a window left
    // resizable fails.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
}

void TestLayout::shownWindow()
{
    // A window of its own: showing starts the card file, which the design
    // values checked elsewhere must not see.
    TWdMain window;
    window.show();
    // The geometry and the frame are read only after the window system has shown the window;
    // before that they may not be final.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // QRect::bottom() is the last row inside the rectangle, so the central widget starts one below
    // it. With a menu bar of 21 pixels bottom is 20, the client area starts at 21 and the window
    // is 21 + 484 = 505 high.
    const int menuBottom = window.menuBar()->geometry().bottom();
    QCOMPARE(window.centralWidget()->geometry(), QRect(0, menuBottom + 1, 1034, 484));
    QCOMPARE(window.size(), QSize(1034, menuBottom + 1 + 484));

    // Centred before it was shown, when the frame's thickness is not known
    // yet: off by that thickness at most.
    const QRect screen = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    // The larger of what the frame adds in width and in height, plus one for the rounding of the
    // integer centres. A frame 16 wider and 39 higher than the window allows a shift of 40 pixels.
    const int slack = qMax(frame.width() - window.width(), frame.height() - window.height()) + 1;
    QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= slack);
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= slack);
    window.close();
}

void TestLayout::pictures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    // The number of entries in the picture's colour table. It is 0 for an image without one, so a
    // bitmap saved again in true colour fails.
    QTest::addColumn<int>("colours");
    QTest::addColumn<QPoint>("opaque");
    QTest::addColumn<QPoint>("clear");

    // The diskette's label is in the background's silver: clear as well.
    QTest::newRow("SpeedButton1") << ":/save.bmp" << QSize(16, 15) << 256 << QPoint(1, 7) << QPoint(6, 3);
    // The opaque points of the two arrows lie at the same height from opposite edges: row 6 from
    // the top here, row 9 for the other, which is 15 - 6.
    QTest::newRow("SpeedButton5") << ":/up.bmp" << QSize(16, 16) << 16 << QPoint(7, 6) << QPoint(0, 0);
    QTest::newRow("SpeedButton9") << ":/down.bmp" << QSize(16, 16) << 16 << QPoint(7, 9) << QPoint(15, 0);
}

void TestLayout::pictures()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(int, colours);
    QFETCH(QPoint, opaque);
    QFETCH(QPoint, clear);

    // Read straight from the program's resources, so the file is checked apart from what the
    // button makes of it.
    const QImage source(file);
    QCOMPARE(source.size(), size);
    QCOMPARE(source.colorCount(), colours);

    auto *button = m_window->findChild<QToolButton *>(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(button);
    QCOMPARE(button->iconSize(), size);
    // Asked for at the picture's own size, so that no scaling blurs the pixels tested below.
    const QImage shown = button->icon().pixmap(size).toImage();
    QCOMPARE(shown.size(), size);
    // The bottom left corner is background in all three pictures: (0, 14) for the one 15 pixels
    // high, (0, 15) for the others. Alpha 0 means fully clear, 255 fully opaque.
    QCOMPARE(qAlpha(shown.pixel(0, size.height() - 1)), 0);
    QCOMPARE(qAlpha(shown.pixel(clear)), 0);
    QCOMPARE(qAlpha(shown.pixel(opaque)), 255);
}

void TestLayout::icon()
{
    const QIcon icon = m_window->windowIcon();
    // The icon must hold this size itself. QIcon would otherwise scale another one, and the exact
    // pixels below would no longer be comparable.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QImage image = icon.pixmap(QSize(32, 32)).toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    // The telephone's red body, and a key of its pad.
    QCOMPARE(image.pixel(17, 12), qRgb(0xFF, 0x00, 0x00));
    // qRgb() sets the alpha to 255, so the comparison requires the pixel to be opaque as well as
    // white.
    QCOMPARE(image.pixel(14, 16), qRgb(0xFF, 0xFF, 0xFF));
}

// Creates the QApplication before the test object runs, which the widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
