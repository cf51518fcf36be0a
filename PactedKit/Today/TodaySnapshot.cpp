#include "PactedKit/Today/TodaySnapshot.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

namespace {

std::optional<std::vector<nlohmann::json>> rawList(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ")
                                                          + it->type_name(),
                                                 &*it);
    std::vector<nlohmann::json> out;
    for (const auto &entry : *it) {
        TodaySnapshotRules::entryTaskID(entry); // each entry must name its task
        out.push_back(entry);
    }
    return out;
}

void requirePriorityStructure(const TodaySnapshotPriority &p)
{
    requireOrdinal(p.rank, QStringLiteral("rank"));
    requireNonEmpty(p.leadTaskId, QStringLiteral("leadTaskId"));
    requireUTF16Length(p.titleText, 1, 200, QStringLiteral("titleText"));
    if (p.areaKey)
        requireNonEmpty(*p.areaKey, QStringLiteral("areaKey"));
    requirePositive(p.totalMinutes, QStringLiteral("totalMinutes"));
    requireMembersSumToTotal(p.members, p.leadTaskId, p.totalMinutes, QStringLiteral("members"));
    requireAllocationsMatchMembers(p.allocations, p.members, QStringLiteral("allocations"));
    requireSessionsOfPriority(p.sessions, p.leadTaskId, p.members);
}

} // namespace

// --- member, session, goal link ---------------------------------------------

TodaySnapshotMember TodaySnapshotMember::make(QString taskId, QString titleText, qint64 minutes, bool pacted)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    requirePositive(minutes, QStringLiteral("minutes"));
    return {std::move(taskId), std::move(titleText), minutes, pacted};
}

TodaySnapshotMember TodaySnapshotMember::decode(const nlohmann::json &json)
{
    TodaySnapshotMember out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    out.pacted = requiredBool(json, "pacted");
    return out;
}

nlohmann::json TodaySnapshotMember::encode() const
{
    return {{"taskId", text(taskId)}, {"titleText", text(titleText)}, {"minutes", minutes}, {"pacted", pacted}};
}

TodaySnapshotSession TodaySnapshotSession::make(QString id, QString leadTaskId,
                                                std::optional<QString> memberTaskId, QString name,
                                                TodaySessionState state, QString startUtc,
                                                QString endUtc, QString timezone)
{
    requireNonEmpty(id, QStringLiteral("id"));
    requireNonEmpty(leadTaskId, QStringLiteral("leadTaskId"));
    if (memberTaskId)
        requireNonEmpty(*memberTaskId, QStringLiteral("memberTaskId"));
    requireUTF16Length(name, 1, 120, QStringLiteral("name"));
    requireUTCInstant(startUtc, QStringLiteral("startUtc"));
    requireUTCInstant(endUtc, QStringLiteral("endUtc"));
    requireIANATimeZone(timezone, QStringLiteral("timezone"));
    return {std::move(id), std::move(leadTaskId), std::move(memberTaskId), std::move(name), state,
            std::move(startUtc), std::move(endUtc), std::move(timezone)};
}

TodaySnapshotSession TodaySnapshotSession::decode(const nlohmann::json &json)
{
    TodaySnapshotSession out;
    out.id = requireNonEmpty(requiredString(json, "id"), QStringLiteral("id"));
    out.leadTaskId = requireNonEmpty(requiredString(json, "leadTaskId"), QStringLiteral("leadTaskId"));
    out.memberTaskId = nullableString(json, "memberTaskId");
    if (out.memberTaskId)
        requireNonEmpty(*out.memberTaskId, QStringLiteral("memberTaskId"));
    out.name = requireUTF16Length(requiredString(json, "name"), 1, 120, QStringLiteral("name"));
    const QString state = requiredString(json, "state");
    const auto parsed = todaySessionState(state);
    if (!parsed)
        noSuchCase("state", state);
    out.state = *parsed;
    out.startUtc = requireUTCInstant(requiredString(json, "startUtc"), QStringLiteral("startUtc"));
    out.endUtc = requireUTCInstant(requiredString(json, "endUtc"), QStringLiteral("endUtc"));
    out.timezone = requireIANATimeZone(requiredString(json, "timezone"), QStringLiteral("timezone"));
    return out;
}

nlohmann::json TodaySnapshotSession::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = text(id);
    out["leadTaskId"] = text(leadTaskId);
    out["memberTaskId"] = nullable(memberTaskId);
    out["name"] = text(name);
    out["state"] = text(rawValue(state));
    out["startUtc"] = text(startUtc);
    out["endUtc"] = text(endUtc);
    out["timezone"] = text(timezone);
    return out;
}

