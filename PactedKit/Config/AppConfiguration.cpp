#include "PactedKit/Config/AppConfiguration.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>

#include <cmath>
#include <limits>

namespace pacted {

namespace {

template <typename E>
std::optional<E> fromRawIn(const QList<E> &all, const QString &raw)
{
    for (E e : all) {
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

std::optional<qint64> wholeInt64(double d)
{
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

QList<ModuleGate> gatesForVersion(qint64 version)
{
    if (version == 1)
        return {ModuleGate::body, ModuleGate::calendar, ModuleGate::notes, ModuleGate::tasks};
    return allModuleGates();
}

} // namespace

QList<AppModule> allAppModules()
{
    return {AppModule::today, AppModule::notes, AppModule::tasks, AppModule::body,
            AppModule::calendar, AppModule::settings, AppModule::capture};
}

QString rawValue(AppModule m)
{
    switch (m) {
    case AppModule::today: return QStringLiteral("today");
    case AppModule::notes: return QStringLiteral("notes");
    case AppModule::tasks: return QStringLiteral("tasks");
    case AppModule::body: return QStringLiteral("body");
    case AppModule::calendar: return QStringLiteral("calendar");
    case AppModule::settings: return QStringLiteral("settings");
    case AppModule::capture: return QStringLiteral("capture");
    }
    return {};
}

std::optional<AppModule> appModuleFromRaw(const QString &raw) { return fromRawIn(allAppModules(), raw); }

QList<ModuleGate> allModuleGates()
{
    return {ModuleGate::body, ModuleGate::calendar, ModuleGate::notes, ModuleGate::tasks, ModuleGate::habits,
            ModuleGate::windDown};
}

QString rawValue(ModuleGate g)
{
    switch (g) {
    case ModuleGate::body: return QStringLiteral("body");
    case ModuleGate::calendar: return QStringLiteral("calendar");
    case ModuleGate::notes: return QStringLiteral("notes");
    case ModuleGate::tasks: return QStringLiteral("tasks");
    case ModuleGate::habits: return QStringLiteral("habits");
    case ModuleGate::windDown: return QStringLiteral("windDown");
    }
    return {};
}

std::optional<ModuleGate> moduleGateFromRaw(const QString &raw) { return fromRawIn(allModuleGates(), raw); }

bool isEnabled(ModuleGate gate, const std::map<QString, bool> &modules)
{
    auto it = modules.find(rawValue(gate));
    return it == modules.end() ? true : it->second;
}

QList<AreaKey> allAreaKeys()
{
    return {AreaKey::bodyHealth, AreaKey::careerCraft, AreaKey::wealthMoney, AreaKey::relationships,
            AreaKey::contribution, AreaKey::growthMind, AreaKey::schoolStudy};
}

QString rawValue(AreaKey a)
{
    switch (a) {
    case AreaKey::bodyHealth: return QStringLiteral("body_health");
    case AreaKey::careerCraft: return QStringLiteral("career_craft");
    case AreaKey::wealthMoney: return QStringLiteral("wealth_money");
    case AreaKey::relationships: return QStringLiteral("relationships");
    case AreaKey::contribution: return QStringLiteral("contribution");
    case AreaKey::growthMind: return QStringLiteral("growth_mind");
    case AreaKey::schoolStudy: return QStringLiteral("school_study");
    }
    return {};
}

std::optional<AreaKey> areaKeyFromRaw(const QString &raw) { return fromRawIn(allAreaKeys(), raw); }

QString rawValue(AppConfiguration::Source s)
{
    using S = AppConfiguration::Source;
    switch (s) {
    case S::legacyDefault: return QStringLiteral("legacyDefault");
    case S::onboardingRecommended: return QStringLiteral("onboardingRecommended");
    case S::userCustomized: return QStringLiteral("userCustomized");
    case S::skippedMinimal: return QStringLiteral("skippedMinimal");
    case S::minimalInferred: return QStringLiteral("minimalInferred");
    }
    return {};
}

std::optional<AppConfiguration::Source> appConfigurationSourceFromRaw(const QString &raw)
{
    using S = AppConfiguration::Source;
    return fromRawIn(QList<S>{S::legacyDefault, S::onboardingRecommended, S::userCustomized, S::skippedMinimal,
                              S::minimalInferred},
                     raw);
}

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!re.match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text.toUpper(), Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d.toUTC();
}

QString formatInternetDateTimeUTC(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

const QSet<QString> &AppConfiguration::retiredTabNames()
{
    static const QSet<QString> names{QStringLiteral("goals"), QStringLiteral("workplace")};
    return names;
}

bool AppConfiguration::isValidTabBar(const QList<AppModule> &tabs)
{
    if (tabs.size() != 5)
        return false;
    if (QSet<AppModule>(tabs.begin(), tabs.end()).size() != 5)
        return false;
    auto middle = [](AppModule m) {
        return m == AppModule::notes || m == AppModule::tasks || m == AppModule::body || m == AppModule::calendar;
    };
    return tabs[0] == AppModule::today && tabs[2] == AppModule::capture && middle(tabs[1]) && middle(tabs[3])
        && (middle(tabs[4]) || tabs[4] == AppModule::settings);
}

std::optional<AppConfiguration> AppConfiguration::fromJsonObject(const JSONObject &object)
{
    if (object.empty())
        return std::nullopt;
    auto member = [&](const char *key) -> const JSONValue * {
        auto it = object.find(QString::fromLatin1(key));
        return it == object.end() ? nullptr : &it->second;
    };
    AppConfiguration c;
    const JSONValue *version = member("version");
    if (!version || !version->isNumber())
        return std::nullopt;
    const auto v = wholeInt64(version->number());
    if (!v || (*v != 1 && *v != 2))
        return std::nullopt;
    c.version = *v;

    const JSONValue *tabs = member("tabs");
    if (!tabs || !tabs->isArray() || tabs->array().size() != 5)
        return std::nullopt;
    for (const JSONValue &t : tabs->array()) {
        if (!t.isString() || retiredTabNames().contains(t.string()))
            return std::nullopt;
        const auto m = appModuleFromRaw(t.string());
        if (!m)
            return std::nullopt;
        c.tabs.append(*m);
    }
    if (!isValidTabBar(c.tabs))
        return std::nullopt;

    const JSONValue *modules = member("modules");
    if (!modules || !modules->isObject())
        return std::nullopt;
    for (ModuleGate gate : gatesForVersion(c.version)) {
        auto it = modules->object().find(rawValue(gate));
        if (it == modules->object().end() || !it->second.isBool())
            return std::nullopt;
        c.modules[rawValue(gate)] = it->second.boolValue();
    }

    const JSONValue *source = member("source");
    if (!source || !source->isString())
        return std::nullopt;
    const auto s = appConfigurationSourceFromRaw(source->string());
    if (!s)
        return std::nullopt;
    c.source = *s;

    if (const JSONValue *rec = member("rec_version"); rec && rec->isNumber()) {
        const auto r = wholeInt64(rec->number());
        if (!r)
            return std::nullopt;
        c.recVersion = *r;
    }

    if (const JSONValue *rationale = member("rationale"); rationale && rationale->isArray()) {
        for (const JSONValue &e : rationale->array()) {
            if (!e.isObject())
                continue;
            const auto key = e["key"];
            if (!key.isString())
                continue;
            RationaleEntry entry;
            entry.key = key.string();
            if (e["tab"].isString())
                entry.tab = e["tab"].string();
            if (e["module"].isString())
                entry.module = e["module"].string();
            c.rationale.append(entry);
        }
    }

    if (const JSONValue *updated = member("updated_at"); updated && updated->isString())
        c.updatedAt = parseInternetDateTime(updated->string());
    return c;
}

JSONObject AppConfiguration::jsonObject() const
{
    JSONObject o;
    o[QStringLiteral("version")] = JSONValue(static_cast<double>(version));
    JSONArray tabArray;
    for (AppModule m : tabs)
        tabArray.emplace_back(rawValue(m));
    o[QStringLiteral("tabs")] = JSONValue(tabArray);
    JSONObject mods;
    for (const auto &[k, v] : modules)
        mods[k] = JSONValue(v);
    o[QStringLiteral("modules")] = JSONValue(mods);
    o[QStringLiteral("source")] = JSONValue(rawValue(source));
    if (recVersion)
        o[QStringLiteral("rec_version")] = JSONValue(static_cast<double>(*recVersion));
    if (!rationale.isEmpty()) {
        JSONArray entries;
        for (const auto &e : rationale) {
            JSONObject eo;
            eo[QStringLiteral("key")] = JSONValue(e.key);
            if (e.tab)
                eo[QStringLiteral("tab")] = JSONValue(*e.tab);
            if (e.module)
                eo[QStringLiteral("module")] = JSONValue(*e.module);
            entries.emplace_back(eo);
        }
        o[QStringLiteral("rationale")] = JSONValue(entries);
    }
    if (updatedAt)
        o[QStringLiteral("updated_at")] = JSONValue(formatInternetDateTimeUTC(*updatedAt));
    return o;
}

nlohmann::json AppConfiguration::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["version"] = version;
    j["tabs"] = nlohmann::json::array();
    for (AppModule m : tabs)
        j["tabs"].push_back(rawValue(m).toStdString());
    j["modules"] = nlohmann::json::object();
    for (const auto &[k, v] : modules)
        j["modules"][k.toStdString()] = v;
    j["source"] = rawValue(source).toStdString();
    j["rationale"] = nlohmann::json::array();
    for (const auto &e : rationale) {
        nlohmann::json ej = nlohmann::json::object();
        if (e.tab)
            ej["tab"] = e.tab->toStdString();
        if (e.module)
            ej["module"] = e.module->toStdString();
        ej["key"] = e.key.toStdString();
        j["rationale"].push_back(ej);
    }
    if (recVersion)
        j["rec_version"] = *recVersion;
    if (updatedAt)
        j["updated_at"] = formatInternetDateTimeUTC(*updatedAt).toStdString();
    return j;
}

tl::expected<AppConfiguration, QString> AppConfiguration::fromJson(const nlohmann::json &j)
{
    auto fail = [](const char *what) { return tl::unexpected(QString::fromLatin1(what)); };
    if (!j.is_object())
        return fail("typeMismatch AppConfiguration at root");
    AppConfiguration c;
    if (!j.contains("version") || !j["version"].is_number_integer())
        return fail("keyNotFound version at root");
    c.version = j["version"].get<qint64>();
    if (!j.contains("tabs") || !j["tabs"].is_array())
        return fail("keyNotFound tabs at root");
    for (const auto &t : j["tabs"]) {
        if (!t.is_string())
            return fail("typeMismatch String at tabs");
        const auto m = appModuleFromRaw(QString::fromStdString(t.get<std::string>()));
        if (!m)
            return fail("dataCorrupted at tabs");
        c.tabs.append(*m);
    }
    if (!j.contains("modules") || !j["modules"].is_object())
        return fail("keyNotFound modules at root");
    for (const auto &[k, v] : j["modules"].items()) {
        if (!v.is_boolean())
            return fail("typeMismatch Bool at modules");
        c.modules[QString::fromStdString(k)] = v.get<bool>();
    }
    if (!j.contains("source") || !j["source"].is_string())
        return fail("keyNotFound source at root");
    const auto s = appConfigurationSourceFromRaw(QString::fromStdString(j["source"].get<std::string>()));
    if (!s)
        return fail("dataCorrupted at source");
    c.source = *s;
    if (!j.contains("rationale") || !j["rationale"].is_array())
        return fail("keyNotFound rationale at root");
    for (const auto &e : j["rationale"]) {
        if (!e.is_object() || !e.contains("key") || !e["key"].is_string())
            return fail("keyNotFound key at rationale");
        RationaleEntry entry;
        entry.key = QString::fromStdString(e["key"].get<std::string>());
        if (e.contains("tab") && e["tab"].is_string())
            entry.tab = QString::fromStdString(e["tab"].get<std::string>());
        if (e.contains("module") && e["module"].is_string())
            entry.module = QString::fromStdString(e["module"].get<std::string>());
        c.rationale.append(entry);
    }
    if (j.contains("rec_version") && !j["rec_version"].is_null()) {
        if (!j["rec_version"].is_number_integer())
            return fail("typeMismatch Int64 at rec_version");
        c.recVersion = j["rec_version"].get<qint64>();
    }
    if (j.contains("updated_at") && !j["updated_at"].is_null()) {
        if (!j["updated_at"].is_string())
            return fail("typeMismatch Date at updated_at");
        const auto d = parseInternetDateTime(QString::fromStdString(j["updated_at"].get<std::string>()));
        if (!d)
            return fail("dataCorrupted at updated_at");
        c.updatedAt = d;
    }
    return c;
}

QString AppConfiguration::canonicalText(const AppConfiguration &c)
{
    const bool v2 = c.version >= 2;
    QStringList tabNames;
    for (AppModule m : c.tabs)
        tabNames.append(rawValue(m));
    const QStringList keys = v2 ? QStringList{"body", "calendar", "habits", "notes", "tasks", "windDown"}
                                : QStringList{"body", "calendar", "notes", "tasks"};
    QStringList items;
    for (const QString &k : keys) {
        auto it = c.modules.find(k);
        items.append(k + QLatin1Char(':') + ((it != c.modules.end() && it->second) ? QLatin1Char('1') : QLatin1Char('0')));
    }
    return (v2 ? QStringLiteral("pacted.appconfig.v2") : QStringLiteral("pacted.appconfig.v1"))
        + QStringLiteral("|tabs=") + tabNames.join(QLatin1Char(',')) + QStringLiteral("|modules=")
        + items.join(QLatin1Char(','));
}

QString AppConfiguration::fingerprint() const
{
    const QByteArray digest = QCryptographicHash::hash(canonicalText(*this).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex()).left(16);
}

AppConfiguration AppConfiguration::withHabitsOn(const QDateTime &at) const
{
    auto it = modules.find(QStringLiteral("habits"));
    if (source == Source::userCustomized || it == modules.end() || it->second)
        return *this;
    AppConfiguration copy = *this;
    copy.modules[QStringLiteral("habits")] = true;
    copy.rationale.clear();
    for (const auto &e : rationale) {
        if (e.module != QStringLiteral("habits"))
            copy.rationale.append(e);
    }
    copy.updatedAt = at;
    return copy;
}

const AppConfiguration &AppConfiguration::legacyDefault()
{
    static const AppConfiguration c = [] {
        AppConfiguration c;
        c.version = 1;
        c.tabs = {AppModule::today, AppModule::notes, AppModule::capture, AppModule::tasks, AppModule::body};
        c.modules = {{"body", true}, {"calendar", true}, {"notes", true}, {"tasks", true}};
        c.source = Source::legacyDefault;
        return c;
    }();
    return c;
}

namespace {
AppConfiguration minimalPreset(AppConfiguration::Source source)
{
    AppConfiguration c;
    c.version = 2;
    c.tabs = {AppModule::today, AppModule::notes, AppModule::capture, AppModule::tasks, AppModule::settings};
    c.modules = {{"body", false}, {"calendar", true}, {"notes", true},
                 {"tasks", true}, {"habits", false}, {"windDown", false}};
    c.source = source;
    for (const char *tab : {"today", "notes", "capture", "tasks", "settings"})
        c.rationale.append({QString::fromLatin1(tab), std::nullopt, QStringLiteral("slot_minimal_default")});
    for (const char *m : {"body", "habits", "windDown"})
        c.rationale.append({std::nullopt, QString::fromLatin1(m), QStringLiteral("excluded_skipped_setup")});
    c.rationale.append({std::nullopt, QStringLiteral("calendar"), QStringLiteral("hidden_but_on_calendar")});
    return c;
}
} // namespace

const AppConfiguration &AppConfiguration::skippedMinimal()
{
    static const AppConfiguration c = minimalPreset(Source::skippedMinimal);
    return c;
}

const AppConfiguration &AppConfiguration::minimalInferred()
{
    static const AppConfiguration c = minimalPreset(Source::minimalInferred);
    return c;
}

QString rawValue(GoalProfile::WorkstyleCard c)
{
    switch (c) {
    case GoalProfile::WorkstyleCard::plan: return QStringLiteral("plan");
    case GoalProfile::WorkstyleCard::notes: return QStringLiteral("notes");
    case GoalProfile::WorkstyleCard::tasks: return QStringLiteral("tasks");
    case GoalProfile::WorkstyleCard::body: return QStringLiteral("body");
    }
    return {};
}

QString rawValue(GoalProfile::CardState s)
{
    switch (s) {
    case GoalProfile::CardState::on: return QStringLiteral("on");
    case GoalProfile::CardState::off: return QStringLiteral("off");
    case GoalProfile::CardState::unset: return QStringLiteral("unset");
    }
    return {};
}

QString rawValue(GoalProfile::Confidence c)
{
    switch (c) {
    case GoalProfile::Confidence::high: return QStringLiteral("high");
    case GoalProfile::Confidence::medium: return QStringLiteral("medium");
    case GoalProfile::Confidence::low: return QStringLiteral("low");
    }
    return {};
}

QString rawValue(GoalProfile::Source s)
{
    switch (s) {
    case GoalProfile::Source::onboardingV2: return QStringLiteral("onboardingV2");
    case GoalProfile::Source::derivedFromExisting: return QStringLiteral("derivedFromExisting");
    case GoalProfile::Source::userEdited: return QStringLiteral("userEdited");
    }
    return {};
}

GoalProfile::CardState GoalProfile::cardState(WorkstyleCard card) const
{
    auto it = workstyle.find(card);
    return it == workstyle.end() ? CardState::unset : it->second;
}

nlohmann::json GoalProfile::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["version"] = version;
    j["selectedAreas"] = nlohmann::json::array();
    for (AreaKey a : allAreaKeys()) {
        if (selectedAreas.contains(a))
            j["selectedAreas"].push_back(rawValue(a).toStdString());
    }
    if (primaryArea)
        j["primaryArea"] = rawValue(*primaryArea).toStdString();
    j["workstyle"] = nlohmann::json::object();
    for (const auto &[card, state] : workstyle)
        j["workstyle"][rawValue(card).toStdString()] = rawValue(state).toStdString();
    if (goalArea)
        j["goalArea"] = rawValue(*goalArea).toStdString();
    if (goalConfidence)
        j["goalConfidence"] = rawValue(*goalConfidence).toStdString();
    j["bodySignal"] = bodySignal;
    if (habitsToggle)
        j["habitsToggle"] = *habitsToggle;
    if (windDownToggle)
        j["windDownToggle"] = *windDownToggle;
    j["source"] = rawValue(source).toStdString();
    if (updatedAt)
        j["updatedAt"] = formatInternetDateTimeUTC(*updatedAt).toStdString();
    return j;
}

tl::expected<GoalProfile, QString> GoalProfile::fromJson(const nlohmann::json &j)
{
    auto fail = [](const QString &what) { return tl::unexpected(what); };
    if (!j.is_object())
        return fail("typeMismatch GoalProfile at root");
    auto str = [&](const char *key) -> std::optional<QString> {
        if (!j.contains(key) || !j[key].is_string())
            return std::nullopt;
        return QString::fromStdString(j[key].get<std::string>());
    };
    GoalProfile p;
    if (!j.contains("version") || !j["version"].is_number_integer())
        return fail("keyNotFound version at root");
    p.version = j["version"].get<qint64>();
    if (!j.contains("selectedAreas") || !j["selectedAreas"].is_array())
        return fail("keyNotFound selectedAreas at root");
    for (const auto &a : j["selectedAreas"]) {
        if (!a.is_string())
            return fail("typeMismatch AreaKey at selectedAreas");
        const auto k = areaKeyFromRaw(QString::fromStdString(a.get<std::string>()));
        if (!k)
            return fail("dataCorrupted at selectedAreas");
        p.selectedAreas.insert(*k);
    }
    auto optionalArea = [&](const char *key, std::optional<AreaKey> &out) -> bool {
        if (!j.contains(key) || j[key].is_null())
            return true;
        const auto s = str(key);
        if (!s)
            return false;
        out = areaKeyFromRaw(*s);
        return out.has_value();
    };
    if (!optionalArea("primaryArea", p.primaryArea) || !optionalArea("goalArea", p.goalArea))
        return fail("dataCorrupted at area");
    if (!j.contains("workstyle") || !j["workstyle"].is_object())
        return fail("keyNotFound workstyle at root");
    for (const auto &[k, v] : j["workstyle"].items()) {
        std::optional<WorkstyleCard> card;
        for (auto c : {WorkstyleCard::plan, WorkstyleCard::notes, WorkstyleCard::tasks, WorkstyleCard::body}) {
            if (rawValue(c).toStdString() == k)
                card = c;
        }
        std::optional<CardState> state;
        for (auto s : {CardState::on, CardState::off, CardState::unset}) {
            if (v.is_string() && rawValue(s).toStdString() == v.get<std::string>())
                state = s;
        }
        if (!card || !state)
            return fail("dataCorrupted at workstyle");
        p.workstyle[*card] = *state;
    }
    if (j.contains("goalConfidence") && !j["goalConfidence"].is_null()) {
        const auto s = str("goalConfidence");
        for (auto c : {Confidence::high, Confidence::medium, Confidence::low}) {
            if (s && rawValue(c) == *s)
                p.goalConfidence = c;
        }
        if (!p.goalConfidence)
            return fail("dataCorrupted at goalConfidence");
    }
    if (!j.contains("bodySignal") || !j["bodySignal"].is_boolean())
        return fail("keyNotFound bodySignal at root");
    p.bodySignal = j["bodySignal"].get<bool>();
    for (auto [key, out] : {std::pair{"habitsToggle", &p.habitsToggle}, std::pair{"windDownToggle", &p.windDownToggle}}) {
        if (j.contains(key) && !j[key].is_null()) {
            if (!j[key].is_boolean())
                return fail(QStringLiteral("typeMismatch Bool at %1").arg(QLatin1String(key)));
            *out = j[key].get<bool>();
        }
    }
    const auto source = str("source");
    if (!source)
        return fail("keyNotFound source at root");
    bool found = false;
    for (auto s : {Source::onboardingV2, Source::derivedFromExisting, Source::userEdited}) {
        if (rawValue(s) == *source) {
            p.source = s;
            found = true;
        }
    }
    if (!found)
        return fail("dataCorrupted at source");
    if (j.contains("updatedAt") && !j["updatedAt"].is_null()) {
        const auto s = str("updatedAt");
        if (!s || !parseInternetDateTime(*s))
            return fail("dataCorrupted at updatedAt");
        p.updatedAt = parseInternetDateTime(*s);
    }
    return p;
}

bool ProductAvailability::readFlag(const std::optional<nlohmann::json> &value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_string()) {
        const QString s = QString::fromStdString(value->get<std::string>()).toUpper();
        return s == QLatin1String("YES") || s == QLatin1String("TRUE") || s == QLatin1String("1");
    }
    return false;
}

bool ProductAvailability::aiAgentsAvailable()
{
    // The build setting travels as the application property or the environment
    // variable of the same name (the bundle's information dictionary here).
    static const bool available = [] {
        if (QCoreApplication::instance()) {
            const QVariant v = QCoreApplication::instance()->property("PactedAIAgentsAvailable");
            if (v.isValid()) {
                if (v.typeId() == QMetaType::Bool)
                    return readFlag(nlohmann::json(v.toBool()));
                return readFlag(nlohmann::json(v.toString().toStdString()));
            }
        }
        if (qEnvironmentVariableIsSet("PactedAIAgentsAvailable"))
            return readFlag(nlohmann::json(qEnvironmentVariable("PactedAIAgentsAvailable").toStdString()));
        return false;
    }();
    return available;
}

QString ProductAvailability::cloudAgentsSuffix()
{
    return aiAgentsAvailable() ? QStringLiteral(", and Cloud Agents") : QString();
}

bool isPresentableOnMac(AgentActionKind kind, std::optional<AgentSurface> surface)
{
    switch (kind) {
    case AgentActionKind::connectHealth:
    case AgentActionKind::requestMetric:
        return false;
    case AgentActionKind::openSurface:
        if (!surface)
            return false;
        switch (*surface) {
        case AgentSurface::settings:
        case AgentSurface::today:
        case AgentSurface::notes:
        case AgentSurface::focus:
        case AgentSurface::plan:
            return true;
        default:
            return false;
        }
    default:
        return true;
    }
}

} // namespace pacted
