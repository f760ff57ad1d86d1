#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

TStartupProbe::TStartupProbe(bool untilWorking)
    : m_untilWorking(untilWorking)
{
    // Every event of the application passes here first, the window's
    // first exposure included, whenever it comes.
    QCoreApplication::instance()->installEventFilter(this);
}

void TStartupProbe::watchTimer(QTimer *timer1)
{
    m_timer1 = timer1;
    // Connected after the window's own handler, so this runs once the
    // handler has returned.
    connect(timer1, &QTimer::timeout, this, [this] {
        // What the handler changed is painted before the state counts.
        QCoreApplication::sendPostedEvents();
        report("working");
    });
}

void TStartupProbe::shown() { m_armed = MonotonicNanoseconds(); }

bool TStartupProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && !m_exposed) {
        auto *window = qobject_cast<QWindow *>(watched);
        if (window && window->isExposed()) {
            m_exposed = true;
            // The exposure paints the window while it is delivered: the
            // window counts as shown on the next pass of the event loop.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QCoreApplication::sendPostedEvents();
                    m_shown = MonotonicNanoseconds();
                    if (!m_untilWorking)
                        report("shown");
                },
                Qt::QueuedConnection);
        }
    } else if (event->type() == QEvent::Timer && watched == m_timer1 && m_fired == 0) {
        m_fired = MonotonicNanoseconds();
    }
    return false;
}

void TStartupProbe::report(const char *state)
{
    const long long now = MonotonicNanoseconds();
    if (m_untilWorking)
        std::printf("shown %lld\nworking %lld %lld\n", m_shown, now, m_fired - m_armed);
    else
        std::printf("%s %lld\n", state, now);
    std::fflush(stdout);
    // The state is reached: what a normal exit would tear down is no part
    // of the start-up.
    std::_Exit(0);
}
