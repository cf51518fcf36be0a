#pragma once

#include "PactedKit/Records/DailyPlan.h"
#include "PactedKit/Records/Task.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>

namespace pacted {

class SettingsStore;

// The Top 3 that the person accepted for a day.
struct TopThreeAcceptance
{
    QUuid ownerID;
    QString planDate;
    std::vector<QUuid> seatIDs;
    std::optional<qint64> acceptedRevision;
    std::optional<QString> acceptedGeneratedAt;
    // Task completed on the plan day -> the seat it took over; never empty.
    std::optional<std::map<QUuid, QUuid>> displaced;

    bool operator==(const TopThreeAcceptance &) const = default;

    using TaskLookup = std::function<std::optional<TaskItem>(const QUuid &)>;

    // The record with its seats de-duplicated (first wins) and cut to three, and
    // an empty displaced map stored as none.
    static TopThreeAcceptance make(const QUuid &ownerID, const QString &planDate,
                                   const std::vector<QUuid> &seatIDs,
                                   std::optional<qint64> acceptedRevision = std::nullopt,
                                   std::optional<QString> acceptedGeneratedAt = std::nullopt,
                                   std::optional<std::map<QUuid, QUuid>> displaced = std::nullopt);

    // The record a plan proposes; none when the plan yields no seat.
    static std::optional<TopThreeAcceptance> fromPlan(const DailyPlan &plan);

    // The task ids of a plan's do-first then deep-work items, each once at its
    // first occurrence, at most three.
    static std::vector<QUuid> seats(const DailyPlan &plan);
    static std::vector<QUuid> seatIDsOf(const DailyPlan &plan) { return seats(plan); }

    // "pacted.topThreeAcceptance." and the owner's lower-case UUID.
    static QString settingsKey(const QUuid &owner);

    nlohmann::json toJson() const;
    static std::optional<TopThreeAcceptance> fromJson(const nlohmann::json &json);

    // The stored record of that owner and day; none when absent, unreadable or
    // of another owner or day (the stored value is left alone).
    static std::optional<TopThreeAcceptance> load(const QUuid &owner, const QString &planDay,
                                                  SettingsStore &store);
    static void save(const TopThreeAcceptance &record, SettingsStore &store);
    static void clear(const QUuid &owner, SettingsStore &store);

    static bool isNewerPlan(qint64 revision, const std::optional<QString> &generatedAt,
                            const std::optional<TopThreeAcceptance> &current);
    static bool countsForDay(const TaskItem &task, const QString &day);
    static bool completedOnDay(const TaskItem &task, const QString &day);
    static std::optional<TaskItem> eligibleTask(const QUuid &taskID, const TaskLookup &lookup,
                                                const QUuid &owner);

    // The record that holds now, from the stored one, the current plan and
    // the current tasks.
    static std::optional<TopThreeAcceptance> reconcile(const std::optional<TopThreeAcceptance> &stored,
                                                       const std::optional<DailyPlan> &plan,
                                                       const QUuid &owner, const QString &planDay,
                                                       const TaskLookup &lookup);
    static std::optional<TopThreeAcceptance> reconcile(const std::optional<TopThreeAcceptance> &stored,
                                                       const std::optional<DailyPlan> &plan,
                                                       const QUuid &owner, const QString &planDay,
                                                       const std::vector<TaskItem> &tasks);
};

} // namespace pacted
