#pragma once

// What the day's schedule shows at a minute of the day: an event under way,
// the next one to start, nothing scheduled, or nothing left. A pure function
// of the shown day's events and the minute; reads no clock.

#include "PactedKit/Records/Event.h"

#include <variant>

namespace pacted {

struct TodaySchedulePresence
{
    enum class Kind { happening, next, empty, done };
    Kind kind = Kind::empty;
    std::optional<Event> event; // happening and next only

    static TodaySchedulePresence resolve(const std::vector<Event> &events, qint64 minuteOfDay);
    // An all-day event always; a timed one inside its window (both ends
    // inclusive; no end means an hour; an end before the start runs past
    // midnight).
    static bool isHappening(const Event &event, qint64 minuteOfDay);
    // "Next · <time> · <title>".
    static QString nextLabel(const QString &time, const QString &title);

    bool operator==(const TodaySchedulePresence &) const = default;
};

} // namespace pacted
