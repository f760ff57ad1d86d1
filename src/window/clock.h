#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// The clock: hours, minutes and seconds in the locale's long time format,
// without the time zone that Qt's long formats add for some locales.
QString ClockText(const QTime &time, const QLocale &locale = QLocale::system());

// The date line: day name, two blanks, the date in the locale's short format.
QString DateLineText(const QDate &date, const QLocale &locale = QLocale::system());

// Where the window reads the time and how it waits: the system's clock and a
// real sleep. A test puts in its own to set the date and to see each pause.
class TClock {
public:
    virtual ~TClock();
    virtual QDateTime now() const;
    // Blocks the GUI thread: no event is handled meanwhile.
    virtual void pause(int milliseconds);
};
