#include "Pacted/Account/MacPushNotificationService.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Session/PactedURLSession.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QLoggingCategory>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace pacted {

namespace {

Q_LOGGING_CATEGORY(pushLog, "app.pacted.mac.push")

bool matchesOwner(const MacNotificationRequest &request, const QUuid &owner)
{
    const auto id = MacPushNotificationService::ownerID(request.userInfo);
    return !id || *id == owner;
}

QStringList identifiersWhere(const QList<MacNotificationRequest> &requests,
                             const std::function<bool(const MacNotificationRequest &)> &test)
{
    QStringList ids;
    for (const auto &r : requests) {
        if (test(r))
            ids << r.identifier;
    }
    return ids;
}

} // namespace

// ---- the app's notification record

MacAppNotificationCenter &MacAppNotificationCenter::shared()
{
    static MacAppNotificationCenter center;
    return center;
}

void MacAppNotificationCenter::removeDeliveredNotifications(const QStringList &identifiers)
{
    m_delivered.removeIf([&](const MacNotificationRequest &r) { return identifiers.contains(r.identifier); });
}

void MacAppNotificationCenter::removePendingRequests(const QStringList &identifiers)
{
    m_pending.removeIf([&](const MacNotificationRequest &r) { return identifiers.contains(r.identifier); });
}

QCoro::Task<MacPushPlatform::Status> LinuxPushPlatform::authorizationStatus() { co_return Status::denied; }

QCoro::Task<std::optional<bool>> LinuxPushPlatform::requestAuthorization() { co_return false; }

// ---- the service

struct MacPushNotificationService::Mutation {
    QUuid id;
    bool unregister = false;
    nlohmann::json binding;
    Scope scope;
    bool cancelled = false;
    bool ended = false;
};

QString MacPushNotificationService::enabledKey(const QUuid &userID)
{
    return QStringLiteral("pacted.mac.push.enabled.account.") + userID.toString(QUuid::WithoutBraces).toLower();
}

QString MacPushNotificationService::unavailableReason()
{
    return QStringLiteral("This computer has no push notification service, so Pacted can't receive pushes here. "
                          "Reminders still appear while Pacted is running.");
}

MacPushNotificationService::MacPushNotificationService(std::shared_ptr<MacPushPlatform> platform,
                                                       MacNotificationCenter &center, SettingsStore &standard,
                                                       PushDeviceBindingVersionStore &versions, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_center(center), m_standard(standard), m_versions(versions),
      m_accountDefaults(&standard)
{
    if (const auto token = m_standard.string(QString::fromLatin1(deviceTokenKey)); token && !token->isEmpty())
        m_deviceToken = token;
}

MacPushNotificationService &MacPushNotificationService::shared()
{
    static auto *service = new MacPushNotificationService(std::make_shared<LinuxPushPlatform>(),
                                                          MacAppNotificationCenter::shared(), SettingsStore::standard(),
                                                          PushDeviceBindingVersionStore::shared());
    return *service;
}

std::optional<MacPushNotificationService::Scope> MacPushNotificationService::currentScope() const
{
    if (!m_activeUserID)
        return std::nullopt;
    return Scope{*m_activeUserID, m_generation};
}

bool MacPushNotificationService::isCurrent(const Scope &scope) const
{
    return m_activeUserID == scope.userID && m_generation == scope.generation;
}

bool MacPushNotificationService::isAuthorized(const Scope &scope) const
{
    return isCurrent(scope) && AppConfig::isConfigured() && Supa::currentUserID() == scope.userID;
}

void MacPushNotificationService::persistEnabled()
{
    if (m_restoring || !m_activeUserID)
        return;
    m_accountDefaults->set(enabledKey(*m_activeUserID), m_enabled);
}

void MacPushNotificationService::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    persistEnabled();
    emit changed();
}

void MacPushNotificationService::setAuthorization(MacPushPlatform::Status status)
{
    using S = MacPushPlatform::Status;
    m_authorized = status == S::authorized || status == S::provisional;
    switch (status) {
    case S::notDetermined:
        m_reminderAuthorization = TaskReminderAuthorization::notAsked;
        break;
    case S::denied:
        m_reminderAuthorization = TaskReminderAuthorization::denied;
        break;
    case S::authorized:
    case S::provisional:
        m_reminderAuthorization = TaskReminderAuthorization::allowed;
        break;
    case S::ephemeral:
        m_reminderAuthorization = TaskReminderAuthorization::unknown;
        break;
    }
    emit changed();
}

