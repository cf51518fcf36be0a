#pragma once

// A crash in its two forms: the plain crash text a fatal path writes into
// "pending.crash" (the preface of key=value lines kept ahead of time, then
// "--- crash ---", then "--- frames ---"), and the structured record the crash
// reporter keeps, stores as "last-crash.json" and hands to feedback reports.

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace pacted {

struct MacCrashRecord {
    enum class Kind { signal, uncaughtException, osReport };
    static constexpr const char *schemaTag = "pacted.maccrash/1";

    QString schema = QString::fromLatin1(schemaTag);
    Kind kind = Kind::signal;
    QString name;
    std::optional<qint32> signalNumber;
    QString occurredAt; // ISO 8601, whole seconds, "Z"
    QString appVersion;
    QString build;
    QString osVersion;
    QString deviceModel;
    std::optional<qint32> processID;
    std::optional<qint64> processUptimeSeconds;
    std::optional<QString> terminationReason;
    QStringList frames;
    QMap<QString, QString> context;
    std::optional<QString> apiErrorSummary;
    std::optional<QString> backendSummary;

    static std::optional<MacCrashRecord> parse(const QString &text);
    QString summaryLine() const;
    bool isRecent(const QDateTime &now) const;

    nlohmann::json toJson() const;
    static std::optional<MacCrashRecord> fromJson(const nlohmann::json &json);

    static QString formatTimestamp(const QDateTime &at);
    static std::optional<QDateTime> parseTimestamp(const QString &text);

    friend bool operator==(const MacCrashRecord &, const MacCrashRecord &) = default;
};

QString rawValue(MacCrashRecord::Kind kind);
std::optional<MacCrashRecord::Kind> crashKindFromRaw(const QString &raw);

// The first `limit` characters with line breaks and control characters as spaces.
QString singleLine(const QString &text, int limit);
// The first `limit` characters, keeping only ASCII letters, digits and "_".
QString keySafe(const QString &text, int limit);

} // namespace pacted
