#include "PactedKit/ServiceAPI/CaptureAPIMemorySearch.h"

#include "PactedKit/Backend/IntelligenceFeatureError.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

namespace {
using nlohmann::json;
using Row = CaptureAPIMemorySearch::CloudSearchRow;
const QString kMemory = QStringLiteral("/api/memory");
const QString kExtract = QStringLiteral("/api/memory/extract");

std::string idText(const QUuid &id) { return wire::toUtf8(wire::uuidText(id)); }

QCoro::Task<tl::expected<void, ServiceFailure>> discardBody(QCoro::Task<tl::expected<QByteArray, ServiceFailure>> sent)
{
    auto answer = co_await std::move(sent);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return tl::expected<void, ServiceFailure>{};
}
} // namespace

QCoro::Task<tl::expected<QByteArray, ServiceFailure>>
CaptureAPIMemorySearch::sendJSON(QByteArray method, QString path, json body, std::optional<double> timeout,
                                 std::optional<CaptureAPIRequestLease> lease)
{
    if (auto ok = co_await validateLease(lease); !ok)
        co_return tl::unexpected(ok.error());
    const QByteArray encoded = QByteArray::fromStdString(body.dump());
    const QueryItems noQuery;
    auto sending = CaptureAPI::sendChecked(method, path, noQuery, encoded, timeout, lease, PactedApiErrorLog::shared());
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return answer;
    if (auto ok = co_await validateLease(lease); !ok)
        co_return tl::unexpected(ok.error());
    co_return answer;
}

QCoro::Task<tl::expected<void, ServiceFailure>>
CaptureAPIMemorySearch::addMemory(QString text, QString kind, QString longevity, std::optional<CaptureAPIRequestLease> lease)
{
    const json body = {{"text", wire::toUtf8(text)}, {"kind", wire::toUtf8(kind)}, {"longevity", wire::toUtf8(longevity)}};
    auto sent = sendJSON(QByteArray("POST"), kMemory, body, std::nullopt, lease);
    auto discarding = discardBody(std::move(sent));
    co_return co_await std::move(discarding);
}

QCoro::Task<tl::expected<void, ServiceFailure>> CaptureAPIMemorySearch::pinMemory(QUuid id,
                                                                                  std::optional<CaptureAPIRequestLease> lease)
{
    auto sent = sendJSON(QByteArray("PATCH"), kMemory, json{{"id", idText(id)}, {"pin", true}}, std::nullopt, lease);
    auto discarding = discardBody(std::move(sent));
    co_return co_await std::move(discarding);
}

QCoro::Task<tl::expected<void, ServiceFailure>>
CaptureAPIMemorySearch::editMemory(QUuid id, QString text, std::optional<CaptureAPIRequestLease> lease)
{
    const json body = {{"id", idText(id)}, {"text", wire::toUtf8(text)}};
    auto sent = sendJSON(QByteArray("PATCH"), kMemory, body, std::nullopt, lease);
    auto discarding = discardBody(std::move(sent));
    co_return co_await std::move(discarding);
}

QCoro::Task<tl::expected<void, ServiceFailure>>
CaptureAPIMemorySearch::deleteMemory(QUuid id, std::optional<CaptureAPIRequestLease> lease)
{
    auto sent = sendJSON(QByteArray("DELETE"), kMemory, json{{"id", idText(id)}}, std::nullopt, lease);
    auto discarding = discardBody(std::move(sent));
    co_return co_await std::move(discarding);
}

QCoro::Task<tl::expected<void, ServiceFailure>> CaptureAPIMemorySearch::extractMemory()
{
    using Out = tl::expected<void, ServiceFailure>;
    const QueryItems noQuery;
    auto building = CaptureAPI::request(kExtract, noQuery);
    auto built = co_await std::move(building);
    if (!built)
        co_return Out(tl::unexpected(built.error()));
    built->method = "POST";
    built->body = "{}";
    built->timeoutSeconds = 60;
    const qint64 started = monotonicMs();
    auto loading = PactedURLSession::shared().data(*built);
    auto answer = co_await std::move(loading);
    auto &log = PactedApiErrorLog::shared();
    if (!answer) {
        const ServiceFailure failure(answer.error());
        log.record(failure, QStringLiteral("POST"), kExtract, millisecondsSince(started));
        co_return Out(tl::unexpected(failure));
    }
    const int status = answer->response.status;
    if (status >= 200 && status <= 299)
        co_return Out{};
    log.recordFacts(QStringLiteral("POST"), kExtract, status, std::nullopt, std::nullopt, std::nullopt,
                    millisecondsSince(started));
    if (status == 401)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized())));
    co_return Out(tl::unexpected(CaptureAPI::checkedFailure(kExtract, status, answer->body)));
}

