#include "PactedKit/Calendar/ImportJob.h"

namespace pacted {

namespace {

template <class J>
J countsJson(const ImportJobCounts &c)
{
    J out = J::object();
    out["discovered"] = c.discovered;
    out["processed"] = c.processed;
    out["skipped"] = c.skipped;
    out["failed"] = c.failed;
    out["tasks_imported"] = c.tasksImported;
    out["notes_imported"] = c.notesImported;
    out["images_imported"] = c.imagesImported;
    return out;
}

Decoded<std::optional<QString>> optionalText(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<QString>();
    if (!it->is_string())
        return decodingFailure(QStringLiteral("expected a string"), QString::fromLatin1(key));
    return std::optional<QString>(wire::fromUtf8(it->get<std::string>()));
}

template <class J>
J jobJson(const ImportJob &job)
{
    J out = J::object();
    out["id"] = wire::toUtf8(wire::uuidText(job.id));
    out["source"] = wire::toUtf8(job.source);
    out["status"] = wire::toUtf8(enumToWire(job.status));
    if (job.phase)
        out["phase"] = wire::toUtf8(enumToWire(*job.phase));
    out["counts"] = countsJson<J>(job.counts);
    const auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            out[key] = wire::toUtf8(*value);
    };
    put("workspace_name", job.workspaceName);
    if (job.folderId)
        out["folder_id"] = wire::toUtf8(wire::uuidText(*job.folderId));
    put("error_code", job.errorCode);
    put("created_at", job.createdAt);
    put("started_at", job.startedAt);
    put("finished_at", job.finishedAt);
    return out;
}

// Query items in order, each with its value when it has an "=".
struct QueryItem
{
    QString name;
    std::optional<QString> value;
};

std::vector<QueryItem> queryItems(const QString &query)
{
    std::vector<QueryItem> items;
    for (const QString &piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const auto decode = [](QStringView text) {
            return QUrl::fromPercentEncoding(text.toString().toUtf8());
        };
        if (equals < 0)
            items.push_back({decode(piece), std::nullopt});
        else
            items.push_back({decode(QStringView(piece).left(equals)), decode(QStringView(piece).mid(equals + 1))});
    }
    return items;
}

const QueryItem *firstNamed(const std::vector<QueryItem> &items, const QString &name)
{
    for (const auto &item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

} // namespace

bool isInFlight(ImportJobStatus status)
{
    return status == ImportJobStatus::queued || status == ImportJobStatus::running;
}

bool isTerminal(ImportJobStatus status)
{
    return status == ImportJobStatus::completed || status == ImportJobStatus::failed
           || status == ImportJobStatus::canceled;
}

ImportErrorCode importErrorCode(const std::optional<QString> &wireCode)
{
    if (!wireCode)
        return ImportErrorCode::internal;
    return enumFromWire<ImportErrorCode>(*wireCode).value_or(ImportErrorCode::internal);
}

std::optional<double> ImportJobCounts::fractionComplete() const
{
    if (discovered <= 0)
        return std::nullopt;
    return std::min(1.0, double(processed) / double(discovered));
}

Decoded<ImportJobCounts> ImportJobCounts::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    ImportJobCounts counts;
    const std::pair<const char *, qint64 ImportJobCounts::*> keys[] = {
        {"discovered", &ImportJobCounts::discovered},         {"processed", &ImportJobCounts::processed},
        {"tasks_imported", &ImportJobCounts::tasksImported}, {"notes_imported", &ImportJobCounts::notesImported},
        {"images_imported", &ImportJobCounts::imagesImported}, {"skipped", &ImportJobCounts::skipped},
        {"failed", &ImportJobCounts::failed}};
    for (const auto &[key, member] : keys) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            continue;
        const auto value = wire::readInteger(*it);
        if (!value)
            return decodingFailure(QStringLiteral("expected an integer"), QString::fromLatin1(key));
        counts.*member = *value;
    }
    return counts;
}

nlohmann::json ImportJobCounts::toJson() const
{
    return countsJson<nlohmann::json>(*this);
}

