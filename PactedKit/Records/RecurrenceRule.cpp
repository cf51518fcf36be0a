#include "PactedKit/Records/RecurrenceRule.h"

#include <algorithm>

namespace pacted {

TaskRecurrence::TaskRecurrence(Frequency frequency, qint64 interval,
                               std::optional<std::vector<qint64>> weekdays,
                               std::optional<qint64> day)
    : m_frequency(frequency), m_interval(std::clamp<qint64>(interval, 1, 99))
{
    if (frequency == Frequency::weekly && weekdays) {
        std::vector<qint64> kept;
        for (qint64 d : *weekdays) {
            if (d >= 1 && d <= 7 && std::find(kept.begin(), kept.end(), d) == kept.end())
                kept.push_back(d);
        }
        std::sort(kept.begin(), kept.end());
        if (!kept.empty())
            m_weekdays = std::move(kept);
    }
    if ((frequency == Frequency::monthly || frequency == Frequency::yearly) && day && *day >= 1
        && *day <= 31)
        m_day = day;
}

TaskRecurrence TaskRecurrence::weeklyOn(const std::vector<qint64> &weekdays, qint64 every)
{
    return TaskRecurrence(Frequency::weekly, every, weekdays);
}

const TaskRecurrence &TaskRecurrence::daily()
{
    static const TaskRecurrence rule(Frequency::daily, 1);
    return rule;
}

const TaskRecurrence &TaskRecurrence::everyWeekday()
{
    static const TaskRecurrence rule(Frequency::weekly, 1, std::vector<qint64>{1, 2, 3, 4, 5});
    return rule;
}

const TaskRecurrence &TaskRecurrence::weekly()
{
    static const TaskRecurrence rule(Frequency::weekly, 1);
    return rule;
}

const TaskRecurrence &TaskRecurrence::monthly()
{
    static const TaskRecurrence rule(Frequency::monthly, 1);
    return rule;
}

const TaskRecurrence &TaskRecurrence::yearly()
{
    static const TaskRecurrence rule(Frequency::yearly, 1);
    return rule;
}

Decoded<TaskRecurrence> TaskRecurrence::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto version = json.find("v");
    if (version == json.end() || version->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("v"));
    auto v = Codec<qint64>::decode(*version);
    if (!v)
        return tl::unexpected(v.error().prefixed(QStringLiteral("v")));
    if (*v != 1)
        return decodingFailure(QStringLiteral("unsupported pacted.recur version %1").arg(*v),
                               QStringLiteral("v"));

    struct Wire
    {
        Frequency freq = Frequency::daily;
        qint64 interval = 1;
        std::optional<std::vector<qint64>> weekdays;
        std::optional<qint64> day;
    };
    static const auto table = std::tuple{
        field("freq", &Wire::freq, Rule::Required),
        field("interval", &Wire::interval, Rule::Required),
        field("weekdays", &Wire::weekdays, Rule::Optional),
        field("day", &Wire::day, Rule::Optional),
    };
    auto wire = decodeRecord<Wire>(table, json);
    if (!wire)
        return tl::unexpected(wire.error());
    return TaskRecurrence(wire->freq, wire->interval, wire->weekdays, wire->day);
}

namespace {
template <class J>
J encodeRule(const TaskRecurrence &rule)
{
    J out = J::object();
    out["v"] = 1;
    out["freq"] = wire::toUtf8(enumToWire(rule.frequency()));
    out["interval"] = rule.interval();
    if (rule.weekdays())
        out["weekdays"] = *rule.weekdays();
    if (rule.day())
        out["day"] = *rule.day();
    return out;
}
} // namespace

nlohmann::json TaskRecurrence::toJson() const
{
    return encodeRule<nlohmann::json>(*this);
}

nlohmann::ordered_json TaskRecurrence::toOrderedJson() const
{
    return encodeRule<nlohmann::ordered_json>(*this);
}

size_t qHash(const TaskRecurrence &value, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, enumToWire(value.frequency()));
    seed = combine(seed, value.interval());
    seed = hashValue(value.weekdays(), seed);
    return hashValue(value.day(), seed);
}

} // namespace pacted
