#include "PactedKit/Repositories/CoachingRepositories.h"

#include "PactedKit/Repositories/FeatureRead.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

using backend::PostgrestFilterBuilder;
using namespace featureread;

namespace EngineInsightRepository {
namespace {
QCoro::Task<ReadResult<void>> setStatus(QString status, std::optional<QUuid> insightID, QUuid userID,
                                        std::optional<QString> logicalDate)
{
    const QString now = FetchPolicy::timestamp(QDateTime::currentDateTimeUtc());
    nlohmann::json body = {{"status", status.toStdString()}, {(status + QStringLiteral("_at")).toStdString(), now.toStdString()}};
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

QCoro::Task<ReadResult<Rows>> fetchOpen(QUuid userID)
{
    return fetchList({table, columns, QStringLiteral("user_id"),
                      [](PostgrestFilterBuilder &b) {
                          b.in(QStringLiteral("status"), {QStringLiteral("open"), QStringLiteral("shown")});
                      },
                      QStringLiteral("created_at"), false},
                     userID);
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

namespace CampaignEnrollmentRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid userID)
{
    return fetchList(untimedRead(table, {}, QStringLiteral("started_at"), false), userID);
}
} // namespace CampaignEnrollmentRepository

} // namespace pacted