nlohmann::ordered_json ImportJobCounts::toOrderedJson() const
{
    return countsJson<nlohmann::ordered_json>(*this);
}

std::optional<ImportErrorCode> ImportJob::failureCode() const
{
    if (status != ImportJobStatus::failed)
        return std::nullopt;
    return importErrorCode(errorCode);
}

Decoded<ImportJob> ImportJob::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    ImportJob job;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        return decodingFailure(QStringLiteral("missing or not text"), QStringLiteral("id"));
    const auto uuid = wire::parseUuid(wire::fromUtf8(id->get<std::string>()));
    if (!uuid)
        return decodingFailure(QStringLiteral("invalid UUID"), QStringLiteral("id"));
    job.id = *uuid;

    const auto source = optionalText(json, "source");
    if (!source)
        return tl::unexpected(source.error());
    job.source = source->value_or(QStringLiteral("notion"));

    const auto status = json.find("status");
    if (status == json.end() || !status->is_string())
        return decodingFailure(QStringLiteral("missing or not text"), QStringLiteral("status"));
    job.status = enumFromWire<ImportJobStatus>(wire::fromUtf8(status->get<std::string>())).value_or(ImportJobStatus::running);

    if (const auto phase = json.find("phase"); phase != json.end() && phase->is_string())
        job.phase = enumFromWire<ImportJobPhase>(wire::fromUtf8(phase->get<std::string>()));

    const std::pair<const char *, std::optional<QString> ImportJob::*> texts[] = {
        {"workspace_name", &ImportJob::workspaceName}, {"error_code", &ImportJob::errorCode},
        {"created_at", &ImportJob::createdAt},         {"started_at", &ImportJob::startedAt},
        {"finished_at", &ImportJob::finishedAt}};
    for (const auto &[key, member] : texts) {
        auto value = optionalText(json, key);
        if (!value)
            return tl::unexpected(value.error());
        job.*member = *value;
    }

    const auto folder = optionalText(json, "folder_id");
    if (!folder)
        return tl::unexpected(folder.error());
    if (*folder) {
        const auto folderId = wire::parseUuid(**folder);
        if (!folderId)
            return decodingFailure(QStringLiteral("invalid UUID"), QStringLiteral("folder_id"));
        job.folderId = folderId;
    }

    if (const auto counts = json.find("counts"); counts != json.end() && !counts->is_null()) {
        auto decoded = ImportJobCounts::fromJson(*counts);
        if (!decoded)
            return tl::unexpected(decoded.error().prefixed(QStringLiteral("counts")));
        job.counts = *decoded;
    }
    return job;
}

nlohmann::json ImportJob::toJson() const
{
    return jobJson<nlohmann::json>(*this);
}

nlohmann::ordered_json ImportJob::toOrderedJson() const
{
    return jobJson<nlohmann::ordered_json>(*this);
}

size_t qHash(const ImportJob &job, size_t seed) noexcept
{
    return qHash(QByteArray::fromStdString(job.toJson().dump()), seed);
}

namespace ImportCallback {

std::optional<Outcome> outcome(const QUrl &url)
{
    if (url.scheme() != scheme || url.host() != host)
        return std::nullopt;
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const std::vector<QueryItem> items = queryItems(url.query(QUrl::FullyEncoded));
    if (items.empty())
        return Outcome(ImportErrorCode::internal);
    const QueryItem *error = firstNamed(items, QStringLiteral("error"));
    if (error && error->value)
        return Outcome(enumFromWire<ImportErrorCode>(*error->value).value_or(ImportErrorCode::internal));
    const QueryItem *job = firstNamed(items, QStringLiteral("job"));
    if (!job || !job->value)
        return Outcome(ImportErrorCode::internal);
    const auto jobID = wire::parseUuid(*job->value);
    if (!jobID)
        return Outcome(ImportErrorCode::internal);
    const QueryItem *receipt = firstNamed(items, QStringLiteral("receipt"));
    if (!receipt || !receipt->value || receipt->value->isEmpty())
        return Outcome(ImportErrorCode::internal);
    return Outcome(Connected{*jobID, *receipt->value});
}

} // namespace ImportCallback

} // namespace pacted