Decoded<Row> Row::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    Row row;
    for (auto [key, member] : {std::pair{"type", &Row::type}, std::pair{"id", &Row::id}, std::pair{"title", &Row::title},
                               std::pair{"sub", &Row::sub}}) {
        auto it = o.find(key);
        if (it == o.end() || !it->is_string())
            return decodingFailure(it == o.end() ? QStringLiteral("keyNotFound") : QStringLiteral("typeMismatch"),
                                   QString::fromLatin1(key));
        row.*member = wire::fromUtf8(it->get<std::string>());
    }
    auto score = o.find("score");
    if (score == o.end() || !score->is_number())
        return decodingFailure(QStringLiteral("missing or not a number"), QStringLiteral("score"));
    row.score = score->get<double>();
    return row;
}

json Row::toJson() const
{
    return {{"type", wire::toUtf8(type)}, {"id", wire::toUtf8(id)}, {"title", wire::toUtf8(title)},
            {"sub", wire::toUtf8(sub)}, {"score", wire::encodeDouble(score)}};
}

size_t qHash(const Row &row, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, row.type);
    seed = combine(seed, row.id);
    seed = combine(seed, row.title);
    seed = combine(seed, row.sub);
    return combine(seed, row.score);
}

Decoded<CaptureAPIMemorySearch::CloudSearchResponse> CaptureAPIMemorySearch::CloudSearchResponse::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    CloudSearchResponse r;
    auto ok = o.find("ok");
    if (ok == o.end() || !ok->is_boolean())
        return decodingFailure(QStringLiteral("missing or not a Boolean"), QStringLiteral("ok"));
    r.ok = ok->get<bool>();
    auto results = o.find("results");
    if (results == o.end() || !results->is_array())
        return decodingFailure(QStringLiteral("missing or not a list"), QStringLiteral("results"));
    for (size_t i = 0; i < results->size(); ++i) {
        auto row = Row::fromJson((*results)[i]);
        if (!row)
            return tl::unexpected(row.error().prefixed(QStringLiteral("results.%1").arg(i)));
        r.results.append(*row);
    }
    if (auto took = o.find("tookMs"); took != o.end() && !took->is_null()) {
        r.tookMs = wire::readInteger(*took);
        if (!r.tookMs)
            return decodingFailure(QStringLiteral("not a whole number"), QStringLiteral("tookMs"));
    }
    return r;
}

json CaptureAPIMemorySearch::CloudSearchResponse::toJson() const
{
    json rows = json::array();
    for (const auto &row : results)
        rows.push_back(row.toJson());
    json o = {{"ok", ok}, {"results", rows}};
    if (tookMs)
        o["tookMs"] = *tookMs;
    return o;
}

QCoro::Task<tl::expected<QList<Row>, ServiceFailure>>
CaptureAPIMemorySearch::cloudSearch(QString query, std::optional<QString> folder, std::optional<QString> tag,
                                    std::optional<qint64> limit, std::optional<double> timeout,
                                    std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<QList<Row>, ServiceFailure>;
    json body = {{"q", wire::toUtf8(query)}};
    if (folder || tag) {
        json lens = json::object();
        if (folder)
            lens["folder"] = wire::toUtf8(*folder);
        if (tag)
            lens["tag"] = wire::toUtf8(*tag);
        body["lens"] = lens;
    }
    if (limit)
        body["limit"] = *limit;
    const QByteArray method("POST");
    const QString path = QStringLiteral("/api/search");
    auto sending = sendJSON(method, path, body, timeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    const auto parsed = wire::parseBounded(*answer);
    if (parsed.is_discarded())
        co_return Out(tl::unexpected(ServiceFailure(JSONDecodingError{QStringLiteral("dataCorrupted")})));
    auto decoded = CloudSearchResponse::fromJson(parsed);
    if (!decoded)
        co_return Out(tl::unexpected(ServiceFailure(JSONDecodingError{decoded.error().description()})));
    co_return decoded->results;
}

} // namespace pacted
