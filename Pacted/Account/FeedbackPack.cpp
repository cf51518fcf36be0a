#include "Pacted/Account/FeedbackPack.h"

#include "Pacted/Account/FeedbackBreadcrumbs.h"
#include "Pacted/App/CrashReporter.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString joinedFlags(const std::map<QString, bool> &flags, bool on)
{
    QStringList names;
    for (const auto &[name, value] : flags) {
        if (value == on)
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(','));
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

const QStringList &MacFeedbackDebugSnapshot::failOpenTabs()
{
    static const QStringList tabs{QStringLiteral("today"), QStringLiteral("calendar"), QStringLiteral("notes"),
                                  QStringLiteral("goals"), QStringLiteral("tasks"),    QStringLiteral("habits"),
                                  QStringLiteral("settings")};
    return tabs;
}

FeedbackConfigSummary MacFeedbackDebugSnapshot::configSummary(const std::optional<AppConfiguration> &configuration,
                                                              const QStringList &configuredTabs)
{
    static const QList<ModuleGate> gates{ModuleGate::body,  ModuleGate::calendar, ModuleGate::notes,
                                         ModuleGate::tasks, ModuleGate::habits,   ModuleGate::windDown};
    FeedbackConfigSummary summary;
    if (configuration) {
        summary.tabs = configuredTabs;
        for (const ModuleGate gate : gates)
            summary.modules[rawValue(gate)] = isEnabled(gate, configuration->modules);
        summary.source = rawValue(configuration->source);
        summary.hash = configuration->fingerprint();
        return summary;
    }
    summary.tabs = failOpenTabs();
    for (const ModuleGate gate : gates)
        summary.modules[rawValue(gate)] = true;
    summary.source = QStringLiteral("legacy_fail_open");
    QStringList entries; // std::map keeps code-unit order
    for (const auto &[name, on] : summary.modules)
        entries << name + (on ? QStringLiteral(":1") : QStringLiteral(":0"));
    summary.hash = fnv1aHex(QStringLiteral("pacted.macconfig.failopen.v1|tabs=") + summary.tabs.join(QLatin1Char(','))
                            + QStringLiteral("|modules=") + entries.join(QLatin1Char(',')));
    return summary;
}

QString MacFeedbackDebugSnapshot::fnv1aHex(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

double MacFeedbackDebugSnapshot::planHourScaleFor(double density)
{
    const double d = std::isnan(density) ? 22.0 : std::clamp(density, 22.0, 120.0);
    return d <= 52 ? 0.6 + 0.4 * (d - 22) / 30 : 1.0 + 1.4 * (d - 52) / 68;
}

QMap<QString, QString> MacFeedbackDebugSnapshot::contextValues(const QMap<QString, QString> &context,
                                                               const QString &surfaceTab,
                                                               const std::optional<QUuid> &selectedNoteID)
{
    QMap<QString, QString> values = context;
    values[QStringLiteral("surface")] = surfaceTab;
    if (surfaceTab == QLatin1String("notes") && selectedNoteID)
        values[QStringLiteral("open_note_id")] = selectedNoteID->toString(QUuid::WithoutBraces).toLower();
    else
        values.remove(QStringLiteral("open_note_id"));
    return values;
}

const QSet<QString> &MacFeedbackDebugSnapshot::protectedKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("schema"),        QStringLiteral("config_hash"),   QStringLiteral("config_source"),
        QStringLiteral("tabs"),          QStringLiteral("modules"),       QStringLiteral("flags_on"),
        QStringLiteral("flags_off"),     QStringLiteral("pending_writes"), QStringLiteral("online"),
        QStringLiteral("thermal_state"), QStringLiteral("low_power"),     QStringLiteral("api_errors"),
        QStringLiteral("backend_health"), QStringLiteral("backend_missing"), QStringLiteral("crash_pending"),
        QStringLiteral("crash_last")};
    return keys;
}

qsizetype MacFeedbackDebugSnapshot::jsonSize(const QMap<QString, QString> &map)
{
    nlohmann::json object = nlohmann::json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return qsizetype(object.dump().size());
}

QMap<QString, QString> MacFeedbackDebugSnapshot::fitToBudget(QMap<QString, QString> map, int budget)
{
    auto fits = [&] { return jsonSize(map) <= budget; };
    if (fits())
        return map;
    for (const char *first : {"diag_snapshot", "crash_record"}) {
        if (map.remove(QString::fromLatin1(first)) > 0 && fits())
            return map;
    }
    while (!fits()) {
        std::optional<QString> largest;
        qsizetype largestBytes = -1;
        for (auto it = map.begin(); it != map.end(); ++it) { // keys ascend: the first of a tie wins
            if (protectedKeys().contains(it.key()))
                continue;
            const qsizetype bytes = it.value().toUtf8().size();
            if (bytes > largestBytes) {
                largest = it.key();
                largestBytes = bytes;
            }
        }
        if (!largest)
            return map;
        map.remove(*largest);
    }
    return map;
}

