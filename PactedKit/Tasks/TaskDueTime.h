#pragma once

// A task's due day and optional due time (two wire texts), and the lines of
// a task held off the plan until a later day.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace pacted {

namespace TaskDueTime {

// Fractional timestamp form, else the plain one; nothing for empty text.
std::optional<QDateTime> parseISOTimestamp(const std::optional<QString> &text);
// The plain form in UTC ("2024-05-01T14:30:00Z").
QString timestamp(const QDateTime &moment);
// The due time's moment; nothing when the task has no due day.
std::optional<QDateTime> dueDate(const std::optional<QString> &dueDay,
                                 const std::optional<QString> &dueTime);
// The due time as a localized clock time ("2:30 PM", "14:30").
std::optional<QString> label(const std::optional<QString> &dueDay,
                             const std::optional<QString> &dueTime,
                             const QTimeZone &zone = QTimeZone::systemTimeZone(),
                             const QLocale &locale = QLocale());
bool isOverdue(const std::optional<QString> &dueDay, const std::optional<QString> &dueTime,
               const QString &today, const QDateTime &now);
// "%04d-%02d-%02d" of the moment's calendar day in the zone.
QString dayKey(const QDateTime &moment, const QTimeZone &zone);
// The due day joined with the hour and minute that `timeOfDay` shows in
// `clockZone`, built in `dayZone`; nothing when that wall time does not exist
// (a daylight-saving gap) or the day key does not name a real date.
std::optional<QDateTime> resolveDate(const QString &dueDay, const QDateTime &timeOfDay,
                                     const QTimeZone &dayZone, const QTimeZone &clockZone);
std::optional<QString> resolveTimestamp(const QString &dueDay, const QDateTime &timeOfDay,
                                        const QTimeZone &dayZone, const QTimeZone &clockZone);

} // namespace TaskDueTime

namespace TaskHoldLine {
// "Back May 3" for an open task held until a day after today.
std::optional<QString> chip(const std::optional<QString> &holdDay, const QString &today, bool done,
                            const QTimeZone &zone = QTimeZone::systemTimeZone(),
                            const QLocale &locale = QLocale());
// "Not today, back May 3".
std::optional<QString> sentence(const std::optional<QString> &holdDay, const QString &today,
                                bool done, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                const QLocale &locale = QLocale());
} // namespace TaskHoldLine

} // namespace pacted
