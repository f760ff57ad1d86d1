/*
 * Lists the pairs of cards that the finder takes for doubles, and lets the user merge the selected
 * pair or set it aside. The two card numbers of a pair travel in its list line to a second dialog,
 * where each field's value is chosen and the values that would be lost are shown as the choice
 * changes. That second dialog only computes a merged card; the first one hands it to the session
 * once accepted. After either action the list is built again from the session's table, so no line
 * outlives the cards it was made from.
 */
#include "doublesdialog.h"

#include "cardsearch.h"
#include "cardsession.h"
#include "textconv.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace cardstore;

namespace {

const char *const DoublesCaption = "Fiches en double";
const char *const NoDouble = "Aucune fiche ne semble en double.";
const char *const LostCaption = "Ne seront pas gardés : ";

// The card numbers of a pair, kept on its list line. The line that says there is no double carries
// neither, which is how currentPair tells it apart.
constexpr int FirstRole = Qt::UserRole;
constexpr int SecondRole = Qt::UserRole + 1;

// A value as a button shows it: "(vide)" for nothing, and an ampersand
// written as itself.
QString ShownValue(std::string_view text)
{
    QString shown = ToQString(text);
    // Blanks alone count as nothing, by the same trimmed test the merge dialog uses to decide
    // which boxes are enabled.
    if (shown.trimmed().isEmpty())
        return QStringLiteral("(vide)");
    // Qt takes a single ampersand in a button's text as a shortcut mark: "A & B" is set as "A &&
    // B" and drawn with one ampersand.
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TDoublesDialog::TDoublesDialog(TDoubleFinder &finder, TCardSession &session, const TTextFold &fold,
                               QWidget *parent)
    : QDialog(parent)
    , m_finder(finder)
    , m_session(session)
    , m_fold(fold)
{
    setObjectName(QStringLiteral("DoublesDialog"));
    setWindowTitle(QString::fromUtf8(DoublesCaption));
    m_pairs = new QListWidget(this);
    m_pairs->setObjectName(QStringLiteral("DoublesList"));
    m_pairs->setAccessibleName(QString::fromUtf8(DoublesCaption));
    m_pairs->setUniformItemSizes(true);
    m_merge = new QPushButton(QStringLiteral("&Fusionner..."), this);
    m_merge->setObjectName(QStringLiteral("DoublesMerge"));
    m_merge->setDefault(true);
    m_merge->setAutoDefault(true);
    m_notDouble = new QPushButton(QStringLiteral("&Pas un double"), this);
    m_notDouble->setObjectName(QStringLiteral("DoublesNotDouble"));
    // In a dialog a push button is auto-default unless told otherwise, and would take Return while
    // it has the focus. With this off here and on the close button, Return stays with the merge
    // button.
    m_notDouble->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("Fermer"), this);
    close->setObjectName(QStringLiteral("DoublesClose"));
    close->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_merge);
    buttons->addWidget(m_notDouble);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pairs, 1);
    layout->addLayout(buttons);
    resize(620, 360);

    connect(m_merge, &QPushButton::clicked, this, &TDoublesDialog::mergeCurrent);
    connect(m_notDouble, &QPushButton::clicked, this, &TDoublesDialog::hideCurrent);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Return is the default button's; a double click merges too.
    connect(m_pairs, &QListWidget::itemDoubleClicked, this, &TDoublesDialog::mergeCurrent);
    // Must come after both action buttons are made, since showPairs enables or disables them.
    showPairs();
    m_pairs->setFocus();
}

void TDoublesDialog::showPairs()
{
    // Read before clear(), which loses the current row. It is -1 when no line is current, as on
    // the first call, hence the floor of 0.
    const int row = std::max(0, m_pairs->currentRow());
    m_pairs->clear();
    for (const TDouble &pair : m_finder.Find(m_session.table())) {
        auto *line = new QListWidgetItem(ToQString(DoubleLine(pair)), m_pairs);
        line->setData(FirstRole, pair.first);
        line->setData(SecondRole, pair.second);
    }
    const bool any = m_pairs->count() > 0;
    if (!any) {
        auto *none = new QListWidgetItem(QString::fromUtf8(NoDouble), m_pairs);
        // Enabled but not selectable: the message is drawn as normal text, not greyed, and cannot
        // be picked like a pair.
        none->setFlags(Qt::ItemIsEnabled);
    } else {
        // The same row now holds the pair that followed the one removed, so the user can work down
        // the list. When the last of five is gone, row 4 becomes min(4, 3) = 3, the new last line.
        m_pairs->setCurrentRow(std::min(row, m_pairs->count() - 1));
    }
    m_merge->setEnabled(any);
    m_notDouble->setEnabled(any);
}

