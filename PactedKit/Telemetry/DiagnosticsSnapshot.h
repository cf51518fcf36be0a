#pragma once

// A picture of the device, the process and the recent service failures, taken
// when a person sends feedback: a JSON document ("pacted.diagsnap/1") and a
// flat form of short keys the feedback reporter merges into its report.
// Capturing never fails; a value the system will not give is absent or "unknown".
//
// Linux sources: process start from /proc/self/stat and /proc/stat, resident
// memory from /proc/self/status, free disk of the home volume from QStorageInfo,
// the machine model from /sys/class/dmi/id/product_name; no thermal state
// ("unknown") and no low-power mode (false).

#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "PactedKit/Telemetry/BackendHealth.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

namespace pacted {

// The installation's own version values ("CFBundleShortVersionString" and
// "CFBundleVersion" of the snapshot's contract).
struct AppBundleInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> version;
    static AppBundleInfo current();
};

struct PactedDiagnosticsSnapshot {
    static constexpr const char *currentSchema = "pacted.diagsnap/1";
    static constexpr const char *platformName = "macos"; // the service's wire value for this client family

    QString schema = QString::fromLatin1(currentSchema);
    QString capturedAt;
    QString platform = QString::fromLatin1(platformName);
    QString appVersion;
    QString build;
    QString osVersion;
    QString deviceModel;
    QString locale;
    QString timezone;
    qint64 uptimeSeconds = 0;
    std::optional<qint64> processUptimeSeconds;
    std::optional<qint64> memoryFootprintMB;
    std::optional<qint64> availableDiskMB;
    QString thermalState;
    bool lowPower = false;
    std::optional<bool> online;
    QList<PactedApiErrorEntry> apiErrors;
    QString apiErrorSummary;
    std::optional<PactedBackendHealthReport> backendHealth;
    QMap<QString, QString> context;

    static PactedDiagnosticsSnapshot capture(const PactedApiErrorLog &log,
                                             const std::optional<PactedBackendHealthReport> &health,
                                             std::optional<bool> online, const QMap<QString, QString> &context,
                                             const AppBundleInfo &bundle, const QDateTime &at);

    QMap<QString, QString> keyValues() const;
    std::optional<QByteArray> jsonData() const;
    static std::optional<PactedDiagnosticsSnapshot> fromJSON(const QByteArray &bytes);

    // The parts of a capture, from the system.
    static std::optional<qint64> processUptimeSeconds_(const QDateTime &at);
    static std::optional<qint64> memoryFootprintMB_();
    static std::optional<qint64> availableDiskMB_();
    static QString deviceModel_();
    static QMap<QString, QString> sanitizedContext(const QMap<QString, QString> &context, int maxKeys,
                                                   int maxValueLength);

    friend bool operator==(const PactedDiagnosticsSnapshot &, const PactedDiagnosticsSnapshot &) = default;
};

} // namespace pacted
