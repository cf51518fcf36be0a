#pragma once

#include "PactedKit/Intelligence/AiSettings.h"
#include "PactedKit/Backend/IntelligenceFeatureError.h"
#include "PactedKit/Intelligence/IntelligenceSettingsClient.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace pacted {

enum class AiRequestOrigin { request, background };
QString rawValue(AiRequestOrigin origin);

// Whether an AI feature may use the cloud model now.
namespace IntelligenceGate {
bool allows(AiFeature feature, AiRequestOrigin origin, const AiSettings &settings);
} // namespace IntelligenceGate

// The note-organisation error cases that map onto the AI refusal.
enum class NoteOrganizationErrorCase { transport, denied, stale, unavailable, destinationUndoRequiresAutomaticReceipt };
std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFrom(NoteOrganizationErrorCase error);

// The process-wide record of the signed-in account's AI settings, bound to one
// account at a time; a generation counter drops answers for an earlier binding.
// Safe from any thread; `stateChanged` is emitted after the lock is released.
class IntelligenceAccess : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { settings, unknown, notOffered };
        Kind kind = Kind::unknown;
        std::optional<AiSettings> value;
        static State unknown() { return {}; }
        friend bool operator==(const State &, const State &) = default;
    };

    explicit IntelligenceAccess(std::shared_ptr<IntelligenceSettingsClient> client, QObject *parent = nullptr);
    // The process-wide gate. Its client comes from the factory the service API
    // layer registers at load; without one every read is unavailable.
    static IntelligenceAccess &shared();
    static void setSharedClientFactory(std::function<std::shared_ptr<IntelligenceSettingsClient>()> factory);

    State state() const;
    std::optional<QUuid> account() const;
    qint64 bind(const std::optional<QUuid> &account, bool force = false);
    void apply(const IntelligenceFetchOutcome &outcome, qint64 generation);
    void record(const IntelligenceFetchOutcome &outcome, const std::optional<QUuid> &account);
    QCoro::Task<void> refresh(std::optional<QUuid> account);
    void reset();
    bool allowsNoteOrganization(bool flagEnabled) const;

signals:
    void stateChanged();

private:
    std::shared_ptr<IntelligenceSettingsClient> m_client;
    mutable std::mutex m_lock;
    State m_state;
    std::optional<QUuid> m_account;
    qint64 m_generation = 0;
};

} // namespace pacted