// Returns false, leaving first and second untouched, when no line is current or when the current
// one is the "no double" message, whose data is invalid. Both actions rely on this, as a double
// click reaches mergeCurrent even while the button is disabled.
bool TDoublesDialog::currentPair(int &first, int &second) const
{
    const QListWidgetItem *line = m_pairs->currentItem();
    if (!line || !line->data(FirstRole).isValid())
        return false;
    first = line->data(FirstRole).toInt();
    second = line->data(SecondRole).toInt();
    return true;
}

void TDoublesDialog::mergeCurrent()
{
    int first = 0, second = 0;
    if (!currentPair(first, second))
        return;
    const TCardTable &table = m_session.table();
    TMergeDialog merge(m_fold, first, table.card(first), second, table.card(second), this);
    if (merge.exec() == QDialog::Accepted) {
        // The dialog is still alive after exec(), so its boxes can be read for the final choice.
        m_session.MergeDoubles(first, second, merge.merge().card);
        m_lastMerged = first;
    }
    // Done after a cancel too; the row is kept, so the user comes back to the same place.
    showPairs();
    m_pairs->setFocus();
}

void TDoublesDialog::hideCurrent()
{
    int first = 0, second = 0;
    if (!currentPair(first, second))
        return;
    // The pair goes to the finder, not to the session: no card is merged here, and the list is
    // then whatever the finder returns.
    m_finder.Hide(m_session.table(), first, second);
    showPairs();
    m_pairs->setFocus();
}

// --- The merge ---------------------------------------------------------------

