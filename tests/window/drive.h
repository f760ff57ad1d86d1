#pragma once

// Driving the started window the way a user does, and reading back what it
// shows: its controls by their form names, list lines, row colours, cards
// built for fixtures.

#include "messages.h"
#include "support.h"

#include "fieldedit.h"
#include "listbox.h"
#include "panel.h"
#include "platform.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QToolButton>

#include <initializer_list>
#include <string>
#include <utility>

// --- Controls ------------------------------------------------------------------

template<typename T>
T *Control(const QWidget *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("no control named %s", qPrintable(name));
    return found;
}

inline TFieldEdit *FieldEdit(const QWidget *window, int f)
{
    return Control<TFieldEdit>(window, QString::asprintf("Ed%02d", f));
}

inline TPanel *FieldLabel(const QWidget *window, int f)
{
    return Control<TPanel>(window, QString::asprintf("Pn%02d", f));
}

inline TListBox *List(const QWidget *window) { return Control<TListBox>(window, QStringLiteral("ListBox1")); }
inline QToolButton *Button(const QWidget *window, const char *name)
{
    return Control<QToolButton>(window, QString::fromLatin1(name));
}
inline QLineEdit *LineEdit(const QWidget *window, const char *name)
{
    return Control<QLineEdit>(window, QString::fromLatin1(name));
}
inline TPanel *Panel(const QWidget *window, const char *name)
{
    return Control<TPanel>(window, QString::fromLatin1(name));
}
inline QCheckBox *Tick(const QWidget *window, const char *name)
{
    return Control<QCheckBox>(window, QString::fromLatin1(name));
}
inline QAction *MenuItem(const QWidget *window, const char *name)
{
    return Control<QAction>(window, QString::fromLatin1(name));
}

// --- Colours -----------------------------------------------------------------------

const QColor Highlight(QStringLiteral("#FF9B9B"));
const QColor Alert(QStringLiteral("#FF8484"));
const QColor Ready(QStringLiteral("#00FF00"));
const QColor Red(QStringLiteral("#FF0000"));
const QColor RightPanel(QStringLiteral("#86A7B0"));
const QColor CounterBox(QStringLiteral("#CCD9DD"));

inline QColor BaseColour(const QWidget *widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Base);
}

// A panel without a colour of its own shows the nearest coloured panel
// around it.
inline QColor ShownColour(const TPanel *panel)
{
    for (const QWidget *w = panel; w; w = w->parentWidget()) {
        if (auto *p = qobject_cast<const TPanel *>(w); p && p->color().isValid())
            return p->color();
    }
    return QColor();
}

// The two design colours of each field row: label panel, edit box.
inline std::pair<QColor, QColor> DesignRowColours(int f)
{
    static const char *const labels[] = {"#82FFC0", "#82FFC0", "#82FFC0", "#00FF00", "#00FF00",
                                         "#FFFF00", "#FFFF00", "#A3BBD6", "#A3BBD6", "#A3BBD6",
                                         "#A3BBD6", "#FFA851", "#FFA851"};
    static const char *const edits[] = {"#C1FFE0", "#C1FFE0", "#C1FFE0", "#B3FFB3", "#B3FFB3",
                                        "#FFFFB7", "#FFFFB7", "#C2D2E4", "#C2D2E4", "#C2D2E4",
                                        "#C2D2E4", "#FFD5AA", "#FFD5AA"};
    return {QColor(QLatin1String(labels[f - 1])), QColor(QLatin1String(edits[f - 1]))};
}

// Empty when every row shows its design colours, except row `highlighted`
// (0 = none) which must show the highlight on both its controls; otherwise
// the rows that differ.
inline QString RowColourFaults(const QWidget *window, int highlighted = 0)
{
    QString faults;
    for (int f = 1; f <= cardstore::FieldCount; ++f) {
        const auto design = DesignRowColours(f);
        const QColor label = f == highlighted ? Highlight : design.first;
        const QColor edit = f == highlighted ? Highlight : design.second;
        const QColor shownLabel = FieldLabel(window, f)->color();
        const QColor shownEdit = BaseColour(FieldEdit(window, f));
        if (shownLabel != label || shownEdit != edit)
            faults += QStringLiteral("row %1: %2/%3; ").arg(f).arg(shownLabel.name(), shownEdit.name());
    }
    return faults;
}

// --- Cards ---------------------------------------------------------------------------

using TFieldTexts = std::initializer_list<std::pair<int, const char *>>;

inline cardstore::TCard MakeCard(TFieldTexts fields)
{
    cardstore::TCard card;
    for (const auto &[f, text] : fields)
        cardstore::SetCardField(card, cardstore::TCardField(f), text);
    return card;
}

