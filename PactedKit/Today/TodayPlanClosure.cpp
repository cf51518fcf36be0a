#include "PactedKit/Today/TodayPlanClosure.h"

#include "PactedKit/Calendar/DayCalendar.h"
#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Today/TodayCardFormat.h"
#include "PactedKit/Today/TodayCardModel.h"
#include "PactedKit/Today/TodayCardTime.h"

namespace pacted {

namespace {

using nlohmann::json;

QString instantText(const QDateTime &instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

std::optional<QDateTime> readInstant(const json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return Temporal::date(wire::fromUtf8(value.get<std::string>()), QTimeZone::utc());
}

} // namespace

TodayPlanClosure TodayPlanClosure::make(QString planDate, QDateTime closedAt,
                                        const std::map<QString, TodayPlanOutcome> &outcomes, std::optional<QString> note,
                                        std::optional<QDateTime> reopenedAt)
{
    TodayPlanClosure closure{std::move(planDate), std::move(closedAt), {}, std::move(note), std::move(reopenedAt)};
    for (const auto &[key, value] : outcomes)
        closure.outcomes[key.toLower()] = value;
    return closure;
}

std::optional<TodayPlanOutcome> TodayPlanClosure::outcome(const QString &taskId) const
{
    const auto it = outcomes.find(taskId.toLower());
    return it == outcomes.end() ? std::nullopt : std::optional(it->second);
}

TodayPlanClosure::Counts TodayPlanClosure::outcomeCounts() const
{
    Counts counts;
    for (const auto &[key, value] : outcomes) {
        if (value == TodayPlanOutcome::done)
            ++counts.done;
        else if (value == TodayPlanOutcome::tomorrow)
            ++counts.tomorrow;
        else
            ++counts.letGo;
    }
    return counts;
}

std::map<QString, TodayPlanOutcome> TodayPlanClosure::defaultOutcomes(const std::vector<TodayCardModel> &cards)
{
    std::map<QString, TodayPlanOutcome> out;
    for (const auto &card : cards)
        out.try_emplace(card.id.toLower(), card.isDone ? TodayPlanOutcome::done : TodayPlanOutcome::tomorrow);
    return out;
}

QString TodayPlanClosure::closedAtLabel(const QTimeZone &zone, const QLocale &locale) const
{
    return QStringLiteral("Closed at ") + TodayCardFormat::shortTimeLabel(closedAt, zone, locale);
}

bool TodayPlanClosure::isInEffect(const QDateTime &at, const QTimeZone &zone) const
{
    if (reopenedAt)
        return false;
    const auto noon = TodayCardTime::noonOfDay(planDate, zone);
    if (!noon)
        return false;
    const DayCalendar calendar{zone, 1};
    const auto start = calendar.startOfDay(calendar.day(*noon));
    const auto end = start ? calendar.addingDays(*start, 1) : std::nullopt;
    return end && at < *end;
}

json TodayPlanClosure::toJson() const
{
    json outcomeObject = json::object();
    for (const auto &[key, value] : outcomes)
        outcomeObject[wire::toUtf8(key)] = wire::toUtf8(enumToWire(value));
    json out = {{"planDate", wire::toUtf8(planDate)},
                {"closedAt", wire::encodeDouble(wire::secondsSinceReferenceDate(closedAt))},
                {"outcomes", outcomeObject}};
    if (note)
        out["note"] = wire::toUtf8(*note);
    if (reopenedAt)
        out["reopenedAt"] = wire::encodeDouble(wire::secondsSinceReferenceDate(*reopenedAt));
    return out;
}

Decoded<TodayPlanClosure> TodayPlanClosure::fromJson(const json &value)
{
    if (!value.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    const auto date = value.find("planDate");
    const auto closed = value.find("closedAt");
    const auto outcomeObject = value.find("outcomes");
    if (date == value.end() || !date->is_string() || closed == value.end() || !wire::readDouble(*closed)
        || outcomeObject == value.end() || !outcomeObject->is_object())
        return decodingFailure(QStringLiteral("missing planDate, closedAt or outcomes"));
    TodayPlanClosure closure;
    closure.planDate = wire::fromUtf8(date->get<std::string>());
    closure.closedAt = wire::dateFromSecondsSinceReferenceDate(*wire::readDouble(*closed));
    for (auto it = outcomeObject->begin(); it != outcomeObject->end(); ++it) {
        const auto outcome = it->is_string() ? enumFromWire<TodayPlanOutcome>(wire::fromUtf8(it->get<std::string>())) : std::nullopt;
        if (!outcome)
            return decodingFailure(QStringLiteral("unknown outcome"), QStringLiteral("outcomes"));
        closure.outcomes[wire::fromUtf8(it.key())] = *outcome;
    }
    if (const auto note = value.find("note"); note != value.end() && !note->is_null()) {
        if (!note->is_string())
            return decodingFailure(QStringLiteral("expected a string"), QStringLiteral("note"));
        closure.note = wire::fromUtf8(note->get<std::string>());
    }
    if (const auto reopened = value.find("reopenedAt"); reopened != value.end() && !reopened->is_null()) {
        const auto seconds = wire::readDouble(*reopened);
        if (!seconds)
            return decodingFailure(QStringLiteral("expected a number"), QStringLiteral("reopenedAt"));
        closure.reopenedAt = wire::dateFromSecondsSinceReferenceDate(*seconds);
    }
    return closure;
}

json TodayPlanClosureLocalEntry::toJson() const
{
    return {{"closure", closure.toJson()}, {"needsSync", needsSync}};
}

Decoded<TodayPlanClosureLocalEntry> TodayPlanClosureLocalEntry::fromJson(const json &value)
{
    if (!value.is_object() || !value.contains("closure") || !value.contains("needsSync") || !value["needsSync"].is_boolean())
        return decodingFailure(QStringLiteral("expected closure and needsSync"));
    auto closure = TodayPlanClosure::fromJson(value["closure"]);
    if (!closure)
        return tl::unexpected(closure.error().prefixed(QStringLiteral("closure")));
    return TodayPlanClosureLocalEntry{*closure, value["needsSync"].get<bool>()};
}

namespace TodayPlanClosureCache {

TodayPlanClosureEntries decode(const json &value)
{
    TodayPlanClosureEntries entries;
    if (!value.is_object())
        return entries;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (auto entry = TodayPlanClosureLocalEntry::fromJson(it.value()))
            entries.emplace(wire::fromUtf8(it.key()), std::move(*entry));
    }
    return entries;
}

json encode(const TodayPlanClosureEntries &entries)
{
    json out = json::object();
    for (const auto &[day, entry] : entries)
        out[wire::toUtf8(day)] = entry.toJson();
    return out;
}

} // namespace TodayPlanClosureCache

namespace TodayPlanClosureRow {

json encode(const TodayPlanClosure &closure, const QUuid &userId)
{
    json outcomeObject = json::object();
    for (const auto &[key, value] : closure.outcomes)
        outcomeObject[wire::toUtf8(key)] = wire::toUtf8(enumToWire(value));
    return {{"user_id", wire::toUtf8(userId.toString(QUuid::WithoutBraces).toLower())},
            {"plan_date", wire::toUtf8(closure.planDate)},
            {"closed_at", wire::toUtf8(instantText(closure.closedAt))},
            {"outcomes", outcomeObject},
            {"note", closure.note ? json(wire::toUtf8(*closure.note)) : json(nullptr)},
            {"reopened_at", closure.reopenedAt ? json(wire::toUtf8(instantText(*closure.reopenedAt))) : json(nullptr)}};
}

std::optional<TodayPlanClosure> decode(const json &row)
{
    if (!row.is_object() || !row.contains("plan_date") || !row["plan_date"].is_string() || !row.contains("closed_at"))
        return std::nullopt;
    const auto closedAt = readInstant(row["closed_at"]);
    if (!closedAt)
        return std::nullopt;
    std::map<QString, TodayPlanOutcome> outcomes;
    if (row.contains("outcomes") && row["outcomes"].is_object()) {
        for (auto it = row["outcomes"].begin(); it != row["outcomes"].end(); ++it) {
            if (!it->is_string())
                continue;
            if (const auto outcome = enumFromWire<TodayPlanOutcome>(wire::fromUtf8(it->get<std::string>())))
                outcomes[wire::fromUtf8(it.key())] = *outcome;
        }
    }
    std::optional<QString> note;
    if (row.contains("note") && row["note"].is_string())
        note = wire::fromUtf8(row["note"].get<std::string>());
    std::optional<QDateTime> reopenedAt;
    if (row.contains("reopened_at"))
        reopenedAt = readInstant(row["reopened_at"]);
    return TodayPlanClosure::make(wire::fromUtf8(row["plan_date"].get<std::string>()), *closedAt, outcomes, note, reopenedAt);
}

} // namespace TodayPlanClosureRow

} // namespace pacted