TMergeDialog::TMergeDialog(const TTextFold &fold, int first, const TCard &firstCard, int second,
                           const TCard &secondCard, QWidget *parent)
    : QDialog(parent)
    , m_fold(fold)
    , m_first(firstCard)
    , m_second(secondCard)
{
    setObjectName(QStringLiteral("MergeDialog"));
    setWindowTitle(QStringLiteral("Fusionner les fiches %1 et %2").arg(first).arg(second));
    // Used only to set the boxes at the start; from then on the boxes themselves hold the choice.
    const TMergeChoice defaults = DefaultMergeChoice(m_first, m_second);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Fiche %1").arg(first), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fiche %1").arg(second), this), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Garder aussi l'autre"), this), 0, 4);
    for (const TCardField f : AllFields) {
        const std::size_t i = FieldIndex(f);
        // Row 0 holds the headings, so the field of index 0 is on row 1, and the object names
        // count from 1 as well.
        const int row = int(i) + 1;
        const QString name = QString::fromUtf8(FoundFieldName(f));
        const std::string_view a = FieldText(m_first, f);
        const std::string_view b = FieldText(m_second, f);
        const bool emptyA = ToQString(a).trimmed().isEmpty();
        const bool emptyB = ToQString(b).trimmed().isEmpty();
        // Two empty values are not called the same: they get no "=" sign, and their buttons are
        // disabled instead.
        const bool same = !emptyA && !emptyB && SameValue(m_fold, f, a, b);

        grid->addWidget(new QLabel(name, this), row, 0);
        // One group per field. All the radio buttons share the dialog as parent, and without
        // groups Qt would make them exclusive together: a choice in one row would undo those in
        // the others.
        auto *group = new QButtonGroup(this);
        m_fromFirst[i] = new QRadioButton(ShownValue(a), this);
        m_fromSecond[i] = new QRadioButton(ShownValue(b), this);
        m_fromFirst[i]->setObjectName(QStringLiteral("MergeFirst%1").arg(row));
        m_fromSecond[i]->setObjectName(QStringLiteral("MergeSecond%1").arg(row));
        m_fromFirst[i]->setAccessibleName(QStringLiteral("%1 de la fiche %2").arg(name).arg(first));
        m_fromSecond[i]->setAccessibleName(QStringLiteral("%1 de la fiche %2").arg(name).arg(second));
        group->addButton(m_fromFirst[i]);
        group->addButton(m_fromSecond[i]);
        (defaults.fromSecond[i] ? m_fromSecond[i] : m_fromFirst[i])->setChecked(true);
        // Nothing to choose between two empty values.
        m_fromFirst[i]->setEnabled(!(emptyA && emptyB));
        m_fromSecond[i]->setEnabled(!(emptyA && emptyB));
        m_same[i] = new QLabel(same ? QStringLiteral("=") : QString(), this);
        m_same[i]->setObjectName(QStringLiteral("MergeSame%1").arg(row));
        m_same[i]->setAccessibleName(same ? QStringLiteral("identiques") : QString());
        m_keepOther[i] = new QCheckBox(this);
        m_keepOther[i]->setObjectName(QStringLiteral("MergeKeepOther%1").arg(row));
        m_keepOther[i]->setAccessibleName(QStringLiteral("Garder aussi l'autre %1").arg(name));
        m_keepOther[i]->setChecked(defaults.keepOther[i]);
        // Keeping the other value only makes sense with two different values that are both filled
        // in. With one side empty the box is disabled, while the two radio buttons stay usable.
        m_keepOther[i]->setEnabled(!emptyA && !emptyB && !same);
        grid->addWidget(m_fromFirst[i], row, 1);
        grid->addWidget(m_same[i], row, 2);
        grid->addWidget(m_fromSecond[i], row, 3);
        grid->addWidget(m_keepOther[i], row, 4, Qt::AlignCenter);
        // Connected after this row's boxes are set: showLost reads the boxes of every field and
        // writes to m_lost, which do not all exist until the loop is over. A change of choice
        // toggles two buttons and so runs showLost twice, which only rewrites the same label.
        connect(group, &QButtonGroup::buttonToggled, this, &TMergeDialog::showLost);
        connect(m_keepOther[i], &QCheckBox::toggled, this, &TMergeDialog::showLost);
    }
    m_lost = new QLabel(this);
    m_lost->setObjectName(QStringLiteral("MergeLost"));
    m_lost->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *merge = buttons->addButton(QStringLiteral("&Fusionner"), QDialogButtonBox::AcceptRole);
    merge->setObjectName(QStringLiteral("MergeAccept"));
    merge->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("MergeCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_lost);
    layout->addWidget(buttons);
    // No signal was connected while the defaults were being set, so the first text has to be asked
    // for here.
    showLost();
    merge->setFocus();
}

QRadioButton *TMergeDialog::choice(TCardField f, bool second) const
{
    // The condition picks one of the two arrays, then the field's index picks the button in it.
    return (second ? m_fromSecond : m_fromFirst)[FieldIndex(f)];
}

// Works out the card afresh from the boxes at each call and stores nothing. The losses shown and
// the card given to the session therefore come from the same computation.
TMerge TMergeDialog::merge() const
{
    TMergeChoice choice;
    for (const TCardField f : AllFields) {
        const std::size_t i = FieldIndex(f);
        // Reading one button is enough: the two are exclusive and one is checked from the start,
        // so an unchecked second means the first card's value.
        choice.fromSecond[i] = m_fromSecond[i]->isChecked();
        choice.keepOther[i] = m_keepOther[i]->isChecked();
    }
    return MergeCards(m_fold, m_first, m_second, choice);
}

void TMergeDialog::showLost()
{
    const TMerge result = merge();
    QStringList lost;
    // Unplaced values come first, then dropped ones, in one list. Both texts go to a single arg()
    // call, so a "%1" or "%2" typed in a card is left as it is.
    for (const auto *values : {&result.unplaced, &result.dropped}) {
        for (const TMergeValue &value : *values)
            lost << QStringLiteral("%1 : %2").arg(QString::fromUtf8(FoundFieldName(value.field)),
                                                  ToQString(value.text));
    }
    // With two losses the label reads "Ne seront pas gardés : A : x ; B : y"; with none it is
    // emptied, caption included.
    m_lost->setText(lost.isEmpty() ? QString()
                                   : QString::fromUtf8(LostCaption) + lost.join(QStringLiteral(" ; ")));
    m_lost->setAccessibleName(m_lost->text());
}
