#include "PactedKit/Today/TopThreeAcceptance.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Calendar/DayKeys.h"

#include <QtCore/QHash>

#include <nlohmann/json.hpp>

namespace pacted {

namespace {

bool contains(const std::vector<QUuid> &ids, const QUuid &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool deferredPastDay(const TaskItem &task, const QString &day)
{
    return !task.done && task.planSnoozeUntil && !task.planSnoozeUntil->isEmpty()
        && *task.planSnoozeUntil != day && daykeys::before(day, *task.planSnoozeUntil);
}

} // namespace

TopThreeAcceptance TopThreeAcceptance::make(const QUuid &ownerID, const QString &planDate,
                                            const std::vector<QUuid> &seatIDs,
                                            std::optional<qint64> acceptedRevision,
                                            std::optional<QString> acceptedGeneratedAt,
                                            std::optional<std::map<QUuid, QUuid>> displaced)
{
    std::vector<QUuid> seats;
    for (const QUuid &id : seatIDs) {
        if (seats.size() >= 3)
            break;
        if (!contains(seats, id))
            seats.push_back(id);
    }
    if (displaced && displaced->empty())
        displaced.reset();
    return TopThreeAcceptance{ownerID, planDate, std::move(seats), acceptedRevision,
                              std::move(acceptedGeneratedAt), std::move(displaced)};
}

std::vector<QUuid> TopThreeAcceptance::seats(const DailyPlan &plan)
{
    std::vector<QUuid> out;
    for (const auto *list : {&plan.doFirst, &plan.deepWork}) {
        for (const auto &item : *list) {
            if (out.size() >= 3)
                return out;
            if (!contains(out, item.taskId))
                out.push_back(item.taskId);
        }
    }
    return out;
}

std::optional<TopThreeAcceptance> TopThreeAcceptance::fromPlan(const DailyPlan &plan)
{
    const auto ids = seats(plan);
    if (ids.empty())
        return std::nullopt;
    return make(plan.userId, plan.planDate, ids, plan.acceptedContextRevision, plan.generatedAt);
}

QString TopThreeAcceptance::settingsKey(const QUuid &owner)
{
    return QStringLiteral("pacted.topThreeAcceptance.")
        + owner.toString(QUuid::WithoutBraces).toLower();
}

nlohmann::json TopThreeAcceptance::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["ownerID"] = wire::toUtf8(wire::uuidText(ownerID));
    out["planDate"] = wire::toUtf8(planDate);
    nlohmann::json seatList = nlohmann::json::array();
    for (const QUuid &id : seatIDs)
        seatList.push_back(wire::toUtf8(wire::uuidText(id)));
    out["seatIDs"] = std::move(seatList);
    if (acceptedRevision)
        out["acceptedRevision"] = *acceptedRevision;
    if (acceptedGeneratedAt)
        out["acceptedGeneratedAt"] = wire::toUtf8(*acceptedGeneratedAt);
    if (displaced) {
        // A map keyed by UUID: an array alternating key and value.
        nlohmann::json pairs = nlohmann::json::array();
        for (const auto &[from, to] : *displaced) {
            pairs.push_back(wire::toUtf8(wire::uuidText(from)));
            pairs.push_back(wire::toUtf8(wire::uuidText(to)));
        }
        out["displaced"] = std::move(pairs);
    }
    return out;
}

std::optional<TopThreeAcceptance> TopThreeAcceptance::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto uuidAt = [](const nlohmann::json &value) -> std::optional<QUuid> {
        const auto text = wire::readString(value);
        return text ? wire::parseUuid(*text) : std::nullopt;
    };
    const auto owner = json.contains("ownerID") ? uuidAt(json["ownerID"]) : std::nullopt;
    const auto planDate = json.contains("planDate") ? wire::readString(json["planDate"]) : std::nullopt;
    if (!owner || !planDate || !json.contains("seatIDs") || !json["seatIDs"].is_array())
        return std::nullopt;
    TopThreeAcceptance out;
    out.ownerID = *owner;
    out.planDate = *planDate;
    for (const auto &value : json["seatIDs"]) {
        const auto id = uuidAt(value);
        if (!id)
            return std::nullopt;
        out.seatIDs.push_back(*id);
    }
    if (auto it = json.find("acceptedRevision"); it != json.end() && !it->is_null()) {
        const auto revision = wire::readInteger(*it);
        if (!revision)
            return std::nullopt;
        out.acceptedRevision = *revision;
    }
    if (auto it = json.find("acceptedGeneratedAt"); it != json.end() && !it->is_null()) {
        const auto text = wire::readString(*it);
        if (!text)
            return std::nullopt;
        out.acceptedGeneratedAt = *text;
    }
    if (auto it = json.find("displaced"); it != json.end() && !it->is_null()) {
        std::map<QUuid, QUuid> map;
        if (it->is_array()) {
            if (it->size() % 2 != 0)
                return std::nullopt;
            for (std::size_t i = 0; i < it->size(); i += 2) {
                const auto from = uuidAt((*it)[i]);
                const auto to = uuidAt((*it)[i + 1]);
                if (!from || !to)
                    return std::nullopt;
                map[*from] = *to;
            }
        } else if (it->is_object()) {
            for (const auto &[key, value] : it->items()) {
                const auto from = wire::parseUuid(wire::fromUtf8(key));
                const auto to = uuidAt(value);
                if (!from || !to)
                    return std::nullopt;
                map[*from] = *to;
            }
        } else {
            return std::nullopt;
        }
        out.displaced = std::move(map);
    }
    return out;
}

