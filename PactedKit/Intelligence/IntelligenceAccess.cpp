#include "PactedKit/Intelligence/IntelligenceAccess.h"

#include "PactedKit/Support/JsonText.h"

#include <nlohmann/json.hpp>

namespace pacted {

QString rawValue(AiRequestOrigin origin)
{
    return origin == AiRequestOrigin::request ? QStringLiteral("request") : QStringLiteral("background");
}

bool IntelligenceGate::allows(AiFeature feature, AiRequestOrigin origin, const AiSettings &settings)
{
    if (settings.aiLevel == AiLevel::onDevice)
        return false;
    auto it = settings.switches.find(feature);
    if (it == settings.switches.end() || !it->second)
        return false;
    if (settings.aiLevel == AiLevel::full)
        return true;
    if (origin == AiRequestOrigin::background)
        return false;
    return feature != AiFeature::goalProposals && feature != AiFeature::overnightIntelligence
        && feature != AiFeature::notesSelfSorting;
}

std::optional<IntelligenceFeatureError> intelligenceFeatureErrorFrom(NoteOrganizationErrorCase error)
{
    if (error == NoteOrganizationErrorCase::denied)
        return IntelligenceFeatureError::denied;
    if (error == NoteOrganizationErrorCase::unavailable)
        return IntelligenceFeatureError::unavailable;
    return std::nullopt;
}

IntelligenceFetchOutcome IntelligenceFetchOutcome::fromResponse(int status, const QByteArray &body)
{
    if (status >= 200 && status <= 299) {
        auto s = AiSettings::fromBytes(body);
        return s ? settings(*s) : unavailable();
    }
    if (status == 401)
        return signedOut();
    if (status == 404)
        return notOffered();
    return unavailable();
}

IntelligenceSaveOutcome IntelligenceSaveOutcome::fromResponse(int status, const QByteArray &body)
{
    using K = Kind;
    if (status >= 200 && status <= 299) {
        auto s = AiSettings::fromBytes(body);
        return s ? saved(*s) : of(K::unavailable);
    }
    switch (status) {
    case 400: return of(K::rejected);
    case 401: return of(K::signedOut);
    case 403: {
        const auto json = wire::parseBounded(body);
        if (json.is_object() && json.contains("code") && json["code"].is_string()
            && json["code"].get<std::string>() == "cloud_ai_consent_required")
            return of(K::consentRequired);
        return of(K::unavailable);
    }
    case 404: return of(K::notOffered);
    case 409: return of(K::conflict);
    default: return of(K::unavailable);
    }
}

IntelligenceAccess::IntelligenceAccess(std::shared_ptr<IntelligenceSettingsClient> client, QObject *parent)
    : QObject(parent), m_client(std::move(client))
{
}

namespace {

// Stands in until the service API layer has registered its client.
class UnavailableSettingsClient final : public IntelligenceSettingsClient {
public:
    QCoro::Task<IntelligenceFetchOutcome> fetch() override { co_return IntelligenceFetchOutcome::unavailable(); }
    QCoro::Task<IntelligenceSaveOutcome> save(AiLevel, std::optional<AiSwitchMap>, AiSettingsSource, qint64) override
    {
        co_return IntelligenceSaveOutcome::of(IntelligenceSaveOutcome::Kind::unavailable);
    }
};

std::function<std::shared_ptr<IntelligenceSettingsClient>()> &sharedClientFactory()
{
    static std::function<std::shared_ptr<IntelligenceSettingsClient>()> factory;
    return factory;
}

} // namespace

void IntelligenceAccess::setSharedClientFactory(std::function<std::shared_ptr<IntelligenceSettingsClient>()> factory)
{
    sharedClientFactory() = std::move(factory);
}

IntelligenceAccess &IntelligenceAccess::shared()
{
    static IntelligenceAccess *instance = [] {
        const auto &factory = sharedClientFactory();
        std::shared_ptr<IntelligenceSettingsClient> client;
        if (factory)
            client = factory();
        else
            client = std::make_shared<UnavailableSettingsClient>();
        return new IntelligenceAccess(std::move(client));
    }();
    return *instance;
}

IntelligenceAccess::State IntelligenceAccess::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

std::optional<QUuid> IntelligenceAccess::account() const
{
    std::lock_guard lock(m_lock);
    return m_account;
}

qint64 IntelligenceAccess::bind(const std::optional<QUuid> &account, bool force)
{
    bool notify = false;
    qint64 generation;
    {
        std::lock_guard lock(m_lock);
        if (!force && account == m_account)
            return m_generation;
        notify = m_state.kind != State::Kind::unknown;
        m_account = account;
        ++m_generation;
        m_state = State::unknown();
        generation = m_generation;
    }
    if (notify)
        emit stateChanged();
    return generation;
}

void IntelligenceAccess::apply(const IntelligenceFetchOutcome &outcome, qint64 generation)
{
    State next;
    switch (outcome.kind) {
    case IntelligenceFetchOutcome::Kind::settings: next = {State::Kind::settings, outcome.value}; break;
    case IntelligenceFetchOutcome::Kind::notOffered: next = {State::Kind::notOffered, std::nullopt}; break;
    case IntelligenceFetchOutcome::Kind::signedOut: next = State::unknown(); break;
    case IntelligenceFetchOutcome::Kind::unavailable: return;
    }
    bool changed = false;
    {
        std::lock_guard lock(m_lock);
        if (generation == m_generation && !(next == m_state)) {
            m_state = next;
            changed = true;
        }
    }
    if (changed)
        emit stateChanged();
}

void IntelligenceAccess::record(const IntelligenceFetchOutcome &outcome, const std::optional<QUuid> &account)
{
    apply(outcome, bind(account, false));
}

QCoro::Task<void> IntelligenceAccess::refresh(std::optional<QUuid> account)
{
    const qint64 generation = bind(account, false);
    if (!account)
        co_return;
    auto client = m_client;
    const IntelligenceFetchOutcome outcome = co_await client->fetch();
    apply(outcome, generation);
}

void IntelligenceAccess::reset() { bind(std::nullopt, true); }

bool IntelligenceAccess::allowsNoteOrganization(bool flagEnabled) const
{
    if (!flagEnabled)
        return false;
    const State s = state();
    if (s.kind != State::Kind::settings || !s.value)
        return true;
    return IntelligenceGate::allows(AiFeature::noteOrganization, AiRequestOrigin::request, *s.value);
}

} // namespace pacted
