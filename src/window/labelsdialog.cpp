/*
 * Lets the user choose labels or envelopes, the cards and the printer's settings, then writes the
 * result as a PDF or prints it. The widgets themselves hold the state: selection() and job() read
 * them afresh, and changed() brings the dependent boxes and the fault list back in line after an
 * edit. Both outputs start from job(), which takes the chosen cards and drops those listed as
 * faulty and left unticked. The choices travel as text through choicesText() and readChoices(),
 * and done() hands them to the session if that text differs from what was read.
 */
#include "labelsdialog.h"

#include "dialogs.h"
#include "directory.h"
#include "directoryorder.h"
#include "faultwords.h"
#include "textconv.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

using namespace cardstore;

namespace {

// The texts are UTF-8 bytes, so they must go through QString::fromUtf8 before use; %1 takes the
// file's name.
const char *const PdfWritten = "  Données enregistrées dans le fichier \"%1\".   ";
const char *const PdfNotWritten = " Erreur en écriture du fichier \"%1\".";
const char *const NothingToPrint = "  Aucune fiche à imprimer.   ";

// The sheets as the list shows them: the name, the labels' size and grid.
QString SheetText(const TLabelSheet &sheet)
{
    // A fixed French locale gives a decimal comma on any system, and the 'g' format drops needless
    // zeros: 63.5 shows as "63,5" and 70.0 as "70".
    const QLocale french(QLocale::French, QLocale::France);
    return QStringLiteral("%1 (%2 × %3 mm, %4 × %5)")
        .arg(QString::fromUtf8(sheet.name), french.toString(sheet.labelWidth, 'g', 6),
             french.toString(sheet.labelHeight, 'g', 6))
        .arg(sheet.columns)
        .arg(sheet.rows);
}

// The names the choices file gives the sheets and envelopes: the part
// before a blank and a bracket ("DL"), or the whole name.
QString ShortName(const char *name)
{
    // choicesText() writes this short form and readChoices() compares against it, so a kept model
    // is still found when the text in brackets changes. Two entries of one table must not share a
    // short name, or they could not be told apart on reading.
    const QString text = QString::fromUtf8(name);
    const qsizetype bracket = text.indexOf(QLatin1String(" ("));
    return bracket < 0 ? text : text.left(bracket);
}

// The button has no parent here; the layout it is added to hands it to the group box. The group
// makes its buttons exclusive, so checking one unchecks the others.
QRadioButton *Radio(const char *text, const char *name, QButtonGroup *group)
{
    auto *button = new QRadioButton(QString::fromUtf8(text));
    button->setObjectName(QString::fromLatin1(name));
    group->addButton(button);
    return button;
}

// The buddy must exist already, since the label's & shortcut moves the focus to it. The accessible
// name is the text without the & and the " :", so "&Modèle :" becomes "Modèle"; a caller wanting
// another name sets it after this call.
QLabel *Buddy(const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QString::fromUtf8(text));
    label->setBuddy(buddy);
    // The screen reader names the control after its label.
    buddy->setAccessibleName(QString(label->text()).remove(QLatin1Char('&')).remove(QLatin1String(" :")));
    return label;
}

// Falls back on the designation field when the card's list line is blank once trimmed, so that the
// sender's number still gets some text beside it where the card has one.
QString CardName(const TCard &card)
{
    const QString line = ToQString(CardListLine(card)).trimmed();
    return line.isEmpty() ? ToQString(FieldText(card, cfDesignation)) : line;
}

} // namespace

