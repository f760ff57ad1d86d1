#include "qtfrench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

bool InstallQtFrench(QCoreApplication &app)
{
    // Loaded from the system's Qt, not built into the program: the file
    // belongs to Qt's translations package and matches the Qt the program
    // runs with. Qt's translations folder holds qtbase_fr; windeployqt
    // merges Qt's catalogues of a language into qt_fr beside the program.
    // The files are named exactly: QTranslator's own search would fall back
    // on other names (qtbase.qm).
    const QDir folder(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    auto *translator = new QTranslator(&app);
    for (const char *name : {"qtbase_fr.qm", "qt_fr.qm"}) {
        const QString file = folder.filePath(QLatin1String(name));
        if (QFileInfo::exists(file) && translator->load(file))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}
