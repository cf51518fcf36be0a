#include "PactedKit/Telemetry/DiagnosticsSnapshot.h"
#include "PactedKit/Support/JsonText.h"

#include "PactedKit/Support/Json.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QStorageInfo>
#include <QtCore/QSysInfo>
#include <QtCore/QTimeZone>

#include <unistd.h>

namespace pacted {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(65536);
}

std::optional<double> systemUptime()
{
    const QByteArray text = readSmallFile(QStringLiteral("/proc/uptime"));
    bool ok = false;
    const double seconds = text.split(' ').value(0).toDouble(&ok);
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

QString systemVersion()
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto m = numbers.match(QSysInfo::kernelVersion());
    if (!m.hasMatch())
        return QStringLiteral("0.0.0");
    auto part = [&](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : m.captured(i); };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

QString orUnknown(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("unknown");
}

} // namespace

AppBundleInfo AppBundleInfo::current()
{
    AppBundleInfo info;
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty()) {
        info.shortVersion = version;
        info.version = version;
    }
    return info;
}

std::optional<qint64> PactedDiagnosticsSnapshot::processUptimeSeconds_(const QDateTime &at)
{
    // Field 22 of /proc/self/stat is the start in clock ticks after boot; "btime"
    // of /proc/stat is the boot in seconds since 1970.
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/self/stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    bool ok = false;
    const double startTicks = fields.value(19).toDouble(&ok); // field 22, counted after the name
    if (!ok)
        return std::nullopt;
    double boot = -1;
    for (const QByteArray &line : readSmallFile(QStringLiteral("/proc/stat")).split('\n'))
        if (line.startsWith("btime "))
            boot = line.mid(6).trimmed().toDouble(&ok);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (boot < 0 || !ok || ticks <= 0)
        return std::nullopt;
    const double started = boot + startTicks / double(ticks);
    const double up = double(at.toMSecsSinceEpoch()) / 1000.0 - started;
    if (!std::isfinite(up) || up < 0)
        return std::nullopt;
    return qint64(up);
}

