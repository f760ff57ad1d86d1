// A second floor for the start-up, for comparison only: the empty window of
// startup_empty.cpp showing one line of text, so that it pays what any
// window with text pays on its first text (the font configuration read,
// the font database filled, a font matched and loaded).

#include "startup_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TStartupProbe probe(false);
    QMainWindow window;
    window.resize(1034, 506);
    window.setCentralWidget(new QLabel(QStringLiteral("Pavix"), &window));
    window.show();
    probe.shown();
    return app.exec();
}
