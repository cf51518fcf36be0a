#include "PactedKit/Telemetry/BugReport.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

namespace {

constexpr const char *kSources[] = {"ios", "mac", "web"};
constexpr const char *kTriggers[] = {"shake", "settings", "floating", "screenshot", "other", "sidebar"};
constexpr const char *kCategories[] = {"wrong_data", "sync", "frozen", "layout", "ai_result", "other"};
constexpr const char *kCategoryTitles[] = {"Wrong data", "Sync", "Frozen", "Layout", "AI result", "Other"};
constexpr const char *kAttachmentKinds[] = {"screenshot", "image", "video"};

template <class E, std::size_t N>
std::optional<E> fromRaw(const char *const (&names)[N], const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string text = value.get<std::string>();
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i])
            return E(i);
    return std::nullopt;
}

// Reads required and optional keys, remembering the first failure.
struct Reader {
    const nlohmann::json &object;
    bool ok = true;

    const nlohmann::json *find(const char *key, bool required)
    {
        const auto it = object.find(key);
        if (it == object.end()) {
            ok = ok && !required;
            return nullptr;
        }
        return &*it;
    }
    QString text(const char *key)
    {
        const auto *v = find(key, true);
        if (!v || !v->is_string()) {
            ok = false;
            return {};
        }
        return wire::fromUtf8(v->get<std::string>());
    }
    std::optional<QString> optionalText(const char *key)
    {
        const auto *v = find(key, false);
        if (!v)
            return std::nullopt;
        if (!v->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return wire::fromUtf8(v->get<std::string>());
    }
    qint64 integer(const char *key)
    {
        const auto *v = find(key, true);
        if (!v || !v->is_number_integer()) {
            ok = false;
            return 0;
        }
        return v->get<qint64>();
    }
    template <class Map, class Check, class Get>
    Map map(const char *key, Check check, Get get)
    {
        Map out;
        const auto *v = find(key, true);
        if (!v || !v->is_object()) {
            ok = false;
            return out;
        }
        for (auto it = v->begin(); it != v->end(); ++it) {
            if (!check(it.value())) {
                ok = false;
                return out;
            }
            out.insert(wire::fromUtf8(it.key()), get(it.value()));
        }
        return out;
    }
};

nlohmann::json boolMap(const QMap<QString, bool> &map)
{
    nlohmann::json out = nlohmann::json::object();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out[wire::toUtf8(it.key())] = it.value();
    return out;
}

QMap<QString, bool> readBoolMap(Reader &r, const char *key)
{
    return r.map<QMap<QString, bool>>(key, [](const nlohmann::json &v) { return v.is_boolean(); },
                                      [](const nlohmann::json &v) { return v.get<bool>(); });
}

} // namespace

QString rawValue(BugReportSource value) { return QString::fromLatin1(kSources[int(value)]); }
QString rawValue(BugReportTrigger value) { return QString::fromLatin1(kTriggers[int(value)]); }
QString rawValue(BugReportCategory value) { return QString::fromLatin1(kCategories[int(value)]); }
QString rawValue(BugReportAttachmentKind value) { return QString::fromLatin1(kAttachmentKinds[int(value)]); }
QString title(BugReportCategory category) { return QString::fromLatin1(kCategoryTitles[int(category)]); }

const QList<BugReportCategory> &allBugReportCategories()
{
    static const QList<BugReportCategory> all{BugReportCategory::wrongData, BugReportCategory::sync,
                                              BugReportCategory::frozen,    BugReportCategory::layout,
                                              BugReportCategory::aiResult,  BugReportCategory::other};
    return all;
}

nlohmann::json BugReportRequest::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    json["clientReportId"] = wire::toUtf8(clientReportId);
    json["source"] = wire::toUtf8(rawValue(source));
    json["trigger"] = wire::toUtf8(rawValue(trigger));
    json["category"] = wire::toUtf8(rawValue(category));
    json["body"] = wire::toUtf8(body);
    for (auto [key, field] : {std::pair{"expected", &expected}, std::pair{"contextSurface", &contextSurface},
                              std::pair{"contextAction", &contextAction}, std::pair{"appVersion", &appVersion},
                              std::pair{"build", &build}, std::pair{"osVersion", &osVersion},
                              std::pair{"deviceModel", &deviceModel}, std::pair{"locale", &locale},
                              std::pair{"timezone", &timezone}, std::pair{"network", &network}})
        if (*field)
            json[key] = wire::toUtf8(**field);
    json["includeDiagnostics"] = includeDiagnostics;
    if (diagnostics) {
        nlohmann::json crumbs = nlohmann::json::array();
        for (const auto &b : diagnostics->breadcrumbs)
            crumbs.push_back({{"name", wire::toUtf8(b.name)}, {"ts", wire::toUtf8(b.ts)}});
        nlohmann::json tabs = nlohmann::json::array();
        for (const QString &t : diagnostics->tabs)
            tabs.push_back(wire::toUtf8(t));
        json["diagnostics"] = {{"schema", wire::toUtf8(diagnostics->schema)},
                               {"breadcrumbs", std::move(crumbs)},
                               {"flags", boolMap(diagnostics->flags)},
                               {"tabs", std::move(tabs)},
                               {"modules", boolMap(diagnostics->modules)},
                               {"pendingWrites", diagnostics->pendingWrites},
                               {"configHash", wire::toUtf8(diagnostics->configHash)}};
    }
    nlohmann::json metaJson = nlohmann::json::object();
    for (auto it = meta.constBegin(); it != meta.constEnd(); ++it)
        metaJson[wire::toUtf8(it.key())] = wire::toUtf8(it.value());
    json["meta"] = std::move(metaJson);
    if (attachments) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto &a : *attachments)
            list.push_back({{"kind", wire::toUtf8(rawValue(a.kind))},
                            {"storagePath", wire::toUtf8(a.storagePath)},
                            {"mime", wire::toUtf8(a.mime)},
                            {"bytes", a.bytes}});
        json["attachments"] = std::move(list);
    }
    return json;
}

