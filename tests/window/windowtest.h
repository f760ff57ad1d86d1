#pragma once

// The base of the suites that drive one started window for all their tests:
// the window starts once, in a folder of its own, on the cards the suite's
// makeFixture() returns, and closes at the end of the suite. A test puts the
// window back on known cards with reset() before it acts.

#include "drive.h"

class TWindowTest : public QObject {
    Q_OBJECT

protected:
    // The cards of the data file the window starts on.
    virtual std::unique_ptr<cardstore::TCardTable> makeFixture() const = 0;

    TWdMain *window() const { return m_started.window.get(); }
    const cardstore::TCardTable &fixture() const { return *m_fixture; }
    void reset(const cardstore::TCardTable &table, int line) { m_started.reset(table, line); }

private slots:
    void initTestCase()
    {
        m_fixture = makeFixture();
        QVERIFY(m_started.start(*m_fixture));
    }
    void cleanupTestCase() { m_started.window.reset(); }

private:
    TStartedWindow m_started;
    std::unique_ptr<cardstore::TCardTable> m_fixture;
};
