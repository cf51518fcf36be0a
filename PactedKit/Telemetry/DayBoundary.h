#pragma once

// The one day key of the app: the calendar day of a moment as "yyyy-MM-dd"
// (Gregorian, ASCII digits) in the time zone the device had when the boundary
// was last configured. Every daily record files under it, so all of them agree
// on where a day begins. Safe from any thread.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace pacted {

QString formatLocalDayKey(const QDateTime &at);

namespace DayBoundary {

// Minutes a day boundary is moved past midnight; always 0.
int offsetMinutes();
QTimeZone timeZone();
QString dayKey(const QDateTime &at);
// Local midnight of the key's day; nothing for a text that is not a day key.
std::optional<QDateTime> dateFromDayKey(const QString &key);
QDateTime startOfDay(const QDateTime &at);
// Takes the device's current time zone and resets the offset; the profile's
// values do not change the result (the day follows the device).
void configure(const std::optional<QString> &dayBoundary, const std::optional<QString> &timezone);

} // namespace DayBoundary

} // namespace pacted
