#include "panel.h"

#include <QCoreApplication>
#include <QPainter>

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TPanel::setBevelOuter(int bevel)
{
    m_bevelOuter = bevel;
    update();
}

void TPanel::setBevelInner(int bevel)
{
    m_bevelInner = bevel;
    update();
}

void TPanel::setBorderWidth(int pixels)
{
    m_borderWidth = qMax(0, pixels);
    update();
}

void TPanel::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

// Draws a one-pixel bevel on the edge of r and returns what lies inside it.
static QRect drawBevel(QPainter &painter, const QRect &r, int bevel, const QPalette &palette)
{
    if (bevel != TPanel::bvLowered && bevel != TPanel::bvRaised)
        return r;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor &topLeft = bevel == TPanel::bvRaised ? light : dark;
    const QColor &bottomRight = bevel == TPanel::bvRaised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    return r.adjusted(1, 1, -1, -1);
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_color.isValid())
        painter.fillRect(rect(), m_color);

    QRect r = drawBevel(painter, rect(), m_bevelOuter, palette());
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    r = drawBevel(painter, r, m_bevelInner, palette());

    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(r, Qt::AlignCenter, m_caption);
    }
}

void TPanel::repaintNow()
{
    // The changes wait in the window's one update request; handling it now
    // paints just the changed parts. repaint() painted the whole right panel
    // again at every command, changed or not, a few milliseconds each time.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
}
