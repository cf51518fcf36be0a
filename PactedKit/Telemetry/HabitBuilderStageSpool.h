#pragma once

// The habit builder's funnel stages (shown, opened, proposal rendered) on their
// way to the service: recorded durably per owner, a repeat of a stage still
// waiting is not recorded twice, delivered one at a time in order under a lease
// of the owner, acknowledged in the journal, aged out after 90 days or beyond
// 256, and forgotten for an account that signs out.
//
// Journal "habit-builder-stages.journal" in the data folder, on the serial queue
// "app.pacted.habit-builder-stage-spool":
//   {"add":{"_0":{"id":"…","ownerUserID":"…","journey":{"id":"…","doorway":"plan"},"stage":"shown","recordedAt":787986000}}}
//   {"acknowledge":{"ownerUserID":"…","ids":["…"]}}
// Replay keeps every readable line: a junk line, a line with two keys and a last
// line without its line feed never cost the lines around them.

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace pacted {

class Clock;
class SerialExecutor;

enum class HabitBuilderClientStage { shown, opened, proposalRendered };
enum class HabitBuilderDoorway { plan, deepLink, commandPalette, appMenu };
QString rawValue(HabitBuilderClientStage stage);
QString rawValue(HabitBuilderDoorway doorway);

struct HabitBuilderJourney {
    QUuid id;
    HabitBuilderDoorway doorway = HabitBuilderDoorway::plan;
    std::optional<QUuid> goalId;
    nlohmann::json toJson() const;
    static std::optional<HabitBuilderJourney> fromJson(const nlohmann::json &json);
    friend bool operator==(const HabitBuilderJourney &, const HabitBuilderJourney &) = default;
};

struct HabitBuilderStageEnvelope {
    QUuid id;
    QUuid ownerUserID;
    HabitBuilderJourney journey;
    HabitBuilderClientStage stage = HabitBuilderClientStage::shown;
    QDateTime recordedAt;
    friend bool operator==(const HabitBuilderStageEnvelope &, const HabitBuilderStageEnvelope &) = default;
};

struct HabitBuilderStageJournalEntry {
    struct Acknowledge {
        QUuid ownerUserID;
        QList<QUuid> ids;
    };
    std::variant<HabitBuilderStageEnvelope, Acknowledge> value;
    QByteArray encoded() const;
    static std::optional<HabitBuilderStageJournalEntry> decode(QByteArrayView line);
};

enum class HabitBuilderStageDeliveryStatus { delivered, queuedForRetry };
enum class HabitBuilderStageDeliveryError { persistenceFailed, accountChanged, leaseInvalid };

namespace HabitBuilderStageDeliveryDiagnostics {
enum class Outcome { delivered, queuedForRetry, persistenceFailed, retentionDropped, ownerInvalidated };
QString rawValue(Outcome outcome);
void recordOutcome(HabitBuilderClientStage stage, Outcome outcome);
// Set once; told of every outcome.
void setObserver(std::function<void(HabitBuilderClientStage, Outcome)> observer);
} // namespace HabitBuilderStageDeliveryDiagnostics

// Ties a delivery to the person it was recorded for.
struct HabitBuilderStageLease {
    QUuid expectedUserID;
    std::function<QCoro::Task<bool>()> isCurrent; // true while that person is signed in
};

class HabitBuilderStageSpool : public QObject {
    Q_OBJECT
public:
    // True when the service accepted the stage.
    using Transport = std::function<QCoro::Task<bool>(HabitBuilderClientStage, HabitBuilderJourney, HabitBuilderStageLease)>;

    static constexpr qint64 retentionSeconds = 7776000;
    static constexpr int maxQueued = 256;

    HabitBuilderStageSpool(QString journalPath, Transport transport, Clock &clock, QObject *parent = nullptr);
    ~HabitBuilderStageSpool() override;

    // The process-wide spool ("habit-builder-stages.journal" in the data folder)
    // once installShared() gave it its transport; nothing before.
    static HabitBuilderStageSpool *shared();
    static HabitBuilderStageSpool &installShared(Transport transport);

    // Delivers what waits for the signed-in person (activation, sign-in).
    QCoro::Task<void> flushPending(std::optional<HabitBuilderStageLease> lease);

    QCoro::Task<tl::expected<HabitBuilderStageDeliveryStatus, HabitBuilderStageDeliveryError>>
    record(HabitBuilderClientStage stage, HabitBuilderJourney journey, HabitBuilderStageLease lease);
    QCoro::Task<void> flush(HabitBuilderStageLease lease);
    QCoro::Task<bool> invalidateOwner(QUuid owner);

    const QList<HabitBuilderStageEnvelope> &queue() const { return m_queue; }
    bool loadFailed() const { return m_loadFailed; }

    // Pure steps, public for their tests.
    static QList<HabitBuilderStageEnvelope> rebuildQueue(QByteArrayView journal);
    // Removes what is too old or beyond the cap; gives what it removed.
    static QList<HabitBuilderStageEnvelope> prune(QList<HabitBuilderStageEnvelope> &queue, const QDateTime &now);

private:
    QCoro::Task<void> loadIfNeeded();
    QCoro::Task<bool> appendLine(QByteArray line);
    QCoro::Task<bool> rewrite();

    QString m_path;
    Transport m_transport;
    Clock &m_clock;
    QList<HabitBuilderStageEnvelope> m_queue;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_flushing = false;
    bool m_flushAgain = false;
    QSet<QUuid> m_invalidatedOwners;
    quint64 m_invalidationGeneration = 0;
    std::unique_ptr<SerialExecutor> m_journalQueue;
};

} // namespace pacted
