#include "PactedKit/Today/TodayScheduleMath.h"

#include "PactedKit/Calendar/DayKeys.h"

namespace pacted {

TopThreeSchedulingWindow TopThreeSchedulingWindow::everyDay(std::vector<Span> spans)
{
    TopThreeSchedulingWindow window;
    for (int weekday = 1; weekday <= 7; ++weekday)
        window.spansByISOWeekday[weekday] = spans;
    return window;
}

namespace TopThreeScheduleMath {

WallClock::WallClock(const QDateTime &instant, const QTimeZone &zone)
{
    const QDateTime local = instant.toTimeZone(zone);
    const QDate d = local.date();
    const QTime t = local.time();
    year = d.year();
    month = d.month();
    day = d.day();
    hour = t.hour();
    minute = t.minute();
    second = t.second();
}

} // namespace TopThreeScheduleMath

namespace {

std::optional<QDate> dateOfKey(const QString &dayKey)
{
    const QStringList parts = dayKey.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    qint64 values[3];
    for (int i = 0; i < 3; ++i) {
        const auto value = daykeys::parseDecimal(parts[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    const QDate date = daykeys::rolledDate(values[0], values[1], values[2]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Wall date plus minutes after its midnight, as the wall clock reads them.
QDateTime wallMinute(const QDate &date, qint64 minutes, const QTimeZone &zone)
{
    qint64 days = minutes / 1440;
    qint64 rest = minutes % 1440;
    if (rest < 0) {
        rest += 1440;
        days -= 1;
    }
    return daykeys::wallTime(date.addDays(days), QTime(int(rest / 60), int(rest % 60)), zone);
}

} // namespace

std::vector<DateInterval> workingSpans(const QString &dayKey, const QTimeZone &zone,
                                       const TopThreeSchedulingWindow &window)
{
    std::vector<DateInterval> out;
    const auto date = dateOfKey(dayKey);
    if (!date)
        return out;
    const auto found = window.spansByISOWeekday.find(date->dayOfWeek());
    if (found == window.spansByISOWeekday.end())
        return out;
    for (const auto &span : found->second) {
        const QDateTime start = wallMinute(*date, span.startMinute, zone);
        const QDateTime end = wallMinute(*date, span.endMinute, zone);
        if (!start.isValid() || !end.isValid() || end < start)
            continue;
        out.push_back({start, end});
    }
    return out;
}

QDateTime floorToMinute(const QDateTime &instant, const QTimeZone &zone)
{
    const QTime t = instant.toTimeZone(zone).time();
    return instant.addMSecs(-(qint64(t.second()) * 1000 + t.msec()));
}

QDateTime roundUpToQuarterHour(const QDateTime &instant, const QTimeZone &zone)
{
    const QTime t = instant.toTimeZone(zone).time();
    const int over = (t.hour() * 60 + t.minute()) % 15;
    if (t.second() == 0 && t.msec() == 0 && over == 0)
        return instant;
    return instant.addMSecs(900'000 - t.msec() - qint64(t.second()) * 1000 - qint64(over) * 60'000);
}

QString calendarDayKey(const QDateTime &instant, const QTimeZone &zone)
{
    const QDate d = instant.toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

namespace TopThreeScheduleMath {

std::optional<QDateTime> dateAtMinute(int year, int month, int day, int minuteOfDay, const QTimeZone &zone)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    const QDateTime instant = wallMinute(date, minuteOfDay, zone);
    if (!instant.isValid())
        return std::nullopt;
    return instant;
}

QDateTime later(const QDateTime &first, const QDateTime &second)
{
    return second >= first ? second : first;
}

SessionFit fitSession(const QDateTime &start, int minutes, const QTimeZone &zone)
{
    if (minutes < 1)
        return {start, 0, false};
    const WallClock wall(start, zone);
    const auto dayEnd = dateAtMinute(wall.year, wall.month, wall.day, 1440, zone);
    const QDateTime candidate = start.addSecs(qint64(minutes) * 60);
    if (!dayEnd || candidate <= *dayEnd)
        return {candidate, minutes, false};
    const qint64 left = std::max<qint64>(0, start.secsTo(*dayEnd) / 60);
    return {*dayEnd, int(left), true};
}

} // namespace TopThreeScheduleMath

} // namespace pacted
