/*
 * Shows the lines of the trash and lets the user choose some to put back, or empty the whole
 * trash. The dialog knows the cards only as lines of text: its result is the row numbers in
 * m_chosen, which the caller must match to its own cards in the same order. Emptying is left to
 * the function given to the constructor, and the list is cleared only when that function returns
 * true. The buttons and the count follow the model and the selection through updateButtons.
 */
#include "trashdialog.h"

#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const Caption = "Fiches supprimées";
const char *const ListName = "Fiches de la corbeille";
const char *const RestoreText = "&Remettre";
const char *const EmptyText = "&Vider la corbeille";
const char *const CloseText = "&Fermer";
const char *const TrashEmpty = "La corbeille est vide.";

QString CountText(int cards)
{
    // French needs the singular for one card. Zero does not come here: updateButtons has a text of
    // its own for it.
    if (cards == 1)
        return QStringLiteral("1 fiche dans la corbeille");
    return QStringLiteral("%1 fiches dans la corbeille").arg(cards);
}

} // namespace

QString TTrashDialog::Line(qint64 removed, int number, const QString &name)
{
    QString line;
    // The day is taken in local time, so a card removed close to midnight shows the user's date,
    // not the UTC one.
    if (removed != 0)
        line = QDateTime::fromSecsSinceEpoch(removed).date().toString(QStringLiteral("dd/MM/yyyy")) +
            QStringLiteral(" — ");
    if (number != 0)
        line += QStringLiteral("fiche %1 : ").arg(number);
    // The name is appended after arg has run, so a "%1" typed in a name stays as it is. With no
    // date and no number, the line is the name alone.
    return line + name;
}

TTrashDialog::TTrashDialog(const QStringList &lines, const QString &report, std::function<bool()> empty,
                           QWidget *parent)
    : QDialog(parent)
    , m_emptyTrash(std::move(empty))
    , m_model(new QStringListModel(lines, this))
    , m_list(new QListView(this))
    , m_state(new QLabel(this))
    , m_restore(new QPushButton(QString::fromUtf8(RestoreText), this))
    , m_empty(new QPushButton(QString::fromUtf8(EmptyText), this))
{
    setWindowTitle(QString::fromUtf8(Caption));
    setObjectName(QStringLiteral("trashDialog"));
    m_list->setObjectName(QStringLiteral("trashList"));
    m_list->setAccessibleName(QString::fromUtf8(ListName));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // 100,000 lines of one height each: laid out without measuring each one.
    m_list->setUniformItemSizes(true);
    m_list->setMinimumSize(520, 320);
    m_state->setObjectName(QStringLiteral("trashState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    m_restore->setObjectName(QStringLiteral("trashRestore"));
    m_empty->setObjectName(QStringLiteral("trashEmpty"));
    QLabel *damage = new QLabel(report, this);
    damage->setObjectName(QStringLiteral("trashReport"));
    damage->setTextFormat(Qt::PlainText);
    damage->setWordWrap(true);
    damage->setVisible(!report.isEmpty());

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_restore, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_empty, QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QString::fromUtf8(CloseText), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("trashClose"));
    m_restore->setDefault(true);
    connect(m_restore, &QPushButton::clicked, this, &TTrashDialog::restore);
    connect(m_empty, &QPushButton::clicked, this, &TTrashDialog::emptyTrash);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Connected after setModel, which gives the view a new selection model; a connection made
    // earlier would watch the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TTrashDialog::updateButtons);
    connect(m_list, &QListView::doubleClicked, this, &TTrashDialog::restore);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_state);
    layout->addWidget(m_list);
    layout->addWidget(damage);
    layout->addWidget(buttons);

    // Making the first line current also selects it, so the restore button works at once for the
    // newest card.
    if (!lines.isEmpty())
        m_list->setCurrentIndex(m_model->index(0));
    m_list->setFocus();
    // An empty list has sent no selection signal, so the state text and the buttons are set here.
    updateButtons();
}

void TTrashDialog::updateButtons()
{
    const int cards = m_model->rowCount();
    m_state->setText(cards == 0 ? QString::fromUtf8(TrashEmpty) : CountText(cards));
    // What a screen reader says of the list after its name.
    m_list->setAccessibleDescription(m_state->text());
    m_restore->setEnabled(m_list->selectionModel()->hasSelection());
    m_empty->setEnabled(cards > 0);
}

void TTrashDialog::restore()
{
    m_chosen.clear();
    for (const QModelIndex &index : m_list->selectionModel()->selectedRows())
        m_chosen.push_back(index.row());
    // A double click comes here without passing by the button's enabled state. With nothing
    // selected the dialog stays open.
    if (m_chosen.empty())
        return;
    std::sort(m_chosen.begin(), m_chosen.end());
    accept();
}

void TTrashDialog::emptyTrash()
{
    // False covers a refusal and a failure alike: the cards are still in the trash, so the list
    // keeps its lines.
    if (!m_emptyTrash || !m_emptyTrash())
        return;
    m_model->setStringList({});
    // Resetting the model drops the selection without a selectionChanged signal, so the buttons
    // must be updated by hand.
    updateButtons();
}
