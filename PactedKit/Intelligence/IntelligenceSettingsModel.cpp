#include "PactedKit/Intelligence/IntelligenceSettingsModel.h"

namespace pacted {

IntelligenceSettingsModel::IntelligenceSettingsModel(std::shared_ptr<IntelligenceSettingsClient> client,
                                                     AiSettingsSource source, QSet<AiFeature> listed,
                                                     IntelligenceAccess *access, PermissionActive permissionActive,
                                                     AwaitPermission awaitPermission, QObject *parent)
    : QObject(parent), m_client(std::move(client)), m_source(source), m_listed(std::move(listed)), m_access(access),
      m_permissionActive(std::move(permissionActive)), m_awaitPermission(std::move(awaitPermission))
{
}

void IntelligenceSettingsModel::setPermissionWaitSeconds(double seconds) { assign(m_permissionWaitSeconds, seconds); }

std::optional<AiSettings> IntelligenceSettingsModel::displayedSettings() const
{
    if (!m_confirmed)
        return std::nullopt;
    AiSettings shown = *m_confirmed;
    if ((m_writeState == WriteState::saving || m_writeState == WriteState::awaitingPermission) && m_pending) {
        shown.aiLevel = m_pending->level;
        shown.switches = m_pending->switches ? *m_pending->switches : toggleMap(m_pending->level);
    }
    return shown;
}

std::optional<AiLevel> IntelligenceSettingsModel::displayedLevel() const
{
    const auto s = displayedSettings();
    if (!s)
        return std::nullopt;
    return s->aiLevel;
}

bool IntelligenceSettingsModel::isOn(AiFeature feature) const
{
    const auto s = displayedSettings();
    if (!s)
        return false;
    auto it = s->switches.find(feature);
    return it != s->switches.end() && it->second;
}

bool IntelligenceSettingsModel::isCustomized() const
{
    const auto s = displayedSettings();
    return s && IntelligenceLevelRules::isCustomized(s->aiLevel, s->switches, m_listed);
}

bool IntelligenceSettingsModel::isEditable() const
{
    return m_availability == Availability::offered && m_confirmed
        && (m_writeState == WriteState::idle || m_writeState == WriteState::awaitingPermission);
}

bool IntelligenceSettingsModel::showsPermissionOff() const
{
    return m_confirmed && m_writeState == WriteState::idle && m_confirmed->aiLevel != AiLevel::onDevice
        && !(m_permissionActive && m_permissionActive());
}

void IntelligenceSettingsModel::handToAccess(const IntelligenceFetchOutcome &outcome)
{
    if (m_access)
        m_access->record(outcome, m_account);
}

void IntelligenceSettingsModel::rebind(const std::optional<QUuid> &account)
{
    assign(m_account, account);
    ++m_generation;
    assign(m_availability, Availability::unknown);
    assign(m_confirmed, std::optional<AiSettings>());
    assign(m_pending, std::optional<Choice>());
    assign(m_lastFailed, std::optional<Choice>());
    assign(m_writeState, WriteState::idle);
    assign(m_promptPresented, false);
    assign(m_notice, std::optional<Notice>());
}

void IntelligenceSettingsModel::becomeNotOffered()
{
    assign(m_availability, Availability::notOffered);
    assign(m_confirmed, std::optional<AiSettings>());
    assign(m_pending, std::optional<Choice>());
    assign(m_writeState, WriteState::idle);
    assign(m_promptPresented, false);
    assign(m_notice, std::optional<Notice>());
}

void IntelligenceSettingsModel::applyRead(const IntelligenceFetchOutcome &outcome)
{
    if (m_writeState != WriteState::saving)
        handToAccess(outcome);
    switch (outcome.kind) {
    case IntelligenceFetchOutcome::Kind::settings:
        if (m_writeState != WriteState::saving)
            assign(m_confirmed, outcome.value);
        assign(m_availability, Availability::offered);
        if (m_notice == Notice::couldNotLoad)
            assign(m_notice, std::optional<Notice>());
        break;
    case IntelligenceFetchOutcome::Kind::notOffered:
        becomeNotOffered();
        break;
    case IntelligenceFetchOutcome::Kind::signedOut:
        rebind(std::nullopt);
        break;
    case IntelligenceFetchOutcome::Kind::unavailable:
        assign(m_notice, std::optional<Notice>(Notice::couldNotLoad));
        break;
    }
}

QCoro::Task<void> IntelligenceSettingsModel::refresh(std::optional<QUuid> account)
{
    QPointer<IntelligenceSettingsModel> self(this);
    if (account != m_account)
        rebind(account);
    const qint64 generation = m_generation;
    auto client = m_client;
    const IntelligenceFetchOutcome outcome = co_await client->fetch();
    if (!self || generation != m_generation)
        co_return;
    applyRead(outcome);
}

void IntelligenceSettingsModel::beginSaving(const Choice &choice)
{
    assign(m_pending, std::optional<Choice>(choice));
    assign(m_writeState, WriteState::saving);
    assign(m_notice, std::optional<Notice>());
}

void IntelligenceSettingsModel::submit(const Choice &choice)
{
    assign(m_notice, std::optional<Notice>());
    if (choice.level == AiLevel::onDevice || (m_permissionActive && m_permissionActive())) {
        beginSaving(choice);
        performSave(choice, m_source == AiSettingsSource::onboarding);
        return;
    }
    assign(m_pending, std::optional<Choice>(choice));
    switch (m_writeState) {
    case WriteState::awaitingPermission:
        waitAndSave(choice);
        return;
    case WriteState::needsPermission:
        break;
    case WriteState::idle:
        assign(m_writeState, WriteState::needsPermission);
        break;
    case WriteState::saving:
        break;
    }
    assign(m_promptPresented, true);
}

QCoro::Task<void> IntelligenceSettingsModel::performSave(Choice choice, bool retryOnConflict)
{
    QPointer<IntelligenceSettingsModel> self(this);
    if (!m_confirmed) {
        assign(m_pending, std::optional<Choice>());
        assign(m_writeState, WriteState::idle);
        co_return;
    }
    const qint64 generation = m_generation;
    auto client = m_client;
    const IntelligenceSaveOutcome outcome =
        co_await client->save(choice.level, choice.switches, m_source, m_confirmed->revision);
    if (!self || generation != m_generation)
        co_return;
    using K = IntelligenceSaveOutcome::Kind;
    switch (outcome.kind) {
    case K::saved:
        handToAccess(IntelligenceFetchOutcome::settings(*outcome.value));
        assign(m_confirmed, outcome.value);
        assign(m_pending, std::optional<Choice>());
        assign(m_lastFailed, std::optional<Choice>());
        assign(m_writeState, WriteState::idle);
        break;
    case K::consentRequired:
        if (m_source == AiSettingsSource::settings) {
            assign(m_pending, std::optional<Choice>(choice));
            assign(m_writeState, WriteState::needsPermission);
            assign(m_promptPresented, true);
        } else {
            assign(m_pending, std::optional<Choice>());
            assign(m_writeState, WriteState::idle);
            assign(m_lastFailed, std::optional<Choice>(choice));
            assign(m_notice, std::optional<Notice>(Notice::permissionNotConfirmed));
        }
        break;
    case K::conflict: {
        assign(m_pending, std::optional<Choice>());
        const IntelligenceFetchOutcome read = co_await client->fetch();
        if (!self || generation != m_generation)
            co_return;
        assign(m_writeState, WriteState::idle);
        applyRead(read);
        if (m_availability == Availability::offered && read.kind == IntelligenceFetchOutcome::Kind::settings) {
            if (retryOnConflict) {
                beginSaving(choice);
                co_await performSave(choice, false);
            } else {
                assign(m_notice, std::optional<Notice>(Notice::refreshedFromAnotherDevice));
            }
        }
        break;
    }
    case K::notOffered:
        handToAccess(IntelligenceFetchOutcome::notOffered());
        becomeNotOffered();
        break;
    case K::rejected:
    case K::signedOut:
    case K::unavailable:
        assign(m_pending, std::optional<Choice>());
        assign(m_writeState, WriteState::idle);
        assign(m_lastFailed, std::optional<Choice>(choice));
        assign(m_notice, std::optional<Notice>(Notice::couldNotSave));
        break;
    }
}

QCoro::Task<void> IntelligenceSettingsModel::waitAndSave(Choice choice)
{
    QPointer<IntelligenceSettingsModel> self(this);
    const qint64 generation = m_generation;
    auto wait = m_awaitPermission;
    const bool granted = wait ? co_await wait(m_permissionWaitSeconds) : false;
    if (!self || generation != m_generation || m_writeState != WriteState::awaitingPermission || m_pending != choice)
        co_return;
    if (granted) {
        beginSaving(choice);
        co_await performSave(choice, m_source == AiSettingsSource::onboarding);
        co_return;
    }
    assign(m_pending, std::optional<Choice>());
    assign(m_writeState, WriteState::idle);
    assign(m_lastFailed, std::optional<Choice>(choice));
    assign(m_notice, std::optional<Notice>(Notice::permissionNotConfirmed));
}

void IntelligenceSettingsModel::chooseLevel(AiLevel level)
{
    const auto shown = displayedSettings();
    if (!isEditable() || !shown)
        return;
    if (level == shown->aiLevel && !isCustomized())
        return;
    submit(Choice{level, std::nullopt});
}

void IntelligenceSettingsModel::useDefaults()
{
    const auto shown = displayedSettings();
    if (!isEditable() || !shown || !isCustomized())
        return;
    submit(Choice{shown->aiLevel, std::nullopt});
}

void IntelligenceSettingsModel::setFeature(AiFeature feature, bool on)
{
    const auto shown = displayedSettings();
    if (!isEditable() || !shown || isOn(feature) == on)
        return;
    const auto [level, map] = IntelligenceLevelRules::toggle(feature, on, shown->switches, m_listed);
    std::optional<AiSwitchMap> switches = map;
    if (map == toggleMap(level))
        switches.reset();
    submit(Choice{level, switches});
}

void IntelligenceSettingsModel::retry()
{
    if (!m_notice)
        return;
    switch (*m_notice) {
    case Notice::refreshedFromAnotherDevice:
        return;
    case Notice::couldNotSave:
    case Notice::permissionNotConfirmed:
        if (m_lastFailed && isEditable())
            submit(*m_lastFailed);
        return;
    case Notice::couldNotLoad:
        refresh(m_account);
        return;
    }
}

void IntelligenceSettingsModel::confirmPermissionPrompt()
{
    if (m_writeState != WriteState::needsPermission || !m_pending)
        return;
    assign(m_promptPresented, false);
    assign(m_writeState, WriteState::awaitingPermission);
    waitAndSave(*m_pending);
}

void IntelligenceSettingsModel::cancelPermissionPrompt()
{
    if (m_writeState != WriteState::needsPermission)
        return;
    assign(m_promptPresented, false);
    assign(m_pending, std::optional<Choice>());
    assign(m_writeState, WriteState::idle);
}

QCoro::Task<void> IntelligenceSettingsModel::applyOnboardingChoice(AiLevel level)
{
    if (m_availability != Availability::offered || !m_confirmed || m_writeState != WriteState::idle)
        co_return;
    const Choice choice{level, std::nullopt};
    if (level != AiLevel::onDevice && !(m_permissionActive && m_permissionActive())) {
        assign(m_pending, std::optional<Choice>(choice));
        assign(m_writeState, WriteState::awaitingPermission);
        co_await waitAndSave(choice);
        co_return;
    }
    beginSaving(choice);
    co_await performSave(choice, true);
}

bool IntelligenceSettingsModel::showsOnboardingStep(const std::optional<QString> &from,
                                                    const std::optional<QString> &to, bool cloudAIAllowed,
                                                    Availability availability)
{
    if (!from || !to)
        return false;
    return availability == Availability::offered && cloudAIAllowed && *from == QLatin1String("cloudAI")
        && *to != QLatin1String("cloudAI");
}

} // namespace pacted
