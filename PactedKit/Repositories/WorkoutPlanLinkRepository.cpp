#include "PactedKit/Repositories/WorkoutPlanLinkRepository.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Sync/TimedRequest.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <algorithm>

namespace pacted {

namespace {

using backend::BackendClient;
using backend::BackendError;
using AttemptFailure = LiveWorkoutPlanLinkRepository::AttemptFailure;
using Attempt = tl::expected<WorkoutPlanLinkResult, AttemptFailure>;
using Answer = WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>;
using Parameters = std::variant<LinkRecordedWorkoutRequest, WorkoutPlanLinkOperationRequest>;

WorkoutPlanLinkEncoded<nlohmann::json> encodeParameters(const Parameters &parameters)
{
    if (const auto *link = std::get_if<LinkRecordedWorkoutRequest>(&parameters))
        return link->toJson();
    return std::get<WorkoutPlanLinkOperationRequest>(parameters).toJson();
}

// A request that refused to encode never reached the service; it is still a failed
// call of the procedure and is recorded as one.
void recordEncodingFailure(const TimedRequest &timer, const QString &route, const WorkoutPlanLinkEncodingError &error)
{
    PlatformError failure;
    failure.domain = QStringLiteral("WorkoutPlanLinkEncoding");
    failure.description = error.message;
    PactedApiErrorLog::shared().record(failure, QStringLiteral("POST"), route, timer.elapsedMs());
}

// One attempt: encode, call, decode. A failure is recorded before it is given back;
// a cancellation is not recorded.
QCoro::Task<Attempt> attemptOnce(QPointer<BackendClient> client, QString function, Parameters parameters)
{
    const QString route = functionRoute(function);
    const TimedRequest timer(QStringLiteral("POST"), route);
    auto encoded = encodeParameters(parameters);
    if (!encoded) {
        recordEncodingFailure(timer, route, encoded.error());
        co_return Attempt(tl::unexpected(AttemptFailure(encoded.error())));
    }
    if (!client)
        co_return Attempt(tl::unexpected(AttemptFailure(TaskCancelled{})));
    auto call = client->rpc(function, *encoded);
    call.select(LiveWorkoutPlanLinkRepository::resultColumns()).single();
    auto body = co_await call.executeJson();
    if (!body)
        co_return Attempt(tl::unexpected(AttemptFailure(timer.failed(body.error()))));
    auto result = WorkoutPlanLinkResult::fromJson(*body);
    if (!result) {
        const BackendError unreadable(backend::DecodingError{result.error().description()});
        co_return Attempt(tl::unexpected(AttemptFailure(timer.failed(unreadable))));
    }
    co_return Attempt(std::move(*result));
}

bool isTransactionConflict(const AttemptFailure &failure)
{
    const auto *error = std::get_if<BackendError>(&failure);
    if (!error)
        return false;
    const auto code = LiveWorkoutPlanLinkRepository::postgrestCode(*error);
    return code && (*code == QLatin1String("40001") || *code == QLatin1String("40P01"));
}

// Up to `attempts` attempts, the next one at once while the failure is a transaction
// conflict; the last failure is mapped.
QCoro::Task<Answer> run(QPointer<BackendClient> client, QString function, Parameters parameters, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        auto answer = co_await attemptOnce(client, function, parameters);
        if (answer)
            co_return Answer(std::move(*answer));
        if (attempt >= attempts || !isTransactionConflict(answer.error()))
            co_return Answer(tl::unexpected(LiveWorkoutPlanLinkRepository::mapError(answer.error())));
    }
}

// Runs the call and accepts only an answer to `request`; a refused answer is not a
// failed call and is not recorded.
template <class Request>
QCoro::Task<Answer> callChecked(QPointer<BackendClient> client, QString function, Request request, int attempts)
{
    const Parameters parameters = request;
    auto answer = co_await run(client, function, parameters, attempts);
    if (answer && !answer->answers(request))
        co_return Answer(tl::unexpected(WorkoutPlanLinkFailure(WorkoutPlanLinkRepositoryError::untrustedResult)));
    co_return answer;
}

bool isOneOf(const QString &code, std::initializer_list<const char *> codes)
{
    return std::any_of(codes.begin(), codes.end(), [&](const char *c) { return code == QLatin1String(c); });
}

} // namespace

const QString &LiveWorkoutPlanLinkRepository::resultColumns()
{
    static const QString columns = [] {
        QStringList names = WorkoutPlanLinkJSON::resultKeys().values();
        std::sort(names.begin(), names.end());
        return names.join(QLatin1Char(','));
    }();
    return columns;
}

LiveWorkoutPlanLinkRepository::LiveWorkoutPlanLinkRepository() = default;