TodayGoalLink TodayGoalLink::make(QString goalId, QString titleText)
{
    requireNonEmpty(goalId, QStringLiteral("goalId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    return {std::move(goalId), std::move(titleText)};
}

TodayGoalLink TodayGoalLink::decode(const nlohmann::json &json)
{
    TodayGoalLink out;
    out.goalId = requireNonEmpty(requiredString(json, "goalId"), QStringLiteral("goalId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    return out;
}

nlohmann::json TodayGoalLink::encode() const
{
    return {{"goalId", text(goalId)}, {"titleText", text(titleText)}};
}

// --- priority ---------------------------------------------------------------

TodaySnapshotPriority TodaySnapshotPriority::make(TodaySnapshotPriority fields)
{
    requirePriorityStructure(fields);
    return fields;
}

TodaySnapshotPriority TodaySnapshotPriority::decode(const nlohmann::json &json)
{
    TodaySnapshotPriority out;
    out.rank = requireOrdinal(requiredInteger(json, "rank"), QStringLiteral("rank"));
    out.leadTaskId = requireNonEmpty(requiredString(json, "leadTaskId"), QStringLiteral("leadTaskId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    out.areaKey = nullableString(json, "areaKey");
    if (out.areaKey)
        requireNonEmpty(*out.areaKey, QStringLiteral("areaKey"));
    out.totalMinutes = requirePositive(requiredInteger(json, "totalMinutes"), QStringLiteral("totalMinutes"));
    out.members = records<TodaySnapshotMember>(json, "members");
    requireMembersSumToTotal(out.members, out.leadTaskId, out.totalMinutes, QStringLiteral("members"));
    out.allocations = records<TodayAllocationEntry>(json, "allocations");
    requireAllocationsMatchMembers(out.allocations, out.members, QStringLiteral("allocations"));
    out.words = TodayWords::decode(present(json, "words"));
    out.sessions = records<TodaySnapshotSession>(json, "sessions");
    requireSessionsOfPriority(out.sessions, out.leadTaskId, out.members);
    out.pacted = requiredBool(json, "pacted");
    if (const auto &goal = present(json, "goalLink"); !goal.is_null())
        out.goalLink = TodayGoalLink::decode(goal);
    if (const auto it = json.find("rationale"); it != json.end() && !it->is_null())
        out.rationale = TodayPriorityReason::decodeRationale(*it);
    out.cardTitle = TodayCardWireDecoding::cardTitle(json, "card_title");
    out.cardDescription = TodayCardWireDecoding::description(json, "card_description");
    out.reasons = TodayCardWireDecoding::reasons(json, "reasons");
    out.timeSentence = TodayCardWireDecoding::timeSentence(json, "time_sentence");
    out.suggestedSteps = TodayCardWireDecoding::suggestedSteps(json, "suggested_steps");
    return out;
}

nlohmann::json TodaySnapshotPriority::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["rank"] = rank;
    out["leadTaskId"] = text(leadTaskId);
    out["titleText"] = text(titleText);
    out["areaKey"] = nullable(areaKey);
    out["totalMinutes"] = totalMinutes;
    out["members"] = encodeRecords(members);
    out["allocations"] = encodeRecords(allocations);
    out["words"] = words.encode();
    out["sessions"] = encodeRecords(sessions);
    out["pacted"] = pacted;
    out["goalLink"] = goalLink ? goalLink->encode() : nlohmann::json(nullptr);
    out["rationale"] = encodeRecords(rationale);
    if (cardTitle)
        out["card_title"] = text(*cardTitle);
    if (cardDescription)
        out["card_description"] = cardDescription->encode();
    if (reasons)
        out["reasons"] = encodeRecords(*reasons);
    if (timeSentence)
        out["time_sentence"] = timeSentence->encode();
    if (suggestedSteps)
        out["suggested_steps"] = encodeRecords(*suggestedSteps);
    return out;
}

// --- small records ----------------------------------------------------------

TodayGoalSuggestion TodayGoalSuggestion::make(std::optional<QString> goalId, QString titleText)
{
    if (goalId)
        requireNonEmpty(*goalId, QStringLiteral("goalId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    return {std::move(goalId), std::move(titleText)};
}

TodayGoalSuggestion TodayGoalSuggestion::decode(const nlohmann::json &json)
{
    TodayGoalSuggestion out;
    out.goalId = nullableString(json, "goalId");
    if (out.goalId)
        requireNonEmpty(*out.goalId, QStringLiteral("goalId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    return out;
}

nlohmann::json TodayGoalSuggestion::encode() const
{
    return {{"goalId", nullable(goalId)}, {"titleText", text(titleText)}};
}

TodayContinuation TodayContinuation::make(QString taskId, QString titleText, QString fromDate,
                                          QString day, qint64 minutes)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    requirePlanDate(fromDate, QStringLiteral("fromDate"));
    requirePlanDate(day, QStringLiteral("day"));
    requirePositive(minutes, QStringLiteral("minutes"));
    return {std::move(taskId), std::move(titleText), std::move(fromDate), std::move(day), minutes};
}

TodayContinuation TodayContinuation::decode(const nlohmann::json &json)
{
    TodayContinuation out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    out.fromDate = requirePlanDate(requiredString(json, "fromDate"), QStringLiteral("fromDate"));
    out.day = requirePlanDate(requiredString(json, "day"), QStringLiteral("day"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    return out;
}

nlohmann::json TodayContinuation::encode() const
{
    return {{"taskId", text(taskId)}, {"titleText", text(titleText)}, {"fromDate", text(fromDate)},
            {"day", text(day)}, {"minutes", minutes}};
}

TodayUnscheduledItem TodayUnscheduledItem::make(QString taskId, QString titleText, qint64 minutes)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    requirePositive(minutes, QStringLiteral("minutes"));
    return {std::move(taskId), std::move(titleText), minutes};
}

TodayUnscheduledItem TodayUnscheduledItem::decode(const nlohmann::json &json)
{
    TodayUnscheduledItem out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    out.minutes = requirePositive(requiredInteger(json, "minutes"), QStringLiteral("minutes"));
    return out;
}

nlohmann::json TodayUnscheduledItem::encode() const
{
    return {{"taskId", text(taskId)}, {"titleText", text(titleText)}, {"minutes", minutes}};
}

// --- snapshot ---------------------------------------------------------------

QString TodaySnapshotRules::entryTaskID(const nlohmann::json &entry)
{
    const auto &record = object(entry);
    const auto it = record.contains("taskId") ? record.find("taskId") : record.find("task_id");
    if (it == record.end())
        throw nlohmann::json::out_of_range::create(403, "key 'taskId' not found", &record);
    const auto uuid = wire::parseUuid(string(*it));
    if (!uuid)
        throw nlohmann::json::other_error::create(501, "data corrupted at taskId: not a UUID", &*it);
    return uuid->toString(QUuid::WithoutBraces).toLower();
}

void TodaySnapshotRules::requireQuickWinExclusion(
    const std::vector<TodaySnapshotPriority> &priorities,
    const std::optional<std::vector<nlohmann::json>> &dayChoices,
    const std::optional<std::vector<nlohmann::json>> &quickWins)
{
    QSet<QString> taken;
    for (const auto &p : priorities) {
        taken.insert(p.leadTaskId.toLower());
        for (const auto &m : p.members)
            taken.insert(m.taskId.toLower());
    }
    for (const auto &choice : dayChoices.value_or(std::vector<nlohmann::json>{}))
        taken.insert(entryTaskID(choice));
    for (const auto &win : quickWins.value_or(std::vector<nlohmann::json>{})) {
        if (taken.contains(entryTaskID(win)))
            throw nlohmann::json::other_error::create(
                501, "data corrupted at quick_wins: quick wins must exclude Top 3 leads, supporting "
                     "members, and day choices",
                static_cast<const nlohmann::json *>(nullptr));
    }
}

TodaySnapshot TodaySnapshot::decode(const nlohmann::json &json)
{
    TodaySnapshot out;
    out.id = requireNonEmpty(requiredString(json, "id"), QStringLiteral("id"));
    out.userId = requireNonEmpty(requiredString(json, "userId"), QStringLiteral("userId"));
    out.planDate = requirePlanDate(requiredString(json, "planDate"), QStringLiteral("planDate"));
    out.generatedAt = requireUTCInstant(requiredString(json, "generatedAt"), QStringLiteral("generatedAt"));
    out.priorities = records<TodaySnapshotPriority>(json, "priorities");
    requireAtMost(qsizetype(out.priorities.size()), 3, QStringLiteral("priorities"));
    requireDistinctLeadsInOrder(out.priorities, [](const TodaySnapshotPriority &p) { return p.rank; },
                                QStringLiteral("rank"), QStringLiteral("priorities"));
    out.continuations = records<TodayContinuation>(json, "continuations");
    out.unscheduled = records<TodayUnscheduledItem>(json, "unscheduled");
    out.evidenceIds = stringList(present(json, "evidenceIds"));
    if (const auto &goal = present(json, "goalSuggestion"); !goal.is_null())
        out.goalSuggestion = TodayGoalSuggestion::decode(goal);
    out.dayChoices = rawList(json, "day_choices");
    out.quickWins = rawList(json, "quick_wins");
    TodaySnapshotRules::requireQuickWinExclusion(out.priorities, out.dayChoices, out.quickWins);
    return out;
}

nlohmann::json TodaySnapshot::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = text(id);
    out["userId"] = text(userId);
    out["planDate"] = text(planDate);
    out["generatedAt"] = text(generatedAt);
    out["priorities"] = encodeRecords(priorities);
    out["continuations"] = encodeRecords(continuations);
    out["unscheduled"] = encodeRecords(unscheduled);
    nlohmann::json evidence = nlohmann::json::array();
    for (const QString &e : evidenceIds)
        evidence.push_back(text(e));
    out["evidenceIds"] = std::move(evidence);
    out["goalSuggestion"] = goalSuggestion ? goalSuggestion->encode() : nlohmann::json(nullptr);
    if (dayChoices)
        out["day_choices"] = *dayChoices;
    if (quickWins)
        out["quick_wins"] = *quickWins;
    return out;
}

} // namespace pacted