std::optional<qint64> PactedDiagnosticsSnapshot::memoryFootprintMB_()
{
    for (const QByteArray &line : readSmallFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (!line.startsWith("VmRSS:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kib >> 10) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<qint64> PactedDiagnosticsSnapshot::availableDiskMB_()
{
    const QStorageInfo volume(QDir::homePath());
    if (!volume.isValid() || !volume.isReady())
        return std::nullopt;
    const qint64 bytes = volume.bytesAvailable();
    if (bytes < 0)
        return std::nullopt;
    return bytes / 1048576;
}

QString PactedDiagnosticsSnapshot::deviceModel_()
{
    static const QString model = [] {
        const QString name =
            QString::fromUtf8(readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name")).left(256)).trimmed();
        return name.isEmpty() ? QStringLiteral("unknown") : name;
    }();
    return model;
}

QMap<QString, QString> PactedDiagnosticsSnapshot::sanitizedContext(const QMap<QString, QString> &context, int maxKeys,
                                                                   int maxValueLength)
{
    QMap<QString, QString> clean;
    int taken = 0;
    for (auto it = context.constBegin(); it != context.constEnd() && taken < maxKeys; ++it, ++taken) {
        const QString key = it.key().left(48);
        if (key.isEmpty())
            continue;
        QString value = it.value().left(maxValueLength);
        for (QChar &c : value) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u == 0x85 || u == 0x2028 || u == 0x2029)
                c = QLatin1Char(' ');
        }
        clean.insert(key, value);
    }
    return clean;
}

PactedDiagnosticsSnapshot PactedDiagnosticsSnapshot::capture(const PactedApiErrorLog &log,
                                                             const std::optional<PactedBackendHealthReport> &health,
                                                             std::optional<bool> online,
                                                             const QMap<QString, QString> &context,
                                                             const AppBundleInfo &bundle, const QDateTime &at)
{
    PactedDiagnosticsSnapshot s;
    s.capturedAt = PactedApiErrorLog::formatTimestamp(at);
    s.appVersion = orUnknown(bundle.shortVersion);
    s.build = orUnknown(bundle.version);
    s.osVersion = systemVersion();
    s.deviceModel = deviceModel_();
    s.locale = QLocale::system().name();
    s.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    s.uptimeSeconds = qint64(std::max(0.0, systemUptime().value_or(0)));
    s.processUptimeSeconds = processUptimeSeconds_(at);
    s.memoryFootprintMB = memoryFootprintMB_();
    s.availableDiskMB = availableDiskMB_();
    s.thermalState = QStringLiteral("unknown");
    s.lowPower = false;
    s.apiErrors = log.entries();
    s.apiErrorSummary = log.summary(6, 300);
    s.online = online;
    s.backendHealth = health;
    s.context = sanitizedContext(context, 40, 200);
    return s;
}

QMap<QString, QString> PactedDiagnosticsSnapshot::keyValues() const
{
    QMap<QString, QString> flat;
    flat.insert(QStringLiteral("diag_schema"), schema);
    flat.insert(QStringLiteral("platform"), platform);
    flat.insert(QStringLiteral("uptime_s"), QString::number(uptimeSeconds));
    flat.insert(QStringLiteral("thermal_state"), thermalState);
    flat.insert(QStringLiteral("low_power"), lowPower ? QStringLiteral("true") : QStringLiteral("false"));
    flat.insert(QStringLiteral("api_errors"), apiErrorSummary);
    flat.insert(QStringLiteral("api_error_count"), QString::number(apiErrors.size()));
    if (processUptimeSeconds)
        flat.insert(QStringLiteral("process_uptime_s"), QString::number(*processUptimeSeconds));
    if (memoryFootprintMB)
        flat.insert(QStringLiteral("memory_mb"), QString::number(*memoryFootprintMB));
    if (availableDiskMB)
        flat.insert(QStringLiteral("disk_free_mb"), QString::number(*availableDiskMB));
    if (online)
        flat.insert(QStringLiteral("online"), *online ? QStringLiteral("true") : QStringLiteral("false"));
    if (backendHealth) {
        flat.insert(QStringLiteral("backend_health"), backendHealth->summary());
        if (const auto missing = backendHealth->missingRelations(); !missing.isEmpty())
            flat.insert(QStringLiteral("backend_missing"), missing.join(QLatin1Char(',')));
    }
    for (auto it = context.constBegin(); it != context.constEnd(); ++it)
        if (!flat.contains(it.key()))
            flat.insert(it.key(), it.value());
    return flat;
}

std::optional<QByteArray> PactedDiagnosticsSnapshot::jsonData() const
{
    nlohmann::json errors = nlohmann::json::array();
    for (const auto &e : apiErrors)
        errors.push_back(e.toJson());
    nlohmann::json ctx = nlohmann::json::object();
    for (auto it = context.constBegin(); it != context.constEnd(); ++it)
        ctx[wire::toUtf8(it.key())] = wire::toUtf8(it.value());
    nlohmann::json json = {{"schema", wire::toUtf8(schema)},
                           {"capturedAt", wire::toUtf8(capturedAt)},
                           {"platform", wire::toUtf8(platform)},
                           {"appVersion", wire::toUtf8(appVersion)},
                           {"build", wire::toUtf8(build)},
                           {"osVersion", wire::toUtf8(osVersion)},
                           {"deviceModel", wire::toUtf8(deviceModel)},
                           {"locale", wire::toUtf8(locale)},
                           {"timezone", wire::toUtf8(timezone)},
                           {"uptimeSeconds", uptimeSeconds},
                           {"thermalState", wire::toUtf8(thermalState)},
                           {"lowPower", lowPower},
                           {"apiErrors", std::move(errors)},
                           {"apiErrorSummary", wire::toUtf8(apiErrorSummary)},
                           {"context", std::move(ctx)}};
    if (processUptimeSeconds)
        json["processUptimeSeconds"] = *processUptimeSeconds;
    if (memoryFootprintMB)
        json["memoryFootprintMB"] = *memoryFootprintMB;
    if (availableDiskMB)
        json["availableDiskMB"] = *availableDiskMB;
    if (online)
        json["online"] = *online;
    if (backendHealth)
        json["backendHealth"] = backendHealth->toJson();
    return wire::dump(json);
}

namespace {

bool readStringInto(const nlohmann::json &json, const char *key, QString &out)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return false;
    out = wire::fromUtf8(it->get<std::string>());
    return true;
}

bool readOptionalInteger(const nlohmann::json &json, const char *key, std::optional<qint64> &out)
{
    const auto it = json.find(key);
    if (it == json.end())
        return true;
    out = wire::readInteger(*it);
    return out.has_value();
}

} // namespace

std::optional<PactedDiagnosticsSnapshot> PactedDiagnosticsSnapshot::fromJSON(const QByteArray &bytes)
{
    const auto json = wire::parseBounded(bytes);
    if (!json.is_object())
        return std::nullopt;
    PactedDiagnosticsSnapshot s;
    for (auto [key, field] : {std::pair{"schema", &s.schema}, std::pair{"capturedAt", &s.capturedAt},
                              std::pair{"platform", &s.platform}, std::pair{"appVersion", &s.appVersion},
                              std::pair{"build", &s.build}, std::pair{"osVersion", &s.osVersion},
                              std::pair{"deviceModel", &s.deviceModel}, std::pair{"locale", &s.locale},
                              std::pair{"timezone", &s.timezone}, std::pair{"thermalState", &s.thermalState},
                              std::pair{"apiErrorSummary", &s.apiErrorSummary}})
        if (!readStringInto(json, key, *field))
            return std::nullopt;
    const auto uptime = json.find("uptimeSeconds");
    const auto lowPower = json.find("lowPower");
    const auto errors = json.find("apiErrors");
    const auto ctx = json.find("context");
    if (uptime == json.end() || !wire::readInteger(*uptime) || lowPower == json.end() || !lowPower->is_boolean()
        || errors == json.end() || !errors->is_array() || ctx == json.end() || !ctx->is_object())
        return std::nullopt;
    s.uptimeSeconds = *wire::readInteger(*uptime);
    s.lowPower = lowPower->get<bool>();
    if (!readOptionalInteger(json, "processUptimeSeconds", s.processUptimeSeconds)
        || !readOptionalInteger(json, "memoryFootprintMB", s.memoryFootprintMB)
        || !readOptionalInteger(json, "availableDiskMB", s.availableDiskMB))
        return std::nullopt;
    if (const auto online = json.find("online"); online != json.end()) {
        if (!online->is_boolean())
            return std::nullopt;
        s.online = online->get<bool>();
    }
    for (const auto &e : *errors) {
        auto entry = PactedApiErrorEntry::fromJson(e);
        if (!entry)
            return std::nullopt;
        s.apiErrors.append(*entry);
    }
    if (const auto health = json.find("backendHealth"); health != json.end()) {
        s.backendHealth = PactedBackendHealthReport::fromJson(*health);
        if (!s.backendHealth)
            return std::nullopt;
    }
    for (auto it = ctx->begin(); it != ctx->end(); ++it) {
        if (!it.value().is_string())
            return std::nullopt;
        s.context.insert(wire::fromUtf8(it.key()), wire::fromUtf8(it.value().get<std::string>()));
    }
    return s;
}

} // namespace pacted
