#include "PactedKit/Tasks/TaskDueTime.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Tasks/LocalizedDateFormat.h"

namespace pacted {

namespace TaskDueTime {

std::optional<QDateTime> parseISOTimestamp(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return daykeys::parseTimestamp(*text);
}

QString timestamp(const QDateTime &moment)
{
    return daykeys::formatTimestamp(moment);
}

std::optional<QDateTime> dueDate(const std::optional<QString> &dueDay,
                                 const std::optional<QString> &dueTime)
{
    if (!dueDay)
        return std::nullopt;
    return parseISOTimestamp(dueTime);
}

std::optional<QString> label(const std::optional<QString> &dueDay,
                             const std::optional<QString> &dueTime, const QTimeZone &zone,
                             const QLocale &locale)
{
    const auto moment = dueDate(dueDay, dueTime);
    if (!moment)
        return std::nullopt;
    return LocalizedDateFormat::string(*moment, QStringLiteral("jmm"), zone, locale);
}

bool isOverdue(const std::optional<QString> &dueDay, const std::optional<QString> &dueTime,
               const QString &today, const QDateTime &now)
{
    if (!dueDay)
        return false;
    if (const auto moment = parseISOTimestamp(dueTime))
        return *moment < now;
    if (!dueDay->isEmpty() && !today.isEmpty() && *dueDay != today)
        return daykeys::before(*dueDay, today);
    return false;
}

QString dayKey(const QDateTime &moment, const QTimeZone &zone)
{
    const QDate date = moment.toTimeZone(zone).date();
    if (!date.isValid())
        return QStringLiteral("1970-01-01");
    return daykeys::format(date);
}

std::optional<QDateTime> resolveDate(const QString &dueDay, const QDateTime &timeOfDay,
                                     const QTimeZone &dayZone, const QTimeZone &clockZone)
{
    const auto parts = daykeys::leadingIntegers(dueDay);
    if (parts.size() != 3)
        return std::nullopt;
    if (parts[0] < 1 || parts[0] > 9999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1
        || parts[2] > 31)
        return std::nullopt; // the calendar would roll it into another day
    const QDate date{int(parts[0]), int(parts[1]), int(parts[2])};
    if (!date.isValid())
        return std::nullopt;
    const QTime clock = timeOfDay.toTimeZone(clockZone).time();
    return daykeys::resolveWallTime(date, QTime(clock.hour(), clock.minute()), dayZone);
}

std::optional<QString> resolveTimestamp(const QString &dueDay, const QDateTime &timeOfDay,
                                        const QTimeZone &dayZone, const QTimeZone &clockZone)
{
    const auto moment = resolveDate(dueDay, timeOfDay, dayZone, clockZone);
    if (!moment)
        return std::nullopt;
    return timestamp(*moment);
}

} // namespace TaskDueTime

namespace TaskHoldLine {

std::optional<QString> chip(const std::optional<QString> &holdDay, const QString &today, bool done,
                            const QTimeZone &zone, const QLocale &locale)
{
    if (!holdDay || done || holdDay->isEmpty() || !daykeys::before(today, *holdDay))
        return std::nullopt;
    const QString trimmed = holdDay->trimmed();
    if (trimmed.size() < 10)
        return std::nullopt;
    const auto label = LocalizedDateFormat::shortDateLabel(trimmed.left(10), zone, locale);
    return QStringLiteral("Back ") + label.value_or(trimmed.left(10));
}

std::optional<QString> sentence(const std::optional<QString> &holdDay, const QString &today,
                                bool done, const QTimeZone &zone, const QLocale &locale)
{
    auto text = chip(holdDay, today, done, zone, locale);
    if (!text)
        return std::nullopt;
    (*text)[0] = text->at(0).toLower();
    return QStringLiteral("Not today, ") + *text;
}

} // namespace TaskHoldLine

} // namespace pacted
