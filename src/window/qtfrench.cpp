#include "qtfrench.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtFrench(QCoreApplication &app)
{
    // Loaded from the system's Qt, not built into the program: the file
    // belongs to Qt's translations package and matches the Qt the program
    // runs with.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_fr.qm"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
