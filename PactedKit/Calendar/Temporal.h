#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace pacted::Temporal {

// The one way a timestamp text becomes an instant: an ISO-8601 internet
// date-time with fractional seconds, else without them, else its first ten
// characters as a yyyy-MM-dd day (the start of that day in `zone`). Absent
// text, or text that reads in none of these forms, gives absent.
std::optional<QDateTime> date(const std::optional<QString> &text, const QTimeZone &zone);
std::optional<QDateTime> date(const std::optional<QString> &text);

// A date written with a localized template; the templates used are "MMMd"
// (month and day) and "EEE" (weekday).
QString localizedString(const QDate &day, const QString &dateTemplate, const QLocale &locale);

// A short month-and-day text of the date a day key or timestamp names; the
// text itself when it cannot be read as a date.
QString compactDue(const QString &text, const QLocale &locale, const QTimeZone &zone);
QString compactDue(const QString &text);

} // namespace pacted::Temporal
