#include "PactedKit/Telemetry/AppOpenTelemetry.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>

namespace pacted {

const QList<AppOpenState> &AppOpenStates::allCases()
{
    static const QList<AppOpenState> cases{AppOpenState::active, AppOpenState::inactive, AppOpenState::background};
    return cases;
}

QString AppOpenStates::rawValue(AppOpenState state)
{
    switch (state) {
    case AppOpenState::active:
        return QStringLiteral("active");
    case AppOpenState::inactive:
        return QStringLiteral("inactive");
    case AppOpenState::background:
        return QStringLiteral("background");
    }
    return {};
}

std::optional<AppOpenState> AppOpenStates::lookup(QStringView raw)
{
    for (AppOpenState state : allCases())
        if (raw == AppOpenStates::rawValue(state))
            return state;
    return std::nullopt;
}

void AppOpenTelemetry::track(std::optional<AppOpenState> state)
{
    QMap<QString, QString> props;
    if (state)
        props.insert(QStringLiteral("state"), AppOpenStates::rawValue(*state));
    Analytics::track(AnalyticsEvent::appOpen, props, QDateTime::currentDateTimeUtc());
}

void AppOpenGate::recordLaunch(std::optional<AppOpenState> state, const Send &send)
{
    send(state);
    owesForegroundOpen = state == AppOpenState::background;
}

void AppOpenGate::recordActivation(const Send &send)
{
    if (!owesForegroundOpen)
        return;
    owesForegroundOpen = false;
    send(AppOpenState::active);
}

CaptureTelemetrySession::CaptureTelemetrySession(CaptureEntry entry, SecondsClock clock)
    : m_entry(entry), m_clock(std::move(clock)), m_presentedAt(m_clock())
{
}

CaptureEntry CaptureTelemetrySession::entryForLink(bool fromWidget)
{
    return fromWidget ? CaptureEntry::widget : CaptureEntry::deepLink;
}

QString CaptureTelemetrySession::elapsedMs(double now, double presentedAt)
{
    const double ms = std::round((now - presentedAt) * 1000.0); // std::round takes halves away from zero
    return ms <= 0 ? QStringLiteral("0") : QString::number(qint64(ms));
}

void CaptureTelemetrySession::logOpenedIfNeeded()
{
    {
        std::lock_guard guard(m_lock);
        if (m_openedLogged)
            return;
        m_openedLogged = true;
    }
    QMap<QString, QString> props{{QStringLiteral("entry"), rawValue(m_entry)}};
    if (m_entry == CaptureEntry::widget)
        props.insert(QStringLiteral("source"), QStringLiteral("widget"));
    Analytics::track(AnalyticsEvent::captureOpened, props, QDateTime::currentDateTimeUtc());
}

void CaptureTelemetrySession::logSaved()
{
    QString elapsed;
    {
        std::lock_guard guard(m_lock);
        if (m_commitLogged || m_settled)
            return;
        m_commitLogged = true;
        elapsed = elapsedMs(m_clock(), m_presentedAt);
    }
    logOpenedIfNeeded();
    Analytics::track(AnalyticsEvent::captureSaved,
                     {{QStringLiteral("entry"), rawValue(m_entry)}, {QStringLiteral("time_to_commit_ms"), elapsed}},
                     QDateTime::currentDateTimeUtc());
}

void CaptureTelemetrySession::logDismissed(bool hadText)
{
    QString elapsed;
    {
        std::lock_guard guard(m_lock);
        if (m_settled)
            return;
        m_settled = true;
        elapsed = elapsedMs(m_clock(), m_presentedAt);
    }
    logOpenedIfNeeded();
    Analytics::track(AnalyticsEvent::captureDismissed,
                     {{QStringLiteral("entry"), rawValue(m_entry)},
                      {QStringLiteral("had_text"), hadText ? QStringLiteral("true") : QStringLiteral("false")},
                      {QStringLiteral("ms_open"), elapsed}},
                     QDateTime::currentDateTimeUtc());
}

void CaptureTelemetrySession::markSettled()
{
    {
        std::lock_guard guard(m_lock);
        m_settled = true;
    }
    logOpenedIfNeeded();
}

void CaptureTelemetrySession::finish(bool committed, bool hadText)
{
    if (committed)
        markSettled();
    else
        logDismissed(hadText);
}

namespace PactedDiagnostics {

namespace {

struct Rejections {
    std::mutex lock;
    QList<EditorRejection> list;
};

Rejections &rejections()
{
    static Rejections *r = new Rejections;
    return *r;
}

} // namespace

nlohmann::json EditorRejection::toJson() const
{
    nlohmann::json json = {{"ts", wire::toUtf8(ts)},
                           {"action", wire::toUtf8(action)},
                           {"offset", offset},
                           {"reason", wire::toUtf8(reason)}};
    if (blockID)
        json["blockID"] = wire::toUtf8(*blockID);
    return json;
}

std::optional<EditorRejection> EditorRejection::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    EditorRejection r;
    for (auto [key, field] : {std::pair{"ts", &r.ts}, std::pair{"action", &r.action}, std::pair{"reason", &r.reason}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        *field = wire::fromUtf8(it->get<std::string>());
    }
    const auto offset = json.find("offset");
    if (offset == json.end() || !wire::readInteger(*offset))
        return std::nullopt;
    r.offset = int(*wire::readInteger(*offset));
    if (const auto block = json.find("blockID"); block != json.end() && !block->is_null()) {
        if (!block->is_string())
            return std::nullopt;
        r.blockID = wire::fromUtf8(block->get<std::string>());
    }
    return r;
}

void recordEditorRejection(const QString &action, const std::optional<QString> &blockID, int offset,
                           const QString &errorType, const QString &errorDescription, const QDateTime &at)
{
    EditorRejection r{PactedApiErrorLog::formatTimestamp(at), action, blockID, offset,
                      errorType + QStringLiteral(": ") + errorDescription.left(160)};
    std::lock_guard guard(rejections().lock);
    rejections().list.append(std::move(r));
    while (rejections().list.size() > editorRejectionCapacity)
        rejections().list.removeFirst();
}

QList<EditorRejection> editorRejections()
{
    std::lock_guard guard(rejections().lock);
    return rejections().list;
}

QString editorRejectionSummary()
{
    const QList<EditorRejection> list = editorRejections();
    if (list.isEmpty())
        return QStringLiteral("none");
    QHash<QString, int> counts;
    for (const auto &r : list)
        ++counts[r.action];
    QList<std::pair<QString, int>> pairs;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        pairs.append({it.key(), it.value()});
    std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList items;
    for (const auto &[action, count] : pairs)
        items << action + QStringLiteral(" x") + QString::number(count);
    return items.join(QStringLiteral(" \u00b7 "));
}

void clearEditorRejections()
{
    std::lock_guard guard(rejections().lock);
    rejections().list.clear();
}

} // namespace PactedDiagnostics

} // namespace pacted
