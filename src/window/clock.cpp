#include "clock.h"

#include "text.h"
#include "textconv.h"

#include <QThread>

QString ClockText(const QTime &time, const QLocale &locale)
{
    // Drop the zone letters ('t', outside quoted text) with the blanks that
    // separated them from the time.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept += c;
    }
    return locale.toString(time, kept.simplified());
}

QString DateLineText(const QDate &date, const QLocale &locale)
{
    const int dayOfWeek = date.dayOfWeek() % 7 + 1; // Qt counts Monday as 1; the day names start on Sunday
    return ToQString(cardstore::DateLine(dayOfWeek, ToBytes(locale.toString(date, QLocale::ShortFormat))));
}

TClock::~TClock() = default;

QDateTime TClock::now() const { return QDateTime::currentDateTime(); }

void TClock::pause(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }
