#include "PactedKit/Habits/HabitHealthEditor.h"

#include "PactedKit/Habits/HabitHealthCopy.h"

#include "PactedKit/Habits/ObservedValue.h"

#include <QtCore/QPointer>

#include <cmath>

namespace pacted {

namespace HabitHealthEditorCopy {
QString readMessage(HabitHealthRepositoryError error)
{
    switch (error) {
    case HabitHealthRepositoryError::schemaUnavailable: return schemaUnavailable;
    case HabitHealthRepositoryError::changed: return changed;
    case HabitHealthRepositoryError::notAuthorized: return notAuthorized;
    default: return loadFailed;
    }
}
QString writeMessage(HabitHealthRepositoryError error)
{
    switch (error) {
    case HabitHealthRepositoryError::schemaUnavailable: return schemaUnavailable;
    case HabitHealthRepositoryError::changed: return changed;
    case HabitHealthRepositoryError::notAuthorized: return notAuthorized;
    default: return saveFailed;
    }
}
} // namespace HabitHealthEditorCopy

HabitHealthEditorController::HabitHealthEditorController(QUuid habitID, QUuid ownerID,
                                                         std::shared_ptr<HabitHealthRepositoryProtocol> repository,
                                                         QString timezone, qint64 firstWeekday, QLocale locale,
                                                         std::function<bool()> isCurrent, QObject *parent)
    : QObject(parent)
    , m_habitID(habitID)
    , m_ownerID(ownerID)
    , m_repository(std::move(repository))
    , m_timezone(std::move(timezone))
    , m_firstWeekday(firstWeekday)
    , m_locale(std::move(locale))
    , m_isCurrent(std::move(isCurrent))
{
}

using Editor = HabitHealthEditorController;

void HabitHealthEditorController::setLoaded(bool value)
{
    assignObserved(this, m_loaded, value, &Editor::loadedChanged);
}
void HabitHealthEditorController::setBusy(bool value) { assignObserved(this, m_busy, value, &Editor::busyChanged); }
void HabitHealthEditorController::setStatus(std::optional<QString> value)
{
    assignObserved(this, m_status, value, &Editor::statusChanged);
}
void HabitHealthEditorController::setRule(std::optional<HabitHealthRule> value)
{
    assignObserved(this, m_rule, value, &Editor::ruleChanged);
}
void HabitHealthEditorController::setEnabled(bool value)
{
    assignObserved(this, m_enabled, value, &Editor::enabledChanged);
}
void HabitHealthEditorController::setThresholdText(const QString &value)
{
    assignObserved(this, m_thresholdText, value, &Editor::thresholdTextChanged);
}
void HabitHealthEditorController::setMetricDirect(HabitHealthMetric value)
{
    assignObserved(this, m_metric, value, &Editor::metricChanged);
}


void HabitHealthEditorController::selectMetric(HabitHealthMetric metric)
{
    if (metric == m_metric)
        return;
    setMetricDirect(metric);
    setThresholdText(QString());
}

bool HabitHealthEditorController::accountCheckFails() const { return m_closed || !m_isCurrent || !m_isCurrent(); }

void HabitHealthEditorController::stopForAccount(bool clearBusy)
{
    setLoaded(false);
    setStatus(HabitHealthNativeCopy::accountChanged);
    if (clearBusy)
        setBusy(false);
}

std::optional<double> HabitHealthEditorController::parsedThreshold() const
{
    QString decimal = m_locale.decimalPoint();
    if (decimal.isEmpty())
        decimal = QStringLiteral(".");
    QString text = m_thresholdText.trimmed();
    // Text holding the grouping separator ("1.000" where "," is the decimal separator) is
    // refused rather than read as a smaller number.
    const QString grouping = m_locale.groupSeparator();
    if (!grouping.isEmpty() && grouping != decimal && text.contains(grouping))
        return std::nullopt;
    text.replace(decimal, QStringLiteral("."));
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !(value > 0) || !std::isfinite(value))
        return std::nullopt;
    if (m_metric == HabitHealthMetric::asleepMin)
        value *= 60;
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool HabitHealthEditorController::canSave() const
{
    return m_loaded && !m_busy && !accountCheckFails() && (!m_enabled || parsedThreshold().has_value());
}

void HabitHealthEditorController::resetDraft(const std::optional<HabitHealthRule> &rule)
{
    setEnabled(rule ? rule->enabled : false);
    setMetricDirect(rule ? rule->metric : HabitHealthMetric::asleepMin);
    if (!rule) {
        setThresholdText(QString());
        return;
    }
    const double shown = rule->metric == HabitHealthMetric::asleepMin ? rule->threshold / 60 : rule->threshold;
    QLocale plain = m_locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(shown, 'f', 6);
    const QString decimal = plain.decimalPoint();
    if (text.contains(decimal)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(decimal))
            text.chop(decimal.size());
    }
    setThresholdText(text);
}

