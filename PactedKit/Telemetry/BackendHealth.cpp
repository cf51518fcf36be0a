#include "PactedKit/Telemetry/BackendHealth.h"
#include "PactedKit/Support/JsonText.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QPromise>
#include <QtCore/QUrlQuery>

#include <QCoro/QCoroFuture>

#include <memory>
#include <mutex>

namespace pacted {

QString rawValue(PactedRelationPresence presence)
{
    switch (presence) {
    case PactedRelationPresence::present:
        return QStringLiteral("present");
    case PactedRelationPresence::missing:
        return QStringLiteral("missing");
    case PactedRelationPresence::unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<PactedRelationPresence> relationPresenceFromRaw(const QString &raw)
{
    for (auto p : {PactedRelationPresence::present, PactedRelationPresence::missing, PactedRelationPresence::unknown})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

nlohmann::json PactedRelationProbe::toJson() const
{
    nlohmann::json json = {{"relation", wire::toUtf8(relation)}, {"presence", wire::toUtf8(rawValue(presence))}};
    if (status)
        json["status"] = *status;
    if (code)
        json["code"] = wire::toUtf8(*code);
    return json;
}

std::optional<PactedRelationProbe> PactedRelationProbe::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto relation = json.find("relation");
    const auto presence = json.find("presence");
    if (relation == json.end() || !relation->is_string() || presence == json.end() || !presence->is_string())
        return std::nullopt;
    PactedRelationProbe probe;
    probe.relation = wire::fromUtf8(relation->get<std::string>());
    const auto p = relationPresenceFromRaw(wire::fromUtf8(presence->get<std::string>()));
    if (!p)
        return std::nullopt;
    probe.presence = *p;
    if (const auto status = json.find("status"); status != json.end()) {
        const auto n = wire::readInteger(*status);
        if (!n)
            return std::nullopt;
        probe.status = int(*n);
    }
    if (const auto code = json.find("code"); code != json.end()) {
        if (!code->is_string())
            return std::nullopt;
        probe.code = wire::fromUtf8(code->get<std::string>());
    }
    return probe;
}

namespace {

QStringList relationsWith(const QList<PactedRelationProbe> &probes, PactedRelationPresence presence)
{
    QStringList names;
    for (const auto &p : probes)
        if (p.presence == presence)
            names << p.relation;
    return names;
}

QString namesPart(const QStringList &names)
{
    QString text = names.mid(0, 12).join(QLatin1Char(','));
    if (names.size() > 12)
        text += QStringLiteral(",+") + QString::number(names.size() - 12);
    return text;
}

} // namespace

QStringList PactedBackendHealthReport::presentRelations() const
{
    return relationsWith(probes, PactedRelationPresence::present);
}
QStringList PactedBackendHealthReport::missingRelations() const
{
    return relationsWith(probes, PactedRelationPresence::missing);
}
QStringList PactedBackendHealthReport::unknownRelations() const
{
    return relationsWith(probes, PactedRelationPresence::unknown);
}
bool PactedBackendHealthReport::allPresent() const
{
    return !probes.isEmpty() && presentRelations().size() == probes.size();
}

QString PactedBackendHealthReport::summary() const
{
    if (probes.isEmpty())
        return QStringLiteral("none");
    QStringList parts{QString::number(probes.size()) + QStringLiteral(" checked"),
                      QString::number(presentRelations().size()) + QStringLiteral(" present")};
    if (const auto missing = missingRelations(); !missing.isEmpty())
        parts << QString::number(missing.size()) + QStringLiteral(" missing=") + namesPart(missing);
    if (const auto unknown = unknownRelations(); !unknown.isEmpty())
        parts << QString::number(unknown.size()) + QStringLiteral(" unknown=") + namesPart(unknown);
    return parts.join(QStringLiteral(" \u00b7 "));
}

nlohmann::json PactedBackendHealthReport::toJson() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto &p : probes)
        list.push_back(p.toJson());
    return {{"checkedAt", wire::toUtf8(checkedAt)}, {"probes", std::move(list)}};
}

std::optional<PactedBackendHealthReport> PactedBackendHealthReport::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto at = json.find("checkedAt");
    const auto probes = json.find("probes");
    if (at == json.end() || !at->is_string() || probes == json.end() || !probes->is_array())
        return std::nullopt;
    PactedBackendHealthReport report;
    report.checkedAt = wire::fromUtf8(at->get<std::string>());
    for (const auto &p : *probes) {
        auto probe = PactedRelationProbe::fromJson(p);
        if (!probe)
            return std::nullopt;
        report.probes.append(std::move(*probe));
    }
    return report;
}

