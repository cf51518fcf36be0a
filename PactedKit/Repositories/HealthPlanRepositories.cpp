#include "PactedKit/Repositories/HealthPlanRepositories.h"

#include "PactedKit/Repositories/FeatureRead.h"

namespace pacted {

using namespace featureread;

namespace ActivityDayRepository {
QCoro::Task<ReadResult<std::vector<ActivityDay>>> fetchAll(QUuid userID)
{
    // A person has one row a day, so the date alone orders the pages: no tie-break on an
    // id column, which these rows do not carry.
    ListRead read = untimedRead(table, {}, QStringLiteral("date"), false);
    read.tieBreak.clear();
    return fetchListOf<ActivityDay>(std::move(read), userID);
}
} // namespace ActivityDayRepository

namespace SleepDayRepository {
QCoro::Task<ReadResult<std::vector<SleepDay>>> fetchRecent(QUuid userID)
{
    return fetchListOf<SleepDay>(untimedRead(table, {}, QStringLiteral("date"), false, recentLimit), userID);
}
} // namespace SleepDayRepository

namespace WeightLogRepository {
QCoro::Task<ReadResult<std::vector<WeightLog>>> fetchRecent(QUuid userID)
{
    const QString column = QStringLiteral("measured_at");
    return fetchListOf<WeightLog>(untimedRead(table, since(column, windowSeconds), column, false), userID);
}
} // namespace WeightLogRepository

namespace PlanSessionRepository {
QCoro::Task<ReadResult<std::vector<PlanSession>>> fetchAll(QUuid userID)
{
    return fetchListOf<PlanSession>(untimedRead(table, {}, QStringLiteral("date")), userID);
}
} // namespace PlanSessionRepository

namespace RunningPlanRepository {
QCoro::Task<ReadResult<std::vector<RunningPlan>>> fetchAll(QUuid userID)
{
    return fetchListOf<RunningPlan>(untimedRead(table, {}, QStringLiteral("created_at"), false), userID);
}
} // namespace RunningPlanRepository

namespace LiftRepository {
QCoro::Task<ReadResult<std::vector<Lift>>> fetchRecent(QUuid userID)
{
    const QString column = QStringLiteral("performed_at");
    return fetchListOf<Lift>(untimedRead(table, since(column, windowSeconds), column), userID);
}
} // namespace LiftRepository

namespace NudgeRepository {
// No order of its own: the pages are read in id order so none repeats or skips a row.
QCoro::Task<ReadResult<std::vector<NudgeState>>> fetchAll(QUuid userID)
{
    return fetchListOf<NudgeState>(untimedRead(table), userID);
}
} // namespace NudgeRepository

} // namespace pacted