// The order matters: widgets first, then the default choices, then the kept ones, and the signals
// last. Until they are connected, setting a widget does not run changed(), which is why it is
// called by hand at several points.
TLabelsDialog::TLabelsDialog(TCardSession &session, int currentCard, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_table(std::as_const(session).table())
    , m_current(currentCard)
{
    const TCardTable &table = m_table;
    setObjectName(QStringLiteral("LabelsDialog"));
    setWindowTitle(QStringLiteral("Étiquettes et enveloppes"));
    setAccessibleName(windowTitle());

    // What, on which paper.
    auto *what = new QButtonGroup(this);
    m_labels = Radio("É&tiquettes sur une planche", "LabelsChoice", what);
    m_envelopes = Radio("&Enveloppes", "EnvelopesChoice", what);
    m_model = new QComboBox;
    m_model->setObjectName(QStringLiteral("ModelChoice"));
    m_sender = new QSpinBox;
    m_sender->setObjectName(QStringLiteral("SenderCard"));
    // Zero is the value for no sender; being the minimum, it is shown as "aucune" instead of a
    // number.
    m_sender->setRange(0, CardCount);
    m_sender->setSpecialValueText(QStringLiteral("aucune"));
    m_senderName = new QLabel;
    m_senderName->setObjectName(QStringLiteral("SenderName"));
    // A card's name is the user's (or an imported) text, never markup.
    m_senderName->setTextFormat(Qt::PlainText);
    m_start = new QSpinBox;
    m_start->setObjectName(QStringLiteral("StartLabel"));
    m_offsetX = new QDoubleSpinBox;
    m_offsetX->setObjectName(QStringLiteral("OffsetX"));
    m_offsetY = new QDoubleSpinBox;
    m_offsetY->setObjectName(QStringLiteral("OffsetY"));
    for (QDoubleSpinBox *offset : {m_offsetX, m_offsetY}) {
        offset->setRange(-20, 20);
        offset->setDecimals(1);
        offset->setSingleStep(0.5);
        offset->setSuffix(QStringLiteral(" mm"));
        // "1,5 mm" whatever the system's language, as the rest of the box.
        offset->setLocale(QLocale(QLocale::French, QLocale::France));
    }
    auto *paper = new QGroupBox(QStringLiteral("Quoi"));
    auto *paperForm = new QFormLayout(paper);
    auto *whatRow = new QHBoxLayout;
    whatRow->addWidget(m_labels);
    whatRow->addWidget(m_envelopes);
    whatRow->addStretch();
    paperForm->addRow(whatRow);
    paperForm->addRow(Buddy("&Modèle :", m_model), m_model);
    auto *senderRow = new QHBoxLayout;
    senderRow->addWidget(m_sender);
    senderRow->addWidget(m_senderName, 1);
    paperForm->addRow(Buddy("Fiche de l'e&xpéditeur :", m_sender), senderRow);
    paperForm->addRow(Buddy("Commencer à l'éti&quette :", m_start), m_start);
    auto *offsetRow = new QHBoxLayout;
    offsetRow->addWidget(Buddy("horiz&ontal", m_offsetX));
    offsetRow->addWidget(m_offsetX);
    offsetRow->addWidget(Buddy("&vertical", m_offsetY));
    offsetRow->addWidget(m_offsetY);
    offsetRow->addStretch();
    paperForm->addRow(new QLabel(QStringLiteral("Décalage de l'imprimante :")), offsetRow);
    // Buddy() has named these two boxes "horizontal" and "vertical", which says little when read
    // aloud alone; the fuller names must be set after it to replace them.
    m_offsetX->setAccessibleName(QStringLiteral("Décalage horizontal de l'imprimante"));
    m_offsetY->setAccessibleName(QStringLiteral("Décalage vertical de l'imprimante"));

    // Which cards, in what order.
    auto *which = new QButtonGroup(this);
    m_withAddress = Radio("Toutes les fiches avec une &adresse", "AllWithAddress", which);
    m_category = Radio("La &catégorie", "OneCategory", which);
    m_categories = new QComboBox;
    m_categories->setObjectName(QStringLiteral("CategoryChoice"));
    m_categories->setAccessibleName(QStringLiteral("Catégorie"));
    const TTextOrder french = FrenchTextOrder();
    for (const std::string &category : MailingCategories(table, french))
        m_categories->addItem(ToQString(category));
    // The text is set on the next line because it carries the card's number, fixed when the dialog
    // is made.
    m_currentCard = Radio("", "CurrentCard", which);
    m_currentCard->setText(QStringLiteral("La fiche co&urante (%1)").arg(m_current));
    m_range = Radio("Les fiches &de", "CardRange", which);
    m_from = new QSpinBox;
    m_from->setObjectName(QStringLiteral("RangeFrom"));
    m_from->setAccessibleName(QStringLiteral("Première fiche"));
    m_to = new QSpinBox;
    m_to->setObjectName(QStringLiteral("RangeTo"));
    m_to->setAccessibleName(QStringLiteral("Dernière fiche"));
    for (QSpinBox *bound : {m_from, m_to})
        bound->setRange(1, CardCount);
    // These two buttons sit in the same box as the four that choose the cards. Without a group of
    // their own, picking an order would uncheck the choice of cards.
    auto *order = new QButtonGroup(this);
    m_directoryOrder = Radio("Ordre du &répertoire", "DirectoryOrder", order);
    m_cardOrder = Radio("Ordre des fic&hes", "CardOrder", order);

    auto *cards = new QGroupBox(QStringLiteral("Fiches"));
    auto *cardsGrid = new QGridLayout(cards);
    cardsGrid->addWidget(m_withAddress, 0, 0, 1, 4);
    cardsGrid->addWidget(m_category, 1, 0);
    cardsGrid->addWidget(m_categories, 1, 1, 1, 3);
    cardsGrid->addWidget(m_currentCard, 2, 0, 1, 4);
    cardsGrid->addWidget(m_range, 3, 0);
    cardsGrid->addWidget(m_from, 3, 1);
    cardsGrid->addWidget(new QLabel(QStringLiteral("à")), 3, 2);
    cardsGrid->addWidget(m_to, 3, 3);
    auto *orderRow = new QHBoxLayout;
    orderRow->addWidget(m_directoryOrder);
    orderRow->addWidget(m_cardOrder);
    orderRow->addStretch();
    cardsGrid->addLayout(orderRow, 4, 0, 1, 4);

    // The cards whose address does not follow the rules: ticked, it prints
    // as it is; otherwise it is left out.
    m_faults = new QListWidget;
    m_faults->setObjectName(QStringLiteral("FaultList"));
    auto *faultsLabel =
        Buddy("Fiche&s hors des règles de La Poste (cochée : imprimée telle quelle) :", m_faults);
    m_faults->setAccessibleName(QStringLiteral("Fiches hors des règles de La Poste"));

    m_pdf = new QPushButton(QStringLiteral("&PDF"));
    m_pdf->setObjectName(QStringLiteral("PdfButton"));
    m_print = new QPushButton(QStringLiteral("&Imprimer..."));
    m_print->setObjectName(QStringLiteral("PrintButton"));
    auto *close = new QPushButton(QStringLiteral("&Fermer"));
    close->setObjectName(QStringLiteral("CloseButton"));
    // The buttons' own clicks are connected, not the box's accepted signal, so printing or writing
    // the PDF leaves the dialog open for another run.
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(m_pdf, QDialogButtonBox::ActionRole);
    buttons->addButton(m_print, QDialogButtonBox::AcceptRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    m_print->setDefault(true);
    connect(m_pdf, &QPushButton::clicked, this, &TLabelsDialog::writePdf);
    connect(m_print, &QPushButton::clicked, this, &TLabelsDialog::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(cards);
    layout->addWidget(faultsLabel);
    layout->addWidget(m_faults, 1);
    layout->addWidget(buttons);

    // The first time: labels on Avery L7160, every card with an address, in
    // the directory's order, from label 1, no offset.
    m_labels->setChecked(true);
    m_withAddress->setChecked(true);
    m_directoryOrder->setChecked(true);
    m_to->setValue(CardCount);
    // Fills the model list and raises the start label from the spin box's initial 0 to 1. It has
    // to come before choicesText(), which records these values.
    changed();
    // The defaults stand as the text to compare with in done() when there is no file, so closing
    // an untouched dialog the first time writes nothing. readChoices() replaces this text when it
    // gets one.
    m_readChoices = choicesText();
    readChoices();

    // A change of radio button raises toggled twice, once for the button going off and once for
    // the one going on; acting on the latter alone runs changed() once.
    for (QRadioButton *button : {m_labels, m_envelopes, m_withAddress, m_category, m_currentCard, m_range,
                                 m_directoryOrder, m_cardOrder})
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                changed();
        });
    connect(m_model, &QComboBox::currentIndexChanged, this, &TLabelsDialog::changed);
    connect(m_categories, &QComboBox::currentIndexChanged, this, &TLabelsDialog::changed);
    for (QSpinBox *spin : {m_sender, m_from, m_to, m_start})
        connect(spin, &QSpinBox::valueChanged, this, &TLabelsDialog::changed);
    for (QDoubleSpinBox *spin : {m_offsetX, m_offsetY})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &TLabelsDialog::changed);
    // Takes in the start label that readChoices() sets last of all, after its own calls to
    // changed().
    changed();
}

