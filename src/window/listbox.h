#pragma once

#include <QListWidget>

// The card list: single selection that can never be emptied, and one signal,
// userClicked, for every selection the user makes with the mouse or the
// keyboard, including a click on the line already selected. Only the left
// button selects. A line chosen by the program (selectLine) raises nothing.
class TListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int horizontalExtent READ horizontalExtent WRITE setHorizontalExtent)

public:
    explicit TListBox(QWidget *parent = nullptr);

    int selectedLine() const { return currentRow(); }
    void selectLine(int line);

    // Width in pixels of the area the horizontal scroll bar scrolls over.
    int horizontalExtent() const { return m_horizontalExtent; }
    void setHorizontalExtent(int pixels);

signals:
    void userClicked();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void updateGeometries() override;
    bool viewportEvent(QEvent *event) override;

private:
    int m_horizontalExtent = 0;
    bool m_programSelecting = false;
    int m_rowAtPress = -1;
};