// A card with all 13 fields filled, accented letters included.
inline cardstore::TCard FullCard()
{
    return MakeCard({{cardstore::cfDesignation, "Pharmacie"},
                     {cardstore::cfCommentaire, "ouverte le dimanche"},
                     {cardstore::cfCategorie, "Santé"},
                     {cardstore::cfNom, "Dupont"},
                     {cardstore::cfPrenom, "Élodie"},
                     {cardstore::cfRue, "1 rue de l'Église"},
                     {cardstore::cfVillePays, "Arras France"},
                     {cardstore::cfTel1, "01 23 45 67 89"},
                     {cardstore::cfTel2, "06 11 22 33 44"},
                     {cardstore::cfTel3, "03 21"},
                     {cardstore::cfTel4, "+33"},
                     {cardstore::cfMail1, "e.dupont@exemple.fr"},
                     {cardstore::cfMail2, "pharma@exemple.fr"}});
}

inline QByteArray FieldBytes(const cardstore::TCard &card, int f)
{
    const std::string text = cardstore::GetCardField(card, cardstore::TCardField(f));
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The 13 field texts, which is all that tells two cards apart.
inline QList<QByteArray> Fields(const cardstore::TCard &card)
{
    QList<QByteArray> fields;
    for (int f = 1; f <= cardstore::FieldCount; ++f)
        fields << FieldBytes(card, f);
    return fields;
}

inline QStringList BoxTexts(const QWidget *window)
{
    QStringList texts;
    for (int f = 1; f <= cardstore::FieldCount; ++f)
        texts << FieldEdit(window, f)->text();
    return texts;
}

// What the 13 boxes show for a card whose fields are valid UTF-8.
inline QStringList CardTexts(const cardstore::TCard &card)
{
    QStringList texts;
    for (const QByteArray &field : Fields(card))
        texts << QString::fromUtf8(field);
    return texts;
}

// Empty when the two tables hold the same texts, card by card and field by
// field (the bytes after each text carry no meaning); otherwise the first
// differences.
inline QString CardDifferences(const cardstore::TCardTable &actual, const cardstore::TCardTable &expected)
{
    QString differences;
    int found = 0;
    for (int n = 1; n <= cardstore::CardCount && found < 5; ++n) {
        for (int f = 1; f <= cardstore::FieldCount && found < 5; ++f) {
            const QByteArray a = FieldBytes(actual.card(n), f);
            const QByteArray e = FieldBytes(expected.card(n), f);
            if (a != e) {
                differences += QStringLiteral("card %1 field %2: \"%3\" instead of \"%4\"; ")
                                   .arg(n)
                                   .arg(f)
                                   .arg(QString::fromUtf8(a), QString::fromUtf8(e));
                ++found;
            }
        }
    }
    return differences;
}

inline QByteArray TableBytes(const cardstore::TCardTable &table)
{
    return QByteArray(reinterpret_cast<const char *>(table.data()), qsizetype(cardstore::TableSize));
}

// A table is 442,557 bytes: fixtures live on the heap.
inline std::unique_ptr<cardstore::TCardTable> NewTable() { return std::make_unique<cardstore::TCardTable>(); }

inline QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The file written anew with exactly these bytes.
inline void WriteFileBytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline void WriteFileBytes(const QString &name, const std::string &bytes)
{
    WriteFileBytes(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
}

inline void WriteFileBytes(const QString &name, const char *bytes)
{
    WriteFileBytes(name, std::string(bytes));
}

// Cards 1, 2 and 4 hold something; 3 and 5.. are empty: where an import
// goes, and where it must not.
inline std::unique_ptr<cardstore::TCardTable> ImportFixture()
{
    auto table = NewTable();
    table->card(1) =
        MakeCard({{cardstore::cfNom, "Dupont"}, {cardstore::cfPrenom, "Jean"}, {cardstore::cfTel1, "01 23"}});
    table->card(2) = MakeCard({{cardstore::cfNom, "Martin"}});
    table->card(4) = MakeCard({{cardstore::cfDesignation, "Garage"}});
    return table;
}

// --- The list ---------------------------------------------------------------------

inline QString LineText(const TListBox *list, int line)
{
    const QListWidgetItem *item = list->item(line);
    return item ? item->text() : QStringLiteral("<no line %1>").arg(line);
}

// Selected line as the user sees it: the current line, and the one selected
// item being that line.
inline int SelectedLine(const TListBox *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.size() != 1 || list->row(selected.first()) != list->currentRow())
        return -2;
    return list->currentRow();
}

inline void ClickLine(TListBox *list, int line, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton)
{
    QListWidgetItem *item = list->item(line);
    if (!item)
        qFatal("no list line %d", line);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), button, modifiers, list->visualItemRect(item).center());
}

