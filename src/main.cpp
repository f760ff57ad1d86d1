#include "qtfrench.h"
#include "version.h"
#include "wdmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Desktops match the window to its menu entry and icon by this name
    // (on Wayland it is the only way).
    QGuiApplication::setDesktopFileName(QStringLiteral(PAVIX_APP_ID));
    // Before the window is built, so that everything Qt draws is French.
    InstallQtFrench(app);
    TWdMain WdMain;
    WdMain.show();
    return app.exec();
}