std::optional<TopThreeAcceptance> TopThreeAcceptance::load(const QUuid &owner,
                                                           const QString &planDay,
                                                           SettingsStore &store)
{
    const auto bytes = store.data(settingsKey(owner));
    if (!bytes)
        return std::nullopt;
    const auto json = wire::parseBounded(*bytes);
    if (json.is_discarded())
        return std::nullopt;
    auto record = fromJson(json);
    if (!record || record->ownerID != owner || record->planDate != planDay)
        return std::nullopt;
    return record;
}

void TopThreeAcceptance::save(const TopThreeAcceptance &record, SettingsStore &store)
{
    store.set(settingsKey(record.ownerID), wire::dump(record.toJson()));
}

void TopThreeAcceptance::clear(const QUuid &owner, SettingsStore &store)
{
    store.remove(settingsKey(owner));
}

bool TopThreeAcceptance::isNewerPlan(qint64 revision, const std::optional<QString> &generatedAt,
                                     const std::optional<TopThreeAcceptance> &current)
{
    if (!current || !current->acceptedRevision)
        return true;
    if (revision != *current->acceptedRevision)
        return revision > *current->acceptedRevision;
    if (!generatedAt)
        return false;
    if (!current->acceptedGeneratedAt)
        return true;
    const auto incoming = daykeys::parseTimestamp(*generatedAt);
    const auto held = daykeys::parseTimestamp(*current->acceptedGeneratedAt);
    if (incoming && held)
        return *incoming > *held;
    return *generatedAt != *current->acceptedGeneratedAt;
}

bool TopThreeAcceptance::countsForDay(const TaskItem &task, const QString &day)
{
    if (task.done)
        return !task.completedDay || *task.completedDay == day;
    const auto &until = task.planSnoozeUntil;
    return !until || until->isEmpty() || *until == day || !daykeys::before(day, *until);
}

bool TopThreeAcceptance::completedOnDay(const TaskItem &task, const QString &day)
{
    return task.done && (!task.completedDay || *task.completedDay == day);
}

std::optional<TaskItem> TopThreeAcceptance::eligibleTask(const QUuid &taskID,
                                                         const TaskLookup &lookup,
                                                         const QUuid &owner)
{
    auto task = lookup(taskID);
    if (!task || task->userId != owner)
        return std::nullopt;
    if (task->assigneeKind && *task->assigneeKind != QStringLiteral("self"))
        return std::nullopt;
    if (task->createdByRole && *task->createdByRole == QStringLiteral("agent"))
        return std::nullopt;
    return task;
}

