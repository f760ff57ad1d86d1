#include "wdmain.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TWdMain WdMain;
    WdMain.show();
    return app.exec();
}
