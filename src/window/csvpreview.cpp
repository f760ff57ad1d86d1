/*
 * Shows what reading a CSV file would put into the cards and lets the user change which field each
 * column goes to. The constructor builds the dialog from the view it is given; each column's box
 * then writes its choice into m_view.mapping and calls refresh(). That runs the import as a
 * preview through the session and rewrites the counts, the sample cards and the list of cuts from
 * its report. The mapping is thus the one state shared by the boxes and the preview. "Lire" merely
 * accepts the dialog; no card is filled here.
 */
#include "csvpreview.h"

#include "cardsession.h"
#include "importmessages.h"
#include "textconv.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace cardstore;

namespace {

const char *const PreviewTitle = "Lire un fichier CSV — aperçu";

// The 13 fields in record order, by the names their roles have.
constexpr TCsvRole FieldRoles[FieldCount] = {
    TCsvRole::Designation, TCsvRole::Commentaire, TCsvRole::Categorie, TCsvRole::Nom,  TCsvRole::Prenom,
    TCsvRole::Rue,         TCsvRole::VillePays,   TCsvRole::Tel1,      TCsvRole::Tel2, TCsvRole::Tel3,
    TCsvRole::Tel4,        TCsvRole::Mail1,       TCsvRole::Mail2,
};

QString RoleName(TCsvRole role) { return QString::fromUtf8(CsvRoleName(role)); }

QString SeparatorName(char separator)
{
    // A tab between the quotation marks would look like a blank, so it is named in words.
    if (separator == '\t')
        return QString::fromUtf8("tabulation");
    return QString::fromUtf8("« %1 »").arg(QChar::fromLatin1(separator));
}

// "1 contact", "12 contacts"
QString Contacts(int count)
{
    // French keeps the singular for zero: 0 gives "0 contact", 2 gives "2 contacts".
    return QString::fromUtf8(count <= 1 ? "%1 contact" : "%1 contacts").arg(count);
}

} // namespace

