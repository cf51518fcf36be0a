#pragma once

// The model behind a habit's health check-in settings: it reads the habit's rule, shows
// it as an editable draft, validates the draft, writes it as one request fenced by the
// revision it read and checks the result field by field, and keeps one status line that
// says what went wrong and what survived. It never acts for an account that is no longer
// the signed-in one: that is checked before and after every wait.

#include "PactedKit/Habits/HabitHealthMeasurement.h"
#include "PactedKit/Habits/HabitHealthRepository.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

namespace pacted {

// Keys the settings sheet of one habit.
struct HabitHealthSettingsIdentity
{
    QUuid habitID;
    QUuid ownerID;
    bool parentMayBePending = false;
    std::optional<HabitHealthRuleSuggestion> suggestion;
    HabitHealthMeasurementDecision admission;
    bool operator==(const HabitHealthSettingsIdentity &) const = default;
};

// Keys the explanation of one automatic check-in.
struct HabitHealthExplanationIdentity
{
    QUuid receiptID;
    QUuid ownerID;
    QUuid habitID;
    QString date;
    const QUuid &id() const { return receiptID; }
    bool operator==(const HabitHealthExplanationIdentity &) const = default;
};

namespace HabitHealthEditorCopy {
inline const QString verifyFailed = QStringLiteral("Couldn't verify these settings. Try again.");
inline const QString saveUnconfirmed = QStringLiteral("Couldn't confirm that save. Reload the settings to check.");
inline const QString targetRequired = QStringLiteral("Enter a target greater than zero.");
inline const QString schemaUnavailable = QStringLiteral("Apple Health check-ins aren't available yet.");
inline const QString changed = QStringLiteral("These settings changed on another device. Review your target and save again.");
inline const QString notAuthorized = QStringLiteral("Sign in again to manage Apple Health check-ins.");
inline const QString loadFailed = QStringLiteral("Couldn't load Apple Health check-ins. Try again.");
inline const QString saveFailed = QStringLiteral("Couldn't confirm that save. Your target is still here.");
QString readMessage(HabitHealthRepositoryError error);
QString writeMessage(HabitHealthRepositoryError error);
} // namespace HabitHealthEditorCopy

class HabitHealthEditorController : public QObject
{
    Q_OBJECT
public:
    struct AttemptedDraft
    {
        bool enabled = false;
        HabitHealthMetric metric = HabitHealthMetric::asleepMin;
        QString thresholdText;
        bool hasAcceptedRule = false;
        // On, or a rule existed, or something typed; the metric alone is no input.
        bool hasUserInput() const { return enabled || hasAcceptedRule || !thresholdText.trimmed().isEmpty(); }
        bool operator==(const AttemptedDraft &) const = default;
    };

    HabitHealthEditorController(QUuid habitID, QUuid ownerID, std::shared_ptr<HabitHealthRepositoryProtocol> repository,
                                QString timezone, qint64 firstWeekday, QLocale locale, std::function<bool()> isCurrent,
                                QObject *parent = nullptr);

    bool loaded() const { return m_loaded; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &status() const { return m_status; }
    const std::optional<HabitHealthRule> &rule() const { return m_rule; }
    bool enabled() const { return m_enabled; }
    HabitHealthMetric metric() const { return m_metric; }
    const QString &thresholdText() const { return m_thresholdText; }
    void setEnabled(bool enabled);
    void setThresholdText(const QString &text);
    // A different metric clears the target.
    void selectMetric(HabitHealthMetric metric);

    QCoro::Task<> load();
    QCoro::Task<> reload(AttemptedDraft restoring);
    // True when the stored rule now matches the draft.
    QCoro::Task<bool> save();
    void close() { m_closed = true; }

    bool canSave() const;
    // The target in the rule's stored unit (sleep hours become minutes); none when unusable.
    std::optional<double> parsedThreshold() const;
    AttemptedDraft attemptedDraft() const { return {m_enabled, m_metric, m_thresholdText, m_rule.has_value()}; }
    static bool showsPendingParentNote(bool parentMayBePending, const std::optional<HabitHealthRule> &rule)
    {
        return parentMayBePending && !rule;
    }

signals:
    void loadedChanged();
    void busyChanged();
    void statusChanged();
    void ruleChanged();
    void enabledChanged();
    void metricChanged();
    void thresholdTextChanged();

private:
    bool accountCheckFails() const;
    // Shows the account-changed status; clears busy when this step had set it.
    void stopForAccount(bool clearBusy);
    void resetDraft(const std::optional<HabitHealthRule> &rule);
    void setLoaded(bool value);
    void setBusy(bool value);
    void setStatus(std::optional<QString> value);
    void setRule(std::optional<HabitHealthRule> value);
    void setMetricDirect(HabitHealthMetric value);

    QUuid m_habitID;
    QUuid m_ownerID;
    std::shared_ptr<HabitHealthRepositoryProtocol> m_repository;
    QString m_timezone;
    qint64 m_firstWeekday = 1;
    QLocale m_locale;
    std::function<bool()> m_isCurrent;
    bool m_closed = false;
    bool m_loaded = false;
    bool m_busy = false;
    std::optional<QString> m_status;
    std::optional<HabitHealthRule> m_rule;
    bool m_enabled = false;
    HabitHealthMetric m_metric = HabitHealthMetric::asleepMin;
    QString m_thresholdText;
};

} // namespace pacted