QMap<QString, QString> MacFeedbackDebugSnapshot::meta() const
{
    QStringList moduleEntries;
    for (const auto &[name, on] : modules)
        moduleEntries << name + (on ? QStringLiteral(":1") : QStringLiteral(":0"));

    QMap<QString, QString> m;
    m[QStringLiteral("schema")] = QStringLiteral("pacted.bugmeta/1");
    m[QStringLiteral("config_hash")] = configHash;
    m[QStringLiteral("config_source")] = configSource;
    m[QStringLiteral("tabs")] = tabs.join(QLatin1Char(','));
    m[QStringLiteral("modules")] = moduleEntries.join(QLatin1Char(','));
    m[QStringLiteral("flags_on")] = joinedFlags(flags, true);
    m[QStringLiteral("flags_off")] = joinedFlags(flags, false);
    m[QStringLiteral("pending_writes")] = QString::number(pendingWrites);
    m[QStringLiteral("online")] = boolText(online);
    m[QStringLiteral("reduce_motion")] = boolText(reduceMotion);
    m[QStringLiteral("increased_contrast")] = boolText(increasedContrast);
    m[QStringLiteral("reduce_transparency")] = boolText(reduceTransparency);
    m[QStringLiteral("thermal_state")] = thermalState;
    m[QStringLiteral("low_power")] = boolText(lowPower);
    m[QStringLiteral("plan_hour_scale")] = QString::asprintf("%.2f", planHourScale);
    if (onboarded)
        m[QStringLiteral("onboarded")] = boolText(*onboarded);
    if (diagnostics) {
        const QMap<QString, QString> flat = diagnostics->keyValues();
        for (auto it = flat.begin(); it != flat.end(); ++it) {
            if (!m.contains(it.key()))
                m[it.key()] = it.value();
        }
        if (!diagnostics->backendHealth) {
            m[QStringLiteral("backend_health")] = QStringLiteral("unchecked");
            m[QStringLiteral("backend_missing")] = QStringLiteral("unchecked");
        } else if (!m.contains(QStringLiteral("backend_missing"))) {
            m[QStringLiteral("backend_missing")] = QStringLiteral("none");
        }
        if (const auto bytes = diagnostics->jsonData()) {
            if (const auto text = utf8Text(*bytes))
                m[QStringLiteral("diag_snapshot")] = *text;
        }
    }
    m[QStringLiteral("crumbs")] = QString::number(breadcrumbs.size());
    m[QStringLiteral("crash_pending")] = boolText(!crashes.isEmpty());
    m[QStringLiteral("crash_count")] = QString::number(crashes.size());
    if (!crashes.isEmpty()) {
        const MacCrashRecord &first = crashes.first();
        m[QStringLiteral("crash_last")] = first.summaryLine();
        m[QStringLiteral("crash_at")] = first.occurredAt;
        if (const auto text = utf8Text(QByteArray::fromStdString(first.toJson().dump())))
            m[QStringLiteral("crash_record")] = *text;
    }
    return fitToBudget(m, metaBudget);
}

MacFeedbackDebugSnapshot MacFeedbackDebugSnapshot::capture(MacStore &store, const MacAccountScope &scope,
                                                           const FeedbackAppState &app, bool online, bool reduceMotion,
                                                           bool increasedContrast,
                                                           const std::optional<PactedBackendHealthReport> &health,
                                                           const QList<MacCrashRecord> &crashes, const QDateTime &now)
{
    const bool ready = MacAccountScope::matches(scope, store.uid(), store.accountGeneration()) && app.configurationSettled;
    const FeedbackConfigSummary summary =
        configSummary(ready ? app.configuration : std::nullopt, app.configuredTabs);
    MacFeedbackDebugSnapshot s;
    s.tabs = summary.tabs;
    s.modules = summary.modules;
    s.configSource = summary.source;
    s.configHash = summary.hash;
    for (const FeatureFlag flag : FeatureFlags::all())
        s.flags[FeatureFlags::rawValue(flag)] = ready && FeatureFlags::isEnabled(flag, SettingsStore::standard());
    s.flags[QStringLiteral("your_day")] =
        ready && SettingsStore::standard().boolValue(QStringLiteral("feature.yourDay")).value_or(false);
    s.flags[QStringLiteral("remote_mac_push")] = true;
    s.online = online;
    s.pendingWrites = qint64(store.queue().pending().size());
    s.reduceMotion = reduceMotion;
    s.increasedContrast = increasedContrast;
    if (store.profile())
        s.onboarded = store.profile()->onboarded;
    s.breadcrumbs = MacFeedbackBreadcrumbs::shared().breadcrumbsOfOwner(scope.userID);
    s.planHourScale = planHourScaleFor(app.planHourDensity);
    const auto context = contextValues(MacDiagnosticsContext::shared().snapshot(), app.surfaceTab, app.selectedNoteID);
    s.diagnostics = PactedDiagnosticsSnapshot::capture(PactedApiErrorLog::shared(), health, s.online, context,
                                                       AppBundleInfo::current(), now);
    s.thermalState = s.diagnostics->thermalState;
    s.lowPower = s.diagnostics->lowPower;
    s.crashes = crashes;
    return s;
}

QString feedbackReference(const QString &reportID) { return QStringLiteral("#") + reportID.left(8); }

} // namespace pacted
