#pragma once

#include "PactedKit/Support/Json.h"

#include <vector>

namespace pacted {

// The rule by which a task repeats, stored on the service as a small versioned
// JSON object {"v": 1, "freq", "interval", "weekdays"?, "day"?}. Every rule is
// made through the normalising constructor, so values outside the invariants
// (interval 1...99, weekdays only for weekly, day only for monthly/yearly) are
// repaired rather than rejected.
class TaskRecurrence
{
public:
    enum class Frequency { daily, weekly, monthly, yearly };

    TaskRecurrence(Frequency frequency, qint64 interval,
                   std::optional<std::vector<qint64>> weekdays = std::nullopt,
                   std::optional<qint64> day = std::nullopt);

    static TaskRecurrence weeklyOn(const std::vector<qint64> &weekdays, qint64 every = 1);

    static const TaskRecurrence &daily();
    static const TaskRecurrence &everyWeekday();
    static const TaskRecurrence &weekly();
    static const TaskRecurrence &monthly();
    static const TaskRecurrence &yearly();

    Frequency frequency() const { return m_frequency; }
    qint64 interval() const { return m_interval; }
    const std::optional<std::vector<qint64>> &weekdays() const { return m_weekdays; }
    std::optional<qint64> day() const { return m_day; }

    static Decoded<TaskRecurrence> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    nlohmann::ordered_json toOrderedJson() const;

    bool operator==(const TaskRecurrence &) const = default;

private:
    Frequency m_frequency = Frequency::daily;
    qint64 m_interval = 1;
    std::optional<std::vector<qint64>> m_weekdays;
    std::optional<qint64> m_day;
};

template <>
struct WireNames<TaskRecurrence::Frequency>
{
    static constexpr std::pair<TaskRecurrence::Frequency, const char *> names[] = {
        {TaskRecurrence::Frequency::daily, "daily"},
        {TaskRecurrence::Frequency::weekly, "weekly"},
        {TaskRecurrence::Frequency::monthly, "monthly"},
        {TaskRecurrence::Frequency::yearly, "yearly"},
    };
};

size_t qHash(const TaskRecurrence &value, size_t seed = 0) noexcept;

} // namespace pacted
