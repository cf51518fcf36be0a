#pragma once

// The words of finishing the day's Top 3, and the short hold of a completed row
// while its confirmation plays.

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace pacted {

namespace TodayTopThreeDone {

enum class RelevantWork { unknown, remaining, empty };
enum class NextStep { pickAnother, closeDay };

QString headline(int priorityCount, RelevantWork relevantWork);
// Only the completion that finishes all three priorities is announced.
std::optional<QString> completionAnnouncement(const QUuid &completing, const std::vector<QUuid> &topThree,
                                              RelevantWork relevantWork, const std::function<bool(const QUuid &)> &isDone);
QString title(NextStep step);

} // namespace TodayTopThreeDone

struct TopThreeKeepMoment
{
    static constexpr double holdSeconds = 0.26;

    int whisperTick = 0;
    std::optional<double> holdUntil; // seconds since 2001-01-01 00:00 UTC

    // Runs the completion; on success the follow-up, then holds the row (or,
    // with reduced motion, does not).
    bool land(bool reduceMotion, double now, const std::function<bool()> &complete, const std::function<void()> &followUp);

    bool operator==(const TopThreeKeepMoment &) const = default;
};

} // namespace pacted
