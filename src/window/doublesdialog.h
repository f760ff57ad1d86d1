#pragma once

#include "doubles.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace cardstore {
class TCardSession;
} // namespace cardstore

// "Fiches en double": the probable doubles, strongest first, one line per
// pair with its reason. "&Fusionner..." opens the merge of the pair on the
// line, "&Pas un double" hides it for the rest of the run; Escape closes.
// Nothing changes without the user's "Fusionner" in the merge.
class TDoublesDialog : public QDialog {
    Q_OBJECT

public:
    TDoublesDialog(cardstore::TDoubleFinder &finder, cardstore::TCardSession &session,
                   const cardstore::TTextFold &fold, QWidget *parent = nullptr);

    QListWidget *pairs() const { return m_pairs; }
    QPushButton *mergeButton() const { return m_merge; }
    QPushButton *notDoubleButton() const { return m_notDouble; }
    // The cards merged so far (the lower numbers), for the window to show.
    int lastMerged() const { return m_lastMerged; }

private:
    void showPairs();
    void mergeCurrent();
    void hideCurrent();
    bool currentPair(int &first, int &second) const;

    cardstore::TDoubleFinder &m_finder;
    cardstore::TCardSession &m_session;
    cardstore::TTextFold m_fold;
    QListWidget *m_pairs;
    QPushButton *m_merge;
    QPushButton *m_notDouble;
    int m_lastMerged = 0;
};

// "Fusionner les fiches 12 et 45": the two cards side by side, field by
// field, the equal values marked "="; for each field the value kept, and
// whether the other goes along (to a free telephone or mail slot, or to the
// Commentaire). What will not be kept is listed under the fields. "&Fusionner"
// accepts, Escape or "Annuler" changes nothing.
class TMergeDialog : public QDialog {
    Q_OBJECT

public:
    TMergeDialog(const cardstore::TTextFold &fold, int first, const cardstore::TCard &firstCard, int second,
                 const cardstore::TCard &secondCard, QWidget *parent = nullptr);

    cardstore::TMerge merge() const;
    QRadioButton *choice(cardstore::TCardField f, bool second) const;
    QCheckBox *keepOther(cardstore::TCardField f) const { return m_keepOther[cardstore::FieldIndex(f)]; }
    QLabel *lostList() const { return m_lost; }
    QLabel *sameMark(cardstore::TCardField f) const { return m_same[cardstore::FieldIndex(f)]; }

private:
    void showLost();

    cardstore::TTextFold m_fold;
    cardstore::TCard m_first;
    cardstore::TCard m_second;
    std::array<QRadioButton *, cardstore::FieldCount> m_fromFirst{};
    std::array<QRadioButton *, cardstore::FieldCount> m_fromSecond{};
    std::array<QCheckBox *, cardstore::FieldCount> m_keepOther{};
    std::array<QLabel *, cardstore::FieldCount> m_same{};
    QLabel *m_lost;
};
