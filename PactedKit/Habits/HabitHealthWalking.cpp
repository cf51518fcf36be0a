#include "PactedKit/Habits/HabitHealthWalking.h"

#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace pacted::HabitHealthWalkingDuration {

namespace {

QString keyIn(const QDateTime &instant, const QTimeZone &zone)
{
    return HabitCadenceSchedule::dayKey(instant.toTimeZone(zone).date());
}

double minutesBetween(const QDateTime &from, const QDateTime &to) { return double(from.msecsTo(to)) / 60000.0; }

// "2024-05-01T08:30:00.000Z": the internet form with fractional seconds, in UTC.
QString fractionalUtc(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

std::optional<HabitHealthWalkingDurationResult> result(const std::vector<HabitHealthWalkingWorkoutSample> &samples,
                                                       const QString &day, const QDateTime &asOf, const QTimeZone &zone,
                                                       std::optional<double> threshold)
{
    if (!HabitHealthChecks::isCalendarDayKey(day) || !asOf.isValid())
        return std::nullopt;
    if (threshold && !HabitHealthChecks::isFinitePositiveNumber(*threshold))
        return std::nullopt;
    const auto localAsOf = asOf.toTimeZone(zone);
    const QDateTime windowStart(localAsOf.date().addDays(-lookbackDays), localAsOf.time(), zone);
    if (!windowStart.isValid())
        return std::nullopt;
    const auto lastKey = keyIn(asOf, zone);
    const auto firstKey = keyIn(windowStart, zone);
    if (day < firstKey || day > lastKey)
        return std::nullopt;

    std::vector<HabitHealthWalkingWorkoutSample> selected;
    QSet<QUuid> ids;
    for (const auto &sample : samples) {
        if (ids.contains(sample.id) || !sample.isWalking)
            continue;
        if (!HabitHealthChecks::isFiniteNonnegativeNumber(sample.durationMin) || !sample.start.isValid()
            || !sample.end.isValid() || sample.end < sample.start || sample.end > asOf)
            continue;
        if (keyIn(sample.start, zone) != day || keyIn(sample.end, zone) != day)
            continue;
        ids.insert(sample.id);
        selected.push_back(sample);
    }
    if (selected.empty())
        return std::nullopt;
    std::stable_sort(selected.begin(), selected.end(), [](const auto &a, const auto &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end < b.end;
    });

    std::optional<QDateTime> covered;
    std::optional<QDateTime> latestEnd;
    double total = 0;
    for (const auto &sample : selected) {
        const QDateTime begins = covered && *covered > sample.start ? *covered : sample.start;
        if (!(begins < sample.end))
            continue;
        const double span = minutesBetween(sample.start, sample.end);
        const double fresh = minutesBetween(begins, sample.end);
        if (!(span > 0) || !(fresh > 0))
            continue;
        const double credit = fresh / span * std::min(span, sample.durationMin);
        if (!HabitHealthChecks::isFiniteNonnegativeNumber(credit))
            continue;
        total += credit;
        if (!std::isfinite(total))
            return std::nullopt;
        covered = covered && *covered > sample.end ? *covered : sample.end;
        latestEnd = latestEnd && *latestEnd > sample.end ? *latestEnd : sample.end;
    }
    if (!(total >= 0) || !latestEnd)
        return std::nullopt;
    std::optional<bool> meets;
    if (threshold)
        meets = total >= *threshold;
    return HabitHealthWalkingDurationResult{day, total, *latestEnd, meets};
}

std::optional<HabitHealthObservationWire> observation(const HabitHealthWalkingDurationResult &walked,
                                                      const QDateTime &observedAt, const QTimeZone &zone)
{
    if (!HabitHealthChecks::isFiniteNonnegativeNumber(walked.minutes) || !walked.periodEnd.isValid()
        || !observedAt.isValid() || walked.periodEnd > observedAt || !HabitHealthChecks::isCalendarDayKey(walked.day)
        || keyIn(walked.periodEnd, zone) != walked.day)
        return std::nullopt;
    return HabitHealthObservationWire{HabitHealthMetric::workoutMin, walked.day,
                                      walked.minutes,                 fractionalUtc(observedAt),
                                      fractionalUtc(walked.periodEnd), QString::fromUtf8(zone.id())};
}

std::vector<HabitHealthObservationWire> observations(const std::vector<HabitHealthWalkingWorkoutSample> &samples,
                                                     const QDateTime &observedAt, const QTimeZone &zone)
{
    std::set<QString> days;
    for (const auto &sample : samples) {
        if (!sample.start.isValid())
            continue;
        const auto key = keyIn(sample.start, zone);
        if (HabitHealthChecks::isCalendarDayKey(key))
            days.insert(key);
    }
    std::vector<HabitHealthObservationWire> out;
    for (const auto &day : days)
        if (const auto walked = result(samples, day, observedAt, zone))
            if (auto observed = observation(*walked, observedAt, zone))
                out.push_back(std::move(*observed));
    return out;
}

} // namespace pacted::HabitHealthWalkingDuration
