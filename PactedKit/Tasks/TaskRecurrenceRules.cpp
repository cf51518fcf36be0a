#include "PactedKit/Tasks/TaskRecurrenceRules.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <algorithm>

namespace pacted::TaskRecurrenceRules {

namespace {

using Frequency = TaskRecurrence::Frequency;

QString joinedNames(const std::vector<qint64> &days, bool full)
{
    QStringList names;
    for (qint64 d : days)
        names << (full ? weekdayName(int(d)) : shortWeekdayName(int(d)));
    if (names.size() == 1)
        return names.front();
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString every(qint64 n, const char *one, const char *many)
{
    if (n == 1)
        return QString::fromLatin1(one);
    return QStringLiteral("Every %1 %2").arg(n).arg(QString::fromLatin1(many));
}

int anchorWeekday(const std::optional<QString> &anchorDay, const QString &fallbackDay)
{
    if (anchorDay) {
        if (auto w = isoWeekday(*anchorDay))
            return *w;
    }
    if (auto w = isoWeekday(fallbackDay))
        return *w;
    return 1;
}

} // namespace

QString weekdayName(int d)
{
    static const char *names[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
    return d >= 1 && d <= 7 ? QString::fromLatin1(names[d - 1]) : QString();
}

QString shortWeekdayName(int d)
{
    static const char *names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return d >= 1 && d <= 7 ? QString::fromLatin1(names[d - 1]) : QString();
}

JSONValue payload(const TaskRecurrence &rule)
{
    JSONObject object{{QStringLiteral("v"), JSONValue(1)},
                      {QStringLiteral("freq"), JSONValue(enumToWire(rule.frequency()))},
                      {QStringLiteral("interval"), JSONValue(rule.interval())}};
    if (rule.weekdays()) {
        JSONArray days;
        for (qint64 d : *rule.weekdays())
            days.push_back(JSONValue(d));
        object.insert_or_assign(QStringLiteral("weekdays"), JSONValue(std::move(days)));
    }
    if (rule.day())
        object.insert_or_assign(QStringLiteral("day"), JSONValue(*rule.day()));
    return JSONValue(std::move(object));
}

QString summary(const TaskRecurrence &rule)
{
    const qint64 n = rule.interval();
    switch (rule.frequency()) {
    case Frequency::daily:
        return every(n, "Every day", "days");
    case Frequency::weekly: {
        if (!rule.weekdays())
            return every(n, "Every week", "weeks");
        const auto &days = *rule.weekdays();
        const bool one = days.size() == 1;
        if (n == 1) {
            if (days.size() == 7)
                return QStringLiteral("Every day");
            if (days == std::vector<qint64>{1, 2, 3, 4, 5})
                return QStringLiteral("Every weekday");
            return QStringLiteral("Every ") + joinedNames(days, one);
        }
        return QStringLiteral("Every %1 weeks on ").arg(n) + joinedNames(days, one);
    }
    case Frequency::monthly:
        return every(n, "Every month", "months");
    case Frequency::yearly:
        return every(n, "Every year", "years");
    }
    return {};
}

QString repeatsLabel(const TaskRecurrence &rule)
{
    QString text = summary(rule);
    if (text.isEmpty())
        return QStringLiteral("Repeats");
    text[0] = text.at(0).toLower();
    return QStringLiteral("Repeats ") + text;
}

std::optional<int> isoWeekday(const QString &dayKey)
{
    const auto parts = daykeys::leadingIntegers(dayKey);
    if (parts.size() != 3)
        return std::nullopt;
    const QDate date = daykeys::rolledDate(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    return date.dayOfWeek(); // Qt counts Monday as 1 and Sunday as 7
}

std::optional<QString> nextDueDayKey(const TaskRecurrence &rule, const QString &dayKey)
{
    const auto day = daykeys::parseStrict(dayKey);
    if (!day)
        return std::nullopt;
    if (rule.frequency() == Frequency::weekly && rule.weekdays()) {
        const auto &days = *rule.weekdays();
        for (int offset = 0; offset < 7; ++offset) {
            const QDate candidate = day->addDays(offset);
            if (std::find(days.begin(), days.end(), qint64(candidate.dayOfWeek())) != days.end())
                return daykeys::format(candidate);
        }
    }
    return daykeys::format(*day);
}

TaskRecurrenceWrite write(const std::optional<TaskRecurrence> &rule,
                          const std::optional<QString> &currentDue, const QString &today)
{
    TaskRecurrenceWrite out;
    out.payload.insert_or_assign(QStringLiteral("recurrence"),
                                 rule ? payload(*rule) : JSONValue(nullptr));
    if (rule && !currentDue) {
        if (auto due = nextDueDayKey(*rule, today)) {
            out.payload.insert_or_assign(QStringLiteral("due"), JSONValue(*due));
            out.datedTo = due;
        }
    }
    return out;
}

bool hasSameSchedule(const TaskRecurrence &rule, const std::optional<TaskRecurrence> &other)
{
    return other && rule.frequency() == other->frequency() && rule.interval() == other->interval()
           && rule.weekdays() == other->weekdays();
}

std::vector<TaskRecurrenceChoice> choices(const std::optional<TaskRecurrence> &current,
                                          const std::optional<QString> &anchorDay,
                                          const QString &fallbackDay)
{
    const int a = anchorWeekday(anchorDay, fallbackDay);
    const std::vector<TaskRecurrence> presets{
        TaskRecurrence::daily(),   TaskRecurrence::everyWeekday(),
        TaskRecurrence::weeklyOn({a}, 1), TaskRecurrence::weeklyOn({a}, 2),
        TaskRecurrence::monthly(), TaskRecurrence::yearly()};
    std::vector<TaskRecurrenceChoice> out{{QStringLiteral("Never"), std::nullopt}};
    if (current && std::none_of(presets.begin(), presets.end(), [&](const TaskRecurrence &p) {
            return hasSameSchedule(p, current);
        }))
        out.push_back({summary(*current), current});
    for (const auto &preset : presets)
        out.push_back({summary(preset), preset});
    return out;
}

std::optional<TaskRecurrenceChoice> selectedChoice(const std::vector<TaskRecurrenceChoice> &list,
                                                   const std::optional<TaskRecurrence> &current)
{
    for (const auto &choice : list) {
        if (!current ? !choice.rule : (choice.rule && hasSameSchedule(*current, choice.rule)))
            return choice;
    }
    return std::nullopt;
}

std::vector<TaskRecurrenceDayChoice> dayChoices(const std::optional<TaskRecurrence> &current,
                                                const std::optional<QString> &anchorDay,
                                                const QString &fallbackDay)
{
    std::vector<qint64> base;
    qint64 k = 1;
    if (current && current->frequency() == Frequency::weekly) {
        k = current->interval();
        base = current->weekdays() ? *current->weekdays()
                                   : std::vector<qint64>{anchorWeekday(anchorDay, fallbackDay)};
    }
    std::vector<TaskRecurrenceDayChoice> out;
    for (int d = 1; d <= 7; ++d) {
        const bool on = std::find(base.begin(), base.end(), qint64(d)) != base.end();
        std::vector<qint64> flipped;
        for (qint64 b : base) {
            if (b != d)
                flipped.push_back(b);
        }
        if (!on)
            flipped.push_back(d);
        std::optional<TaskRecurrence> rule;
        if (!flipped.empty())
            rule = TaskRecurrence::weeklyOn(flipped, k);
        out.push_back({d, weekdayName(d), on, rule});
    }
    return out;
}

} // namespace pacted::TaskRecurrenceRules

namespace pacted {

QString TaskRecurrenceChoice::id() const
{
    if (!rule)
        return QStringLiteral("never");
    QStringList days;
    if (rule->weekdays()) {
        for (qint64 d : *rule->weekdays())
            days << QString::number(d);
    }
    return enumToWire(rule->frequency()) + QLatin1Char('/') + QString::number(rule->interval())
           + QStringLiteral("/[") + days.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace pacted
