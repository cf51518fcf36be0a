#pragma once

// The first free stretch of the day for a Top 3 priority: inside the hours in
// which a priority may be placed (TopThreeSchedulingWindow), clear of every
// calendar event, on a quarter hour of the person's zone. Candidates step by
// 15 minutes from the first one; earlier days, intervals and quarter hours win.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Today/TodayScheduleMath.h"

#include <QtCore/QSet>

namespace pacted::TopThreeOpenWindowSuggester {

struct Suggestion
{
    QString day; // day key of start in the search's zone
    QDateTime start;
    QDateTime end;
    int minutes = 0;
    bool operator==(const Suggestion &) const = default;
};

// The intervals of a day key ("yyyy-MM-dd") in the window, in span order.
std::vector<DateInterval> intervals(const TopThreeSchedulingWindow &window, const QString &dayKey, const QTimeZone &zone);
// From the start of the day's first interval to the end of its last one.
std::optional<DateInterval> envelope(const TopThreeSchedulingWindow &window, const QString &dayKey, const QTimeZone &zone);
// Whether one interval of start's day holds the whole stretch.
bool contains(const TopThreeSchedulingWindow &window, const QDateTime &start, const QDateTime &end, const QTimeZone &zone);

// The time an event occupies: its whole day when all-day or without a start,
// an hour when it has no readable end, past midnight when it ends before it
// starts; nothing for an unreadable date or start.
std::optional<DateInterval> busyInterval(const Event &event, const QTimeZone &zone);

// The first fitting stretch of `durationMinutes` (30 when absent or not
// positive) over `days` days from now's day.
std::optional<Suggestion> suggest(const QDateTime &now, std::optional<int> durationMinutes, const std::vector<Event> &events,
                                  const QTimeZone &zone, int days, const TopThreeSchedulingWindow &window,
                                  const QSet<QUuid> &excludingEventIDs = {});
// The same in one daily range on every weekday; nothing when the length does
// not fit the range at all.
std::optional<Suggestion> suggest(const QDateTime &now, std::optional<int> durationMinutes, const std::vector<Event> &events,
                                  const QTimeZone &zone, int days, int startMinute, int endMinute);
// The search without events in the window, then in the fallback window.
std::optional<Suggestion> suggestIgnoringCalendar(const QDateTime &now, std::optional<int> durationMinutes,
                                                  const QTimeZone &zone, int days, const TopThreeSchedulingWindow &window);

} // namespace pacted::TopThreeOpenWindowSuggester