LiveWorkoutPlanLinkRepository::LiveWorkoutPlanLinkRepository(BackendClient &client)
    : m_rest(RestClient::backend)
    , m_client(&client)
{
}

BackendClient *LiveWorkoutPlanLinkRepository::client() const
{
    if (m_rest == RestClient::supabase)
        return &Supa::client();
    return m_client.data();
}

QCoro::Task<Answer> LiveWorkoutPlanLinkRepository::link(LinkRecordedWorkoutRequest request) const
{
    return callChecked(client(), linkFunction, std::move(request), maxAttempts);
}

QCoro::Task<Answer> LiveWorkoutPlanLinkRepository::undo(WorkoutPlanLinkOperationRequest request) const
{
    return callChecked(client(), undoFunction, request, maxAttempts);
}

QCoro::Task<Answer> LiveWorkoutPlanLinkRepository::outcome(WorkoutPlanLinkOperationRequest request) const
{
    return callChecked(client(), outcomeFunction, request, 1);
}

std::optional<QString> LiveWorkoutPlanLinkRepository::postgrestCode(const BackendError &error)
{
    if (const auto *postgrest = error.as<backend::PostgrestError>(); postgrest && !postgrest->code.isEmpty())
        return postgrest->code;
    const auto *http = error.as<backend::HttpError>();
    if (!http)
        return std::nullopt;
    // A PostgREST error object: a text "message"; "code", "details" and "hint" texts
    // or null when present.
    const auto body = wire::parseBounded(http->body);
    if (!body.is_object())
        return std::nullopt;
    const auto message = body.find("message");
    if (message == body.end() || !message->is_string())
        return std::nullopt;
    for (const char *key : {"code", "details", "hint"}) {
        const auto it = body.find(key);
        if (it != body.end() && !it->is_null() && !it->is_string())
            return std::nullopt;
    }
    const auto code = body.find("code");
    if (code == body.end() || !code->is_string() || code->get_ref<const std::string &>().empty())
        return std::nullopt;
    return wire::fromUtf8(code->get_ref<const std::string &>());
}

// First matching rule wins:
//   cancellation                                   -> given back as TaskCancelled
//   a WorkoutPlanLinkRepositoryError               -> the same case
//   the request did not encode                     -> invalidInput
//   the answer did not decode                      -> untrustedResult
//   code 42501, PGRST301, PGRST303                 -> notAuthorized
//   code 22023                                     -> invalidInput
//   code 23505                                     -> conflict
//   code 55P03, 40001, 40P01                       -> contention
//   code PGRST116                                  -> untrustedResult
//   code 42P01, PGRST205, PGRST200, PGRST202,
//        PGRST106, 42703, PGRST204, 42883          -> schemaUnavailable
//   (any other code falls through)
//   HTTP 401, 403                                  -> notAuthorized
//   HTTP 404                                       -> schemaUnavailable
//   HTTP 406                                       -> untrustedResult
//   anything else                                  -> unavailable
WorkoutPlanLinkFailure LiveWorkoutPlanLinkRepository::mapError(const AttemptFailure &failure)
{
    using E = WorkoutPlanLinkRepositoryError;
    if (std::holds_alternative<TaskCancelled>(failure))
        return TaskCancelled{};
    if (const auto *own = std::get_if<WorkoutPlanLinkRepositoryError>(&failure))
        return *own;
    if (std::holds_alternative<WorkoutPlanLinkEncodingError>(failure))
        return E::invalidInput;
    if (std::holds_alternative<DecodingError>(failure))
        return E::untrustedResult;
    const auto &error = std::get<BackendError>(failure);
    if (error.isCancelled())
        return TaskCancelled{};
    if (error.is<backend::DecodingError>())
        return E::untrustedResult;
    if (const auto code = postgrestCode(error)) {
        if (isOneOf(*code, {"42501", "PGRST301", "PGRST303"}))
            return E::notAuthorized;
        if (*code == QLatin1String("22023"))
            return E::invalidInput;
        if (*code == QLatin1String("23505"))
            return E::conflict;
        if (isOneOf(*code, {"55P03", "40001", "40P01"}))
            return E::contention;
        if (*code == QLatin1String("PGRST116"))
            return E::untrustedResult;
        if (PactedApiErrorLog::missingRelationCodes().contains(*code) || PactedApiErrorLog::missingRouteCodes().contains(*code)
            || isOneOf(*code, {"42703", "PGRST204", "42883"}))
            return E::schemaUnavailable;
    }
    if (const auto *http = error.as<backend::HttpError>()) {
        if (http->status == 401 || http->status == 403)
            return E::notAuthorized;
        if (http->status == 404)
            return E::schemaUnavailable;
        if (http->status == 406)
            return E::untrustedResult;
    }
    return E::unavailable;
}

} // namespace pacted
