#pragma once

#include "PactedKit/Backend/ServiceFailure.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>

namespace pacted {

struct PactedApiErrorEntry {
    enum class Category {
        missingRelation,
        missingRoute,
        unauthorized,
        forbidden,
        conflict,
        serverError,
        network,
        decodeFailure,
        other,
    };

    QString ts;
    QString method;
    QString path;
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<QString> message;
    qint64 durationMs = 0;
    Category category = Category::other;

    std::optional<QDateTime> date() const;
    nlohmann::json toJson() const;
    // Nothing when a required key is missing or a value has the wrong type.
    static std::optional<PactedApiErrorEntry> fromJson(const nlohmann::json &json);

    friend bool operator==(const PactedApiErrorEntry &, const PactedApiErrorEntry &) = default;
};

QString rawValue(PactedApiErrorEntry::Category category);
std::optional<PactedApiErrorEntry::Category> apiErrorCategoryFromRaw(const QString &raw);

struct PactedApiErrorFacts {
    std::optional<int> status;
    std::optional<QString> code;
    std::optional<QString> message;
    PactedApiErrorEntry::Category category = PactedApiErrorEntry::Category::other;

    static PactedApiErrorFacts fromError(const ServiceFailure &error);
    friend bool operator==(const PactedApiErrorFacts &, const PactedApiErrorFacts &) = default;
};

// The process-wide, bounded, in-memory log of failed service calls. Every value
// taken from a request or a failure is reduced before it is stored, because the
// entries end up in reports that leave the device. Safe from any thread.
class PactedApiErrorLog {
public:
    static constexpr int defaultCapacity = 50;

    explicit PactedApiErrorLog(int capacity = defaultCapacity);

    static PactedApiErrorLog &shared();

    // Records a call that threw, unless the error says no call was made (see
    // shouldRecord).
    void record(const ServiceFailure &error, const QString &method, const QString &path, qint64 durationMs);
    // Records always, with the given time and the facts of fromError.
    void recordAt(const ServiceFailure &error, const QString &method, const QString &path, qint64 durationMs,
                  const QDateTime &at);
    // Records a failure the caller already took apart (a non-success HTTP answer).
    void recordFacts(const QString &method, const QString &path, std::optional<int> status,
                     std::optional<QString> code, std::optional<QString> message,
                     std::optional<PactedApiErrorEntry::Category> category, qint64 durationMs,
                     const QDateTime &at = QDateTime::currentDateTimeUtc());
    void append(const PactedApiErrorEntry &entry);

    QList<PactedApiErrorEntry> entries() const;
    int count() const;
    qint64 recorded() const;
    int capacity() const { return m_capacity; }
    void clear();
    QString summary(int limit, int maxLength) const;

    // Reductions and classification (pure).
    static bool shouldRecord(const ServiceFailure &error);
    static PactedApiErrorEntry::Category classify(std::optional<int> status, const std::optional<QString> &code);
    // The PostgREST codes of a table (or relation) the service lacks, and of a missing
    // remote procedure or schema.
    static const QSet<QString> &missingRelationCodes();
    static const QSet<QString> &missingRouteCodes();
    static QString normalizedMethod(const QString &method);
    static QString normalizedPath(const QString &pathOrURL, int limit);
    static std::optional<QString> sanitizedCode(const std::optional<QString> &code);
    static std::optional<QString> redactedMessage(const std::optional<QString> &message, int limit);
    static std::optional<QString> relationName(const QString &normalizedPath);
    static QString formatTimestamp(const QDateTime &at);

private:
    const int m_capacity;
    mutable std::mutex m_lock;
    QList<PactedApiErrorEntry> m_entries;
    qint64 m_recorded = 0;
};

// "GET" when the method has no letter; letters only, at most 8, upper case.
inline QString compactLetterCode(const QString &method) { return PactedApiErrorLog::normalizedMethod(method); }

} // namespace pacted