// Types text key by key; QTest::keyClicks takes ASCII only, so other
// characters go as key events that carry the character as their text.
inline void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Replaces the whole text of an edit box by typing, as a user selecting all
// and typing over it (an empty text deletes it).
inline void TypeOver(QLineEdit *edit, const QString &text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        Type(edit, text);
}

// --- File faults -------------------------------------------------------------------

// Installs a fault hook for one test and removes it again.
class TFaultHook {
public:
    explicit TFaultHook(cardstore::platform::TFaultHook hook)
    {
        cardstore::platform::SetFaultHook(std::move(hook));
    }
    ~TFaultHook() { cardstore::platform::SetFaultHook({}); }
    TFaultHook(const TFaultHook &) = delete;
    TFaultHook &operator=(const TFaultHook &) = delete;
};

// --- The file chooser --------------------------------------------------------------

// What the program's file chooser showed.
struct TChooserSeen {
    int shown = 0;
    QString title;
    QString folder;
    QStringList filters;
    bool nonNative = false;
};

// Answers the program's file chooser once: notes what it showed in seen,
// then types name into its file name box and presses Return, or Escape for
// an empty name. A chooser already answered or not shown yet is left.
inline void AnswerFileChooser(QFileDialog *chooser, const QString &name, TChooserSeen &seen)
{
    static const char *const Answered = "pavixTestAnswered";
    if (!chooser->isVisible() || chooser->property(Answered).toBool())
        return;
    chooser->setProperty(Answered, true);
    ++seen.shown;
    seen.title = chooser->windowTitle();
    seen.folder = chooser->directory().absolutePath();
    seen.filters = chooser->nameFilters();
    seen.nonNative = chooser->testOption(QFileDialog::DontUseNativeDialog);
    if (name.isEmpty()) {
        QTest::keyClick(chooser, Qt::Key_Escape);
        return;
    }
    auto *nameBox = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameBox);
    nameBox->setFocus();
    QTest::keyClicks(nameBox, name);
    QTest::keyClick(nameBox, Qt::Key_Return);
}

// --- A dialog's own event loop ---------------------------------------------------

// Runs act once on the dialog of type TDialog when it is open and shown
// (from a timer: the dialog runs its own event loop).
template<typename TDialog>
class TDialogDriver : public QObject {
public:
    explicit TDialogDriver(std::function<void(TDialog *)> act)
        : m_act(std::move(act))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || m_done)
                return;
            m_done = true;
            m_act(dialog);
        });
        m_poll.start(5);
    }

    bool opened() const { return m_done; }

private:
    QTimer m_poll;
    std::function<void(TDialog *)> m_act;
    bool m_done = false;
};

// --- The print dialog -----------------------------------------------------------

// Cancels the print dialog as it opens, as a user's "Annuler" does, and notes
// its title and the labels of its buttons.
class TPrintDialogCanceller : public QObject {
public:
    TPrintDialogCanceller()
    {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_titles << dialog->windowTitle();
            for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
                if (button->isVisible() && qobject_cast<const QPushButton *>(button))
                    m_buttons << button->text();
            }
            dialog->reject();
        });
        m_poll.start(5);
    }
    const QStringList &titles() const { return m_titles; }
    const QStringList &buttons() const { return m_buttons; }

private:
    QTimer m_poll;
    QStringList m_titles;
    QStringList m_buttons;
};

// --- A started window in its own folder ------------------------------------------

// Writes the data file into a fresh folder and starts the window on it; the
// start-up load must end without a message box.
struct TStartedWindow {
    TTempCwd cwd;
    std::unique_ptr<TWdMain> window;

    bool start(const cardstore::TCardTable &table)
    {
        WriteDataFile(table);
        TBoxAnswerer answerer;
        StartWindow(window);
        if (QTest::currentTestFailed() || !answerer.texts().isEmpty())
            return false;
        // On a real X server without a window manager (the accessibility
        // bus's runs) nothing activates a new window: ask, as a click would.
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Puts the window back on a known table and selects a line by a click,
    // with an empty copy buffer, "Maj/Min" ticked and an empty search box.
    void reset(const cardstore::TCardTable &table, int line)
    {
        QCheckBox *caseTick = Tick(window.get(), "CheckBox1");
        if (!caseTick->isChecked())
            caseTick->click();
        QCheckBox *copyTick = Tick(window.get(), "CheckBox4");
        if (copyTick->isChecked())
            copyTick->setChecked(false);
        LineEdit(window.get(), "EdRech")->clear();
        window->table() = table;
        window->RefreshCardList();
        ClickLine(List(window.get()), line);
    }
};