void TLabelsDialog::changed()
{
    // Refilling the model list and narrowing the start label's range raise the very signals that
    // lead here; the flag stops these nested calls from working on half-filled boxes.
    if (m_filling)
        return;
    m_filling = true;
    // The models of what is chosen, the one chosen kept.
    const bool envelopes = m_envelopes->isChecked();
    // The list is rebuilt only when it is empty or holds the other kind, so that an ordinary edit
    // does not lose the chosen model.
    if (m_model->property("envelopes").toBool() != envelopes || m_model->count() == 0) {
        // "other" remembers the index chosen in the kind not shown. With sheet 2 chosen, going to
        // envelopes stores 2; coming back reads that 2 and stores the envelope's index in its
        // place.
        const int keep = m_model->property("other").toInt();
        m_model->setProperty("other", m_model->currentIndex());
        m_model->clear();
        if (envelopes) {
            for (const TEnvelope &envelope : Envelopes)
                m_model->addItem(QString::fromUtf8(envelope.name));
        } else {
            for (const TLabelSheet &sheet : LabelSheets)
                m_model->addItem(SheetText(sheet));
        }
        // The very first fill stores -1, the index of an empty box, so the first switch to the
        // other kind reads -1 and the clamp makes it 0, the first model.
        m_model->setCurrentIndex(std::clamp(keep, 0, m_model->count() - 1));
        m_model->setProperty("envelopes", envelopes);
    }
    m_sender->setEnabled(envelopes);
    const int sender = m_sender->value();
    // Card 0 means no sender, so the table is not asked for it and the name is emptied.
    m_senderName->setText(sender > 0 ? CardName(m_table.card(sender)) : QString());
    m_start->setEnabled(!envelopes);
    // setRange also pulls the value in: a start at label 20 becomes 14 on a sheet of 14. Envelopes
    // have the range 1 to 1, so going to them resets the start to 1. The model list must be filled
    // before this, as its index picks the sheet.
    m_start->setRange(1,
                      envelopes ? 1 : LabelSheets[std::size_t(std::max(0, m_model->currentIndex()))].Count());
    m_categories->setEnabled(m_category->isChecked());
    m_from->setEnabled(m_range->isChecked());
    m_to->setEnabled(m_range->isChecked());
    // Cleared before the fault list is rebuilt, which touches none of the widgets connected to
    // changed().
    m_filling = false;
    refreshFaults();
}

