// The floor of the start-up: an empty Qt window of the card file's size,
// started the same way and stopped by the same probe once it is shown.

#include "startup_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TStartupProbe probe(false);
    QMainWindow window;
    // The card file's frame: a 1034 x 484 client area under a menu bar.
    window.resize(1034, 506);
    window.show();
    probe.shown();
    return app.exec();
}
