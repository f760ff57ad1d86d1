#pragma once

// "Fichier → Étiquettes et en&veloppes...": what to print (labels on one of
// the sheets, or envelopes with the sender's block), which cards and in
// what order, the first free label, the printer's offset; the cards whose
// address cannot follow La Poste's rules listed, each to print as it is
// (ticked) or to leave out. "&PDF" writes "Pavix-etiquettes.pdf" or
// "Pavix-enveloppes.pdf" beside the card file, "&Imprimer..." prints. The
// choices are kept from one run to the next in "Pavix-etiquettes.ini",
// beside the card file: they name its cards (the sender, a range, a
// Catégorie). The session writes and reads the files.

#include "card.h"
#include "cardsession.h"
#include "labels.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TLabelsDialog : public QDialog {
    Q_OBJECT

public:
    TLabelsDialog(cardstore::TCardSession &session, int currentCard, QWidget *parent = nullptr);

    // The job the dialog's choices make, the cards left out by the user
    // taken off.
    TLabelJob job() const;
    // The lines of the cards listed as not following the rules, as shown.
    QStringList faultLines() const;

    void done(int result) override;

public slots:
    void writePdf();
    void print();

private:
    void changed();
    void refreshFaults();
    void readChoices();
    QString choicesText() const;
    cardstore::TMailingSelection selection() const;
    std::vector<int> chosenCards() const;

    cardstore::TCardSession &m_session;
    const cardstore::TCardTable &m_table;
    const int m_current;
    QString m_readChoices;

    QRadioButton *m_labels;
    QRadioButton *m_envelopes;
    QComboBox *m_model;
    QSpinBox *m_sender;
    QLabel *m_senderName;
    QRadioButton *m_withAddress;
    QRadioButton *m_category;
    QComboBox *m_categories;
    QRadioButton *m_currentCard;
    QRadioButton *m_range;
    QSpinBox *m_from;
    QSpinBox *m_to;
    QRadioButton *m_directoryOrder;
    QRadioButton *m_cardOrder;
    QSpinBox *m_start;
    QDoubleSpinBox *m_offsetX;
    QDoubleSpinBox *m_offsetY;
    QListWidget *m_faults;
    QPushButton *m_pdf;
    QPushButton *m_print;
    bool m_filling = false;
};