TMailingSelection TLabelsDialog::selection() const
{
    TMailingSelection s;
    // The four buttons are exclusive, so the order of the tests does not matter; cards with an
    // address are the case left over. The category and the bounds below are filled in whatever the
    // choice, and the field "which" tells the one that counts.
    s.which = m_category->isChecked() ? TMailingCards::Category
        : m_currentCard->isChecked()  ? TMailingCards::Current
        : m_range->isChecked()        ? TMailingCards::Range
                                      : TMailingCards::WithAddress;
    s.category = ToBytes(m_categories->currentText());
    s.current = m_current;
    s.from = m_from->value();
    s.to = m_to->value();
    s.directoryOrder = m_directoryOrder->isChecked();
    return s;
}

std::vector<int> TLabelsDialog::chosenCards() const
{
    return MailingCards(m_table, selection(), FrenchTextOrder());
}

void TLabelsDialog::refreshFaults()
{
    // Ticks given so far stay with their cards.
    std::set<int> ticked;
    for (int i = 0; i < m_faults->count(); ++i) {
        if (m_faults->item(i)->checkState() == Qt::Checked)
            ticked.insert(m_faults->item(i)->data(Qt::UserRole).toInt());
    }
    // Ticks survive through the set above, by card number and not by row, since rows shift as the
    // choices change. A card that drops out of the list loses its tick and comes back unticked.
    m_faults->clear();
    // job() supplies the model, sender and offsets that the fit is tested with. Its cards are
    // replaced by the whole selection, so that a card is examined whether or not it is ticked.
    TLabelJob all = job();
    all.cards = chosenCards();
    const std::vector<int> notFitting = CardsNotFitting(m_table, all);
    for (const int n : all.cards) {
        std::vector<TAddressFault> faults = AddressBlock(m_table.card(n)).faults;
        // The fit is a matter of the chosen paper, not of the address alone: a card with no fault
        // of its own can be listed for one model and not for another. This is why a change of
        // model must rebuild the list.
        if (std::find(notFitting.begin(), notFitting.end(), n) != notFitting.end())
            faults.push_back(TAddressFault::DoesNotFit);
        if (faults.empty())
            continue;
        auto *item = new QListWidgetItem(ToQString(AddressFaultLine(n, faults)), m_faults);
        // The card's number is kept on the item because the row says nothing of it; job() and the
        // next rebuild read it back from here.
        item->setData(Qt::UserRole, n);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A card newly listed starts unticked, and so is left out until the user decides
        // otherwise.
        item->setCheckState(ticked.count(n) ? Qt::Checked : Qt::Unchecked);
    }
}