void MacPushNotificationService::bindAccount(const QUuid &userID, SettingsStore &defaults)
{
    if (m_activeUserID == userID) {
        startForeignSweep(*currentScope());
        if (!m_registration && m_deviceToken)
            scheduleBindingMutation(!(m_enabled && m_authorized), *m_deviceToken, *currentScope());
        return;
    }
    if (m_registration)
        m_registration->cancelled = true; // the next mutation waits for it to end
    ++m_generation;
    m_activeUserID = userID;
    m_accountDefaults = &defaults;
    m_restoring = true;
    m_enabled = defaults.boolValue(enabledKey(userID)).value_or(false);
    m_restoring = false;
    startForeignSweep(*currentScope());
    if (m_deviceToken)
        scheduleBindingMutation(!(m_enabled && m_authorized), *m_deviceToken, *currentScope());
    emit changed();
}

void MacPushNotificationService::resetForSignedOut()
{
    const auto old = m_activeUserID;
    if (m_registration)
        m_registration->cancelled = true;
    m_registration.reset();
    if (old) {
        ++m_sweepID; // ends the sweep in flight
        ++m_generation;
        m_activeUserID.reset();
        m_outgoing.insert(*old);
        startOutgoingOwnerSweep(*old);
    }
    m_restoring = true;
    m_enabled = false;
    m_restoring = false;
    m_accountDefaults = &m_standard;
    m_platform->unregisterForRemoteNotifications();
    emit changed();
}

bool MacPushNotificationService::forgetAccount(const QUuid &userID, SettingsStore &defaults)
{
    if (m_activeUserID == userID)
        resetForSignedOut();
    defaults.remove(enabledKey(userID));
    return !defaults.contains(enabledKey(userID));
}

void MacPushNotificationService::didRegister(const QByteArray &token)
{
    const QString text = QString::fromLatin1(token.toHex());
    if (text.isEmpty())
        return;
    m_deviceToken = text;
    m_standard.set(QString::fromLatin1(deviceTokenKey), text);
    if (const auto scope = currentScope())
        scheduleBindingMutation(!(m_enabled && m_authorized), text, *scope);
}

QCoro::Task<void> MacPushNotificationService::refreshAuthorization()
{
    QPointer<MacPushNotificationService> self(this);
    auto platform = m_platform;
    const auto status = co_await platform->authorizationStatus();
    if (self)
        setAuthorization(status);
}

QCoro::Task<void> MacPushNotificationService::reconcileRegistration()
{
    const auto scope = currentScope();
    if (!scope)
        co_return;
    QPointer<MacPushNotificationService> self(this);
    co_await refreshAuthorization();
    if (!self || !isCurrent(*scope))
        co_return;
    if (m_enabled && m_authorized) {
        if (!m_registration && m_deviceToken)
            scheduleBindingMutation(false, *m_deviceToken, *scope);
        m_platform->registerForRemoteNotifications();
    } else {
        m_platform->unregisterForRemoteNotifications();
        if (m_deviceToken)
            scheduleBindingMutation(true, *m_deviceToken, *scope);
    }
}

QCoro::Task<bool> MacPushNotificationService::requestPermissionAndEnable()
{
    const auto scope = currentScope();
    if (!scope)
        co_return false;
    QPointer<MacPushNotificationService> self(this);
    auto platform = m_platform;
    const auto answer = co_await platform->requestAuthorization();
    if (!self || !isCurrent(*scope))
        co_return false;
    if (!answer) {
        m_authorized = false;
        setEnabled(false);
        qCWarning(pushLog).noquote() << "mac push authorization failed: " + QString::number(-1);
        co_return false;
    }
    m_authorized = *answer;
    setEnabled(*answer);
    if (*answer) {
        if (m_deviceToken)
            scheduleBindingMutation(false, *m_deviceToken, *scope);
        m_platform->registerForRemoteNotifications();
        co_return true;
    }
    m_platform->unregisterForRemoteNotifications();
    if (m_deviceToken)
        scheduleBindingMutation(true, *m_deviceToken, *scope);
    co_return false;
}

QCoro::Task<void> MacPushNotificationService::disable()
{
    const auto scope = currentScope();
    if (!scope) {
        resetForSignedOut();
        co_return;
    }
    setEnabled(false);
    m_platform->unregisterForRemoteNotifications();
    if (m_deviceToken)
        scheduleBindingMutation(true, *m_deviceToken, *scope);
}

std::optional<QUuid> MacPushNotificationService::ownerID(const QVariantMap &userInfo)
{
    const QVariant value = userInfo.value(QString::fromLatin1(ownerKey));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() || id.toString(QUuid::WithoutBraces).toLower() != text.toLower())
        return std::nullopt;
    return id;
}

