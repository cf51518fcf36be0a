#include "PactedKit/Telemetry/Tracking.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/EventSpool.h"

#include <mutex>

namespace pacted {

namespace {

constexpr const char *kBreadcrumbNames[] = {
    "top3_accept_offline",
    "top3_accept_busy",
    "top3_accept_no_consent",
    "top3_accept_stale_day",
    "top3_accept_stale_http",
    "top3_accept_stale_readback",
    "top3_accept_failed_no_account",
    "top3_accept_failed_readback",
    "top3_accept_failed_response_decode",
    "top3_accept_failed_server",
    "top3_accept_failed_lease",
    "top3_accept_failed_cancelled",
    "top3_accept_failed_unexpected",
    "realtime_bindings_rejected",
    "realtime_table_rejected",
};

constexpr const char *kCaptureEntryNames[] = {
    "fab",    "starter_slip", "today_chip", "deep_link",       "intent",  "widget", "hotkey",
    "menu_bar", "sidebar",    "command_palette", "onboarding_step", "receipt", "other",
};

template <typename E, std::size_t N>
std::optional<E> fromNames(const char *const (&names)[N], const QString &raw)
{
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

struct Settings {
    std::mutex lock;
    std::optional<QString> source;
    Tracking::DiagnosticSink diagnosticSink;
    std::optional<QString> user;
};

Settings &settings()
{
    static Settings *s = new Settings; // read by tracking on any thread until exit
    return *s;
}

} // namespace

QString rawValue(DiagnosticBreadcrumbEvent event) { return QString::fromLatin1(kBreadcrumbNames[int(event)]); }

std::optional<DiagnosticBreadcrumbEvent> diagnosticBreadcrumbFromRaw(const QString &raw)
{
    return fromNames<DiagnosticBreadcrumbEvent>(kBreadcrumbNames, raw);
}

QList<CaptureEntry> allCaptureEntries()
{
    QList<CaptureEntry> all;
    for (std::size_t i = 0; i < std::size(kCaptureEntryNames); ++i)
        all.append(CaptureEntry(i));
    return all;
}

QString rawValue(CaptureEntry entry) { return QString::fromLatin1(kCaptureEntryNames[int(entry)]); }

std::optional<CaptureEntry> captureEntryFromRaw(const QString &raw)
{
    return fromNames<CaptureEntry>(kCaptureEntryNames, raw);
}

namespace Tracking {

void setSource(const std::optional<QString> &source)
{
    std::lock_guard guard(settings().lock);
    settings().source = source;
}

std::optional<QString> source()
{
    std::lock_guard guard(settings().lock);
    return settings().source;
}

void setDiagnosticSink(DiagnosticSink sink)
{
    std::lock_guard guard(settings().lock);
    settings().diagnosticSink = std::move(sink);
}

void setSignedInUser(const std::optional<QUuid> &user)
{
    std::lock_guard guard(settings().lock);
    settings().user = user ? std::optional<QString>(wire::uuidText(*user)) : std::nullopt;
}

std::optional<QString> signedInUser()
{
    std::lock_guard guard(settings().lock);
    return settings().user;
}

EventProperties stampedProperties(AnalyticsEvent event, EventProperties props)
{
    if (event == AnalyticsEvent::appOpen || event == AnalyticsEvent::sessionStart)
        props.insert(QStringLiteral("capture_origin_version"), QStringLiteral("1"));
    return props;
}

namespace {
DiagnosticSink currentDiagnosticSink()
{
    std::lock_guard guard(settings().lock);
    return settings().diagnosticSink;
}
} // namespace

void recordBreadcrumb(DiagnosticBreadcrumbEvent event, const QDateTime &at)
{
    if (const DiagnosticSink sink = currentDiagnosticSink())
        sink(rawValue(event), at);
}

Analytics::Sink spoolingSink(EventSpool &spool)
{
    return [&spool](AnalyticsEvent event, const QMap<QString, QString> &props, const QDateTime &at,
                    const std::optional<QUuid> &id) {
        const QString name = rawValue(event);
        const EventProperties stamped = stampedProperties(event, props);
        DiagnosticSink diagnostic;
        std::optional<QString> source;
        std::optional<QString> user;
        {
            std::lock_guard guard(settings().lock);
            diagnostic = settings().diagnosticSink;
            source = settings().source;
            user = settings().user;
        }
        if (diagnostic)
            diagnostic(name, at);
        spool.enqueue(name, sanitizedProps(name, stamped), source, at, user, id);
    };
}

void installSpool(EventSpool &spool) { Analytics::setSink(spoolingSink(spool)); }

} // namespace Tracking

} // namespace pacted