TCsvPreview::TCsvPreview(const TCardSession &session, std::string path, QString fileName, TCsvFileView view,
                         TFitText fit, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_path(std::move(path))
    , m_fileName(std::move(fileName))
    , m_view(std::move(view))
    , m_fit(std::move(fit))
{
    setObjectName(QStringLiteral("csvPreview"));
    setWindowTitle(QString::fromUtf8(PreviewTitle));
    auto *layout = new QVBoxLayout(this);

    m_format = new QLabel(this);
    m_format->setObjectName(QStringLiteral("csvFormat"));
    // Left to itself, QLabel guesses whether a text is rich text; PlainText keeps characters such
    // as "<" as they are.
    m_format->setTextFormat(Qt::PlainText);
    layout->addWidget(m_format);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("csvCounts"));
    m_counts->setTextFormat(Qt::PlainText);
    layout->addWidget(m_counts);

    // One line per column of the file: its name, the field it goes to, its
    // first value.
    auto *columnsLabel = new QLabel(QString::fromUtf8("&Colonnes du fichier :"), this);
    layout->addWidget(columnsLabel);
    // The mapping decides how many lines there are. The heading row and the first data row may be
    // shorter, so both are checked against their own size before a cell is read.
    const int columnCount = int(m_view.mapping.columns.size());
    m_columns = new QTableWidget(columnCount, 3, this);
    m_columns->setObjectName(QStringLiteral("csvColumns"));
    m_columns->setHorizontalHeaderLabels(
        {QString::fromUtf8("Colonne"), QString::fromUtf8("Champ"), QString::fromUtf8("Première ligne")});
    m_columns->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_columns->verticalHeader()->hide();
    m_columns->horizontalHeader()->setStretchLastSection(true);
    columnsLabel->setBuddy(m_columns);
    const TCsvRow *firstData = m_view.sample.empty() ? nullptr : &m_view.sample.front();
    for (int c = 0; c < columnCount; ++c) {
        const std::size_t at = std::size_t(c);
        // The file's own heading names the column when there is one; a blank or absent heading
        // falls back to the position counted from 1, so c = 2 gives "Colonne 3".
        const QString name = m_view.mapping.header && at < m_view.first.size() && !m_view.first[at].empty()
            ? ToQString(m_view.first[at])
            : QString::fromUtf8("Colonne %1").arg(c + 1);
        m_columns->setItem(c, 0, new QTableWidgetItem(name));
        auto *box = new QComboBox(m_columns);
        box->setObjectName(QStringLiteral("csvColumn%1").arg(c + 1));
        box->setAccessibleName(QString::fromUtf8("Champ de la colonne %1").arg(name));
        for (int r = 0; r < CsvRoleCount; ++r)
            box->addItem(RoleName(static_cast<TCsvRole>(r)), r);
        // The roles were added in the order of their numbers, so a role's number is also its index
        // in the box. The choice is set before the signal is connected: the other way round,
        // filling the boxes could read the whole file once per column.
        box->setCurrentIndex(static_cast<int>(m_view.mapping.columns[at].role));
        // The position is captured by value, as it must outlive this pass of the loop. It stays
        // valid as long as the mapping keeps its number of columns; a change here replaces just
        // the role.
        connect(box, &QComboBox::currentIndexChanged, this, [this, at](int index) {
            m_view.mapping.columns[at].role = static_cast<TCsvRole>(index);
            refresh();
        });
        // The table takes ownership of the box, and columnBox() looks for it in this same column
        // 1.
        m_columns->setCellWidget(c, 1, box);
        const QString value = firstData && at < firstData->size() ? ToQString((*firstData)[at]) : QString();
        m_columns->setItem(c, 2, new QTableWidgetItem(value));
    }
    m_columns->resizeColumnsToContents();
    layout->addWidget(m_columns, 1);

    auto *cardsLabel =
        new QLabel(QString::fromUtf8("Les premières fiches, &telles qu'elles seront lues :"), this);
    layout->addWidget(cardsLabel);
    m_cards = new QTableWidget(0, FieldCount, this);
    m_cards->setObjectName(QStringLiteral("csvCards"));
    QStringList fieldNames;
    // The headings follow FieldRoles while refresh() places the values by FieldIndex, so both must
    // keep the same field order or values would stand under the wrong heading.
    for (TCsvRole role : FieldRoles)
        fieldNames << RoleName(role);
    m_cards->setHorizontalHeaderLabels(fieldNames);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cardsLabel->setBuddy(m_cards);
    layout->addWidget(m_cards, 1);

    m_cuts = new QLabel(this);
    m_cuts->setObjectName(QStringLiteral("csvCuts"));
    m_cuts->setTextFormat(Qt::PlainText);
    layout->addWidget(m_cuts);

    auto *buttons = new QDialogButtonBox(this);
    m_read = buttons->addButton(QString::fromUtf8("&Lire"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QString::fromUtf8("Annuler"), QDialogButtonBox::RejectRole);
    m_read->setDefault(true);
    // Without this, "Annuler" would become the default button on taking the focus; now "Lire"
    // keeps that role.
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Set once: the boxes change roles, not the format, encoding or separator named here.
    m_format->setText(formatText());
    // The first preview comes after all the widgets are made, because refresh() writes into the
    // labels and the cards table.
    refresh();
    resize(900, 560);
}

QComboBox *TCsvPreview::columnBox(int column) const
{
    // Gives nullptr when that line has no box, for instance when the column is out of range.
    return qobject_cast<QComboBox *>(m_columns->cellWidget(column, 1));
}

QString TCsvPreview::formatText() const
{
    // Passing the three texts in one call replaces the markers in a single pass, so a "%" inside
    // one of them is not taken for a marker.
    return QString::fromUtf8("Format : %1, %2, séparateur %3.")
        .arg(QString::fromUtf8(CsvFormatName(m_view.mapping.format)),
             QString::fromUtf8(EncodingName(m_view.dialect.encoding)),
             SeparatorName(m_view.dialect.separator));
}

QString TCsvPreview::countsText() const { return m_counts->text(); }
QString TCsvPreview::cutsText() const { return m_cuts->text(); }

void TCsvPreview::refresh()
{
    // Each change reads the file again: a long read shows its progress, and
    // its "Annuler" stops it.
    TImportReport report;
    {
        // The inner block ends the progress display as soon as the read is over, before the
        // results are written; the report is declared outside it to survive.
        TImportProgress progress(this, m_fileName);
        report = m_session.PreviewImport(CsvContactReader(m_path, m_view.dialect, m_view.mapping), m_fit,
                                         progress.progress());
    }

    QStringList counts;
    const int newOnes = report.newContacts;
    // The order of the cases matters. An interrupted read is told first, since its totals need not
    // cover the whole file, and the later sentences may count on there being at least one contact
    // and one card to name.
    if (report.outcome == imCancelled) {
        counts << QString::fromUtf8("Aperçu interrompu : le fichier n'a pas été lu jusqu'au bout.");
    } else if (report.contacts == 0) {
        counts << QString::fromUtf8("Aucun contact dans le fichier.");
    } else if (report.cards.empty()) {
        counts
            << QString::fromUtf8("%1 dans le fichier ; aucun nouveau à lire.").arg(Contacts(report.contacts));
    } else if (report.firstOnly && report.emptyCards == 1) {
        // One free card has its own sentence for the singular.
        counts << QString::fromUtf8(
                      "%1 dans le fichier, %2 nouveaux ; seule 1 fiche est libre : le premier ira "
                      "dans la %3.")
                      .arg(Contacts(report.contacts))
                      .arg(newOnes)
                      .arg(CardRanges(report.cards));
    } else if (report.firstOnly) {
        // With 12 contacts, 9 of them new and 5 cards free, this says that only 5 cards are free
        // and that the first 5 will go there. The marker %3 stands twice in the text, and one
        // arg() fills both places.
        counts << QString::fromUtf8("%1 dans le fichier, %2 nouveaux ; seules %3 fiches sont libres : les %3 "
                                    "premiers iront dans les %4.")
                      .arg(Contacts(report.contacts))
                      .arg(newOnes)
                      .arg(report.emptyCards)
                      .arg(CardRanges(report.cards));
    } else if (newOnes == 1) {
        counts << QString::fromUtf8("%1 dans le fichier ; 1 nouveau ira dans la %2.")
                      .arg(Contacts(report.contacts), CardRanges(report.cards));
    } else {
        counts << QString::fromUtf8("%1 dans le fichier ; %2 nouveaux iront dans les %3.")
                      .arg(Contacts(report.contacts))
                      .arg(newOnes)
                      .arg(CardRanges(report.cards));
    }
    // Zero adds no line; one and several differ in their wording.
    if (report.duplicates == 1)
        counts << QString::fromUtf8("1 contact déjà présent ne sera pas lu une seconde fois.");
    else if (report.duplicates > 1)
        counts << QString::fromUtf8("%1 contacts déjà présents ne seront pas lus une seconde fois.")
                      .arg(report.duplicates);
    if (report.emptyContacts == 1)
        counts << QString::fromUtf8("1 ligne sans rien à lire sera laissée de côté.");
    else if (report.emptyContacts > 1)
        counts << QString::fromUtf8("%1 lignes sans rien à lire seront laissées de côté.")
                      .arg(report.emptyContacts);
    m_counts->setText(counts.join(QLatin1Char('\n')));

    // The first rows as their cards would hold them.
    m_cards->setRowCount(int(m_view.sample.size()));
    // These rows come from the sample kept in the view, not from the report, so a contact counted
    // as already present is still shown. Setting an item deletes the one a former refresh left in
    // that cell.
    for (int r = 0; r < int(m_view.sample.size()); ++r) {
        // The same mapping and the same fitting as in the preview above, so that the table and the
        // counts answer to the same choices.
        const TCard card = CardOfContact(ContactOfRow(m_view.sample[std::size_t(r)], m_view.mapping), m_fit);
        for (TCardField f : AllFields)
            m_cards->setItem(r, int(FieldIndex(f)), new QTableWidgetItem(ToQString(FieldText(card, f))));
    }
    m_cards->resizeColumnsToContents();

    // What would not go whole into its field.
    QStringList cuts;
    // At most ten notes are spelled out, to keep the label short: 14 notes give ten lines and then
    // "Et 4 autres champs". The subtraction is done only when there are more than ten, as the
    // unsigned difference would wrap otherwise.
    constexpr std::size_t Shown = 10;
    for (std::size_t i = 0; i < report.notes.size() && i < Shown; ++i)
        cuts << NoteLine(report.notes[i]);
    if (report.notes.size() > Shown)
        cuts << QString::fromUtf8("  Et %1 autres champs trop longs.   ")
                    .arg(qulonglong(report.notes.size() - Shown));
    if (!report.overflowCards.empty())
        cuts << QString::fromUtf8("  Plus de 4 numéros ou de 2 mails, les suivants laissés de côté : %1.   ")
                    .arg(CardRanges(report.overflowCards));
    if (!report.guessedCards.empty())
        cuts << QString::fromUtf8("  Lettres que le fichier ne donne pas, remplacées : %1.   ")
                    .arg(CardRanges(report.guessedCards));
    // This count belongs to the view, not to the report, so choosing other fields does not alter
    // it.
    if (m_view.cutRows > 0)
        cuts << QString::fromUtf8("  %1 lignes trop longues pour être lues entières.   ").arg(m_view.cutRows);
    m_cuts->setText(cuts.isEmpty()
                        ? QString::fromUtf8("Rien ne sera coupé.")
                        : QString::fromUtf8("Ce qui sera coupé :\n") + cuts.join(QLatin1Char('\n')));
}
