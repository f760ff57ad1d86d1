#include "logout.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

TLogoutWatch::TLogoutWatch(QWidget *window, std::function<bool()> mustAsk, std::function<TQuitAnswer()> ask)
    : QObject(window)
    , m_window(window)
    , m_mustAsk(std::move(mustAsk))
    , m_ask(std::move(ask))
{
#if QT_CONFIG(sessionmanager)
    // The session manager waits for the answer: the request is handled
    // inside it, never queued.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TLogoutWatch::commitDataRequest,
            Qt::DirectConnection);
#endif
    // The quit event that the session manager's last word brings (the
    // program itself never asks to quit). A filter of its own, so that the
    // window's filter sees only its own controls' events.
    qApp->installEventFilter(this);
}

void TLogoutWatch::commitDataRequest(QSessionManager &manager)
{
#if QT_CONFIG(sessionmanager)
    // The interaction ends with the request; its end carries the
    // cancellation to the session manager (releasing it earlier would tell
    // the manager that the session may end).
    if (LogoutRequested([&manager] { return manager.allowsInteraction(); }))
        manager.cancel();
#else
    (void)manager;
#endif
}

bool TLogoutWatch::LogoutRequested(const std::function<bool()> &mayAsk)
{
    m_letGo = false;
    // Unchanged cards never hold the logout up.
    if (!m_mustAsk())
        return false;
    // Without the user's leave (a forced or hurried end of the session, or a
    // manager that lets no program speak), nothing is saved: a save unasked
    // would write the file behind the user's back, over cards another window
    // or program may have saved there, and could fail with no one to tell.
    // The cards are lost with the session, as with "&Non".
    if (!mayAsk()) {
        m_letGo = true;
        return false;
    }
    // As at the close: "&Annuler", or a save that did not take the cards,
    // keeps the program with its cards, so the session must not end.
    const TQuitAnswer answer = m_ask();
    m_letGo = answer == TQuitAnswer::LeaveUnsaved;
    return answer == TQuitAnswer::Stay;
}

bool TLogoutWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The question was answered already, or could not be asked: the window
    // closes without it.
    if (watched == qApp && event->type() == QEvent::Quit && m_letGo) {
        m_closing = true;
        m_window->close();
        m_closing = false;
    }
    return QObject::eventFilter(watched, event);
}
