#pragma once

#include "PactedKit/Records/DailyPlan.h"

#include <map>

namespace pacted {

// The Top 3 that the person accepted for a day.
struct TopThreeAcceptance
{
    QUuid ownerID;
    QString planDate;
    std::vector<QUuid> seatIDs;
    std::optional<qint64> acceptedRevision;
    std::optional<QString> acceptedGeneratedAt;
    std::optional<std::map<QUuid, QUuid>> displaced;

    bool operator==(const TopThreeAcceptance &) const = default;

    // The task ids of a plan's do-first then deep-work items, each once at its
    // first occurrence, at most three.
    static std::vector<QUuid> seats(const DailyPlan &plan);
};

inline std::vector<QUuid> TopThreeAcceptance::seats(const DailyPlan &plan)
{
    std::vector<QUuid> out;
    for (const auto *list : {&plan.doFirst, &plan.deepWork}) {
        for (const auto &item : *list) {
            if (out.size() >= 3)
                return out;
            if (std::find(out.begin(), out.end(), item.taskId) == out.end())
                out.push_back(item.taskId);
        }
    }
    return out;
}

} // namespace pacted