namespace PactedBackendHealth {

const QStringList &featureRelations()
{
    static const QStringList names{QStringLiteral("doc_shares"),          QStringLiteral("doc_comments"),
                                   QStringLiteral("doc_ops"),             QStringLiteral("doc_op_checkpoints"),
                                   QStringLiteral("note_templates_global"), QStringLiteral("note_beautify_receipts")};
    return names;
}

const QStringList &relations()
{
    static const QStringList names = QStringList{QStringLiteral("notes")} + featureRelations();
    return names;
}

PactedRelationPresence presence(std::optional<int> status, const std::optional<QString> &code)
{
    if (code && !code->isEmpty()) {
        if (PactedApiErrorLog::missingRelationCodes().contains(*code))
            return PactedRelationPresence::missing;
        if (*code == QLatin1String("42501"))
            return PactedRelationPresence::present;
        return PactedRelationPresence::unknown;
    }
    if (!status)
        return PactedRelationPresence::unknown;
    if (*status >= 200 && *status <= 299)
        return PactedRelationPresence::present;
    if (*status == 404)
        return PactedRelationPresence::missing;
    return PactedRelationPresence::unknown;
}

namespace {

// The probes of one check meet here; the report is built from a copy taken
// when all have answered or the deadline passed, whichever comes first.
struct Collector {
    std::mutex lock;
    QHash<QString, PactedRelationProbe> byRelation;
    int outstanding = 0;
    QPromise<void> done;
    bool finished = false;

    void finish()
    {
        std::lock_guard guard(lock);
        if (finished)
            return;
        finished = true;
        done.finish();
    }
};

QCoro::Task<void> runProbe(std::shared_ptr<Collector> collector, Transport transport, QString relation)
{
    auto probing = transport(relation);
    const PactedRelationProbe probe = co_await std::move(probing);
    bool last = false;
    {
        std::lock_guard guard(collector->lock);
        if (!collector->finished)
            collector->byRelation.insert(probe.relation, probe);
        last = --collector->outstanding == 0;
    }
    if (last)
        collector->finish();
}

PactedRelationProbe unknownProbe(const QString &relation) { return {relation, PactedRelationPresence::unknown, {}, {}}; }

} // namespace

QCoro::Task<PactedBackendHealthReport> check(QStringList relations, QDateTime at, std::optional<Transport> transport,
                                             double timeout, Clock &clock)
{
    PactedBackendHealthReport report;
    report.checkedAt = PactedApiErrorLog::formatTimestamp(at);
    if (relations.isEmpty())
        co_return report;
    if (!transport) {
        auto building = serviceTransport(timeout);
        transport = co_await std::move(building);
    }
    if (!transport) {
        for (const QString &relation : relations)
            report.probes.append(unknownProbe(relation));
        co_return report;
    }
    auto collector = std::make_shared<Collector>();
    collector->done.start();
    collector->outstanding = int(relations.size());
    QObject context;
    TimerHandle deadline = clock.schedule(qint64(timeout * 1000), &context, [collector] { collector->finish(); });
    for (const QString &relation : relations) {
        auto probing = runProbe(collector, *transport, relation);
        Q_UNUSED(probing);
    }
    QFuture<void> finished = collector->done.future();
    co_await finished;
    deadline.cancel();
    QHash<QString, PactedRelationProbe> stored;
    {
        std::lock_guard guard(collector->lock);
        stored = collector->byRelation;
    }
    for (const QString &relation : relations)
        report.probes.append(stored.value(relation, unknownProbe(relation)));
    co_return report;
}

QCoro::Task<std::optional<Transport>> serviceTransport(double timeout)
{
    if (!AppConfig::isConfigured())
        co_return std::nullopt;
    const QUrl base = AppConfig::supabaseURL();
    const QString key = AppConfig::supabaseKey();
    const std::optional<QString> token = co_await freshAccessToken(60, std::min(timeout, 4.0));
    const double perRequest = std::clamp(timeout, 1.0, 10.0);
    const QByteArray bearer = (token ? *token : key).toUtf8();
    Transport probe = [base, key, bearer, perRequest](QString relation) -> QCoro::Task<PactedRelationProbe> {
        QUrl url = base;
        QString path = url.path();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        url.setPath(path + QStringLiteral("rest/v1/") + relation);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
        query.addQueryItem(QStringLiteral("limit"), QStringLiteral("0"));
        url.setQuery(query);
        if (!url.isValid())
            co_return unknownProbe(relation);
        URLRequest request;
        request.url = url;
        request.method = "GET";
        request.timeoutSeconds = perRequest;
        request.setHeader("apikey", key.toUtf8());
        request.setHeader("Authorization", "Bearer " + bearer);
        request.setHeader("Prefer", "count=none");
        request.setHeader("Accept", "application/json");
        auto loading = sharedNoCacheURLSession().data(request);
        const URLResult answer = co_await std::move(loading);
        if (!answer) {
            const auto facts = PactedApiErrorFacts::fromError(ServiceFailure(answer.error()));
            co_return PactedRelationProbe{relation, presence(facts.status, facts.code), facts.status, facts.code};
        }
        const QByteArray head = answer->body.left(4096);
        std::optional<QString> code;
        const auto json = wire::parseBounded(head);
        if (json.is_object())
            if (const auto c = json.find("code"); c != json.end() && c->is_string())
                code = PactedApiErrorLog::sanitizedCode(wire::fromUtf8(c->get<std::string>()));
        const int status = answer->response.status;
        co_return PactedRelationProbe{relation, presence(status, code), status, code};
    };
    co_return probe;
}

} // namespace PactedBackendHealth

} // namespace pacted
