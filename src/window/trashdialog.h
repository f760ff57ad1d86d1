#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStringListModel;

// "Fiches supprimées": the trash's cards, newest first, one line each
// ("12/01/2027 — fiche 12 : Ménard Paul"), several of them chosen at once.
// "&Remettre" closes the dialog with the chosen lines (chosenLines), which
// the window puts back; "&Vider la corbeille" runs the window's empty (its
// question included) and, when it emptied the trash, clears the list;
// Escape closes the dialog having chosen nothing. It reads no file itself.
class TTrashDialog : public QDialog {
    Q_OBJECT

public:
    // lines: the trash's lines in their order; report: what was damaged in
    // the trash ("" when nothing was); empty: true once the trash is empty.
    TTrashDialog(const QStringList &lines, const QString &report, std::function<bool()> empty,
                 QWidget *parent = nullptr);

    // The chosen lines, in list order (0 = the newest).
    const std::vector<int> &chosenLines() const { return m_chosen; }

    QListView *list() const { return m_list; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *emptyButton() const { return m_empty; }

    // A trash line: "12/01/2027 — fiche 12 : Ménard Paul", without the date
    // when it is not known (seconds 0) and without the number when it is 0.
    static QString Line(qint64 removed, int number, const QString &name);

private:
    void updateButtons();
    void restore();
    void emptyTrash();

    std::function<bool()> m_emptyTrash;
    QStringListModel *m_model;
    QListView *m_list;
    QLabel *m_state;
    QPushButton *m_restore;
    QPushButton *m_empty;
    std::vector<int> m_chosen;
};
