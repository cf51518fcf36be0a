#pragma once

// Clock times as text: hour-colon-minute texts read into minutes of the day,
// and hours and minutes written in the person's clock style (12-hour with a
// day-period marker, or 24-hour, as the locale says) through a ClockFormatter.
// Timestamps are read by Temporal::date (Temporal.h).

#include "PactedKit/Calendar/ClockFormatter.h"
#include "PactedKit/Calendar/DayCalendar.h"

#include <optional>

namespace pacted::Temporal {

// The text split at ":" (empty pieces dropped), the pieces that read as
// decimal integers kept; first × 60 + second, no range check ("25:99" is
// 1599). Absent with fewer than two numbers.
std::optional<qint64> minutesFromClockString(const std::optional<QString> &text);

// Hour and minute written by the formatter, taken on a day in its time zone
// (out-of-range values roll over as a lenient calendar does).
QString clockTimeString(qint64 hour, qint64 minute, const ClockFormatter &formatter);
// A grid label: the hour (any integer, reduced modulo 24) on the hour; on a
// 12-hour clock without ":00" ("9 AM").
QString calendarHourLabel(qint64 hour, const ClockFormatter &formatter);
// The person's clock formatter ("jmm", person's locale, system time zone);
// rebuilt when either changes.
ClockFormatter clockFormatter();
ClockFormatter makeClockFormatter(const QLocale &locale, const QTimeZone &zone);
// A clock text rewritten in the formatter's style; empty when it does not read.
QString normalizedClockText(const QString &text, const ClockFormatter &formatter);
// A month-and-day label of a timestamp or day key; the text itself when it
// does not read as one.
std::optional<QString> shortDateLabel(const std::optional<QString> &text);
// "%02d:%02d" of the instant's local hour and minute.
QString twentyFourHourClockString(const QDateTime &instant, const QTimeZone &zone = QTimeZone::systemTimeZone());
// The instant of the clock text on now's local day (a skipped time moves to
// the next valid one, a repeated one takes the first).
std::optional<QDateTime> todayAtClock(const std::optional<QString> &text, const QDateTime &now,
                                      const DayCalendar &calendar);
std::optional<QDateTime> todayAtClock(const std::optional<QString> &text);
// "45m", "1h 30m", "2h"; values below 1 give "0m".
QString minutesLabel(qint64 minutes);
// The locale's preferred hour ("j") carries no day-period letter.
bool usesTwentyFourHourClock(const QLocale &locale);
// The same for the person's locale, remembered per locale.
bool currentLocaleUsesTwentyFourHourClock();

} // namespace pacted::Temporal
