#include "PactedKit/Habits/HabitHealthRepository.h"

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Sync/TimedRequest.h"

#include <algorithm>

namespace pacted {

namespace HabitHealthRepository {

namespace {
QString sortedColumns(QStringList columns)
{
    std::sort(columns.begin(), columns.end());
    return columns.join(QLatin1Char(','));
}
} // namespace

const QString &ruleColumns()
{
    static const QString columns = sortedColumns({"habit_id", "user_id", "metric", "threshold", "enabled", "revision",
                                                  "enabled_at", "timezone", "first_weekday", "updated_at"});
    return columns;
}

const QString &receiptColumns()
{
    static const QString columns =
        sortedColumns({"id", "habit_id", "user_id", "date", "rule_revision", "source_revision", "observed_at", "metric",
                       "value", "threshold", "outcome", "updated_at", "timezone"});
    return columns;
}

std::optional<HabitHealthRepositoryError> errorForCode(const QString &code)
{
    using E = HabitHealthRepositoryError;
    static const QHash<QString, E> table{
        {"PT409", E::changed},           {"40001", E::changed},           {"42501", E::notAuthorized},
        {"PGRST301", E::notAuthorized},  {"PGRST303", E::notAuthorized},  {"22023", E::invalidInput},
        {"PGRST116", E::untrustedResult}, {"42P01", E::schemaUnavailable}, {"PGRST205", E::schemaUnavailable},
        {"PGRST200", E::schemaUnavailable}, {"PGRST202", E::schemaUnavailable}, {"PGRST106", E::schemaUnavailable},
        {"42703", E::schemaUnavailable}, {"PGRST204", E::schemaUnavailable}, {"42883", E::schemaUnavailable},
    };
    const auto found = table.constFind(code);
    if (code.isEmpty() || found == table.constEnd())
        return std::nullopt;
    return *found;
}

HabitHealthRepositoryError classifyServiceFailure(const backend::BackendError &error)
{
    if (error.isCancelled())
        return HabitHealthRepositoryError::cancelled;
    if (error.as<backend::DecodingError>())
        return HabitHealthRepositoryError::untrustedResult;
    if (const auto *pg = error.as<backend::PostgrestError>())
        return errorForCode(pg->code).value_or(HabitHealthRepositoryError::unavailable);
    if (const auto *http = error.as<backend::HttpError>()) {
        const auto body = nlohmann::json::parse(http->body.toStdString(), nullptr, false);
        if (body.is_object() && body.contains("code") && body["code"].is_string())
            if (const auto mapped = errorForCode(QString::fromStdString(body["code"].get<std::string>())))
                return *mapped;
        switch (http->status) {
        case 401:
        case 403: return HabitHealthRepositoryError::notAuthorized;
        case 404: return HabitHealthRepositoryError::schemaUnavailable;
        case 406: return HabitHealthRepositoryError::untrustedResult;
        default: return HabitHealthRepositoryError::unavailable;
        }
    }
    return HabitHealthRepositoryError::unavailable;
}

} // namespace HabitHealthRepository

namespace {

using namespace HabitHealthRepository;

bool trustedTimes(const HabitHealthRule &rule)
{
    return HabitHealthChecks::isOffsetISOTimestamp(rule.enabledAt) && HabitHealthChecks::isOffsetISOTimestamp(rule.updatedAt);
}

bool trustedTimes(const HabitHealthReceipt &receipt)
{
    return HabitHealthChecks::isOffsetISOTimestamp(receipt.observedAt)
           && HabitHealthChecks::isOffsetISOTimestamp(receipt.updatedAt);
}

// A failed call: logged (a cancellation is skipped by the log) and classified.
tl::unexpected<HabitHealthRepositoryError> failed(const TimedRequest &timer, backend::BackendError error)
{
    return tl::unexpected(classifyServiceFailure(timer.failed(std::move(error))));
}

template <class T>
HabitHealthResult<std::vector<T>> decodeAll(const nlohmann::json &rows)
{
    std::vector<T> out;
    for (const auto &row : rows) {
        auto value = T::fromJson(row);
        if (!value)
            return tl::unexpected(HabitHealthRepositoryError::untrustedResult);
        out.push_back(std::move(*value));
    }
    return out;
}

} // namespace

LiveHabitHealthRepository::LiveHabitHealthRepository(backend::BackendClient *client) : m_client(client) {}

backend::BackendClient &LiveHabitHealthRepository::client() const { return m_client ? *m_client : Supa::client(); }

QCoro::Task<HabitHealthResult<std::optional<HabitHealthRule>>> LiveHabitHealthRepository::rule(QUuid habitID, QUuid ownerID)
{
    const TimedRequest timer(QStringLiteral("GET"), tableRoute(rulesTable));
    auto builder = client().from(rulesTable).select(ruleColumns());
    builder.eq(QStringLiteral("habit_id"), wire::uuidText(habitID)).eq(QStringLiteral("user_id"), wire::uuidText(ownerID));
    const auto answer = co_await builder.executeRows();
    if (!answer)
        co_return failed(timer, answer.error());
    const auto rows = decodeAll<HabitHealthRule>(*answer);
    if (!rows)
        co_return failed(timer, backend::BackendError(backend::DecodingError{QStringLiteral("a rule did not decode")}));
    if (rows->empty())
        co_return std::optional<HabitHealthRule>();
    const auto &row = rows->front();
    if (rows->size() > 1 || row.habitId != habitID || row.userId != ownerID || !trustedTimes(row))
        co_return tl::unexpected(HabitHealthRepositoryError::untrustedResult);
    co_return std::optional<HabitHealthRule>(row);
}

QCoro::Task<HabitHealthResult<HabitHealthRule>> LiveHabitHealthRepository::putRule(PutHabitHealthRuleRequest request)
{
    if (request.expectedRevision < 0 || request.expectedRevision > HabitHealthChecks::maxSafeInteger - 1)
        co_return tl::unexpected(HabitHealthRepositoryError::invalidInput);
    const qint64 nextRevision = request.expectedRevision + 1;
    const TimedRequest timer(QStringLiteral("POST"), functionRoute(putRuleProcedure));
    const auto body = request.toJson();
    if (!body) {
        const backend::BackendError encoding(backend::DecodingError{body.error().message});
        (void)timer.failed(encoding);
        co_return tl::unexpected(HabitHealthRepositoryError::invalidInput);
    }
    auto builder = client().rpc(putRuleProcedure, *body);
    builder.select(ruleColumns()).single();
    const auto answer = co_await builder.executeJson();
    if (!answer)
        co_return failed(timer, answer.error());
    const auto stored = HabitHealthRule::fromJson(*answer);
    if (!stored)
        co_return failed(timer, backend::BackendError(backend::DecodingError{stored.error().description()}));
    const bool echoes = stored->habitId == request.habitId && stored->userId == request.expectedOwnerId
                        && stored->metric == request.metric && stored->threshold == request.threshold
                        && stored->enabled == request.enabled && stored->timezone == request.timezone
                        && stored->firstWeekday == request.firstWeekday && stored->revision == nextRevision;
    if (!echoes || !trustedTimes(*stored))
        co_return tl::unexpected(HabitHealthRepositoryError::untrustedResult);
    co_return *stored;
}

QCoro::Task<HabitHealthResult<std::optional<HabitHealthReceipt>>> LiveHabitHealthRepository::receipt(QUuid id, QUuid ownerID)
{
    const TimedRequest timer(QStringLiteral("GET"), tableRoute(receiptsTable));
    auto builder = client().from(receiptsTable).select(receiptColumns());
    builder.eq(QStringLiteral("id"), wire::uuidText(id)).eq(QStringLiteral("user_id"), wire::uuidText(ownerID));
    const auto answer = co_await builder.executeRows();
    if (!answer)
        co_return failed(timer, answer.error());
    const auto rows = decodeAll<HabitHealthReceipt>(*answer);
    if (!rows)
        co_return failed(timer, backend::BackendError(backend::DecodingError{QStringLiteral("a receipt did not decode")}));
    if (rows->empty())
        co_return std::optional<HabitHealthReceipt>();
    const auto &row = rows->front();
    if (rows->size() > 1 || row.id != id || row.userId != ownerID || !trustedTimes(row))
        co_return tl::unexpected(HabitHealthRepositoryError::untrustedResult);
    co_return std::optional<HabitHealthReceipt>(row);
}

QCoro::Task<HabitHealthResult<bool>> LiveHabitHealthRepository::undoCheckin(QUuid receiptID, QUuid ownerID)
{
    const TimedRequest timer(QStringLiteral("POST"), functionRoute(undoProcedure));
    const UndoHabitHealthCheckinRequest request{receiptID, ownerID};
    const auto body = request.toJson();
    auto builder = client().rpc(undoProcedure, *body);
    const auto answer = co_await builder.executeJson();
    if (!answer)
        co_return failed(timer, answer.error());
    if (!answer->is_boolean())
        co_return failed(timer, backend::BackendError(backend::DecodingError{QStringLiteral("expected a boolean")}));
    co_return answer->get<bool>();
}

} // namespace pacted
