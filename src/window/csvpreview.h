#pragma once

#include "cardimport.h"
#include "csvimport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace cardstore {
class TCardSession;
}

// "Lire un fichier CSV — aperçu": what an import of the file would read,
// before anything is read. The format recognised and the file's dialect,
// how many contacts and the cards they would go into, one line per column
// of the file with the field it goes to (which the user may change, or
// leave the column out), the first rows as their cards would hold them,
// and what would not go whole into its field. "&Lire" (Enter) accepts,
// "Annuler" (Escape) reads nothing. The preview changes nothing: the session
// works out what an import would do on a copy of the table.
class TCsvPreview : public QDialog {
    Q_OBJECT

public:
    // fileName: the file as the user named it, for the progress of a long read.
    TCsvPreview(const cardstore::TCardSession &session, std::string path, QString fileName,
                cardstore::TCsvFileView view, cardstore::TFitText fit, QWidget *parent = nullptr);

    // The mapping as the user left it.
    const cardstore::TCsvMapping &mapping() const { return m_view.mapping; }

    // The field chosen for column (0-based), and the box that chooses it.
    QComboBox *columnBox(int column) const;
    QTableWidget *cardsTable() const { return m_cards; }
    QPushButton *readButton() const { return m_read; }
    QString formatText() const;
    QString countsText() const;
    QString cutsText() const;

private:
    void refresh();

    const cardstore::TCardSession &m_session;
    std::string m_path;
    QString m_fileName;
    cardstore::TCsvFileView m_view;
    cardstore::TFitText m_fit;
    QLabel *m_format = nullptr;
    QLabel *m_counts = nullptr;
    QTableWidget *m_columns = nullptr;
    QTableWidget *m_cards = nullptr;
    QLabel *m_cuts = nullptr;
    QPushButton *m_read = nullptr;
};
