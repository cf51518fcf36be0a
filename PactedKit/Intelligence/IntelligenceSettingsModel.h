#pragma once

#include "PactedKit/Intelligence/AiSettings.h"
#include "PactedKit/Intelligence/IntelligenceAccess.h"
#include "PactedKit/Intelligence/IntelligenceCatalog.h"
#include "PactedKit/Intelligence/IntelligenceSettingsClient.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace pacted {

// The model behind the Intelligence settings card and the onboarding step: reads
// the account's AI settings, shows a choice while it is being saved, writes it
// with the revision it was made on, asks for Cloud AI permission when a level
// needs it, recovers from conflicts, and tells the person in one notice what went
// wrong. GUI thread only. `changed` fires when an observable field changes.
class IntelligenceSettingsModel : public QObject {
    Q_OBJECT
public:
    enum class Availability { unknown, notOffered, offered };
    enum class WriteState { idle, saving, needsPermission, awaitingPermission };
    using Notice = IntelligenceNotice;

    struct Choice {
        AiLevel level = AiLevel::onDevice;
        std::optional<AiSwitchMap> switches;
        friend bool operator==(const Choice &, const Choice &) = default;
    };

    using PermissionActive = std::function<bool()>;
    using AwaitPermission = std::function<QCoro::Task<bool>(double seconds)>;

    IntelligenceSettingsModel(std::shared_ptr<IntelligenceSettingsClient> client, AiSettingsSource source,
                              QSet<AiFeature> listedFeatures, IntelligenceAccess *access,
                              PermissionActive permissionActive, AwaitPermission awaitPermission,
                              QObject *parent = nullptr);

    Availability availability() const { return m_availability; }
    std::optional<AiSettings> confirmed() const { return m_confirmed; }
    WriteState writeState() const { return m_writeState; }
    std::optional<Notice> notice() const { return m_notice; }
    std::optional<Choice> pending() const { return m_pending; }
    bool permissionPromptPresented() const { return m_promptPresented; }
    double permissionWaitSeconds() const { return m_permissionWaitSeconds; }
    void setPermissionWaitSeconds(double seconds);
    std::optional<Choice> lastFailed() const { return m_lastFailed; }
    std::optional<QUuid> account() const { return m_account; }
    qint64 generation() const { return m_generation; }

    std::optional<AiSettings> displayedSettings() const;
    std::optional<AiLevel> displayedLevel() const;
    bool isOn(AiFeature feature) const;
    bool isCustomized() const;
    bool isEditable() const;
    bool showsPermissionOff() const;

    QCoro::Task<void> refresh(std::optional<QUuid> account);
    void chooseLevel(AiLevel level);
    void setFeature(AiFeature feature, bool on);
    void useDefaults();
    void retry();
    void confirmPermissionPrompt();
    void cancelPermissionPrompt();
    QCoro::Task<void> applyOnboardingChoice(AiLevel level);

    // Whether the onboarding flow turns its intelligence step on when moving
    // from step `from` to step `to` (step names of the onboarding flow).
    static bool showsOnboardingStep(const std::optional<QString> &from, const std::optional<QString> &to,
                                    bool cloudAIAllowed, Availability availability);

signals:
    void changed();

private:
    void submit(const Choice &choice);
    void beginSaving(const Choice &choice);
    QCoro::Task<void> performSave(Choice choice, bool retryOnConflict);
    QCoro::Task<void> waitAndSave(Choice choice);
    void applyRead(const IntelligenceFetchOutcome &outcome);
    void rebind(const std::optional<QUuid> &account);
    void becomeNotOffered();
    void handToAccess(const IntelligenceFetchOutcome &outcome);

    template <typename T>
    void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    std::shared_ptr<IntelligenceSettingsClient> m_client;
    AiSettingsSource m_source;
    QSet<AiFeature> m_listed;
    QPointer<IntelligenceAccess> m_access;
    PermissionActive m_permissionActive;
    AwaitPermission m_awaitPermission;

    Availability m_availability = Availability::unknown;
    std::optional<AiSettings> m_confirmed;
    WriteState m_writeState = WriteState::idle;
    std::optional<Notice> m_notice;
    std::optional<Choice> m_pending;
    bool m_promptPresented = false;
    double m_permissionWaitSeconds = 30;
    std::optional<Choice> m_lastFailed;
    std::optional<QUuid> m_account;
    qint64 m_generation = 0;
};

} // namespace pacted
