// Qt's own texts in French: the context menus Qt builds by itself for the
// edit boxes and for the list's scroll bars, and the print dialog, are
// French under an English locale, through the same start-up call as the
// program's; and nothing the
// window sets itself (captions, labels, hints, menus, the date line, the
// buttons of its message boxes) changes when Qt's French is installed.

#include "clock.h"
#include "drive.h"
#include "qtfrench.h"

#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>

namespace {

// The items of a menu as a user reads them: no access-key marks, no
// shortcut after the tab.
QStringList MenuTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
    }
    return texts;
}

// A scroll bar builds its menu in its context-menu event and runs it at
// once; the menu is read while it is open, then closed.
QStringList ScrollBarMenuTexts(QScrollBar *bar)
{
    QStringList texts;
    QObject guard; // ends the wait for the menu if none opens
    QTimer::singleShot(0, &guard, [&texts] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            texts = MenuTexts(menu);
            menu->close();
        }
    });
    const QPoint at(bar->width() / 2, bar->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QCoreApplication::sendEvent(bar, &event);
    return texts;
}

// Every text the window shows that the program sets itself, one line each,
// named by the control it belongs to.
QStringList OwnTexts(const TWdMain &window)
{
    QStringList texts{QStringLiteral("window: ") + window.windowTitle()};
    auto add = [&texts](const QObject *owner, const char *what, const QString &text) {
        if (!text.isEmpty())
            texts << owner->objectName() + QLatin1Char('.') + QLatin1String(what) + QStringLiteral(": ") +
                    text;
    };
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(w, "text", label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            add(w, "text", button->text());
        if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
            add(w, "text", edit->text());
            add(w, "placeholder", edit->placeholderText());
        }
        if (const auto *group = qobject_cast<const QGroupBox *>(w))
            add(w, "title", group->title());
        if (const auto *menu = qobject_cast<const QMenu *>(w))
            add(w, "title", menu->title());
        if (const auto *panel = qobject_cast<const TPanel *>(w)) {
            // The clock runs: its digits are left out, its form is kept.
            QString caption = panel->caption();
            if (w->objectName() == QLatin1String("Panel5"))
                caption.replace(QRegularExpression(QStringLiteral("\\d")), QStringLiteral("9"));
            add(w, "caption", caption);
        }
        add(w, "tooltip", w->toolTip());
        add(w, "accessible name", w->accessibleName());
        add(w, "accessible description", w->accessibleDescription());
    }
    for (const QAction *action : window.findChildren<QAction *>()) {
        add(action, "text", action->text());
        add(action, "tooltip", action->toolTip());
    }
    return texts;
}

// In English: Undo, Redo, Cut, Copy, Paste, Delete, Select All.
const QStringList EditMenu = {QStringLiteral("Annuler"),          QStringLiteral("Rétablir"),
                              QStringLiteral("Couper"),           QStringLiteral("Copier"),
                              QStringLiteral("Coller"),           QStringLiteral("Supprimer"),
                              QStringLiteral("Tout sélectionner")};

} // namespace

class TestFrench : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ownTextsUnchanged();
    void editMenus_data();
    void editMenus();
    void scrollBarMenus_data();
    void scrollBarMenus();
    void printDialog();
    void cleanupTestCase();

private:
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
    QStringList m_englishTexts;
    QStringList m_frenchTexts;
    QList<QStringList> m_englishBoxButtons;
    QList<QStringList> m_frenchBoxButtons;
};

// The user's locale is English (CTest sets it). The window is built once
// without Qt's French and once with it, as the program does at start-up.
void TestFrench::initTestCase()
{
    m_cwd = std::make_unique<TTempCwd>();
    {
        TBoxAnswerer answerer({QStringLiteral("&Non")});
        StartWindow(m_window);
        m_englishTexts = OwnTexts(*m_window);
        m_englishBoxButtons = answerer.buttons();
        m_window.reset();
    }
    QVERIFY2(InstallQtFrench(*QCoreApplication::instance()),
             "Qt's French translation qtbase_fr.qm is missing (Debian: qt6-translations-l10n)");
    TBoxAnswerer answerer({QStringLiteral("&Non")});
    StartWindow(m_window);
    m_frenchTexts = OwnTexts(*m_window);
    m_frenchBoxButtons = answerer.buttons();
}

