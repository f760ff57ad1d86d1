#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A flat container with an optional colour of its own, two one-pixel bevels
// and a caption centred in it. Without a colour of its own (an invalid
// colour) nothing is filled and the parent shows through.
// Screen readers get the caption as the panel's name, and hear when it
// changes; a panel whose state shows only as colour is given a name and a
// description of that state by the window.
class TPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(int bevelOuter READ bevelOuter WRITE setBevelOuter)
    Q_PROPERTY(int bevelInner READ bevelInner WRITE setBevelInner)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    // Values of bevelOuter and bevelInner.
    enum TBevel { bvNone = 0, bvLowered = 1, bvRaised = 2 };

    explicit TPanel(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    int bevelOuter() const { return m_bevelOuter; }
    void setBevelOuter(int bevel);
    int bevelInner() const { return m_bevelInner; }
    void setBevelInner(int bevel);

    // Blank margin, in pixels, between the outer and the inner bevel.
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int pixels);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    // Paints what is pending now rather than at the next return to the event
    // loop, for a change that must be seen before a blocking operation.
    // Only what changed is painted: nothing pending, nothing painted.
    void repaintNow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_bevelOuter = bvNone;
    int m_bevelInner = bvNone;
    int m_borderWidth = 0;
    QString m_caption;
};
