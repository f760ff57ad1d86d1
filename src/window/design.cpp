#include "design.h"

#include "ui_wdmain.h"

#include <QBitmap>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVariant>

// The pictures live in a static library: their resource must be registered
// by hand, from the global namespace.
static void InitDesignResources()
{
    static bool done = false;
    if (done)
        return;
    Q_INIT_RESOURCE(pavix);
    done = true;
}

// The window's sizes were laid out for the classic Windows GUI font, an 11
// pixel sans serif; the captions of its fixed-size labels only fit in that
// font's metrics, which Arial has (and Liberation Sans, standing in for it).
static void ApplyGuiFont(QWidget *window)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    window->setFont(font);
}

// Forms hold font sizes in points only; the design gives character heights
// in pixels, so they come as a fontPixels property to apply here.
static void ApplyPixelFonts(QWidget *root)
{
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QVariant pixels = widget->property("fontPixels");
        if (!pixels.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(pixels.toInt());
        widget->setFont(font);
    }
}

// A button picture is a palette bitmap on a background that the button face
// must show through: the background is the colour of its bottom-left pixel.
static void SetButtonPicture(QToolButton *target, const QString &path)
{
    QPixmap picture(path);
    if (picture.isNull())
        return;
    const QColor background = picture.toImage().pixelColor(0, picture.height() - 1);
    picture.setMask(picture.createMaskFromColor(background, Qt::MaskInColor));
    target->setIcon(QIcon(picture));
    target->setIconSize(picture.size());
}

// A Qt cursor is inherited by every child that sets none, but the hand over
// the right panel belongs to its own background only.
static void SetOwnCursor(QWidget *widget, Qt::CursorShape shape)
{
    const QList<QWidget *> children = widget->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (!child->testAttribute(Qt::WA_SetCursor))
            child->setCursor(Qt::ArrowCursor);
    }
    widget->setCursor(shape);
}

void ApplyDesign(QMainWindow &window, Ui::TWdMain &form)
{
    InitDesignResources();

    ApplyGuiFont(&window);
    ApplyPixelFonts(&window);
    SetButtonPicture(form.SpeedButton1, QStringLiteral(":/save.bmp"));
    SetButtonPicture(form.SpeedButton5, QStringLiteral(":/up.bmp"));
    SetButtonPicture(form.SpeedButton9, QStringLiteral(":/down.bmp"));
    SetOwnCursor(form.Panel2, Qt::PointingHandCursor);
    window.setWindowIcon(QIcon(QStringLiteral(":/pavix.ico")));

    window.setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    // The central widget has a fixed size: the window's size hint is that
    // client area plus the menu bar.
    window.setFixedSize(window.sizeHint());

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}