bool MacPushNotificationService::belongsToActiveUser(const std::optional<QUuid> &owner) const
{
    return owner && m_activeUserID == owner;
}

std::optional<nlohmann::json> MacPushNotificationService::binding(const QString &token)
{
    auto request = PushDeviceBindingRequest::make(token, QStringLiteral("mac"), PushDeviceEnvironment::production, m_versions);
    if (!request)
        return std::nullopt;
    return request->toJson();
}

void MacPushNotificationService::scheduleBindingMutation(bool unregister, const QString &token, Scope scope)
{
    std::shared_ptr<Mutation> previous = m_registration;
    if (previous)
        previous->cancelled = true;
    const auto body = binding(token);
    if (!body) {
        m_registration.reset();
        return;
    }
    auto mutation = std::make_shared<Mutation>();
    mutation->id = QUuid::createUuid();
    mutation->unregister = unregister;
    mutation->binding = *body;
    mutation->scope = scope;
    m_registration = mutation;
    auto running = runMutation(mutation, previous);
    Q_UNUSED(running);
}

QCoro::Task<void> MacPushNotificationService::runMutation(std::shared_ptr<Mutation> mutation,
                                                          std::shared_ptr<Mutation> previous)
{
    QPointer<MacPushNotificationService> self(this);
    // Requests leave in the order they were scheduled: wait for the one before.
    while (previous && !previous->ended && self)
        co_await qCoro(this, &MacPushNotificationService::mutationEnded);
    if (!self) {
        mutation->ended = true;
        co_return;
    }
    const QByteArray method = mutation->unregister ? QByteArray("DELETE") : QByteArray("POST");
    if (!mutation->cancelled) {
        auto sending = sendBindingMutation(method, mutation->binding, mutation->scope, mutation);
        (void)co_await sending;
    }
    mutation->ended = true;
    if (!self)
        co_return;
    if (m_registration == mutation)
        m_registration.reset();
    emit mutationEnded();
}

