// The desktop's logout on its own: when the question is asked, when the end
// is cancelled, and whether the quit that follows closes the window without
// a second question. The real session manager drives the whole program in
// the end-to-end test e2e_session_end.

#include "logout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(TQuitAnswer)

namespace {

// A window that records its closes and whether the watch said they were the
// logout's.
class TWindow : public QWidget {
public:
    TLogoutWatch *watch = nullptr;
    int closes = 0;
    bool closingForLogout = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        closingForLogout = watch->closing();
        event->ignore();
    }
};

} // namespace

class TestLogout : public QObject {
    Q_OBJECT

private slots:
    void logout_data();
    void logout();
    void aNewRequestForgetsTheLastOne();
};

void TestLogout::logout_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<TQuitAnswer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("closedUnasked");
    // Unchanged cards: nothing asked, the quit leaves the close to ask (it
    // has nothing to ask either).
    QTest::newRow("nothing to save") << false << true << TQuitAnswer::Stay << false << false << false;
    QTest::newRow("nothing to save, no question")
        << false << false << TQuitAnswer::Stay << false << false << false;
    // No question allowed: nothing saved behind the user's back, the cards
    // given up with the session.
    QTest::newRow("no question allowed") << true << false << TQuitAnswer::Stay << false << false << true;
    QTest::newRow("saved") << true << true << TQuitAnswer::Leave << true << false << false;
    QTest::newRow("not saved") << true << true << TQuitAnswer::LeaveUnsaved << true << false << true;
    QTest::newRow("stays") << true << true << TQuitAnswer::Stay << true << true << false;
}

void TestLogout::logout()
{
    QFETCH(bool, unsaved);
    QFETCH(bool, mayAsk);
    QFETCH(TQuitAnswer, answer);
    QFETCH(bool, asked);
    QFETCH(bool, cancelled);
    QFETCH(bool, closedUnasked);

    TWindow window;
    int questions = 0;
    window.watch = new TLogoutWatch(
        &window, [&] { return unsaved; },
        [&] {
            ++questions;
            return answer;
        });
    int leaves = 0;
    const auto leave = [&] {
        ++leaves;
        return mayAsk;
    };
    QCOMPARE(window.watch->LogoutRequested(leave), cancelled);
    QCOMPARE(questions, asked ? 1 : 0);
    // Asking the manager's leave asks for the user's attention: not for
    // unchanged cards.
    QCOMPARE(leaves, unsaved ? 1 : 0);

    // The quit, as the application sees it: only a logout let go on closes
    // the window from here, and says so to its close.
    QEvent quit(QEvent::Quit);
    QCOMPARE(window.watch->eventFilter(qApp, &quit), false);
    QCOMPARE(window.closes, closedUnasked ? 1 : 0);
    QCOMPARE(window.closingForLogout, closedUnasked);
    QVERIFY(!window.watch->closing());
    // Nothing but the application's quit.
    QEvent other(QEvent::Quit);
    window.watch->eventFilter(&window, &other);
    QCOMPARE(window.closes, closedUnasked ? 1 : 0);
}

// A logout cancelled elsewhere and asked again: the last request decides.
void TestLogout::aNewRequestForgetsTheLastOne()
{
    TWindow window;
    bool unsaved = true;
    window.watch = new TLogoutWatch(
        &window, [&] { return unsaved; }, [] { return TQuitAnswer::LeaveUnsaved; });
    QCOMPARE(window.watch->LogoutRequested([] { return true; }), false);
    unsaved = false;
    QCOMPARE(window.watch->LogoutRequested([] { return true; }), false);
    QEvent quit(QEvent::Quit);
    window.watch->eventFilter(qApp, &quit);
    QCOMPARE(window.closes, 0);
}

QTEST_MAIN(TestLogout)
#include "test_logout.moc"
