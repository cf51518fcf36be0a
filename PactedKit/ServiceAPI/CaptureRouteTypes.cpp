#include "PactedKit/ServiceAPI/CaptureRouteTypes.h"

namespace pacted {

namespace {

using nlohmann::json;

std::string u8(const QString &s) { return wire::toUtf8(s); }

// Strict optional reads: missing or null is absent; another type fails.
bool strictString(const json &o, const char *key, std::optional<QString> &out)
{
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return true;
    if (!it->is_string())
        return false;
    out = wire::fromUtf8(it->get<std::string>());
    return true;
}

std::optional<QStringList> stringList(const json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const auto &e : value) {
        if (!e.is_string())
            return std::nullopt;
        list.append(wire::fromUtf8(e.get<std::string>()));
    }
    return list;
}

std::optional<QString> lenientString(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return wire::fromUtf8(it->get<std::string>());
}

json stringArray(const QStringList &list)
{
    json a = json::array();
    for (const auto &s : list)
        a.push_back(u8(s));
    return a;
}

} // namespace

QString rawValue(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::task: return QStringLiteral("task");
    case CaptureKind::event: return QStringLiteral("event");
    case CaptureKind::note: return QStringLiteral("note");
    }
    return {};
}

QString rawValue(CapturePriority priority)
{
    switch (priority) {
    case CapturePriority::none: return QStringLiteral("none");
    case CapturePriority::medium: return QStringLiteral("medium");
    case CapturePriority::high: return QStringLiteral("high");
    case CapturePriority::critical: return QStringLiteral("critical");
    }
    return {};
}

std::optional<CaptureKind> captureKindFromRaw(const QString &raw)
{
    for (auto k : {CaptureKind::task, CaptureKind::event, CaptureKind::note})
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

std::optional<CapturePriority> capturePriorityFromRaw(const QString &raw)
{
    for (auto p : {CapturePriority::none, CapturePriority::medium, CapturePriority::high, CapturePriority::critical})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

Decoded<CaptureRoute> CaptureRoute::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    CaptureRoute r;
    auto required = [&](const char *key) -> const json * {
        auto it = o.find(key);
        return (it == o.end() || it->is_null()) ? nullptr : &*it;
    };
    const json *kind = required("kind");
    if (!kind || !kind->is_string())
        return decodingFailure(QStringLiteral("kind missing or not text"), QStringLiteral("kind"));
    auto k = captureKindFromRaw(wire::fromUtf8(kind->get<std::string>()));
    if (!k)
        return decodingFailure(QStringLiteral("unknown kind"), QStringLiteral("kind"));
    r.kind = *k;
    for (auto [key, member] : {std::pair{"title", &CaptureRoute::title}, std::pair{"area", &CaptureRoute::area}}) {
        const json *v = required(key);
        if (!v || !v->is_string())
            return decodingFailure(QStringLiteral("missing or not text"), QString::fromLatin1(key));
        r.*member = wire::fromUtf8(v->get<std::string>());
    }
    const json *priority = required("priority");
    if (!priority || !priority->is_string())
        return decodingFailure(QStringLiteral("priority missing or not text"), QStringLiteral("priority"));
    auto p = capturePriorityFromRaw(wire::fromUtf8(priority->get<std::string>()));
    if (!p)
        return decodingFailure(QStringLiteral("unknown priority"), QStringLiteral("priority"));
    r.priority = *p;
    const json *confidence = required("confidence");
    if (!confidence || !confidence->is_number())
        return decodingFailure(QStringLiteral("confidence missing or not a number"), QStringLiteral("confidence"));
    r.confidence = confidence->get<double>();
    for (auto [key, member] : {std::pair{"date", &CaptureRoute::date}, std::pair{"start", &CaptureRoute::start},
                               std::pair{"end", &CaptureRoute::end}, std::pair{"location", &CaptureRoute::location},
                               std::pair{"due", &CaptureRoute::due}, std::pair{"body", &CaptureRoute::body}}) {
        if (!strictString(o, key, r.*member))
            return decodingFailure(QStringLiteral("not text"), QString::fromLatin1(key));
    }
    if (auto it = o.find("tags"); it != o.end() && !it->is_null()) {
        r.tags = stringList(*it);
        if (!r.tags)
            return decodingFailure(QStringLiteral("not a list of texts"), QStringLiteral("tags"));
    }
    return r;
}

json CaptureRoute::toJson() const
{
    json o = json::object();
    o["kind"] = u8(rawValue(kind));
    o["title"] = u8(title);
    auto put = [&](const char *key, const std::optional<QString> &v) {
        if (v)
            o[key] = u8(*v);
    };
    put("date", date);
    put("start", start);
    put("end", end);
    put("location", location);
    o["area"] = u8(area);
    o["priority"] = u8(rawValue(priority));
    put("due", due);
    put("body", body);
    if (tags)
        o["tags"] = stringArray(*tags);
    o["confidence"] = wire::encodeDouble(confidence);
    return o;
}

Decoded<CaptureRoutePartial> CaptureRoutePartial::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    CaptureRoutePartial p;
    if (auto k = lenientString(o, "kind"))
        p.kind = captureKindFromRaw(*k);
    if (auto it = o.find("confidence"); it != o.end() && it->is_number())
        p.confidence = it->get<double>();
    p.title = lenientString(o, "title");
    p.area = lenientString(o, "area");
    if (auto pr = lenientString(o, "priority"))
        p.priority = capturePriorityFromRaw(*pr);
    p.date = lenientString(o, "date");
    p.start = lenientString(o, "start");
    p.end = lenientString(o, "end");
    p.location = lenientString(o, "location");
    p.due = lenientString(o, "due");
    p.body = lenientString(o, "body");
    if (auto it = o.find("tags"); it != o.end())
        p.tags = stringList(*it);
    p.calendar = lenientString(o, "calendar");
    return p;
}

