#include "PactedKit/Config/PushDeviceBinding.h"

#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace pacted {

QString rawValue(PushDeviceEnvironment environment)
{
    return environment == PushDeviceEnvironment::sandbox ? QStringLiteral("sandbox") : QStringLiteral("production");
}

QString PushDeviceBindingError::description() const
{
    switch (kind) {
    case Kind::corruptedReservation: return QStringLiteral("The saved push binding version could not be read safely.");
    case Kind::invalidClock: return QStringLiteral("The device clock could not produce a push binding version.");
    case Kind::versionExhausted: return QStringLiteral("No safe push binding versions remain.");
    case Kind::persistenceFailed: return QStringLiteral("The push binding version could not be saved.");
    case Kind::invalidResponse: return QStringLiteral("The push binding response could not be verified.");
    case Kind::notApplied: return QStringLiteral("A newer push binding request has already been applied.");
    }
    return {};
}

PushDeviceBindingVersionStore::PushDeviceBindingVersionStore(Read read, Write write, QString storageKey, WallClock clock)
    : m_read(std::move(read)), m_write(std::move(write)), m_key(std::move(storageKey)), m_clock(std::move(clock))
{
}

PushDeviceBindingVersionStore::PushDeviceBindingVersionStore(SettingsStore &defaults, QString storageKey, WallClock clock)
    : PushDeviceBindingVersionStore([&defaults](const QString &key) { return defaults.value(key); },
                                    [&defaults](const QString &key, const QString &value) { defaults.set(key, value); },
                                    std::move(storageKey), std::move(clock))
{
}

PushDeviceBindingVersionStore &PushDeviceBindingVersionStore::shared()
{
    static PushDeviceBindingVersionStore store(SettingsStore::standard(),
                                               QStringLiteral("pacted.push-device.binding-version.v1"),
                                               &PushDeviceBindingVersionStore::systemClockMilliseconds);
    return store;
}

std::optional<qint64> PushDeviceBindingVersionStore::systemClockMilliseconds()
{
    const double ms = std::floor(double(QDateTime::currentMSecsSinceEpoch()));
    if (!std::isfinite(ms) || ms < 0 || ms > double(maxVersion))
        return std::nullopt;
    return qint64(ms);
}

namespace {
// "0", or ASCII digits without a leading zero, below 2^53.
std::optional<qint64> canonicalDecimal(const std::string &text)
{
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    if (text == "0")
        return 0;
    if (text[0] == '0')
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > PushDeviceBindingVersionStore::maxVersion)
        return std::nullopt;
    return value;
}
} // namespace

tl::expected<qint64, PushDeviceBindingError> PushDeviceBindingVersionStore::reserveNextVersion()
{
    using K = PushDeviceBindingError::Kind;
    std::lock_guard lock(m_lock);
    qint64 last = 0;
    if (const auto stored = m_read(m_key)) {
        if (!stored->is_string())
            return tl::unexpected(PushDeviceBindingError{K::corruptedReservation});
        const auto parsed = canonicalDecimal(stored->get<std::string>());
        if (!parsed)
            return tl::unexpected(PushDeviceBindingError{K::corruptedReservation});
        if (*parsed == maxVersion)
            return tl::unexpected(PushDeviceBindingError{K::versionExhausted});
        last = *parsed;
    }
    const auto now = m_clock ? m_clock() : std::nullopt;
    if (!now || *now < 0)
        return tl::unexpected(PushDeviceBindingError{K::invalidClock});
    if (*now > maxVersion)
        return tl::unexpected(PushDeviceBindingError{K::versionExhausted});
    const qint64 next = std::max(last + 1, *now);
    const QString text = QString::number(next);
    m_write(m_key, text);
    const auto readBack = m_read(m_key);
    if (!readBack || !readBack->is_string() || readBack->get<std::string>() != text.toStdString())
        return tl::unexpected(PushDeviceBindingError{K::persistenceFailed});
    return next;
}

tl::expected<PushDeviceBindingRequest, PushDeviceBindingError>
PushDeviceBindingRequest::make(const QString &token, const QString &platform, PushDeviceEnvironment environment,
                               PushDeviceBindingVersionStore &store)
{
    auto version = store.reserveNextVersion();
    if (!version)
        return tl::unexpected(version.error());
    return PushDeviceBindingRequest{token, platform, rawValue(environment), *version};
}

nlohmann::json PushDeviceBindingRequest::toJson() const
{
    return nlohmann::json{{"token", token.toStdString()},
                          {"platform", platform.toStdString()},
                          {"environment", environment.toStdString()},
                          {"binding_version", bindingVersion}};
}

tl::expected<void, PushDeviceBindingError> PushDeviceBindingResponse::validate(const QByteArray &body)
{
    using K = PushDeviceBindingError::Kind;
    const auto json = wire::parseBounded(body);
    if (json.is_discarded() || !json.is_object() || !json.contains("ok") || !json["ok"].is_boolean()
        || !json.contains("applied") || !json["applied"].is_boolean())
        return tl::unexpected(PushDeviceBindingError{K::invalidResponse});
    if (!json["ok"].get<bool>())
        return tl::unexpected(PushDeviceBindingError{K::invalidResponse});
    if (!json["applied"].get<bool>())
        return tl::unexpected(PushDeviceBindingError{K::notApplied});
    return {};
}

} // namespace pacted
