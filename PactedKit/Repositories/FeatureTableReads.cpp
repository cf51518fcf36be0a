#include "PactedKit/Repositories/FeatureTableReads.h"

#include "PactedKit/Repositories/FeatureRead.h"
#include "PactedKit/Session/Supa.h"

namespace pacted {

using backend::PostgrestFilterBuilder;
using namespace featureread;

namespace {

constexpr qint64 focusWindowSeconds = 10'368'000; // 120 days
constexpr qint64 mealWindowSeconds = 7'776'000;   // 90 days
constexpr qint64 mealRecentLimit = 500;

} // namespace

namespace FocusRepository {
QCoro::Task<ReadResult<std::vector<FocusSession>>> fetchRange(QUuid userID)
{
    const QString startedAt = QStringLiteral("started_at");
    return fetchListOf<FocusSession>(untimedRead(table, since(startedAt, focusWindowSeconds), startedAt, false), userID);
}
QCoro::Task<ReadResult<std::vector<FocusSession>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<FocusSession>(untimedRead(table, updatedAfter(since)), userID);
}
} // namespace FocusRepository

namespace MealRepository {
namespace {
const auto &printFields()
{
    using T = PrintRow;
    static const auto fields = std::tuple{
        field("id", &T::id, Rule::Required),
        field("feature_print", &T::featurePrint, Rule::Optional),
    };
    return fields;
}

ListRead mealRead(Filters filters, std::optional<qint64> limit)
{
    auto read = untimedRead(table, std::move(filters), QStringLiteral("logged_at"), false, limit);
    read.select = columns;
    return read;
}
} // namespace

PACTED_DEFINE_RECORD_CODING(PrintRow, printFields)

QCoro::Task<ReadResult<std::vector<Meal>>> fetchRecent(QUuid userID)
{
    return fetchListOf<Meal>(mealRead(since(QStringLiteral("logged_at"), mealWindowSeconds), mealRecentLimit), userID);
}
QCoro::Task<ReadResult<std::vector<Meal>>> fetchPage(QUuid userID, QString before, int pageSize)
{
    const Filters loggedBefore = [before](PostgrestFilterBuilder &b) { b.lt(QStringLiteral("logged_at"), before); };
    return fetchListOf<Meal>(mealRead(loggedBefore, pageSize), userID);
}
QCoro::Task<ReadResult<std::vector<Meal>>> fetchUpdated(QUuid userID, QString since)
{
    auto read = untimedRead(table, updatedAfter(since));
    read.select = columns;
    return fetchListOf<Meal>(read, userID);
}
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID)
{
    auto read = mealRead(since(QStringLiteral("logged_at"), mealWindowSeconds), mealRecentLimit);
    read.select = QStringLiteral("id");
    return fetchListOf<IDRow>(read, userID);
}
QCoro::Task<ReadResult<std::vector<PrintRow>>> fetchPrints(QUuid userID, std::vector<QUuid> mealIDs)
{
    if (mealIDs.empty())
        co_return std::vector<PrintRow>();
    QStringList ids;
    ids.reserve(qsizetype(mealIDs.size()));
    for (const QUuid &id : mealIDs)
        ids.append(wire::uuidText(id));
    // A repeated id would come back once per chunk that names it.
    ids.removeDuplicates();
    const QString owner = wire::uuidText(userID);
    const std::function<PostgrestFilterBuilder(const QStringList &)> build = [owner](const QStringList &chunk) {
        auto builder = Supa::client().from(table).select(printColumns);
        builder.eq(QStringLiteral("user_id"), owner);
        builder.in(QStringLiteral("id"), chunk);
        return builder;
    };
    const QString route = tableRoute(table);
    const bool timed = false;
    auto rows = co_await fetchInChunks(route, ids, build, timed);
    if (!rows)
        co_return readFailure(rows.error());
    co_return decodeRows<PrintRow>(*rows);
}
} // namespace MealRepository

namespace WorkoutRepository {
QCoro::Task<ReadResult<std::vector<Workout>>> fetchAll(QUuid userID)
{
    auto read = untimedRead(table, {}, QStringLiteral("logged_at"), false);
    read.nullsFirst = true;
    return fetchListOf<Workout>(read, userID);
}
QCoro::Task<ReadResult<std::vector<Workout>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Workout>(untimedRead(table, updatedAfter(since)), userID);
}
} // namespace WorkoutRepository

namespace MoodLogRepository {
QCoro::Task<ReadResult<std::vector<MoodLog>>> fetchRecent(QUuid userID)
{
    return fetchListOf<MoodLog>(untimedRead(table, {}, QStringLiteral("date"), false, 90), userID);
}
} // namespace MoodLogRepository

namespace UserFactRepository {
QCoro::Task<ReadResult<std::vector<UserFact>>> fetchActive(QUuid userID)
{
    // "weight" leads the one order parameter; the read's own order column ("created_at")
    // follows it, and the paging adds "id" last so that pages neither overlap nor skip.
    const Filters active = [](PostgrestFilterBuilder &b) {
        b.is(QStringLiteral("archived_at"), QStringLiteral("NULL"));
        b.order(QStringLiteral("weight"), false, false);
    };
    auto read = untimedRead(table, active, QStringLiteral("created_at"), false);
    read.select = columns;
    return fetchListOf<UserFact>(read, userID);
}
} // namespace UserFactRepository

namespace DailyPlanRepository {
QCoro::Task<ReadResult<std::optional<DailyPlan>>> fetch(QUuid userID, QString planDate)
{
    return fetchFirstOf<DailyPlan>(table, userID, QStringLiteral("plan_date"), planDate);
}
} // namespace DailyPlanRepository

namespace NowBriefRepository {
QCoro::Task<ReadResult<std::optional<NowBrief>>> fetchLatest(QUuid userID)
{
    return fetchFirstOf<NowBrief>(table, userID);
}
} // namespace NowBriefRepository

} // namespace pacted
