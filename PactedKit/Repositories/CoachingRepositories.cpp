#include "PactedKit/Repositories/CoachingRepositories.h"

#include "PactedKit/Repositories/FeatureRead.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"

#include <algorithm>

namespace pacted {

using backend::PostgrestFilterBuilder;
using namespace featureread;

namespace {

// The first of at most `recentLimit` read rows that holds a briefing.
ReadResult<std::optional<DailyBriefingRow>> firstBriefing(const Rows &rows)
{
    auto read = decodeRows<DailyBriefingReadRow>(rows);
    if (!read)
        return readFailure(read.error());
    const auto examined = std::min<size_t>(read->size(), size_t(DailyBriefingRepository::recentLimit));
    for (size_t i = 0; i < examined; ++i) {
        if ((*read)[i].row)
            return std::move((*read)[i].row);
    }
    return std::optional<DailyBriefingRow>();
}

} // namespace

namespace EngineInsightRepository {
namespace {
// Sets `status` and its stamp column ("<status>_at") to now on the matching rows: one
// insight of the person when `insightID` is given, else the person's still open insights
// of `logicalDate`.
QCoro::Task<ReadResult<void>> setStatus(QString status, std::optional<QUuid> insightID, QUuid userID,
                                        std::optional<QString> logicalDate)
{
    const QString now = FetchPolicy::timestamp(QDateTime::currentDateTimeUtc());
    const nlohmann::json body = {{"status", wire::toUtf8(status)},
                                 {wire::toUtf8(status + QStringLiteral("_at")), wire::toUtf8(now)}};
    auto request = Supa::client().from(table).update(body, backend::Returning::Representation);
    if (insightID)
        request.eq(QStringLiteral("id"), wire::uuidText(*insightID));
    request.eq(QStringLiteral("user_id"), wire::uuidText(userID));
    if (logicalDate) {
        request.eq(QStringLiteral("logical_date"), *logicalDate);
        request.eq(QStringLiteral("status"), QStringLiteral("open"));
    }
    auto answer = co_await request.execute();
    if (!answer)
        co_return ReadResult<void>(readFailure(answer.error()));
    co_return ReadResult<void>();
}
} // namespace

QCoro::Task<ReadResult<std::vector<EngineInsight>>> fetchOpen(QUuid userID)
{
    ListRead read = untimedRead(
        table,
        [](PostgrestFilterBuilder &b) { b.in(QStringLiteral("status"), {QStringLiteral("open"), QStringLiteral("shown")}); },
        QStringLiteral("created_at"), false);
    read.select = columns;
    return fetchListOf<EngineInsight>(std::move(read), userID);
}
QCoro::Task<ReadResult<void>> markShown(QUuid userID, QString logicalDate)
{
    return setStatus(QStringLiteral("shown"), std::nullopt, userID, logicalDate);
}
QCoro::Task<ReadResult<void>> markActed(QUuid insightID, QUuid userID)
{
    return setStatus(QStringLiteral("acted"), insightID, userID, std::nullopt);
}
QCoro::Task<ReadResult<void>> markDismissed(QUuid insightID, QUuid userID)
{
    return setStatus(QStringLiteral("dismissed"), insightID, userID, std::nullopt);
}
} // namespace EngineInsightRepository

namespace CampaignRepository {
QCoro::Task<ReadResult<std::vector<Campaign>>> fetchActive()
{
    ListRead read = untimedRead(table, [](PostgrestFilterBuilder &b) { b.eq(QStringLiteral("active"), QStringLiteral("true")); });
    read.select = columns;
    read.ownerColumn.clear(); // campaigns are the same for everyone
    return fetchListOf<Campaign>(std::move(read), QUuid());
}
} // namespace CampaignRepository

namespace CampaignEnrollmentRepository {
QCoro::Task<ReadResult<std::vector<CampaignEnrollment>>> fetchAll(QUuid userID)
{
    return fetchListOf<CampaignEnrollment>(untimedRead(table, {}, QStringLiteral("started_at"), false), userID);
}
} // namespace CampaignEnrollmentRepository

namespace DailyBriefingRepository {
QCoro::Task<ReadResult<std::optional<DailyBriefingRow>>> fetch(QUuid userID, QString briefDate)
{
    const QString all = QStringLiteral("*");
    const QString owner = QStringLiteral("user_id");
    const QString column = QStringLiteral("brief_date");
    auto row = co_await fetchFirst(table, all, owner, userID, column, briefDate, false);
    if (!row)
        co_return readFailure(row.error());
    Rows rows;
    if (*row)
        rows.push_back(std::move(**row));
    co_return firstBriefing(rows);
}

QCoro::Task<ReadResult<std::optional<DailyBriefingRow>>> fetchLatest(QUuid userID)
{
    const ListRead read = untimedRead(table, {}, QStringLiteral("brief_date"), false, recentLimit);
    auto rows = co_await fetchList(read, userID);
    if (!rows)
        co_return readFailure(rows.error());
    co_return firstBriefing(*rows);
}
} // namespace DailyBriefingRepository

namespace ContextDigestRepository {
QCoro::Task<ReadResult<std::optional<ContextDigestRow>>> fetch(QUuid userID)
{
    return fetchFirstOf<ContextDigestRow>(table, columns, QStringLiteral("user_id"), userID, QString(), QString(), false);
}
} // namespace ContextDigestRepository

namespace MetricDefRepository {
namespace {
QCoro::Task<ReadResult<std::vector<MetricDef>>> fetchCurrent(ListRead read, QUuid userID)
{
    auto defs = co_await fetchListOf<MetricDef>(read, userID);
    if (defs)
        std::erase_if(*defs, [](const MetricDef &def) { return def.isRetiredBodyFatTrend(); });
    co_return defs;
}
} // namespace

QCoro::Task<ReadResult<std::vector<MetricDef>>> fetchActive(QUuid userID)
{
    const auto active = [](PostgrestFilterBuilder &b) { b.eq(QStringLiteral("active"), QStringLiteral("true")); };
    return fetchCurrent(untimedRead(table, active, QStringLiteral("title")), userID);
}
QCoro::Task<ReadResult<std::vector<MetricDef>>> fetchAll(QUuid userID)
{
    return fetchCurrent(untimedRead(table, {}, QStringLiteral("title")), userID);
}
} // namespace MetricDefRepository

namespace MetricSeriesRepository {
QCoro::Task<ReadResult<std::vector<MetricSeriesRow>>> fetchAll(QUuid userID)
{
    ListRead read = untimedRead(table, {}, QStringLiteral("period_start"));
    read.select = columns;
    return fetchListOf<MetricSeriesRow>(std::move(read), userID);
}
} // namespace MetricSeriesRepository

namespace FolderRepository {
QCoro::Task<ReadResult<std::vector<Folder>>> fetchAll(QUuid userID)
{
    return fetchListOf<Folder>(untimedRead(table, {}, QStringLiteral("position")), userID);
}
QCoro::Task<ReadResult<std::vector<Folder>>> fetchUpdated(QUuid userID, QString since)
{
    return fetchListOf<Folder>(untimedRead(table, updatedAfter(since)), userID);
}
} // namespace FolderRepository

} // namespace pacted
