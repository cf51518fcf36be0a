#pragma once

// When today holds no more timed events, the next commitment of the coming
// days as one line: a day word, a clock time and the event's title joined by
// middle dots ("Tomorrow · 9:00 AM · Standup").

#include "PactedKit/Calendar/ClockFormatter.h"
#include "PactedKit/Records/Event.h"

#include <functional>

namespace pacted::TodayUpcomingCommitment {

constexpr int lookAheadDays = 7;

struct Line
{
    Event event;
    QString dayKey;
    int dayOffset = 1;
    QString dayWord;
    QString time;

    QString text() const;
    bool operator==(const Line &) const = default;
};

QString join(const QString &a, const QString &b, const QString &c);
// "Tomorrow" for 1, the weekday name up to 6, weekday with month and day after.
QString dayWord(int dayOffset, const QDate &date, const QLocale &locale);

std::optional<Line> next(const QString &todayKey, qint64 nowMinute, const std::vector<Event> &todayEvents,
                         const std::function<std::vector<Event>(const QString &)> &eventsForDay,
                         const QTimeZone &zone, const QLocale &locale, const ClockFormatter &clockFormatter,
                         int days = lookAheadDays);

} // namespace pacted::TodayUpcomingCommitment
