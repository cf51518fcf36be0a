#pragma once

// A Notion import the service runs for the person: the job as the service
// reports it, the codes an import can end with, and the callback URL by which
// the authorization returns to the app ("pacted://import-connected?job=..&
// receipt=..", or "?error=<code>"). Decoding is lenient where a newer service
// may send values this client does not know (status, phase).

#include "PactedKit/Support/Json.h"

#include <QtCore/QUrl>

#include <variant>

namespace pacted {

enum class ImportJobStatus { authorizing, queued, running, completed, failed, canceled };
template <>
struct WireNames<ImportJobStatus>
{
    static constexpr std::pair<ImportJobStatus, const char *> names[] = {
        {ImportJobStatus::authorizing, "authorizing"}, {ImportJobStatus::queued, "queued"},
        {ImportJobStatus::running, "running"},         {ImportJobStatus::completed, "completed"},
        {ImportJobStatus::failed, "failed"},           {ImportJobStatus::canceled, "canceled"},
    };
};
bool isInFlight(ImportJobStatus status);
bool isTerminal(ImportJobStatus status);

enum class ImportJobPhase { discovering, tasks, notes, finishing };
template <>
struct WireNames<ImportJobPhase>
{
    static constexpr std::pair<ImportJobPhase, const char *> names[] = {
        {ImportJobPhase::discovering, "discovering"}, {ImportJobPhase::tasks, "tasks"},
        {ImportJobPhase::notes, "notes"},             {ImportJobPhase::finishing, "finishing"},
    };
};

enum class ImportErrorCode { accessDenied, notConfigured, tokenExchangeFailed, notionUnavailable, nothingShared, offline, internal };
template <>
struct WireNames<ImportErrorCode>
{
    static constexpr std::pair<ImportErrorCode, const char *> names[] = {
        {ImportErrorCode::accessDenied, "access_denied"},
        {ImportErrorCode::notConfigured, "not_configured"},
        {ImportErrorCode::tokenExchangeFailed, "token_exchange_failed"},
        {ImportErrorCode::notionUnavailable, "notion_unavailable"},
        {ImportErrorCode::nothingShared, "nothing_shared"},
        {ImportErrorCode::offline, "offline"},
        {ImportErrorCode::internal, "internal"},
    };
};
// Total: an absent or unknown text is `internal`.
ImportErrorCode importErrorCode(const std::optional<QString> &wireCode);
inline size_t qHash(ImportErrorCode code, size_t seed = 0) noexcept { return ::qHash(static_cast<int>(code), seed); }

struct ImportJobCounts
{
    qint64 discovered = 0;
    qint64 processed = 0;
    qint64 tasksImported = 0;
    qint64 notesImported = 0;
    qint64 imagesImported = 0;
    qint64 skipped = 0;
    qint64 failed = 0;

    // processed / discovered, at most 1; nothing while nothing was discovered.
    std::optional<double> fractionComplete() const;

    static Decoded<ImportJobCounts> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    nlohmann::ordered_json toOrderedJson() const;
    bool operator==(const ImportJobCounts &) const = default;
};

struct ImportJob
{
    QUuid id;
    QString source = QStringLiteral("notion");
    ImportJobStatus status = ImportJobStatus::queued;
    std::optional<ImportJobPhase> phase;
    std::optional<QString> workspaceName;
    std::optional<QUuid> folderId;
    ImportJobCounts counts;
    std::optional<QString> errorCode;
    std::optional<QString> createdAt;
    std::optional<QString> startedAt;
    std::optional<QString> finishedAt;

    // A failed job's code (`internal` when it sent none or an unknown one);
    // nothing for any other status.
    std::optional<ImportErrorCode> failureCode() const;

    static Decoded<ImportJob> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    nlohmann::ordered_json toOrderedJson() const;
    bool operator==(const ImportJob &) const = default;
};
size_t qHash(const ImportJob &job, size_t seed = 0) noexcept;

namespace ImportCallback {

inline const QString scheme = QStringLiteral("pacted");
inline const QString host = QStringLiteral("import-connected");

struct Connected
{
    QUuid jobID;
    QString receipt;
    bool operator==(const Connected &) const = default;
};
using Outcome = std::variant<Connected, ImportErrorCode>;

// Nothing for a URL that is not an import callback; `internal` for one that is
// malformed. The query is read by hand so that a bare "error" item (no value,
// passed over) stays apart from "error=" (an empty value, `internal`).
std::optional<Outcome> outcome(const QUrl &url);

} // namespace ImportCallback

} // namespace pacted
