#include "PactedKit/ServiceAPI/CaptureAPIImport.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/CaptureRequestBodies.h"

namespace pacted {

namespace {
using nlohmann::json;

struct AvailabilityAnswer {
    bool notion = false;
    static Decoded<AvailabilityAnswer> fromJson(const json &o)
    {
        const auto it = o.find("notion");
        if (!o.is_object() || it == o.end() || !it->is_boolean())
            return decodingFailure(QStringLiteral("expected a boolean"), QStringLiteral("notion"));
        return AvailabilityAnswer{it->get<bool>()};
    }
};

struct StartAnswer {
    CaptureAPIImport::ImportStart start;
    static Decoded<StartAnswer> fromJson(const json &o)
    {
        if (!o.is_object())
            return decodingFailure(QStringLiteral("expected an object"));
        StartAnswer out;
        if (const auto url = o.find("url"); url != o.end() && !url->is_null()) {
            const QUrl parsed(url->is_string() ? wire::fromUtf8(url->get<std::string>()) : QString(), QUrl::StrictMode);
            if (!url->is_string() || !parsed.isValid() || parsed.isEmpty())
                return decodingFailure(QStringLiteral("invalid URL"), QStringLiteral("url"));
            out.start.url = parsed;
        }
        if (const auto id = o.find("jobId"); id != o.end() && !id->is_null()) {
            const auto parsed = id->is_string() ? wire::parseUuid(wire::fromUtf8(id->get<std::string>())) : std::nullopt;
            if (!parsed)
                return decodingFailure(QStringLiteral("invalid UUID"), QStringLiteral("jobId"));
            out.start.jobId = parsed;
        }
        return out;
    }
};

struct JobAnswer {
    ImportJob job;
    static Decoded<JobAnswer> fromJson(const json &o)
    {
        auto job = decodeRequiredMember<ImportJob>(o, "job");
        if (!job)
            return tl::unexpected(job.error());
        return JobAnswer{*job};
    }
};

struct JobListAnswer {
    std::vector<ImportJob> jobs;
    static Decoded<JobListAnswer> fromJson(const json &o)
    {
        const auto member = o.is_object() ? o.find("jobs") : o.end();
        if (member == o.end())
            return decodingFailure(QStringLiteral("missing key"), QStringLiteral("jobs"));
        auto jobs = Codec<std::vector<ImportJob>>::decode(*member);
        if (!jobs)
            return tl::unexpected(jobs.error().prefixed(QStringLiteral("jobs")));
        return JobListAnswer{*jobs};
    }
};

template <typename Answer>
QCoro::Task<tl::expected<Answer, ServiceFailure>> postDecoded(QString path, json body, std::optional<double> timeout,
                                                             std::optional<CaptureAPIRequestLease> lease)
{
    auto sending = CaptureAPI::post(path, body, timeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return CaptureAPI::decodeResponse<Answer>(*answer, QStringLiteral("POST"), path);
}

template <typename Answer>
QCoro::Task<tl::expected<Answer, ServiceFailure>> getDecoded(QString path, std::optional<CaptureAPIRequestLease> lease)
{
    const QueryItems noQuery;
    auto sending = CaptureAPI::get(path, noQuery, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return CaptureAPI::decodeResponse<Answer>(*answer, QStringLiteral("GET"), path);
}

const std::optional<double> kHandOffTimeout = 15.0;

} // namespace

QString CaptureAPIImport::jobPath(const QUuid &id, const QString &action)
{
    QString path = importJobsPath + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toLower();
    if (!action.isEmpty())
        path += QLatin1Char('/') + action;
    return path;
}

QCoro::Task<bool> CaptureAPIImport::importAvailability(std::optional<CaptureAPIRequestLease> lease)
{
    auto asking = getDecoded<AvailabilityAnswer>(importAvailabilityPath, lease);
    const auto answer = co_await std::move(asking);
    co_return answer && answer->notion;
}

QCoro::Task<CaptureAPIImport::ImportResult<CaptureAPIImport::ImportStart>>
CaptureAPIImport::startNotionImport(QString mode, std::optional<CaptureAPIRequestLease> lease)
{
    const json body = {{"mode", wire::toUtf8(mode)}};
    auto sending = postDecoded<StartAnswer>(importNotionStartPath, body, kHandOffTimeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return answer->start;
}

QCoro::Task<CaptureAPIImport::ImportResult<ImportJob>>
CaptureAPIImport::confirmImport(QUuid jobID, QString receipt, std::optional<CaptureAPIRequestLease> lease)
{
    const json body = {{"receipt", wire::toUtf8(receipt)}};
    auto sending = postDecoded<JobAnswer>(jobPath(jobID, QStringLiteral("confirm")), body, kHandOffTimeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return answer->job;
}

QCoro::Task<CaptureAPIImport::ImportResult<std::vector<ImportJob>>>
CaptureAPIImport::importJobs(std::optional<CaptureAPIRequestLease> lease)
{
    auto asking = getDecoded<JobListAnswer>(importJobsPath, lease);
    auto answer = co_await std::move(asking);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return answer->jobs;
}

QCoro::Task<CaptureAPIImport::ImportResult<ImportJob>> CaptureAPIImport::importJob(QUuid id,
                                                                                 std::optional<CaptureAPIRequestLease> lease)
{
    auto asking = getDecoded<JobAnswer>(jobPath(id), lease);
    auto answer = co_await std::move(asking);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return answer->job;
}

QCoro::Task<CaptureAPIImport::ImportResult<ImportJob>>
CaptureAPIImport::cancelImport(QUuid jobID, std::optional<CaptureAPIRequestLease> lease)
{
    const json empty = json::object();
    const std::optional<double> defaultTimeout;
    auto sending = postDecoded<JobAnswer>(jobPath(jobID, QStringLiteral("cancel")), empty, defaultTimeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return answer->job;
}

ImportErrorCode classifyImportFailure(const ServiceFailure &failure)
{
    if (const auto *api = failureAs<CaptureAPIError>(failure)) {
        if (api->kind == CaptureAPIError::Kind::badStatus && api->status == 501)
            return ImportErrorCode::notConfigured;
        return ImportErrorCode::internal;
    }
    if (const auto *platform = failureAs<PlatformError>(failure); platform && platform->isURLLoadingError()) {
        switch (platform->code) {
        case URLErrorCode::notConnectedToInternet:
        case URLErrorCode::networkConnectionLost:
        case URLErrorCode::timedOut:
        case URLErrorCode::cannotFindHost:
        case URLErrorCode::cannotConnectToHost:
        case URLErrorCode::dnsLookupFailed:
        case URLErrorCode::dataNotAllowed:
        case URLErrorCode::internationalRoamingOff:
            return ImportErrorCode::offline;
        default:
            break;
        }
    }
    return ImportErrorCode::internal;
}

} // namespace pacted
