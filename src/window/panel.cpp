#include "panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPainter>

namespace {

// What a screen reader is told of a panel. Its caption is all it shows in
// words, so the caption is its name, unless the form names the panel itself
// (a panel that speaks only by its colour). A panel that holds other
// controls is a pane around them; any other panel reads as a label.
class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel *panel)
        : QAccessibleWidget(panel)
    { }

    QAccessible::Role role() const override
    {
        return holdsControls() ? QAccessible::Pane : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const TPanel *>(widget())->caption();
        return QAccessibleWidget::text(t);
    }

private:
    bool holdsControls() const
    {
        return widget()->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    }
};

QAccessibleInterface *PanelAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("TPanel"))
        if (auto *panel = qobject_cast<TPanel *>(object))
            return new TPanelAccessible(panel);
    return nullptr;
}

} // namespace

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Once for the program, before anything asks for the first panel.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(PanelAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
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
    // The caption is the panel's name to assistive technology (the clock
    // and the found field's name change it while the window is open).
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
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
