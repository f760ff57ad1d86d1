#pragma once

class QCoreApplication;

// Qt draws some texts by itself: the context menus of the edit boxes and of
// the scroll bars, and the key names of their shortcuts. The program's own
// texts are French whatever the locale, so Qt's must be too: this installs
// Qt's French translation (qtbase_fr, or qt_fr where windeployqt made it, from
// Qt's translations folder) on the application, whatever the user's locale. Call it before any widget is
// built. Returns false, and changes nothing, when the translation is not
// there: the program then runs with Qt's English texts.
bool InstallQtFrench(QCoreApplication &app);