TLabelJob TLabelsDialog::job() const
{
    TLabelJob job;
    job.envelopes = m_envelopes->isChecked();
    // One combo box serves both kinds, so its index goes to the field in use and the other field
    // gets 0. The max turns the -1 of an empty box into 0, which keeps the value usable as an
    // array index.
    job.sheet = job.envelopes ? 0 : std::max(0, m_model->currentIndex());
    job.envelope = job.envelopes ? std::max(0, m_model->currentIndex()) : 0;
    job.sender = m_sender->value();
    job.startLabel = m_start->value();
    job.offsetX = m_offsetX->value();
    job.offsetY = m_offsetY->value();
    // The list must match the current choices, which changed() sees to. Ticking a card raises no
    // call: the states are read here when a job is wanted.
    std::set<int> leftOut;
    for (int i = 0; i < m_faults->count(); ++i) {
        if (m_faults->item(i)->checkState() != Qt::Checked)
            leftOut.insert(m_faults->item(i)->data(Qt::UserRole).toInt());
    }
    // Going through the chosen cards again keeps the order that MailingCards gave them; cards with
    // no entry in the list pass straight through.
    for (const int n : chosenCards()) {
        if (!leftOut.count(n))
            job.cards.push_back(n);
    }
    return job;
}

QStringList TLabelsDialog::faultLines() const
{
    QStringList lines;
    for (int i = 0; i < m_faults->count(); ++i)
        lines << m_faults->item(i)->text();
    return lines;
}

