#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

// The memory routes ("/api/memory", "/api/memory/extract"), the service's search
// ("/api/search") and the JSON send they share. A base of CaptureAPI.
class CaptureAPIMemorySearch {
public:
    template <typename T>
    using Result = tl::expected<T, ServiceFailure>;

    // The checked send of a JSON body with any method, with the lease checked
    // before and after; the body of a 2xx answer.
    static QCoro::Task<Result<QByteArray>> sendJSON(QByteArray method, QString path, nlohmann::json body,
                                                    std::optional<double> timeout,
                                                    std::optional<CaptureAPIRequestLease> lease);

    static QCoro::Task<Result<void>> addMemory(QString text, QString kind, QString longevity,
                                               std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<Result<void>> pinMemory(QUuid id, std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<Result<void>> editMemory(QUuid id, QString text, std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<Result<void>> deleteMemory(QUuid id, std::optional<CaptureAPIRequestLease> lease);
    // No lease and no retry after 401: one send, every failure recorded.
    static QCoro::Task<Result<void>> extractMemory();

    struct CloudSearchRow {
        QString type;
        QString id;
        QString title;
        QString sub;
        double score = 0;
        static Decoded<CloudSearchRow> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const CloudSearchRow &) const = default;
    };
    struct CloudSearchResponse {
        bool ok = false;
        QList<CloudSearchRow> results;
        std::optional<qint64> tookMs;
        static Decoded<CloudSearchResponse> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
    };

    // The rows in the service's order. An undecodable answer gives the
    // decoder's own error (JSONDecodingError), not recorded.
    static QCoro::Task<Result<QList<CloudSearchRow>>> cloudSearch(QString query, std::optional<QString> folder,
                                                                  std::optional<QString> tag, std::optional<qint64> limit,
                                                                  std::optional<double> timeout,
                                                                  std::optional<CaptureAPIRequestLease> lease);
};

size_t qHash(const CaptureAPIMemorySearch::CloudSearchRow &row, size_t seed = 0) noexcept;

} // namespace pacted
