// What the start-up programs (the card file and the empty window it is
// compared with) report to bench_startup, the same way in both: each stops
// itself at the state it was asked to reach and writes one line on its
// standard output with CLOCK_MONOTONIC times in nanoseconds:
//   shown <ns>                  the window is exposed and painted
//   working <ns> <wait ns>      the start-up timer has run and its results
//                               are painted; wait is how long the timer
//                               really waited (its 800 ms, give or take the
//                               event loop's rounding)
#pragma once

#include <QObject>

class QTimer;

class TStartupProbe : public QObject {
public:
    // timer1: the start-up timer to wait for, or none (the empty window
    // has nothing to do after it is shown).
    explicit TStartupProbe(bool untilWorking);
    void watchTimer(QTimer *timer1);
    // Right after show(): the start-up timer has been armed by then.
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(const char *state);

    bool m_untilWorking;
    bool m_exposed = false;
    QTimer *m_timer1 = nullptr;
    long long m_armed = 0;
    long long m_fired = 0;
    long long m_shown = 0;
};

// Monotonic clock in nanoseconds, the same clock bench_startup reads.
long long MonotonicNanoseconds();