void TLabelsDialog::writePdf()
{
    // Taken once, so that the name, the contents and the kind of file all come from the same
    // choices.
    const TLabelJob made = job();
    if (made.cards.empty()) {
        ShowInformation(this, QString::fromUtf8(NothingToPrint));
        return;
    }
    const QString name = LabelsPdfName(made);
    const QByteArray pdf = LabelsPdf(m_table, made);
    // The view borrows the bytes of pdf, which must stay alive and unchanged during the call. The
    // session gets the kind, not the name; the name serves the messages below.
    const TFileResult written =
        m_session.ExportMailing(made.envelopes, std::string_view(pdf.constData(), std::size_t(pdf.size())));
    if (written)
        ShowInformation(this, QString::fromUtf8(PdfWritten).arg(name));
    else
        ShowInformation(this, QString::fromUtf8(PdfNotWritten).arg(name), WhyNotWritten(written.fault));
}

void TLabelsDialog::print()
{
    // Fixed before the print dialog opens, so an empty job is refused without showing it and the
    // pages drawn are those the printer was set up for.
    const TLabelJob made = job();
    if (made.cards.empty()) {
        ShowInformation(this, QString::fromUtf8(NothingToPrint));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Must come before the print dialog, which works on this same printer object and puts the
    // user's printer and copies into it.
    SetLabelPrinter(printer, made);
    printer.setDocName(made.envelopes ? QStringLiteral("Pavix — Enveloppes")
                                      : QStringLiteral("Pavix — Étiquettes"));
    QPrintDialog dialog(&printer, this);
    // The labels stand where the sheet has them: the paper stays as set.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies);
    // Cancelling draws nothing and leaves this dialog open with its choices.
    if (dialog.exec() != QDialog::Accepted)
        return;
    DrawLabels(m_table, made, printer);
}

// --- The kept choices ----------------------------------------------------------------
// One "key=value" line each, in UTF-8. A file that is missing, too long or
// unreadable gives the first time's choices; an unknown key or value is
// passed over.

QString TLabelsDialog::choicesText() const
{
    const TMailingSelection s = selection();
    // The words kept in the file do not depend on the texts shown or on the enum's values.
    // readChoices() looks for the same words, so the two must be changed together.
    const char *which = s.which == TMailingCards::Category ? "categorie"
        : s.which == TMailingCards::Current                ? "courante"
        : s.which == TMailingCards::Range                  ? "plage"
                                                           : "adresse";
    const TLabelJob j = job();
    QString text;
    auto add = [&text](const char *key, const QString &value) {
        text += QString::fromLatin1(key) + QLatin1Char('=') + value + QLatin1Char('\n');
    };
    add("quoi", j.envelopes ? QStringLiteral("enveloppes") : QStringLiteral("etiquettes"));
    // The model goes by name and not by index, so a sheet added to the table or moved in it does
    // not alter a kept choice.
    add("modele",
        ShortName(j.envelopes ? Envelopes[std::size_t(j.envelope)].name
                              : LabelSheets[std::size_t(j.sheet)].name));
    add("expediteur", QString::number(j.sender));
    add("fiches", QString::fromLatin1(which));
    // simplified() turns a line break into a blank, so that the value cannot run over onto a
    // second line of the file.
    add("categorie", m_categories->currentText().simplified());
    add("de", QString::number(s.from));
    add("a", QString::number(s.to));
    add("ordre", s.directoryOrder ? QStringLiteral("repertoire") : QStringLiteral("fiches"));
    add("debut", QString::number(j.startLabel));
    add("decalage-horizontal", QString::number(j.offsetX, 'f', 1));
    add("decalage-vertical", QString::number(j.offsetY, 'f', 1));
    return text;
}

void TLabelsDialog::readChoices()
{
    const std::string bytes = m_session.ReadMailingChoices();
    if (bytes.empty())
        return;
    // The text is kept as read, since done() compares whole texts: lines in another order or an
    // unknown key count as a difference and the file is then written anew.
    m_readChoices = ToQString(bytes);
    QString modelName;
    for (const QString &line : m_readChoices.split(QLatin1Char('\n'))) {
        // Cut at the first equals sign, so a category may contain one itself. The empty piece
        // after the last line break has none and is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        bool number = false;
        // A value that is no whole number leaves "number" false and its box untouched; one out of
        // range is brought to the nearest bound by the spin box. An unreadable offset gives 0,
        // that is, no offset.
        const int n = value.toInt(&number);
        const double mm = value.toDouble();
        if (key == QLatin1String("quoi"))
            (value == QLatin1String("enveloppes") ? m_envelopes : m_labels)->setChecked(true);
        else if (key == QLatin1String("modele"))
            modelName = value;
        else if (key == QLatin1String("expediteur") && number)
            m_sender->setValue(n);
        else if (key == QLatin1String("fiches")) {
            // An unknown word falls to the cards with an address, the same choice as the first
            // time.
            QRadioButton *button = value == QLatin1String("categorie") ? m_category
                : value == QLatin1String("courante")                   ? m_currentCard
                : value == QLatin1String("plage")                      ? m_range
                                                                       : m_withAddress;
            button->setChecked(true);
        } else if (key == QLatin1String("categorie")) {
            // findText gives -1 for a category that the cards no longer have; the box then stays
            // as it was.
            const int at = m_categories->findText(value);
            if (at >= 0)
                m_categories->setCurrentIndex(at);
        } else if (key == QLatin1String("de") && number)
            m_from->setValue(n);
        else if (key == QLatin1String("a") && number)
            m_to->setValue(n);
        else if (key == QLatin1String("ordre"))
            (value == QLatin1String("fiches") ? m_cardOrder : m_directoryOrder)->setChecked(true);
        else if (key == QLatin1String("debut") && number)
            m_start->setProperty("kept", n);
        else if (key == QLatin1String("decalage-horizontal"))
            m_offsetX->setValue(mm);
        else if (key == QLatin1String("decalage-vertical"))
            m_offsetY->setValue(mm);
    }
    // The model and the start label depend on lines that may come in any order, so they are
    // settled after the loop. This call fills the list for the chosen kind, and without it the
    // names below would be sought among the wrong models.
    changed();
    const bool envelopes = m_envelopes->isChecked();
    // Row i of the list is entry i of the table, as changed() fills it in that order. A name not
    // found leaves the model already selected.
    for (int i = 0; i < m_model->count(); ++i) {
        const QString name =
            ShortName(envelopes ? Envelopes[std::size_t(i)].name : LabelSheets[std::size_t(i)].name);
        if (name == modelName)
            m_model->setCurrentIndex(i);
    }
    // Sets the start label's range for the model just found. Restoring the start any earlier could
    // cut it: a kept 20 would become 14 while a sheet of 14 was still selected.
    changed();
    if (m_start->property("kept").isValid())
        m_start->setValue(m_start->property("kept").toInt());
}

// Closing the dialog by its button, by Escape or by the window's cross ends here, so the choices
// are kept whichever way the user leaves.
void TLabelsDialog::done(int result)
{
    // Kept for the next run only when they changed: a look at the dialog
    // writes nothing. A folder that takes no file keeps the first time's.
    const QString text = choicesText();
    if (text != m_readChoices) {
        // Named so that the bytes outlive the view given to the session. If the session does not
        // keep them, m_readChoices stays as it was, and a later close of the same dialog tries
        // again.
        const QByteArray bytes = text.toUtf8();
        if (m_session.KeepMailingChoices(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
            m_readChoices = text;
    }
    // Comes last because it hides the dialog and announces its end; the widgets have been read by
    // then.
    QDialog::done(result);
}
