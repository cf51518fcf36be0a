#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <functional>
#include <mutex>
#include <optional>

namespace pacted {

class SettingsStore;

enum class PushDeviceEnvironment { sandbox, production };
QString rawValue(PushDeviceEnvironment environment);

struct PushDeviceBindingError {
    enum class Kind { corruptedReservation, invalidClock, versionExhausted, persistenceFailed, invalidResponse, notApplied };
    Kind kind;
    QString description() const;
    friend bool operator==(const PushDeviceBindingError &, const PushDeviceBindingError &) = default;
};

// Hands out strictly increasing binding versions taken from the wall clock in
// milliseconds, recorded durably before use. Safe to share between threads.
class PushDeviceBindingVersionStore {
public:
    using Read = std::function<std::optional<nlohmann::json>(const QString &key)>;
    using Write = std::function<void(const QString &key, const QString &value)>;
    using WallClock = std::function<std::optional<qint64>()>;

    static constexpr qint64 maxVersion = 9007199254740991LL; // 2^53 - 1

    PushDeviceBindingVersionStore(Read read, Write write, QString storageKey, WallClock clock);
    PushDeviceBindingVersionStore(SettingsStore &defaults, QString storageKey, WallClock clock);
    static PushDeviceBindingVersionStore &shared();
    static std::optional<qint64> systemClockMilliseconds();

    tl::expected<qint64, PushDeviceBindingError> reserveNextVersion();

private:
    Read m_read;
    Write m_write;
    QString m_key;
    WallClock m_clock;
    std::mutex m_lock;
};

struct PushDeviceBindingRequest {
    QString token;
    QString platform;
    QString environment;
    qint64 bindingVersion = 0;

    static tl::expected<PushDeviceBindingRequest, PushDeviceBindingError>
    make(const QString &token, const QString &platform, PushDeviceEnvironment environment,
         PushDeviceBindingVersionStore &store);
    nlohmann::json toJson() const;
    friend bool operator==(const PushDeviceBindingRequest &, const PushDeviceBindingRequest &) = default;
};

namespace PushDeviceBindingResponse {
tl::expected<void, PushDeviceBindingError> validate(const QByteArray &body);
} // namespace PushDeviceBindingResponse

} // namespace pacted