void TestFrench::ownTextsUnchanged()
{
    QVERIFY(m_englishTexts.size() > 40);
    QCOMPARE(m_frenchTexts, m_englishTexts);
    // The date line: the store's day name and the locale's short date.
    QCOMPARE(Control<TPanel>(m_window.get(), QStringLiteral("Panel9"))->caption(),
             DateLineText(QDate::currentDate()));
    // The creation question keeps its own buttons.
    QCOMPARE(m_frenchBoxButtons, m_englishBoxButtons);
    QCOMPARE(m_frenchBoxButtons.size(), 1);
    QStringList labels = m_frenchBoxButtons.first();
    labels.sort();
    QCOMPARE(labels,
             (QStringList{QStringLiteral("&Ignorer"), QStringLiteral("&Non"), QStringLiteral("&Oui")}));
}

void TestFrench::editMenus_data()
{
    QTest::addColumn<QString>("box");
    QTest::newRow("card field") << QStringLiteral("Ed04");
    QTest::newRow("search box") << QStringLiteral("EdRech");
}

// The menu Qt opens on a right click in an edit box.
void TestFrench::editMenus()
{
    QFETCH(QString, box);
    auto *edit = Control<QLineEdit>(m_window.get(), box);
    edit->setText(QStringLiteral("Durand")); // so that nothing is greyed for want of text
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QCOMPARE(MenuTexts(menu.get()), EditMenu);
}

void TestFrench::scrollBarMenus_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QStringList>("french");
    // In English: Scroll here, Top, Bottom, Page up, Page down, Scroll up,
    // Scroll down.
    QTest::newRow("vertical") << Qt::Vertical << QStringList{QStringLiteral("Défiler jusqu'ici"),
                                                             QStringLiteral("Haut"),
                                                             QStringLiteral("Bas"),
                                                             QStringLiteral("Page précédente"),
                                                             QStringLiteral("Page suivante"),
                                                             QStringLiteral("Défiler vers le haut"),
                                                             QStringLiteral("Défiler vers le bas")};
    // Scroll here, Left edge, Right edge, Page left, Page right, Scroll left,
    // Scroll right.
    QTest::newRow("horizontal") << Qt::Horizontal
                                << QStringList{QStringLiteral("Défiler jusqu'ici"),
                                               QStringLiteral("Bord gauche"),
                                               QStringLiteral("Bord droit"),
                                               QStringLiteral("Page précédente"),
                                               QStringLiteral("Page suivante"),
                                               QStringLiteral("Défiler vers la gauche"),
                                               QStringLiteral("Défiler vers la droite")};
}

// The menu Qt opens on a right click on a scroll bar of the card list.
void TestFrench::scrollBarMenus()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QStringList, french);
    auto *list = Control<TListBox>(m_window.get(), QStringLiteral("ListBox1"));
    QScrollBar *bar = orientation == Qt::Vertical ? list->verticalScrollBar() : list->horizontalScrollBar();
    QCOMPARE(ScrollBarMenuTexts(bar), french);
}

// The print dialog of "Imprimer...", which is Qt's: French, and cancelled.
void TestFrench::printDialog()
{
#ifdef Q_OS_WIN
    QSKIP("Windows' print dialog is the system's own (comdlg32), in the system's language");
#endif
    TPrintDialogCanceller canceller;
    MenuItem(m_window.get(), "MenuItem11")->trigger();
    QCOMPARE(canceller.titles(), QStringList{QStringLiteral("Imprimer")});
    QStringList buttons = canceller.buttons();
    buttons.sort();
    // The buttons as Linux's dialog has them; "Propriétés" only where the
    // system has a printer, as in the end-to-end run.
    buttons.removeAll(QStringLiteral("P&ropriétés"));
    QCOMPARE(
        buttons,
        (QStringList{QStringLiteral("&Options >>"), QStringLiteral("Annuler"), QStringLiteral("Im&primer")}));
}

void TestFrench::cleanupTestCase()
{
    m_window.reset();
    m_cwd.reset();
}

QTEST_MAIN(TestFrench)
#include "test_french.moc"
