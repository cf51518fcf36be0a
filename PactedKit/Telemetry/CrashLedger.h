#pragma once

// The memory of every crash sighting of the last 180 days, and its owner.
//
// A crash comes to light from our own handler (a fatal signal or an uncaught
// exception, picked up at the next start) and possibly again from a system
// crash report with a time window. The ledger decides for each sighting whether
// it is new (report it once), the other source's view of a crash already
// reported (collapsed into it), or seen before (a replay). On Linux only our own
// crash records feed it; the report kind is kept for its file format and rules.
//
// File "crash-ledger.json":
//   {"schema":"pacted.crashledger/1","entries":[{"id":"<UUID>","kind":"signal","name":"SIGSEGV",
//    "build":"42","processID":123,"occurredAt":787986000.5,"seenAt":787986100.25,"logged":true}]}
// dates are seconds since 2001-01-01T00:00:00Z; absent optional keys are left out.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace pacted {

enum class CrashSightingKind { signal, uncaughtException, osReport };
QString rawValue(CrashSightingKind kind);
std::optional<CrashSightingKind> crashSightingKindFromRaw(const QString &raw);

struct CrashSighting {
    QUuid id;
    CrashSightingKind kind = CrashSightingKind::signal;
    QString name;
    QString build;
    std::optional<qint32> processID;
    QDateTime occurredAt;
    std::optional<std::pair<QDateTime, QDateTime>> window; // a report's closed time window
    std::optional<QString> signature;

    friend bool operator==(const CrashSighting &, const CrashSighting &) = default;
};

struct CrashLedger {
    static constexpr const char *currentSchema = "pacted.crashledger/1";
    static constexpr qint64 maxAgeSeconds = 15552000;
    static constexpr int maxEntries = 1000;
    static constexpr qint64 pairingSlackMs = 300000;

    struct Entry {
        QUuid id;
        CrashSightingKind kind = CrashSightingKind::signal;
        QString name;
        QString build;
        std::optional<qint32> processID;
        QDateTime occurredAt;
        std::optional<QDateTime> windowBegin;
        std::optional<QDateTime> windowEnd;
        QDateTime seenAt;
        bool logged = false;
        std::optional<QUuid> pairedWith;
        std::optional<QString> signature;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    struct Verdict {
        enum class Kind { fresh, collapsed, replay };
        Kind kind = Kind::fresh;
        QUuid collapsedInto; // the reported entry, for collapsed
        static Verdict fresh() { return {Kind::fresh, {}}; }
        static Verdict collapsed(QUuid into) { return {Kind::collapsed, into}; }
        static Verdict replay() { return {Kind::replay, {}}; }
        friend bool operator==(const Verdict &, const Verdict &) = default;
    };

    QString schema = QString::fromLatin1(currentSchema);
    QList<Entry> entries;

    Verdict record(const CrashSighting &sighting, const QDateTime &seenAt);
    bool prune(const QDateTime &now);
    static bool pairs(const Entry &entry, qint32 processID, const CrashSighting &sighting);

    nlohmann::json toJson() const;
    // Nothing when a required key is missing, a value has the wrong type or a
    // kind is unknown.
    static std::optional<CrashLedger> fromJson(const nlohmann::json &json);

    friend bool operator==(const CrashLedger &, const CrashLedger &) = default;
};

// Deterministic ids of sightings, so that the same crash seen again carries the
// same id (and is reported under the same event id).
namespace CrashEventID {
const QUuid &nameSpace();
QUuid inProcess(const QString &build, CrashSightingKind kind, const QString &name, const QDateTime &occurredAt,
                std::optional<qint32> processID);
QUuid metricKit(const QString &build, const std::pair<QDateTime, QDateTime> &window, const QString &signature,
                int ordinal);
// The name-based UUID of version 5 of `name` under `nameSpace`.
QUuid stableUUID(const QString &name, const QUuid &nameSpace);
} // namespace CrashEventID

// The process's one ledger: loaded once, recorded into from any thread under
// one lock, written back atomically when it changed.
class CrashIngest {
public:
    using Now = std::function<QDateTime()>;

    CrashIngest(std::optional<QString> path, Now now);

    CrashLedger::Verdict ingest(const CrashSighting &sighting);
    void flush();

    CrashLedger ledger() const;
    bool isDirty() const;

private:
    mutable std::mutex m_lock;
    CrashLedger m_ledger;
    bool m_dirty = false;
    std::optional<QString> m_path;
    Now m_now;
};

} // namespace pacted
