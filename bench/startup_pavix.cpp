// The program's entry as src/main.cpp has it, with the probe that tells
// bench_startup when the window is shown and when it reaches its working
// state (it then ends at once). Benchmark-only: the program itself reads no
// option.

#include "qtfrench.h"
#include "startup_probe.h"
#include "version.h"
#include "wdmain.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TStartupProbe probe(true);
    QGuiApplication::setDesktopFileName(QStringLiteral(PAVIX_APP_ID));
    InstallQtFrench(app);
    TWdMain WdMain;
    probe.watchTimer(WdMain.findChild<QTimer *>(QStringLiteral("Timer1")));
    WdMain.show();
    probe.shown();
    return app.exec();
}
