#pragma once

// Priority sessions (calendar blocks set aside for a Top 3 priority), the
// references by which other records name them, and the commands that ask the
// service to add, move, remove or undo one. Every record is read by a strict
// decoder and built by a throwing constructor applying the same rules.

#include "PactedKit/Today/TodayJson.h"

#include <variant>

namespace pacted {

enum class TodaySessionState { suggested, adding, onCalendar, removing, unscheduled, done, retired };
enum class TodaySessionProvider { pacted, google, apple };
enum class TodaySessionCommandKind { add, move, remove, undo };

QString rawValue(TodaySessionState state);
QString rawValue(TodaySessionProvider provider);
QString rawValue(TodaySessionCommandKind kind);
std::optional<TodaySessionState> todaySessionState(const QString &raw);
std::optional<TodaySessionProvider> todaySessionProvider(const QString &raw);
std::optional<TodaySessionCommandKind> todaySessionCommandKind(const QString &raw);

// An arbitrary JSON value carried inside a Today record. Numbers are doubles.
struct TodayJSONValue
{
    using Array = std::vector<TodayJSONValue>;
    using Object = std::map<QString, TodayJSONValue>;
    struct Null
    {
        bool operator==(const Null &) const = default;
    };
    std::variant<bool, double, QString, Array, Object, Null> value = Null{};

    bool operator==(const TodayJSONValue &other) const;

    static TodayJSONValue decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodaySessionRef
{
    QString id;

    bool operator==(const TodaySessionRef &) const = default;

    static TodaySessionRef decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

// The way code creates a session reference.
TodaySessionRef requireNonEmptyID(const QString &id);

struct TodayEventFingerprint
{
    QString date;
    QString startUtc;
    QString endUtc;
    std::optional<QString> updatedExternal;

    bool operator==(const TodayEventFingerprint &) const = default;

    static TodayEventFingerprint make(QString date, QString startUtc, QString endUtc,
                                      std::optional<QString> updatedExternal);
    static TodayEventFingerprint decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct PrioritySession
{
    QString id;
    QString leadTaskId;
    std::optional<QString> memberTaskId;
    QString name;
    qint64 minutes = 0;
    TodaySessionState state = TodaySessionState::suggested;
    QString startUtc;
    QString endUtc;
    QString timezone;
    QString eventId;
    std::optional<TodaySessionProvider> provider;
    std::optional<TodayEventFingerprint> eventFingerprint;
    qint64 revision = 0;

    bool operator==(const PrioritySession &) const = default;

    // Applies the field rules in field order; throws TodayCodingError.
    static PrioritySession make(QString id, QString leadTaskId, std::optional<QString> memberTaskId,
                                QString name, qint64 minutes, TodaySessionState state,
                                QString startUtc, QString endUtc, QString timezone, QString eventId,
                                std::optional<TodaySessionProvider> provider,
                                std::optional<TodayEventFingerprint> eventFingerprint,
                                qint64 revision);
    static PrioritySession decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct PrioritySessionCommand
{
    QString id;
    TodaySessionCommandKind kind = TodaySessionCommandKind::add;
    TodaySessionRef sessionRef;
    qint64 expectedSessionRevision = 0;
    std::optional<QString> startUtc;
    std::optional<QString> endUtc;
    std::optional<QString> timezone;
    std::optional<TodayJSONValue> result;

    bool operator==(const PrioritySessionCommand &) const = default;

    static PrioritySessionCommand make(QString id, TodaySessionCommandKind kind,
                                       TodaySessionRef sessionRef, qint64 expectedSessionRevision,
                                       std::optional<QString> startUtc, std::optional<QString> endUtc,
                                       std::optional<QString> timezone,
                                       std::optional<TodayJSONValue> result = std::nullopt);
    static PrioritySessionCommand decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

} // namespace pacted
