#pragma once

// The app's opens as product events, the one-per-presentation telemetry of the
// quick-capture panel, and the in-memory log of edits the editor refused.

#include "PactedKit/Telemetry/Tracking.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>

namespace pacted {

// The state of the application when an opening is recorded.
enum class AppOpenState { active, inactive, background };
namespace AppOpenStates {
std::optional<AppOpenState> lookup(QStringView rawValue);
QString rawValue(AppOpenState state);
const QList<AppOpenState> &allCases();
} // namespace AppOpenStates
inline size_t qHash(AppOpenState state, size_t seed = 0) noexcept { return qHash(AppOpenStates::rawValue(state), seed); }

namespace AppOpenTelemetry {
// "app_open" with "state" when one is given.
void track(std::optional<AppOpenState> state);
} // namespace AppOpenTelemetry

// Whether a launch in the background still owes a foreground open.
struct AppOpenGate {
    using Send = std::function<void(std::optional<AppOpenState>)>;
    bool owesForegroundOpen = false;

    void recordLaunch(std::optional<AppOpenState> state, const Send &send);
    void recordActivation(const Send &send);
};

// One presentation of the capture panel: "capture_opened", "capture_saved" and
// "capture_dismissed", each at most once, timed on a monotonic clock in seconds.
class CaptureTelemetrySession {
public:
    using SecondsClock = std::function<double()>;

    CaptureTelemetrySession(CaptureEntry entry, SecondsClock clock);

    void logOpenedIfNeeded();
    void logSaved();
    void markSettled();
    void finish(bool committed, bool hadText);
    void logDismissed(bool hadText);

    static CaptureEntry entryForLink(bool fromWidget);
    // Whole milliseconds since `presentedAt`, halves away from zero, never below 0.
    static QString elapsedMs(double now, double presentedAt);

private:
    const CaptureEntry m_entry;
    const SecondsClock m_clock;
    const double m_presentedAt;
    std::mutex m_lock;
    bool m_openedLogged = false;
    bool m_commitLogged = false;
    bool m_settled = false;
};

// The last 20 edits the block editor refused, for diagnostics; nothing leaves
// the process.
namespace PactedDiagnostics {

struct EditorRejection {
    QString ts;
    QString action;
    std::optional<QString> blockID;
    int offset = 0;
    QString reason;

    nlohmann::json toJson() const;
    static std::optional<EditorRejection> fromJson(const nlohmann::json &json);
    friend bool operator==(const EditorRejection &, const EditorRejection &) = default;
};

constexpr int editorRejectionCapacity = 20;

// `errorType` is the error's unqualified type name; the description is cut to 160 characters.
void recordEditorRejection(const QString &action, const std::optional<QString> &blockID, int offset,
                           const QString &errorType, const QString &errorDescription, const QDateTime &at);
QList<EditorRejection> editorRejections();
// "paste x2 · merge x1", or "none".
QString editorRejectionSummary();
void clearEditorRejections();

} // namespace PactedDiagnostics

} // namespace pacted