QCoro::Task<bool> MacPushNotificationService::sendBindingMutation(QByteArray method, nlohmann::json binding, Scope scope,
                                                                  std::shared_ptr<Mutation> mutation)
{
    QPointer<MacPushNotificationService> self(this);
    if (!isAuthorized(scope) || mutation->cancelled)
        co_return false;
    const QString path = QStringLiteral("/api/push/register");
    auto built = co_await CaptureAPI::request(path);
    if (!self || !built || !isAuthorized(scope) || mutation->cancelled)
        co_return false;
    URLRequest request = *built;
    request.method = method;
    request.timeoutSeconds = 10;
    request.setHeader("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(binding.dump());
    auto answer = co_await PactedURLSession::shared().data(request);
    if (!self || mutation->cancelled || !isAuthorized(scope) || !answer)
        co_return false;
    if (answer->response.status < 200 || answer->response.status > 299)
        co_return false;
    const auto valid = PushDeviceBindingResponse::validate(answer->body);
    if (!valid && valid.error().kind == PushDeviceBindingError::Kind::notApplied)
        qCWarning(pushLog).noquote() << "mac push binding mutation not applied: stale version";
    co_return valid.has_value();
}

QCoro::Task<void> MacPushNotificationService::registrationSettled()
{
    QPointer<MacPushNotificationService> self(this);
    while (self && m_registration)
        co_await qCoro(this, &MacPushNotificationService::mutationEnded);
}

QCoro::Task<void> MacPushNotificationService::signOutRegistration()
{
    const auto scope = currentScope();
    if (!scope || !m_deviceToken) {
        resetForSignedOut();
        co_return;
    }
    const auto body = binding(*m_deviceToken);
    if (!body) {
        resetForSignedOut();
        co_return;
    }
    QPointer<MacPushNotificationService> self(this);
    if (auto inFlight = m_registration) {
        inFlight->cancelled = true;
        // At most half a second for it to end.
        for (int waited = 0; self && !inFlight->ended && waited < 500; waited += 10)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        if (!self || !isCurrent(*scope))
            co_return;
        if (inFlight->ended && m_registration == inFlight)
            m_registration.reset();
    }
    (void)co_await sendSignOutDelete(*body, *scope);
    if (self && isCurrent(*scope))
        resetForSignedOut();
}

QCoro::Task<bool> MacPushNotificationService::sendSignOutDelete(nlohmann::json binding, Scope scope)
{
    const auto session = AppConfig::isConfigured() ? Supa::currentSession() : std::nullopt;
    const auto base = AppConfig::isConfigured() ? AppConfig::apiBaseURL() : std::nullopt;
    if (!isCurrent(scope) || !session || session->userId() != scope.userID || !base)
        co_return false;
    QUrl url = *base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/push/register"));
    URLRequest request;
    request.url = url;
    request.method = "DELETE";
    request.timeoutSeconds = 2.5; // the session's own deadline ends the wait
    request.setHeader("Content-Type", "application/json");
    request.setHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
    request.body = QByteArray::fromStdString(binding.dump());
    auto answer = co_await PactedURLSession::shared().data(request);
    if (!answer || answer->response.status < 200 || answer->response.status > 299)
        co_return false;
    const auto valid = PushDeviceBindingResponse::validate(answer->body);
    if (!valid && valid.error().kind == PushDeviceBindingError::Kind::notApplied)
        qCWarning(pushLog).noquote() << "mac push binding mutation not applied: stale version";
    co_return valid.has_value();
}

// ---- sweeps

void MacPushNotificationService::startForeignSweep(Scope scope)
{
    const quint64 id = ++m_sweepID;
    auto sweeping = runForeignSweep(scope, id);
    Q_UNUSED(sweeping);
}

QCoro::Task<void> MacPushNotificationService::runForeignSweep(Scope scope, quint64 sweepID)
{
    QPointer<MacPushNotificationService> self(this);
    m_sweeping = true;
    const bool clean = co_await sweepForeignNotifications(scope);
    if (!self)
        co_return;
    if (sweepID == m_sweepID) {
        if (isCurrent(scope) && clean)
            m_outgoing.clear();
        m_sweeping = false;
        emit sweepEnded();
    }
}

QCoro::Task<bool> MacPushNotificationService::sweepForeignNotifications(Scope scope)
{
    QPointer<MacPushNotificationService> self(this);
    const quint64 sweep = m_sweepID;
    // By value: a coroutine's parameters are not safe to capture by reference here.
    auto foreign = [user = scope.userID](const MacNotificationRequest &r) {
        const auto owner = ownerID(r.userInfo);
        return !owner || *owner != user;
    };
    auto delivered = m_center.deliveredRequests();
    auto pending = m_center.pendingRequests();
    if (!self || !isCurrent(scope) || sweep != m_sweepID)
        co_return false;
    m_center.removeDeliveredNotifications(identifiersWhere(delivered, foreign));
    m_center.removePendingRequests(identifiersWhere(pending, foreign));
    delivered = m_center.deliveredRequests();
    pending = m_center.pendingRequests();
    if (!self || !isCurrent(scope) || sweep != m_sweepID)
        co_return false;
    co_return identifiersWhere(delivered, foreign).isEmpty() && identifiersWhere(pending, foreign).isEmpty();
}

void MacPushNotificationService::startOutgoingOwnerSweep(QUuid owner)
{
    QList<QUuid> owners = m_outgoing.values();
    if (!owners.contains(owner))
        owners.append(owner);
    const quint64 id = ++m_sweepID;
    auto sweeping = runOutgoingSweep(owners, m_generation, id);
    Q_UNUSED(sweeping);
}

QCoro::Task<void> MacPushNotificationService::runOutgoingSweep(QList<QUuid> owners, quint64 generation, quint64 sweepID)
{
    QPointer<MacPushNotificationService> self(this);
    m_sweeping = true;
    for (const QUuid &owner : owners) {
        if (!self)
            co_return;
        const bool removed = co_await removeNotifications(owner, generation, false);
        if (!self)
            co_return;
        if (m_generation != generation)
            break;
        if (removed)
            m_outgoing.remove(owner);
    }
    if (self && sweepID == m_sweepID) {
        m_sweeping = false;
        emit sweepEnded();
    }
}

QCoro::Task<bool> MacPushNotificationService::removeNotifications(QUuid owner, quint64 generation, bool force)
{
    QPointer<MacPushNotificationService> self(this);
    auto matching = [owner](const MacNotificationRequest &r) { return matchesOwner(r, owner); };
    auto delivered = m_center.deliveredRequests();
    auto pending = m_center.pendingRequests();
    if (!self)
        co_return false;
    if (!force && (m_generation != generation || m_activeUserID))
        co_return false;
    m_center.removeDeliveredNotifications(identifiersWhere(delivered, matching));
    m_center.removePendingRequests(identifiersWhere(pending, matching));
    delivered = m_center.deliveredRequests();
    pending = m_center.pendingRequests();
    co_return identifiersWhere(delivered, matching).isEmpty() && identifiersWhere(pending, matching).isEmpty();
}

QCoro::Task<void> MacPushNotificationService::sweepsSettled()
{
    QPointer<MacPushNotificationService> self(this);
    while (self && m_sweeping)
        co_await qCoro(this, &MacPushNotificationService::sweepEnded);
}

} // namespace pacted