std::optional<TopThreeAcceptance> TopThreeAcceptance::reconcile(
    const std::optional<TopThreeAcceptance> &stored, const std::optional<DailyPlan> &plan,
    const QUuid &owner, const QString &planDay, const TaskLookup &lookup)
{
    std::optional<TopThreeAcceptance> current;
    if (stored && stored->ownerID == owner && stored->planDate == planDay)
        current = stored;
    if (!plan || plan->userId != owner || plan->planDate != planDay)
        return current;
    const auto planSeats = seats(*plan);
    if (planSeats.empty())
        return current;
    if (plan->acceptedContextRevision
        && isNewerPlan(*plan->acceptedContextRevision, plan->generatedAt, current))
        return make(owner, planDay, planSeats, plan->acceptedContextRevision, plan->generatedAt);

    if (!current) {
        for (const QUuid &seat : planSeats) {
            const auto task = eligibleTask(seat, lookup, owner);
            if (task && (completedOnDay(*task, planDay) || deferredPastDay(*task, planDay)))
                return make(owner, planDay, planSeats);
        }
        return std::nullopt;
    }

    std::vector<QUuid> seatList = current->seatIDs;
    std::map<QUuid, QUuid> map = current->displaced.value_or(std::map<QUuid, QUuid>{});

    // Displacements whose cause went away give their seat back.
    for (std::size_t i = 0; i < current->seatIDs.size(); ++i) {
        const QUuid s = current->seatIDs[i];
        const auto entry = map.find(s);
        if (entry == map.end())
            continue;
        const QUuid original = entry->second;
        const auto task = eligibleTask(s, lookup, owner);
        if (task && !task->done) {
            map.erase(entry);
            if (!contains(seatList, original))
                seatList[i] = original;
        }
    }

    const auto fails = [&](const QUuid &seat) {
        const auto task = eligibleTask(seat, lookup, owner);
        return !task || !countsForDay(*task, planDay);
    };
    // Tasks completed on the day take seats that no longer belong to it.
    for (std::size_t j = 0; j < planSeats.size(); ++j) {
        const QUuid p = planSeats[j];
        if (contains(seatList, p))
            continue;
        const auto task = eligibleTask(p, lookup, owner);
        if (!task || !completedOnDay(*task, planDay))
            continue;
        std::optional<std::size_t> target;
        if (j < seatList.size() && fails(seatList[j])) {
            target = j;
        } else {
            for (std::size_t k = 0; k < seatList.size(); ++k) {
                if (fails(seatList[k])) {
                    target = k;
                    break;
                }
            }
        }
        if (target) {
            map[p] = seatList[*target];
            seatList[*target] = p;
        } else if (seatList.size() < 3) {
            seatList.push_back(p);
        }
    }

    for (auto it = map.begin(); it != map.end();) {
        if (contains(seatList, it->first))
            ++it;
        else
            it = map.erase(it);
    }
    TopThreeAcceptance out = *current;
    out.seatIDs = std::move(seatList);
    out.displaced = map.empty() ? std::nullopt : std::optional<std::map<QUuid, QUuid>>(std::move(map));
    return out;
}

std::optional<TopThreeAcceptance> TopThreeAcceptance::reconcile(
    const std::optional<TopThreeAcceptance> &stored, const std::optional<DailyPlan> &plan,
    const QUuid &owner, const QString &planDay, const std::vector<TaskItem> &tasks)
{
    QHash<QUuid, const TaskItem *> index;
    for (const TaskItem &task : tasks) {
        if (!index.contains(task.id))
            index.insert(task.id, &task);
    }
    return reconcile(stored, plan, owner, planDay, [&](const QUuid &id) -> std::optional<TaskItem> {
        const TaskItem *task = index.value(id, nullptr);
        return task ? std::optional<TaskItem>(*task) : std::nullopt;
    });
}

} // namespace pacted
