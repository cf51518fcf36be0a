#include "PactedKit/ServiceAPI/CaptureAPIEvents.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Session/OwnerBearerGuard.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

namespace {

// The user a bearer token speaks for.
std::optional<QUuid> bearerSubject(const QByteArray &authorization)
{
    static const QByteArray prefix("Bearer ");
    if (!authorization.startsWith(prefix))
        return std::nullopt;
    return OwnerBearerGuard::personID(QString::fromLatin1(authorization.mid(prefix.size())));
}

QCoro::Task<std::optional<QString>> uploadingUser()
{
    if (!AppConfig::isConfigured() || !AppConfig::apiBaseURL())
        co_return std::nullopt;
    const std::optional<QUuid> user = Supa::currentUserID();
    if (!user)
        co_return std::nullopt;
    const std::optional<QString> token = co_await freshAccessToken(60, 4);
    if (!token || OwnerBearerGuard::personID(*token) != user)
        co_return std::nullopt;
    co_return wire::uuidText(*user);
}

QCoro::Task<EventUploadOutcome> sendBatch(QList<SpooledEvent> batch, QString userID)
{
    const auto owner = wire::parseUuid(userID);
    if (!owner)
        co_return EventUploadOutcome::networkFailure();
    const CaptureAPIRequestLease lease(*owner, CaptureAPIRequestLease::alwaysCurrent());
    const QByteArray body = eventBatchBody(batch);
    const QUuid expected = *owner;
    CaptureAPI::RequestBuilder builder = [body, expected]() -> QCoro::Task<APIResult<URLRequest>> {
        const QString path = QStringLiteral("/api/events");
        const QueryItems noQuery;
        auto building = CaptureAPI::request(path, noQuery);
        auto built = co_await std::move(building);
        if (!built)
            co_return built;
        if (bearerSubject(built->header("Authorization")) != expected)
            co_return tl::unexpected(ServiceFailure(CaptureAPIRequestLeaseError::invalidated));
        built->method = "POST";
        built->body = body;
        built->timeoutSeconds = 60;
        co_return built;
    };
    const std::optional<CaptureAPIRequestLease> leased = lease;
    auto sending = CaptureAPI::send(leased, PactedApiErrorLog::shared(), builder, CaptureAPI::dataTransfer(leased));
    const auto answer = co_await std::move(sending);
    if (!answer)
        co_return EventUploadOutcome::networkFailure();
    co_return eventBatchOutcome(answer->response.status, answer->body);
}

} // namespace

EventUploader serviceEventUploader() { return EventUploader{uploadingUser, sendBatch}; }

namespace {

QCoro::Task<bool> sendStage(HabitBuilderClientStage stage, HabitBuilderJourney journey, HabitBuilderStageLease lease)
{
    const QUuid owner = lease.expectedUserID;
    const CaptureAPIRequestLease apiLease(owner, CaptureAPIRequestLease::alwaysCurrent());
    const nlohmann::json body = {{"journey", journey.toJson()}, {"stage", wire::toUtf8(rawValue(stage))}};
    const QString path = QStringLiteral("/api/assistant/habit-builder/funnel");
    const std::optional<double> timeout;
    auto posting = CaptureAPI::post(path, body, timeout, apiLease);
    const auto answer = co_await std::move(posting);
    co_return answer.has_value();
}

QCoro::Task<bool> stillSignedIn(QUuid owner)
{
    const auto current = Supa::currentUserID();
    co_return current && *current == owner;
}

} // namespace

HabitBuilderStageSpool::Transport serviceHabitBuilderStageTransport() { return sendStage; }

std::optional<HabitBuilderStageLease> signedInHabitBuilderLease()
{
    if (!AppConfig::isConfigured())
        return std::nullopt;
    const auto user = Supa::currentUserID();
    if (!user)
        return std::nullopt;
    const QUuid owner = *user;
    return HabitBuilderStageLease{owner, [owner] { return stillSignedIn(owner); }};
}

} // namespace pacted
