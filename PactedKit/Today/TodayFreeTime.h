#pragma once

// The free time of one day: busy stretches, working stretches and the first
// moment anything may start, with the start times at which a task of a given
// length fits and the facts sentence that says how a chosen time sits.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Today/TodayScheduleMath.h"

#include <QtCore/QSet>

namespace pacted {

struct TodayFreeTime
{
    struct Block
    {
        QString title;
        QDateTime start;
        QDateTime end;

        bool operator==(const Block &other) const
        {
            return title == other.title && start == other.start && end == other.end;
        }

        // The busy block of a timed calendar event; none for all-day and
        // declined events and for events whose date or times do not read.
        static std::optional<Block> fromEvent(const Event &event, const QTimeZone &zone);
    };

    struct Facts
    {
        std::optional<Block> previous;
        std::optional<Block> next;
        int roomStartMinute = 0;
        int roomMinutes = 0;

        bool operator==(const Facts &) const = default;

        QString sentence() const;
    };

    static constexpr int lastStartMarginMinutes = 45;
    static constexpr int defaultEventMinutes = 60;

    std::vector<Block> busy;          // sorted by start, then end
    std::vector<DateInterval> spans;  // working stretches in order
    QDateTime earliestStart;
    QTimeZone calendar;

    bool operator==(const TodayFreeTime &other) const
    {
        return busy == other.busy && spans == other.spans && earliestStart == other.earliestStart
            && calendar == other.calendar;
    }

    static TodayFreeTime make(const std::vector<Event> &events, const std::vector<Block> &extraBusy,
                              const TopThreeSchedulingWindow &workingHours, const QDateTime &now,
                              const QTimeZone &calendar, const QSet<QUuid> &excludingEventIDs = {});

    // The instant of a "HH:mm" text on the wall date of `day`; a wall time in a
    // daylight-saving gap moves past the gap, a repeated one takes its first
    // occurrence. None with fewer than two numbers.
    static std::optional<QDateTime> timeOnDay(const QString &time, const QDate &day,
                                              const QTimeZone &calendar);

    // Start times at which `minutes` fit, ascending, without repeats.
    static std::vector<QDateTime> startOptions(int minutes, const TodayFreeTime &freeTime);
    static std::vector<QDateTime> startOptionsForDay(int minutes, const std::vector<Event> &events,
                                                     const std::vector<Block> &extraBusy,
                                                     const TopThreeSchedulingWindow &workingHours,
                                                     const QDateTime &now, const QTimeZone &calendar,
                                                     const QSet<QUuid> &excludingEventIDs = {});

    static std::optional<QDateTime> earlierStart(const QDateTime &start,
                                                 const std::vector<QDateTime> &options);
    static std::optional<QDateTime> laterStart(const QDateTime &start,
                                               const std::vector<QDateTime> &options);

    // The quarter hour at or before the instant on its wall clock; computed on
    // the instant, so it is never later than its input, also on a repeated hour.
    static QDateTime floorToQuarterHour(const QDateTime &instant, const TodayFreeTime &freeTime);
    // The first instant strictly after the given one on a full wall-clock hour.
    static std::optional<QDateTime> nextTopOfHour(const QDateTime &instant,
                                                  const TodayFreeTime &freeTime);

    static Facts facts(const DateInterval &interval, const TodayFreeTime &freeTime);
    static QString minutesLabel(int minutes);
};

} // namespace pacted
