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

// A moment written with the localized form of a date template ("MMMd", "EEE", "jmm",
// "EEEEMMMMd" ...): ICU's pattern generator gives the locale's order, punctuation and
// clock ("Mar 3" in en_US, "3 Mar" in en_GB, "3. März" in de_DE). Only the template's
// letters count. The zone is applied as its offset at that moment, so the system's zone
// data decides the wall-clock time and ICU only formats. Formatters are kept per
// template, locale and thread.
QString localizedString(const QDateTime &moment, const QString &dateTemplate, const QTimeZone &zone,
                        const QLocale &locale);
// A calendar day written the same way.
QString localizedString(const QDate &day, const QString &dateTemplate, const QLocale &locale);

// A short month-and-day text of the date a day key or timestamp names; the
// text itself when it cannot be read as a date.
QString compactDue(const QString &text, const QLocale &locale, const QTimeZone &zone);
QString compactDue(const QString &text);

} // namespace pacted::Temporal
