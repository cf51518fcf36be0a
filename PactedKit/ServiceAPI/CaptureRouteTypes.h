#pragma once

#include "PactedKit/Records/AreaDef.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace pacted {

enum class CaptureKind { task, event, note };
enum class CapturePriority { none, medium, high, critical };

QString rawValue(CaptureKind kind);
QString rawValue(CapturePriority priority);
std::optional<CaptureKind> captureKindFromRaw(const QString &raw);
std::optional<CapturePriority> capturePriorityFromRaw(const QString &raw);

// The routed reading of one capture line.
struct CaptureRoute {
    CaptureKind kind = CaptureKind::note;
    QString title;
    std::optional<QString> date;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<QString> location;
    QString area;
    CapturePriority priority = CapturePriority::none;
    std::optional<QString> due;
    std::optional<QString> body;
    std::optional<QStringList> tags;
    double confidence = 0;

    // Strict: required keys present, every present value of its type.
    static Decoded<CaptureRoute> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const CaptureRoute &) const = default;
};

// A provisional reading: every field optional, read field by field; a value of
// the wrong type leaves only that field absent.
struct CaptureRoutePartial {
    std::optional<CaptureKind> kind;
    std::optional<double> confidence;
    std::optional<QString> title;
    std::optional<QString> area;
    std::optional<CapturePriority> priority;
    std::optional<QString> date;
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<QString> location;
    std::optional<QString> due;
    std::optional<QString> body;
    std::optional<QStringList> tags;
    std::optional<QString> calendar;

    // Fails only when the value is not an object.
    static Decoded<CaptureRoutePartial> fromJson(const nlohmann::json &json);
    bool operator==(const CaptureRoutePartial &) const = default;
};

// A calendar offered to the capture router.
struct CaptureCalendarHint {
    QString id;
    std::optional<QString> name;
    std::optional<QString> description;
    nlohmann::json toJson() const;
    bool operator==(const CaptureCalendarHint &) const = default;
};

// What the capture route calls return.
struct CaptureRouteResult {
    CaptureRoute route;
    std::optional<QString> promptVariant;
    std::optional<QString> calendar;
    bool operator==(const CaptureRouteResult &) const = default;
};

// The lines and the whole body the capture route answers with.
struct CaptureRouteLines {
    struct PartialLine {
        std::optional<CaptureRoutePartial> partial;
        static Decoded<PartialLine> fromJson(const nlohmann::json &json);
    };
    struct DoneLine {
        std::optional<bool> done;
        std::optional<CaptureRoute> route;
        std::optional<QString> calendar;
        static Decoded<DoneLine> fromJson(const nlohmann::json &json);
    };
    struct RouteResponse {
        CaptureRoute route;
        std::optional<QString> promptVariant;
        std::optional<QString> calendar;
        static Decoded<RouteResponse> fromJson(const nlohmann::json &json);
    };
};

// The question put to the capture route, streamed or whole.
struct CaptureRouteQuestion {
    QString text;
    QString today;
    QString timezone;
    QStringList areas;
    std::vector<AreaRoutingHint> areaContext;
    std::optional<CaptureKind> kind;
    std::vector<CaptureCalendarHint> calendars;
    bool smartCalendar = false;

    // The capture router body; "stream": true only in the streamed form.
    nlohmann::json body(bool streamed) const;
};

} // namespace pacted
