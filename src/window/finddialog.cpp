#include "finddialog.h"

#include "cardfinder.h"
#include "textconv.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace cardstore;

namespace {

const char *const Caption = "Trouver une fiche";
const char *const ResultsName = "Fiches trouvées";
const char *const NothingFound = "Aucune fiche ne correspond.";

// A line of the results: what a screen reader says of it starts with the
// card number, as in the window's list ("Fiche 12 : Ménard Paul").
class TFoundLine : public QListWidgetItem {
public:
    TFoundLine(int card, const QString &text)
        : QListWidgetItem(QStringLiteral("%1  %2").arg(card).arg(text), nullptr, UserType)
        , m_card(card)
        , m_spoken(QStringLiteral("Fiche %1 : %2").arg(card).arg(text))
    { }

    int card() const { return m_card; }

    QVariant data(int role) const override
    {
        if (role == Qt::AccessibleTextRole)
            return m_spoken;
        return QListWidgetItem::data(role);
    }

private:
    int m_card;
    QString m_spoken;
};

QString CountText(int found)
{
    if (found == 0)
        return QString::fromUtf8(NothingFound);
    if (found == 1)
        return QStringLiteral("1 fiche trouvée");
    return QStringLiteral("%1 fiches trouvées").arg(found);
}

bool IsMoveKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// A key that writes in the box or moves along its text, or deletes from it.
bool IsTextKey(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: break;
    }
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint() &&
        !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

TFindDialog::TFindDialog(TCardFinder &finder, const TCardTable &table, QWidget *parent)
    : QDialog(parent)
    , m_finder(finder)
    , m_table(table)
{
    setObjectName(QStringLiteral("FindDialog"));
    setWindowTitle(QString::fromUtf8(Caption));

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setAccessibleName(QString::fromUtf8(Caption));
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("FindResults"));
    m_results->setAccessibleName(QString::fromUtf8(ResultsName));
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    // One line of text each: the view need not measure every line.
    m_results->setUniformItemSizes(true);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setObjectName(QStringLiteral("FindCount"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_results, 1);
    layout->addWidget(m_count);
    resize(520, 340);

    m_text->installEventFilter(this);
    m_results->installEventFilter(this);
    connect(m_text, &QLineEdit::textChanged, this, &TFindDialog::showResults);
    connect(m_results, &QListWidget::itemDoubleClicked, this, &TFindDialog::choose);
    // The cards are folded now, while the dialog opens, rather than at the
    // first keystroke.
    m_finder.Update(m_table);
    m_text->setFocus();
}

void TFindDialog::showResults()
{
    const std::vector<TFoundCard> found = m_finder.Find(m_table, ToBytes(m_text->text()));
    const bool words = !m_text->text().trimmed().isEmpty() || !found.empty();

    m_results->setUpdatesEnabled(false);
    m_results->clear();
    for (const TFoundCard &card : found)
        m_results->addItem(
            new TFoundLine(card.card, ToQString(FoundCardText(m_table.card(card.card), card.field))));
    if (words && found.empty()) {
        auto *none = new QListWidgetItem(QString::fromUtf8(NothingFound), m_results);
        none->setFlags(Qt::ItemIsEnabled);
    }
    if (!found.empty()) {
        // The first line is the one Enter chooses; made current quietly, as
        // the view would otherwise tell a screen reader that the cursor went
        // to it (it stays in the box). The repaint below draws it.
        const QSignalBlocker quiet(m_results->selectionModel());
        m_results->setCurrentRow(0);
    }
    m_results->setUpdatesEnabled(true);

    // Said when it changes: the box has the cursor, so a screen reader reads
    // the change of its description; the eye reads the line under the list.
    const QString count = words ? CountText(int(found.size())) : QString();
    m_count->setText(found.empty() ? QString() : count);
    if (m_text->accessibleDescription() != count)
        m_text->setAccessibleDescription(count);
}

void TFindDialog::choose(QListWidgetItem *line)
{
    if (!line || line->type() != QListWidgetItem::UserType)
        return;
    m_chosen = static_cast<TFoundLine *>(line)->card();
    accept();
}

bool TFindDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (IsEnterKey(key->key())) {
        choose(m_results->currentItem());
        return true;
    }
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The cursor goes along to the line, so that a screen reader reads it;
    // what is typed there goes on into the box, which takes the cursor back.
    if (watched == m_text && plain && IsMoveKey(key->key()) && m_results->count() > 0) {
        m_results->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_results, event);
        return true;
    }
    if (watched == m_results && IsTextKey(*key)) {
        m_text->setFocus(Qt::OtherFocusReason);
        QCoreApplication::sendEvent(m_text, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
