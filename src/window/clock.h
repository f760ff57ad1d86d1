#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

// The clock: hours, minutes and seconds in the locale's long time format,
// without the time zone that Qt's long formats add for some locales.
QString ClockText(const QTime &time, const QLocale &locale = QLocale::system());

// The date line: day name, two blanks, the date in the locale's short format.
QString DateLineText(const QDate &date, const QLocale &locale = QLocale::system());
