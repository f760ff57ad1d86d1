#pragma once

// The end of the desktop session (the user logs out, the machine shuts
// down) as the window meets it: the session manager asks before the end, and
// the quit it sends afterwards closes the window without a second question.

#include <QObject>

#include <functional>

class QSessionManager;
class QWidget;

// The answer to the question before the program ends, at the window's close
// and at the logout alike.
enum class TQuitAnswer {
    Leave,        // nothing to save, or saved
    LeaveUnsaved, // "&Non": the cards are given up
    Stay,         // "&Annuler", or a save that did not take the cards
};

// Watches the desktop's logout for the window it is made for (and its
// child): mustAsk tells whether unsaved cards want the question, ask asks it
// (and saves on "&Oui").
class TLogoutWatch : public QObject {
public:
    TLogoutWatch(QWidget *window, std::function<bool()> mustAsk, std::function<TQuitAnswer()> ask);

    // The session manager's request before the end. mayAsk asks the manager
    // whether the program may speak: called only when there is something to
    // ask, since asking is itself a request for the user's attention. True
    // when the end must be cancelled.
    bool LogoutRequested(const std::function<bool()> &mayAsk);
    // True while the window closes for a logout already answered: that
    // close must not ask.
    bool closing() const { return m_closing; }

    // The application's quit that follows a logout let go on: closes the
    // window. Every event goes on as it came.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commitDataRequest(QSessionManager &manager);

    QWidget *m_window;
    std::function<bool()> m_mustAsk;
    std::function<TQuitAnswer()> m_ask;
    // The logout was let go on with unsaved cards ("&Non", or no question
    // allowed): the quit that follows closes the window unasked.
    bool m_letGo = false;
    bool m_closing = false;
};
