#include "PactedKit/Today/TodayUpcomingCommitment.h"

#include "PactedKit/Calendar/DayCalendar.h"
#include "PactedKit/Calendar/TemporalClockText.h"

namespace pacted::TodayUpcomingCommitment {

namespace {

bool isTimed(const Event &event)
{
    return !event.allDay.value_or(false) && Temporal::minutesFromClockString(event.startTime).has_value();
}

std::optional<QDate> dayOfKey(const QString &key)
{
    return dayKeyDate(QStringView(key).left(10));
}

QString formatted(const QDate &date, const QString &skeleton, const QLocale &locale)
{
    // Noon in UTC keeps the date whatever the formatter's zone does.
    return ClockFormatter(locale, QTimeZone::utc(), skeleton).format(QDateTime(date, QTime(12, 0), QTimeZone::utc()));
}

} // namespace

QString join(const QString &a, const QString &b, const QString &c)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    return a + dot + b + dot + c;
}

QString Line::text() const
{
    return join(dayWord, time, event.title);
}

QString dayWord(int dayOffset, const QDate &date, const QLocale &locale)
{
    if (dayOffset == 1)
        return QStringLiteral("Tomorrow");
    if (dayOffset <= 6)
        return formatted(date, QStringLiteral("EEEE"), locale);
    return formatted(date, QStringLiteral("EEEEMMMd"), locale);
}

std::optional<Line> next(const QString &todayKey, qint64 nowMinute, const std::vector<Event> &todayEvents,
                         const std::function<std::vector<Event>(const QString &)> &eventsForDay,
                         const QTimeZone &, const QLocale &locale, const ClockFormatter &clockFormatter, int days)
{
    for (const auto &event : todayEvents) {
        if (isTimed(event) && nowMinute < *Temporal::minutesFromClockString(event.startTime))
            return std::nullopt;
    }
    const auto today = dayOfKey(todayKey);
    if (!today || !eventsForDay)
        return std::nullopt;
    const int lookAhead = std::max(days, 1);
    for (int offset = 1; offset <= lookAhead; ++offset) {
        const QDate day = today->addDays(offset);
        const QString key = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
        const Event *chosen = nullptr;
        qint64 chosenStart = 0;
        const std::vector<Event> dayEvents = eventsForDay(key);
        for (const auto &event : dayEvents) {
            if (!isTimed(event) || event.selfResponseStatus == QStringLiteral("declined"))
                continue;
            const qint64 start = *Temporal::minutesFromClockString(event.startTime);
            const bool earlier = !chosen || start < chosenStart
                                 || (start == chosenStart
                                     && (event.title < chosen->title
                                         || (event.title == chosen->title
                                             && event.id.toString(QUuid::WithoutBraces).toUpper()
                                                    < chosen->id.toString(QUuid::WithoutBraces).toUpper())));
            if (earlier) {
                chosen = &event;
                chosenStart = start;
            }
        }
        if (!chosen)
            continue;
        const Event event = *chosen;
        return Line{event, key, offset, dayWord(offset, day, locale),
                    Temporal::clockTimeString(chosenStart / 60, chosenStart % 60, clockFormatter)};
    }
    return std::nullopt;
}

} // namespace pacted::TodayUpcomingCommitment
