#pragma once

// An explicit clock range in one captured line ("2-3pm", "9:00 to 5", "10am
// until 11:30") as two 24-hour clocks, only when the line holds exactly one
// range, no time-zone word and no other clock time; and the end an event takes
// from its start when it has no usable one.

#include <QtCore/QString>

#include <optional>

namespace pacted {

struct CaptureClockRange
{
    QString start; // "HH:MM"
    QString end;   // "HH:MM"; earlier than start when the range runs past midnight

    static std::optional<CaptureClockRange> parse(const QString &text);
    // Location and length (UTF-16) of the one range match, when parse reads one.
    struct Span
    {
        qsizetype location = 0;
        qsizetype length = 0;
        bool operator==(const Span &) const = default;
    };
    static std::optional<Span> sourceRange(const QString &text);
    // The given end when it differs from the start (or equals it and the line
    // stated the range); otherwise the start plus an hour.
    static std::optional<QString> endClock(const std::optional<QString> &start, const std::optional<QString> &end,
                                           bool textStatesRange);

    bool operator==(const CaptureClockRange &) const = default;
};

} // namespace pacted
