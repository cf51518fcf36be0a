#pragma once

// The small app-state pack a problem report discloses, and the flat "meta" map
// made of it: settings, switches, counts, device and process state, the
// reporting person's own recent event names, the diagnostics snapshot and the
// crash records. No note, task, goal, habit or event is read; the only record
// id is the note open on the notes surface, among the context values.

#include "Pacted/App/CrashRecord.h"
#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Telemetry/BugReport.h"
#include "PactedKit/Telemetry/DiagnosticsSnapshot.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

#include <map>
#include <optional>

namespace pacted {

class MacStore;

// What the pack reads of the app state.
struct FeedbackAppState {
    bool configurationSettled = false;              // for the scope the report is for
    std::optional<AppConfiguration> configuration;  // none: the legacy fail-open configuration
    QStringList configuredTabs;                     // tab names the configuration shows, in surface order
    QString surfaceTab = QStringLiteral("today");   // the current surface's tab name
    std::optional<QUuid> selectedNoteID;
    double planHourDensity = 52;
};

struct FeedbackConfigSummary {
    QStringList tabs;
    std::map<QString, bool> modules;
    QString source;
    QString hash;
};

struct MacFeedbackDebugSnapshot {
    static constexpr int metaBudget = 7680;

    QStringList tabs;
    std::map<QString, bool> modules;
    std::map<QString, bool> flags;
    QString configSource;
    QString configHash;
    qint64 pendingWrites = 0;
    bool online = false;
    bool reduceMotion = false;
    bool increasedContrast = false;
    bool reduceTransparency = false;
    QString thermalState = QStringLiteral("unknown");
    bool lowPower = false;
    std::optional<bool> onboarded;
    QList<BugReportBreadcrumb> breadcrumbs;
    double planHourScale = 1.0;
    std::optional<PactedDiagnosticsSnapshot> diagnostics;
    QList<MacCrashRecord> crashes;

    // One moment of the store and app state for `scope`.
    static MacFeedbackDebugSnapshot capture(MacStore &store, const MacAccountScope &scope, const FeedbackAppState &app,
                                            bool online, bool reduceMotion, bool increasedContrast,
                                            const std::optional<PactedBackendHealthReport> &health,
                                            const QList<MacCrashRecord> &crashes, const QDateTime &now);

    // The configuration's tabs, modules, source and hash; none is the legacy
    // fail-open configuration (every module, every tab but the body's).
    static FeedbackConfigSummary configSummary(const std::optional<AppConfiguration> &configuration,
                                               const QStringList &configuredTabs);
    static const QStringList &failOpenTabs();
    // 64-bit FNV-1a of the UTF-8 bytes, 16 lower-case hex digits.
    static QString fnv1aHex(const QString &text);
    // 0.6 at 22 and below, 1.0 at 52, 2.4 at 120 and above, linear between.
    static double planHourScaleFor(double density);
    static QMap<QString, QString> contextValues(const QMap<QString, QString> &context, const QString &surfaceTab,
                                                const std::optional<QUuid> &selectedNoteID);
    // Removes "diag_snapshot", then "crash_record", then the longest unprotected
    // values until the sorted compact JSON fits `budget` bytes.
    static QMap<QString, QString> fitToBudget(QMap<QString, QString> map, int budget);
    static const QSet<QString> &protectedKeys();
    static qsizetype jsonSize(const QMap<QString, QString> &map);

    // The report's "meta" map, fitted to the budget.
    QMap<QString, QString> meta() const;
};

// The short reference of a stored report: "#" and the first eight characters.
QString feedbackReference(const QString &reportID);

} // namespace pacted