std::optional<BugReportRequest> BugReportRequest::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    Reader r{json};
    BugReportRequest q;
    q.clientReportId = r.text("clientReportId");
    const auto *source = r.find("source", true);
    const auto *trigger = r.find("trigger", true);
    const auto *category = r.find("category", true);
    const auto s = source ? fromRaw<BugReportSource>(kSources, *source) : std::nullopt;
    const auto t = trigger ? fromRaw<BugReportTrigger>(kTriggers, *trigger) : std::nullopt;
    const auto c = category ? fromRaw<BugReportCategory>(kCategories, *category) : std::nullopt;
    if (!s || !t || !c)
        return std::nullopt;
    q.source = *s;
    q.trigger = *t;
    q.category = *c;
    q.body = r.text("body");
    q.expected = r.optionalText("expected");
    q.contextSurface = r.optionalText("contextSurface");
    q.contextAction = r.optionalText("contextAction");
    q.appVersion = r.optionalText("appVersion");
    q.build = r.optionalText("build");
    q.osVersion = r.optionalText("osVersion");
    q.deviceModel = r.optionalText("deviceModel");
    q.locale = r.optionalText("locale");
    q.timezone = r.optionalText("timezone");
    q.network = r.optionalText("network");
    const auto *include = r.find("includeDiagnostics", true);
    if (!include || !include->is_boolean())
        return std::nullopt;
    q.includeDiagnostics = include->get<bool>();
    q.meta = r.map<QMap<QString, QString>>("meta", [](const nlohmann::json &v) { return v.is_string(); },
                                             [](const nlohmann::json &v) { return wire::fromUtf8(v.get<std::string>()); });
    if (const auto *d = r.find("diagnostics", false)) {
        if (!d->is_object())
            return std::nullopt;
        Reader dr{*d};
        BugReportDiagnostics diag;
        diag.schema = dr.text("schema");
        diag.flags = readBoolMap(dr, "flags");
        diag.modules = readBoolMap(dr, "modules");
        diag.pendingWrites = dr.integer("pendingWrites");
        diag.configHash = dr.text("configHash");
        const auto *crumbs = dr.find("breadcrumbs", true);
        const auto *tabs = dr.find("tabs", true);
        if (!dr.ok || !crumbs || !crumbs->is_array() || !tabs || !tabs->is_array())
            return std::nullopt;
        for (const auto &b : *crumbs) {
            if (!b.is_object())
                return std::nullopt;
            Reader br{b};
            BugReportBreadcrumb crumb{br.text("name"), br.text("ts")};
            if (!br.ok)
                return std::nullopt;
            diag.breadcrumbs.append(crumb);
        }
        for (const auto &tab : *tabs) {
            if (!tab.is_string())
                return std::nullopt;
            diag.tabs.append(wire::fromUtf8(tab.get<std::string>()));
        }
        q.diagnostics = diag;
    }
    if (const auto *list = r.find("attachments", false)) {
        if (!list->is_array())
            return std::nullopt;
        QList<BugReportAttachment> attachments;
        for (const auto &a : *list) {
            if (!a.is_object())
                return std::nullopt;
            Reader ar{a};
            const auto *kind = ar.find("kind", true);
            const auto k = kind ? fromRaw<BugReportAttachmentKind>(kAttachmentKinds, *kind) : std::nullopt;
            BugReportAttachment attachment;
            attachment.storagePath = ar.text("storagePath");
            attachment.mime = ar.text("mime");
            attachment.bytes = ar.integer("bytes");
            if (!k || !ar.ok)
                return std::nullopt;
            attachment.kind = *k;
            attachments.append(attachment);
        }
        q.attachments = attachments;
    }
    if (!r.ok)
        return std::nullopt;
    return q;
}

bool BugReportPath::isOwned(const QString &storagePath, const QUuid &userID)
{
    return storagePath.startsWith(userID.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('/'));
}

} // namespace pacted