QCoro::Task<> HabitHealthEditorController::load()
{
    if (m_busy)
        co_return;
    if (accountCheckFails()) {
        stopForAccount(false);
        co_return;
    }
    setBusy(true);
    QPointer<HabitHealthEditorController> self(this);
    auto repository = m_repository;
    const auto read = co_await repository->rule(m_habitID, m_ownerID);
    if (!self)
        co_return;
    if (accountCheckFails()) {
        stopForAccount(true);
        co_return;
    }
    if (!read) {
        setLoaded(false);
        setStatus(HabitHealthEditorCopy::readMessage(read.error()));
        setBusy(false);
        co_return;
    }
    if (*read && ((*read)->habitId != m_habitID || (*read)->userId != m_ownerID)) {
        setLoaded(false);
        setStatus(HabitHealthEditorCopy::verifyFailed);
        setBusy(false);
        co_return;
    }
    setRule(*read);
    resetDraft(*read);
    setLoaded(true);
    setStatus(std::nullopt);
    setBusy(false);
}

QCoro::Task<> HabitHealthEditorController::reload(AttemptedDraft restoring)
{
    QPointer<HabitHealthEditorController> self(this);
    co_await load();
    if (!self || !m_loaded || !restoring.hasUserInput())
        co_return;
    setMetricDirect(restoring.metric);
    setThresholdText(restoring.thresholdText);
    setEnabled(restoring.enabled);
}

QCoro::Task<bool> HabitHealthEditorController::save()
{
    if (m_busy || !m_loaded)
        co_return false;
    if (accountCheckFails()) {
        stopForAccount(false);
        co_return false;
    }
    if (!m_enabled && !m_rule)
        co_return true;
    HabitHealthMetric metric;
    double threshold = 0;
    if (!m_enabled) {
        metric = m_rule->metric;
        threshold = m_rule->threshold;
    } else {
        const auto parsed = parsedThreshold();
        if (!parsed) {
            setStatus(HabitHealthEditorCopy::targetRequired);
            co_return false;
        }
        metric = m_metric;
        threshold = *parsed;
    }
    if (m_rule && m_rule->habitId == m_habitID && m_rule->userId == m_ownerID && m_rule->metric == metric
        && m_rule->threshold == threshold && m_rule->enabled == m_enabled && m_rule->timezone == m_timezone
        && m_rule->firstWeekday == m_firstWeekday) {
        setStatus(std::nullopt);
        co_return true;
    }
    const qint64 expectedRevision = m_rule ? m_rule->revision : 0;
    const PutHabitHealthRuleRequest request{m_habitID, metric,          threshold,        m_enabled,
                                            m_timezone, m_firstWeekday, expectedRevision, m_ownerID};
    setBusy(true);
    setStatus(std::nullopt);
    QPointer<HabitHealthEditorController> self(this);
    auto repository = m_repository;
    const auto written = co_await repository->putRule(request);
    if (!self)
        co_return false;
    if (accountCheckFails()) {
        stopForAccount(true);
        co_return false;
    }
    if (written) {
        const bool confirmed = written->habitId == m_habitID && written->userId == m_ownerID && written->metric == metric
                               && written->threshold == threshold && written->enabled == request.enabled
                               && written->timezone == m_timezone && written->firstWeekday == m_firstWeekday
                               && written->revision == expectedRevision + 1;
        if (!confirmed) {
            setStatus(HabitHealthEditorCopy::saveUnconfirmed);
            setLoaded(false);
            setBusy(false);
            co_return false;
        }
        setRule(*written);
        resetDraft(*written);
        setBusy(false);
        co_return true;
    }
    const auto message = HabitHealthEditorCopy::writeMessage(written.error());
    const auto reread = co_await repository->rule(m_habitID, m_ownerID);
    if (!self)
        co_return false;
    if (accountCheckFails()) {
        stopForAccount(true);
        co_return false;
    }
    if (reread && (!*reread || ((*reread)->habitId == m_habitID && (*reread)->userId == m_ownerID))) {
        setRule(*reread);
        setLoaded(true);
    } else {
        setLoaded(false);
    }
    setStatus(message);
    setBusy(false);
    co_return false;
}

} // namespace pacted
