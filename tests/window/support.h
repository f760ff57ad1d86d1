#pragma once

// Shared by the window tests: answering message boxes, a temporary current
// directory, and starting the real window up to its working state.

#include "datafile.h"
#include "wdmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>

// Answers message boxes as they open, from a queue of answers: a button's
// label ("&Oui", "&Non", "&Ignorer", "OK"), "<Return>", "<Escape>" or
// "<close>" (the box's own close button). An empty queue, or a label the box
// lacks, presses Escape. A hook, when given, sees each box open before it is
// answered (the program is then waiting inside it). Each box is recorded: its
// text, its informative text (the second line that says why an error came),
// title, button labels in the box's order, icon and default button's label
// (empty without one).
// Boxes live on the stack of the code that shows them, so one box often
// takes the place of the one before; a box already answered is known by a
// mark set on it, not by its address.
class TBoxAnswerer : public QObject {
public:
    explicit TBoxAnswerer(QStringList answers = {}, std::function<void(QMessageBox *)> onOpen = {})
        : m_answers(std::move(answers))
        , m_onOpen(std::move(onOpen))
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { answer(); });
        m_poll.start(5);
    }

    void add(const QString &answer) { m_answers << answer; }
    const QStringList &texts() const { return m_texts; }
    const QStringList &informativeTexts() const { return m_informativeTexts; }
    const QStringList &titles() const { return m_titles; }
    const QList<QStringList> &buttons() const { return m_buttons; }
    const QList<QMessageBox::Icon> &icons() const { return m_icons; }
    const QStringList &defaultButtons() const { return m_defaultButtons; }

private:
    void answer()
    {
        static const char *const Answered = "pavixTestAnswered";
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property(Answered).toBool())
            return;
        box->setProperty(Answered, true);
        m_texts << box->text();
        m_informativeTexts << box->informativeText();
        m_titles << box->windowTitle();
        QStringList labels;
        for (QAbstractButton *b : box->buttons())
            labels << b->text();
        m_buttons << labels;
        m_icons << box->icon();
        m_defaultButtons << (box->defaultButton() ? box->defaultButton()->text() : QString());
        if (m_onOpen)
            m_onOpen(box);
        const QString wanted = m_answers.isEmpty() ? QStringLiteral("<Escape>") : m_answers.takeFirst();
        if (wanted == QLatin1String("<Return>")) {
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        if (wanted == QLatin1String("<close>")) {
            box->close();
            return;
        }
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == wanted) {
                b->click();
                return;
            }
        }
        QTest::keyClick(box, Qt::Key_Escape);
    }

    QTimer m_poll;
    QStringList m_answers;
    std::function<void(QMessageBox *)> m_onOpen;
    QStringList m_texts;
    QStringList m_informativeTexts;
    QStringList m_titles;
    QList<QStringList> m_buttons;
    QList<QMessageBox::Icon> m_icons;
    QStringList m_defaultButtons;
};

// A fresh temporary folder made the current directory for one test.
class TTempCwd {
public:
    TTempCwd()
        : m_old(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
    }
    ~TTempCwd() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

inline void WriteDataFile(const cardstore::TCardTable &table, const char *name = cardstore::DataFileName)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(table.data()), std::streamsize(cardstore::TableSize));
}

// Shows the window and waits until the start-up load has run (and the boxes
// it opened were answered by the answerer, when one is given). Call it
// through QVERIFY-style flow: the test fails inside when start-up does not
// complete.
inline void ShowAndWaitForStartUp(TWdMain *window)
{
    window->show();
    // The shown event starts Timer1; its handler stops it first and runs to
    // its end (message boxes included) within one pass of the event loop, so
    // once the timer is off again between two passes, start-up is complete.
    auto *timer1 = window->findChild<QTimer *>(QStringLiteral("Timer1"));
    if (!timer1 || !timer1->isActive())
        qFatal("Timer1 did not start when the window was shown");
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
}

// Shows a new window and waits until start-up is complete, as above.
inline void StartWindow(std::unique_ptr<TWdMain> &window)
{
    window = std::make_unique<TWdMain>();
    ShowAndWaitForStartUp(window.get());
}