json CaptureCalendarHint::toJson() const
{
    json o = {{"id", u8(id)}};
    if (name)
        o["name"] = u8(*name);
    if (description)
        o["description"] = u8(*description);
    return o;
}

Decoded<CaptureRouteLines::PartialLine> CaptureRouteLines::PartialLine::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    PartialLine line;
    auto it = o.find("partial");
    if (it == o.end() || it->is_null())
        return line;
    auto partial = CaptureRoutePartial::fromJson(*it);
    if (!partial)
        return tl::unexpected(partial.error().prefixed(QStringLiteral("partial")));
    line.partial = *partial;
    return line;
}

Decoded<CaptureRouteLines::DoneLine> CaptureRouteLines::DoneLine::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    DoneLine line;
    if (auto it = o.find("done"); it != o.end() && !it->is_null()) {
        if (!it->is_boolean())
            return decodingFailure(QStringLiteral("not a Boolean"), QStringLiteral("done"));
        line.done = it->get<bool>();
    }
    if (auto it = o.find("route"); it != o.end() && !it->is_null()) {
        auto route = CaptureRoute::fromJson(*it);
        if (!route)
            return tl::unexpected(route.error().prefixed(QStringLiteral("route")));
        line.route = *route;
    }
    if (!strictString(o, "calendar", line.calendar))
        return decodingFailure(QStringLiteral("not text"), QStringLiteral("calendar"));
    return line;
}

Decoded<CaptureRouteLines::RouteResponse> CaptureRouteLines::RouteResponse::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    auto it = o.find("route");
    if (it == o.end() || it->is_null())
        return decodingFailure(QStringLiteral("keyNotFound"), QStringLiteral("route"));
    auto route = CaptureRoute::fromJson(*it);
    if (!route)
        return tl::unexpected(route.error().prefixed(QStringLiteral("route")));
    RouteResponse r{*route, std::nullopt, std::nullopt};
    if (!strictString(o, "prompt_variant", r.promptVariant))
        return decodingFailure(QStringLiteral("not text"), QStringLiteral("prompt_variant"));
    if (!strictString(o, "calendar", r.calendar))
        return decodingFailure(QStringLiteral("not text"), QStringLiteral("calendar"));
    return r;
}

json CaptureRouteQuestion::body(bool streamed) const
{
    json o = json::object();
    o["text"] = u8(text);
    o["today"] = u8(today);
    o["timezone"] = u8(timezone);
    o["areas"] = stringArray(areas);
    json hints = json::array();
    for (const auto &h : areaContext)
        hints.push_back(h.toJson());
    o["areaContext"] = hints;
    if (kind)
        o["kind"] = u8(rawValue(*kind));
    if (streamed)
        o["stream"] = true;
    o["smartCalendar"] = smartCalendar;
    json calendarList = json::array();
    for (const auto &c : calendars)
        calendarList.push_back(c.toJson());
    o["calendars"] = calendarList;
    return o;
}

} // namespace pacted
