#pragma once

// Whether the hosted service has the relations the newer note features need:
// one zero-row read per relation, all at once, bounded by one deadline. Never
// fails: whatever goes wrong reads as "unknown" for the relations concerned.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pacted {

class Clock;

enum class PactedRelationPresence { present, missing, unknown };
QString rawValue(PactedRelationPresence presence);
std::optional<PactedRelationPresence> relationPresenceFromRaw(const QString &raw);

struct PactedRelationProbe {
    QString relation;
    PactedRelationPresence presence = PactedRelationPresence::unknown;
    std::optional<int> status;
    std::optional<QString> code;

    nlohmann::json toJson() const;
    static std::optional<PactedRelationProbe> fromJson(const nlohmann::json &json);
    friend bool operator==(const PactedRelationProbe &, const PactedRelationProbe &) = default;
};

struct PactedBackendHealthReport {
    QString checkedAt;
    QList<PactedRelationProbe> probes;

    QStringList presentRelations() const;
    QStringList missingRelations() const;
    QStringList unknownRelations() const;
    bool allPresent() const;
    // "7 checked · 5 present · 1 missing=note_beautify_receipts · 1 unknown=doc_ops", or "none".
    QString summary() const;

    nlohmann::json toJson() const;
    static std::optional<PactedBackendHealthReport> fromJson(const nlohmann::json &json);
    friend bool operator==(const PactedBackendHealthReport &, const PactedBackendHealthReport &) = default;
};

namespace PactedBackendHealth {

// A probe of one relation; never fails.
using Transport = std::function<QCoro::Task<PactedRelationProbe>(QString relation)>;

constexpr double defaultTimeout = 6;

const QStringList &featureRelations();
// "notes" and the feature relations: what the feedback reporter checks.
const QStringList &relations();

PactedRelationPresence presence(std::optional<int> status, const std::optional<QString> &code);

// Probes every relation at once; a probe still running at the deadline reads
// as unknown. Without a transport the service's tables are read (nothing is
// sent when the service is not configured).
QCoro::Task<PactedBackendHealthReport> check(QStringList relations, QDateTime at, std::optional<Transport> transport,
                                             double timeout, Clock &clock);

// The default transport: GET <supabaseURL>/rest/v1/<relation>?select=*&limit=0 with the
// key, the signed-in user's bearer (or the key) and a per-request timeout.
QCoro::Task<std::optional<Transport>> serviceTransport(double timeout);

} // namespace PactedBackendHealth

} // namespace pacted
