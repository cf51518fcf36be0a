#include "PactedKit/Repositories/FeatureRepositories.h"

#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Storage/FetchPolicy.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

using backend::PostgrestFilterBuilder;

namespace RealtimeBindingGuard {
bool isBindingRejection(const nlohmann::json &payload)
{
    if (!payload.is_object())
        return false;
    const auto status = payload.find("status");
    const auto extension = payload.find("extension");
    return status != payload.end() && status->is_string() && *status == "error" && extension != payload.end()
        && extension->is_string() && *extension == "postgres_changes";
}
} // namespace RealtimeBindingGuard

namespace AgentDirectoryRepository {
QCoro::Task<ReadResult<Rows>> fetchAll(QUuid owner)
{
    return fetchList({table, columns, QStringLiteral("owner_user_id"), {}, QStringLiteral("updated_at")}, owner);
}
QCoro::Task<ReadResult<Rows>> fetchUpdated(QUuid owner, QString since)
{
    return fetchList({table, columns, QStringLiteral("owner_user_id"),
                      [since](PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); },
                      QStringLiteral("updated_at")},
                     owner);
}
} // namespace AgentDirectoryRepository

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

HabitGroupError classifyHabitGroupFailure(const ReadError &error)
{
    if (std::holds_alternative<PostgRESTPagingError>(error))
        return HabitGroupError::incompleteCatalog;
    const auto &backend = std::get<backend::BackendError>(error);
    if (const auto *pg = backend.as<backend::PostgrestError>()) {
        static const QSet<QString> missing = {QStringLiteral("42P01"), QStringLiteral("PGRST205"),
                                              QStringLiteral("PGRST200"), QStringLiteral("42703"),
                                              QStringLiteral("PGRST204")};
        if (missing.contains(pg->code))
            return HabitGroupError::schemaUnavailable;
        if (pg->code == QLatin1String("23514"))
            return HabitGroupError::invalidName;
    }
    const int status = backend.httpStatus();
    if (status == 400 || status == 404)
        return HabitGroupError::schemaUnavailable;
    return HabitGroupError::unavailable;
}

namespace HabitGroupsRepository {
namespace {
QCoro::Task<tl::expected<Rows, HabitGroupError>> readGroups(QUuid owner, std::optional<QString> since)
{
    const ListRead read{table, QStringLiteral("*"), QStringLiteral("user_id"),
                        [since](PostgrestFilterBuilder &b) {
                            if (since)
                                b.gt(QStringLiteral("updated_at"), *since);
                        },
                        since ? QStringLiteral("updated_at") : QStringLiteral("position")};
    auto rows = co_await fetchList(read, owner);
    if (!rows)
        co_return tl::expected<Rows, HabitGroupError>(tl::unexpected(classifyHabitGroupFailure(rows.error())));
    co_return tl::expected<Rows, HabitGroupError>(std::move(*rows));
}
} // namespace
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchAll(QUuid owner) { return readGroups(owner, std::nullopt); }
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchUpdated(QUuid owner, QString since)
{
    return readGroups(owner, since);
}
} // namespace HabitGroupsRepository

} // namespace pacted
