#pragma once

// Rewrites the clock times and clock ranges of a free text (an assistant
// reply) into a formatter's clock style: "9am-11am" becomes "9:00 to 11:00 AM"
// on an English 12-hour clock, "2:30pm" becomes "14:30" in German. What cannot
// be resolved with confidence is left as written. Positions are UTF-16 units.

#include "PactedKit/Calendar/ClockFormatter.h"

namespace pacted::Temporal {

enum class Meridiem { none, am, pm };

// One side of a matched clock text, as written.
struct ClockTextReading
{
    int hour = 0;
    bool hourHasTwoDigits = false;
    std::optional<int> minute;
    Meridiem meridiem = Meridiem::none;

    bool isBare() const { return !minute && meridiem == Meridiem::none; }
};

enum class ClockRangeKind { explicitRange, inferred, ambiguous, rejected };

struct ClockRangeResolution
{
    int startHour = 0;
    int startMinute = 0;
    int endHour = 0;
    int endMinute = 0;
    ClockRangeKind kind = ClockRangeKind::rejected;
    bool operator==(const ClockRangeResolution &) const = default;
};

QString localizingClockTimes(const QString &text, const ClockFormatter &formatter);
// The formatter's language is English.
bool formatterIsEnglish(const ClockFormatter &formatter);
// Whether a bare start hour may take its half of the day from the end of a
// tight "9-5pm" range, judged by the text before it.
bool allowsBareStartHour(const QString &prefix);
// The end of a day-period marker whose letter ends at `letterEnd`.
qsizetype extendOverMeridiemSuffix(const QString &text, qsizetype letterEnd);
// The range rules on two readings; `leadIn` says a bare start is allowed.
ClockRangeResolution resolveClockRange(const ClockTextReading &start, const ClockTextReading &end, bool leadIn);

} // namespace pacted::Temporal
