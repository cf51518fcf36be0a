#pragma once

// The logic under the working-hours settings pane: the value being edited, the
// model that saves it without a save button (time edits settle for 0.6 s, day
// toggles save at once), and the fixed clock of the pane's time pickers.

#include "PactedKit/Schedule/WorkingHours.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QObject>

#include <functional>

namespace pacted {

struct WorkingHoursDraft
{
    int startMinutes = 420;
    int endMinutes = 1320;
    std::set<int> days = WorkingHours::allDays();
    std::optional<WorkingHours> baseline;

    explicit WorkingHoursDraft(const std::optional<WorkingHours> &saved = std::nullopt);

    void setStartMinutes(int minutes);
    void setEndMinutes(int minutes);
    // Adds a day, or removes it while another stays; refuses days outside 1...7.
    bool toggle(int day);
    std::optional<WorkingHours> validated() const;
    bool crossesMidnight() const { return endMinutes < startMinutes; }
    bool startEqualsEnd() const { return startMinutes == endMinutes; }
    // Differs from the baseline (or the default hours without one).
    bool hasChanges() const;
    // The value to store: valid and changed.
    std::optional<WorkingHours> pendingSave() const;
    void markSaved();
    // Takes a stored value unless the draft holds unsaved edits.
    bool adopt(const std::optional<WorkingHours> &saved);

    bool operator==(const WorkingHoursDraft &) const = default;

private:
    WorkingHours reference() const { return baseline.value_or(WorkingHours::defaultHours()); }
};

class WorkingHoursEditorModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool refusedLastDay READ refusedLastDay NOTIFY refusedLastDayChanged)

public:
    using Write = std::function<void(const std::optional<WorkingHours> &)>;
    static constexpr qint64 defaultSettleDelayMs = 600;

    WorkingHoursEditorModel(const std::optional<WorkingHours> &saved, qint64 settleDelayMs, Write write,
                            Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~WorkingHoursEditorModel() override;

    const WorkingHoursDraft &draft() const { return m_draft; }
    bool refusedLastDay() const { return m_refusedLastDay; }
    bool isCommitPending() const { return m_pending.isActive(); }

    void setStartMinutes(int minutes);
    void setEndMinutes(int minutes);
    bool toggleDay(int day);
    void useDefaultHours();
    // A stored value that changed elsewhere; ignored while a save waits.
    void adoptSaved(const std::optional<WorkingHours> &saved);
    // Saves a waiting edit now (when the app goes inactive or quits).
    void commitNow();
    void scheduleCommit();

signals:
    void draftChanged();
    void refusedLastDayChanged();

private:
    void setRefusedLastDay(bool refused);
    void cancelPending();

    WorkingHoursDraft m_draft;
    bool m_refusedLastDay = false;
    qint64 m_settleDelayMs;
    Write m_write;
    Clock &m_clock;
    TimerHandle m_pending;
};

// The pickers show clock times on 2001-01-01 in UTC, so a time reads the same
// whatever the device's zone or daylight saving.
namespace WorkingHoursPickerClock {
QDateTime date(int minutes);
int minutes(const QDateTime &date);
} // namespace WorkingHoursPickerClock

} // namespace pacted
