#include "listbox.h"

#include <QMouseEvent>
#include <QScrollBar>

TListBox::TListBox(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every line is one line of text in the list's font, so all have the
    // same height. Said so, the view measures one line when it lays the list
    // out again; otherwise it shapes all 999 texts after any line changes,
    // about 10 ms for each key typed into the Nom or Prénom box.
    setUniformItemSizes(true);

    // A change of line by mouse or keyboard: currentRowChanged. A click on
    // the line that was already selected raises no change, only clicked.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_programSelecting && row >= 0)
            emit userClicked();
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() == m_rowAtPress && index.row() == currentRow())
            emit userClicked();
    });
}

void TListBox::selectLine(int line)
{
    m_programSelecting = true;
    setCurrentRow(line);
    m_programSelecting = false;
    if (QListWidgetItem *it = item(line))
        scrollToItem(it);
}

void TListBox::setHorizontalExtent(int pixels)
{
    m_horizontalExtent = pixels;
    // Always shown while there is an extent: a bar that came and went would
    // resize the viewport, which lays the list out again, and so on.
    setHorizontalScrollBarPolicy(pixels > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex &index,
                                                               const QEvent *event) const
{
    Q_UNUSED(event);
    // Whatever the modifiers, a valid line replaces the selection: Ctrl+click
    // or Ctrl+Space never leaves the list without a selected line, and the
    // selected line is always the current one.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect;
}

void TListBox::updateGeometries()
{
    QListWidget::updateGeometries();
    if (m_horizontalExtent > 0) {
        const int page = viewport()->width();
        horizontalScrollBar()->setPageStep(page);
        horizontalScrollBar()->setRange(0, qMax(0, m_horizontalExtent - page));
    }
}

bool TListBox::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // As a Windows list box: only the left button selects and clicks;
        // the right and middle buttons leave the selection alone.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return true;
        if (event->type() == QEvent::MouseButtonPress)
            m_rowAtPress = currentRow();
        break;
    default: break;
    }
    return QListWidget::viewportEvent(event);
}
