#include "PactedKit/Today/TodayPriorityHold.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Today/TodaySeatFill.h"
#include "PactedKit/Today/TodayWireRules.h"

#include <algorithm>

namespace pacted {

namespace {

using nlohmann::json;

json idArray(const std::vector<QUuid> &ids)
{
    json out = json::array();
    for (const auto &id : ids)
        out.push_back(wire::toUtf8(wire::uuidText(id)));
    return out;
}

std::optional<std::vector<QUuid>> readIds(const json &value)
{
    if (!value.is_array())
        return std::nullopt;
    std::vector<QUuid> ids;
    for (const auto &element : value) {
        if (!element.is_string())
            return std::nullopt;
        const auto id = wire::parseUuid(wire::fromUtf8(element.get<std::string>()));
        if (!id)
            return std::nullopt;
        ids.push_back(*id);
    }
    return ids;
}

// The title cut to whole characters within 200 UTF-16 units.
QString cutTitle(const QString &title)
{
    if (title.size() <= 200)
        return title;
    qsizetype end = 0;
    while (end < title.size()) {
        const qsizetype width = title.at(end).isHighSurrogate() && end + 1 < title.size() ? 2 : 1;
        if (end + width > 200)
            break;
        end += width;
    }
    return title.left(end);
}

} // namespace

QString TodayPriorityHold::Record::settingsKey(const QUuid &owner)
{
    return QStringLiteral("today.selected-seats.v1.") + wire::uuidText(owner);
}

json TodayPriorityHold::Record::toJson() const
{
    json out = {{"owner", wire::toUtf8(wire::uuidText(owner))}, {"day", wire::toUtf8(day)}, {"ids", idArray(ids)}};
    std::vector<QUuid> capturedList(captured.begin(), captured.end());
    std::sort(capturedList.begin(), capturedList.end(), [](const QUuid &a, const QUuid &b) { return wire::uuidText(a) < wire::uuidText(b); });
    out["captured"] = idArray(capturedList);
    if (review)
        out["review"] = review->toJson();
    if (originLeadIDs)
        out["originLeadIDs"] = idArray(*originLeadIDs);
    if (originVersion)
        out["originVersion"] = wire::toUtf8(*originVersion);
    return out;
}

std::optional<TodayPriorityHold::Record> TodayPriorityHold::Record::fromJson(const json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto owner = value.contains("owner") && value["owner"].is_string()
                           ? wire::parseUuid(wire::fromUtf8(value["owner"].get<std::string>()))
                           : std::nullopt;
    if (!owner || !value.contains("day") || !value["day"].is_string() || !value.contains("ids") || !value.contains("captured"))
        return std::nullopt;
    const auto ids = readIds(value["ids"]);
    const auto captured = readIds(value["captured"]);
    if (!ids || !captured)
        return std::nullopt;
    Record record;
    record.owner = *owner;
    record.day = wire::fromUtf8(value["day"].get<std::string>());
    record.ids = *ids;
    record.captured = QSet<QUuid>(captured->begin(), captured->end());
    if (value.contains("review") && !value["review"].is_null()) {
        record.review = TopThreeAcceptance::fromJson(value["review"]);
        if (!record.review)
            return std::nullopt;
    }
    if (value.contains("originLeadIDs") && !value["originLeadIDs"].is_null()) {
        record.originLeadIDs = readIds(value["originLeadIDs"]);
        if (!record.originLeadIDs)
            return std::nullopt;
    }
    if (value.contains("originVersion") && !value["originVersion"].is_null()) {
        if (!value["originVersion"].is_string())
            return std::nullopt;
        record.originVersion = wire::fromUtf8(value["originVersion"].get<std::string>());
    }
    return record;
}

std::optional<TodayPriorityHold::Record> TodayPriorityHold::Record::load(const QUuid &owner, const QString &day,
                                                                         const SettingsStore &defaults)
{
    const auto data = defaults.data(settingsKey(owner));
    if (!data)
        return std::nullopt;
    const json parsed = wire::parseBounded(*data);
    if (parsed.is_discarded())
        return std::nullopt;
    auto record = fromJson(parsed);
    if (!record || record->owner != owner || record->day != day)
        return std::nullopt;
    return record;
}

std::optional<TodayPriorityHold::Record> TodayPriorityHold::record() const
{
    if (!owner)
        return std::nullopt;
    return Record{*owner, day, ids, capturedIDs, acceptedReview, originLeadIDs, originVersion};
}

void TodayPriorityHold::save(SettingsStore &defaults) const
{
    const auto saved = record();
    if (!saved)
        return;
    defaults.set(Record::settingsKey(*owner), QByteArray::fromStdString(saved->toJson().dump()));
}

void TodayPriorityHold::clear()
{
    ids.clear();
    capturedIDs.clear();
    rows.clear();
    openingReview.reset();
    restoredSelection = false;
}

void TodayPriorityHold::restore(const std::optional<Record> &saved, const QUuid &forOwner, const QString &forDay,
                                const std::vector<QUuid> &leadIDs, const std::optional<QString> &version)
{
    if (!saved || saved->owner != forOwner || saved->day != forDay)
        return;
    if ((version || !leadIDs.empty()) && (saved->originLeadIDs != leadIDs || saved->originVersion != version))
        return;
    originLeadIDs = saved->originLeadIDs.value_or(std::vector<QUuid>{});
    originVersion = saved->originVersion;
    owner = forOwner;
    day = forDay;
    ids = saved->ids;
    capturedIDs.clear();
    for (const auto &id : saved->ids) {
        if (saved->captured.contains(id))
            capturedIDs.insert(id);
    }
    acceptedReview = saved->review;
    openingReview = saved->review;
    restoredSelection = true;
}

// ---------------------------------------------------------------------------
// Seats

namespace {

bool contains(const std::vector<QUuid> &ids, const QUuid &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<QUuid> servedIDs(const std::vector<TodaySnapshotPriority> &served)
{
    std::vector<QUuid> ids;
    for (const auto &priority : served) {
        if (const auto id = wire::parseUuid(priority.leadTaskId))
            ids.push_back(*id);
    }
    return ids;
}

std::vector<QUuid> planLeads(const DailyPlan &plan)
{
    std::vector<QUuid> ids;
    for (const auto &item : plan.doFirst)
        ids.push_back(item.taskId);
    return ids;
}

std::optional<DailyPlan> matchingPlan(const std::optional<DailyPlan> &plan, const QUuid &owner, const QString &day)
{
    if (plan && plan->userId == owner && plan->planDate == day)
        return plan;
    return std::nullopt;
}

std::optional<QDateTime> timeOf(const std::optional<QString> &text)
{
    return Temporal::date(text, QTimeZone::utc());
}

bool isStarterTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    return trimmed.compare(QLatin1String("Capture one todo"), Qt::CaseInsensitive) == 0
           || trimmed.compare(QLatin1String("Your first five minutes"), Qt::CaseInsensitive) == 0;
}

bool maySeat(const TaskItem &task, const QUuid &owner, const QString &day)
{
    const bool snoozedPast = task.planSnoozeUntil && !task.planSnoozeUntil->isEmpty() && *task.planSnoozeUntil != day
                             && day < *task.planSnoozeUntil;
    return task.userId == owner && (!task.assigneeKind || *task.assigneeKind == QLatin1String("self"))
           && (!task.createdByRole || *task.createdByRole != QLatin1String("agent")) && !snoozedPast;
}

} // namespace

bool TodayPriorityHold::staysHeld(const QUuid &id, const TaskLookup &task, const QUuid &owner)
{
    const auto found = task ? task(id) : std::nullopt;
    return found && found->userId == owner && !TodaySeatFill::isStarter(*found);
}

bool TodayPriorityHold::isSeatEligible(const QUuid &id, const TaskLookup &task, const QUuid &owner, const QString &day)
{
    const auto found = task ? task(id) : std::nullopt;
    if (!found || found->userId != owner)
        return false;
    if (found->assigneeKind && *found->assigneeKind != QLatin1String("self"))
        return false;
    if (found->createdByRole && *found->createdByRole == QLatin1String("agent"))
        return false;
    if (!TopThreeAcceptance::countsForDay(*found, day))
        return false;
    return !TodaySeatFill::isStarter(*found);
}

std::vector<QUuid> TodayPriorityHold::visibleIDs(const TaskLookup &task, const QUuid &forOwner, const QString &forDay) const
{
    std::vector<QUuid> shown;
    for (const auto &id : ids) {
        if (shown.size() >= 3)
            break;
        if (isSeatEligible(id, task, forOwner, forDay))
            shown.push_back(id);
    }
    return shown;
}

TodaySnapshotMember refreshedMember(const TodaySnapshotMember &member, const TodayPriorityHold::TaskLookup &task,
                                    const QUuid &owner)
{
    const auto id = wire::parseUuid(member.taskId);
    const auto found = id && task ? task(*id) : std::nullopt;
    if (!found || found->userId != owner)
        return member;
    try {
        return TodaySnapshotMember::make(member.taskId, member.titleText, member.minutes, found->done);
    } catch (const TodayCodingError &) {
        return member;
    }
}

std::vector<QUuid> planPickIDs(const std::optional<DailyPlan> &plan, const std::optional<QUuid> &owner,
                               const QString &day, const QSet<QUuid> &excluded, const TodayPriorityHold::TaskLookup &task)
{
    std::vector<QUuid> picks;
    if (!owner || !plan || plan->userId != *owner || plan->planDate != day || !task)
        return picks;
    std::vector<PlanItem> candidates(plan->doFirst.begin(), plan->doFirst.begin() + std::min<size_t>(3, plan->doFirst.size()));
    candidates.insert(candidates.end(), plan->deepWork.begin(), plan->deepWork.begin() + std::min<size_t>(3, plan->deepWork.size()));
    QSet<QUuid> seen = excluded;
    bool starterPicked = false;
    for (const auto &item : candidates) {
        if (picks.size() >= 3)
            break;
        if (seen.contains(item.taskId))
            continue;
        const auto found = task(item.taskId);
        if (!found || found->id != item.taskId || !maySeat(*found, *owner, day))
            continue;
        if (isStarterTitle(found->title)) {
            if (starterPicked)
                continue;
            starterPicked = true;
        }
        seen.insert(item.taskId);
        picks.push_back(item.taskId);
    }
    return picks;
}

std::vector<TodaySnapshotPriority> TodayPriorityHold::publish(const QUuid &forOwner, const QString &forDay,
                                                              const std::vector<TodaySnapshotPriority> &served,
                                                              const std::vector<QUuid> &fills,
                                                              const std::vector<QUuid> &capturedFills,
                                                              const std::optional<DailyPlan> &plan,
                                                              const std::optional<QString> &snapshotGeneratedAt,
                                                              const TaskLookup &task)
{
    // 1. Claim.
    if (owner != forOwner || day != forDay) {
        *this = TodayPriorityHold();
        owner = forOwner;
        day = forDay;
    }
    const std::vector<QUuid> served_ = servedIDs(served);
    const auto matching = matchingPlan(plan, forOwner, forDay);
    const std::optional<DailyPlan> accepted = matching && matching->acceptedContextRevision ? matching : std::nullopt;

    // 2. Origin.
    if (ids.empty() && !restoredSelection) {
        originLeadIDs = matching ? planLeads(*matching) : served_;
        originVersion = matching ? matching->generatedAt : std::nullopt;
    }

    // 3. Acceptance.
    if (accepted && TopThreeAcceptance::isNewerPlan(*accepted->acceptedContextRevision, accepted->generatedAt, acceptedReview)) {
        acceptedReview = TopThreeAcceptance::fromPlan(*accepted);
        openingReview = acceptedReview;
        ids = acceptedReview ? acceptedReview->seatIDs : std::vector<QUuid>{};
        capturedIDs.clear();
        rows.clear();
        originLeadIDs = planLeads(*accepted);
        originVersion = accepted->generatedAt;
    } else if (!openingReview && ids.empty() && acceptedReview) {
        const auto acceptedAt = timeOf(acceptedReview->acceptedGeneratedAt);
        if (acceptedAt) {
            const auto planAt = plan && plan->userId == forOwner && plan->planDate == forDay ? timeOf(plan->generatedAt) : std::nullopt;
            const auto snapshotAt = timeOf(snapshotGeneratedAt);
            const bool newer = (planAt && *planAt > *acceptedAt) || (snapshotAt && *snapshotAt > *acceptedAt);
            if (!newer) {
                openingReview = acceptedReview;
                ids = acceptedReview->seatIDs;
            }
        }
    }

    // 4. Keep test; 5. trim.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const QUuid &id) { return !staysHeld(id, task, forOwner); }), ids.end());
    for (auto it = capturedIDs.begin(); it != capturedIDs.end();) {
        if (contains(ids, *it))
            ++it;
        else
            it = capturedIDs.erase(it);
    }
    for (auto it = rows.begin(); it != rows.end();) {
        if (contains(ids, it->first))
            ++it;
        else
            it = rows.erase(it);
    }

    // 6. Candidates.
    std::vector<QUuid> candidates;
    const auto append = [&](const std::vector<QUuid> &more) { candidates.insert(candidates.end(), more.begin(), more.end()); };
    if (openingReview) {
        if (accepted) {
            append(openingReview->seatIDs);
            if (openingReview->seatIDs.size() == 3)
                append(fills);
        } else {
            append(fills);
        }
    } else if (restoredSelection) {
        const bool sameOrigin = !matching || (planLeads(*matching) == originLeadIDs && matching->generatedAt == originVersion);
        if (sameOrigin) {
            append(planPickIDs(matching, forOwner, forDay, {}, task));
            for (const auto &id : fills) {
                if (!contains(served_, id))
                    candidates.push_back(id);
            }
        } else {
            append(served_);
            append(fills);
        }
    } else {
        append(served_);
        append(fills);
    }

    // 7, 8. Fill the free seats, then the captured fills.
    const auto takes = [&](const QUuid &id) {
        return !contains(ids, id) && isSeatEligible(id, task, forOwner, forDay) && visibleIDs(task, forOwner, forDay).size() < 3;
    };
    for (const auto &id : candidates) {
        if (takes(id))
            ids.push_back(id);
    }
    for (const auto &id : capturedFills) {
        if (takes(id)) {
            ids.push_back(id);
            capturedIDs.insert(id);
        }
    }
    // 9. Release.
    for (const auto &id : candidates)
        capturedIDs.remove(id);

    // 10. Shown seats.
    const std::vector<QUuid> shown = visibleIDs(task, forOwner, forDay);
    displayOnlyIDs.clear();
    for (const auto &id : shown) {
        if (capturedIDs.contains(id))
            displayOnlyIDs.insert(id);
    }

    // 11. Row refresh.
    bool takeRows = !openingReview;
    if (openingReview) {
        const auto acceptedAt = timeOf(openingReview->acceptedGeneratedAt);
        const auto snapshotAt = timeOf(snapshotGeneratedAt);
        takeRows = acceptedAt && snapshotAt && *snapshotAt >= *acceptedAt && served_ == openingReview->seatIDs;
    }
    if (takeRows) {
        for (const auto &priority : served) {
            const auto id = wire::parseUuid(priority.leadTaskId);
            if (id && contains(ids, *id))
                rows.insert_or_assign(*id, priority);
        }
    }

    // 12, 13. Rows.
    std::vector<TodaySnapshotPriority> published;
    for (size_t i = 0; i < shown.size(); ++i) {
        const QUuid &id = shown[i];
        const auto found = task ? task(id) : std::nullopt;
        if (!found)
            continue;
        const auto stored = rows.find(id);
        if (stored != rows.end() && !displayOnlyIDs.contains(id)) {
            TodaySnapshotPriority row = stored->second;
            row.rank = qint64(i + 1);
            for (auto &member : row.members)
                member = refreshedMember(member, task, forOwner);
            row.pacted = found->done;
            try {
                published.push_back(TodaySnapshotPriority::make(row));
            } catch (const TodayCodingError &) {
            }
            continue;
        }
        if (auto local = heldPriority(*found, int(i + 1), forDay))
            published.push_back(std::move(*local));
    }
    return published;
}

bool TodayPriorityRestoration::advance(TodayPriorityHold &hold, const std::optional<TodayPriorityHold::Record> &saved,
                                       const TodayPriorityHoldInput &input)
{
    if (!input.owner || !input.planReadSettled)
        return false;
    if (owner != input.owner || day != input.day)
        *this = TodayPriorityRestoration{input.owner, input.day, false, false, false};
    const auto plan = matchingPlan(input.plan, *input.owner, input.day);
    const auto rebuild = [&] {
        hold = TodayPriorityHold();
        const std::vector<QUuid> leads = plan ? planLeads(*plan) : std::vector<QUuid>{};
        const std::optional<QString> version = plan ? plan->generatedAt : std::nullopt;
        hold.restore(saved, *input.owner, input.day, leads, version);
        canSave = plan.has_value();
        restored = true;
    };
    if (!restored) {
        awaitingFirstPlanComparison = saved && !plan;
        rebuild();
    } else if (awaitingFirstPlanComparison && plan) {
        rebuild();
    }
    if (plan) {
        awaitingFirstPlanComparison = false;
        canSave = true;
    }
    return true;
}

std::optional<TodaySnapshotPriority> heldPriority(const TaskItem &task, int rank, const QString &day)
{
    try {
        const QString taskId = task.id.toString(QUuid::WithoutBraces).toLower();
        const QString title = cutTitle(task.title);
        std::optional<QString> area;
        if (task.area && !task.area->trimmed().isEmpty())
            area = task.area;
        const qint64 minutes = task.estMinutes ? std::clamp<qint64>(*task.estMinutes, 1, 1'000'000'000) : 20;
        TodaySnapshotPriority fields;
        fields.rank = rank;
        fields.leadTaskId = taskId;
        fields.titleText = title;
        fields.areaKey = area;
        fields.totalMinutes = minutes;
        fields.members = {TodaySnapshotMember::make(taskId, title, minutes, task.done)};
        fields.allocations = {TodayAllocationEntry::make(taskId, minutes, day, day + QStringLiteral("T12:00:00Z"),
                                                         QStringLiteral("UTC"))};
        fields.words = TodayWords{TodayWordsSurface{}, std::nullopt, TodayWordsSource::templated};
        fields.pacted = task.done;
        return TodaySnapshotPriority::make(fields);
    } catch (const TodayCodingError &) {
        return std::nullopt;
    }
}

} // namespace pacted
