#include "PactedKit/Schedule/WorkingHoursEditor.h"

#include <algorithm>

namespace pacted {

WorkingHoursDraft::WorkingHoursDraft(const std::optional<WorkingHours> &saved)
{
    const WorkingHours source = saved.value_or(WorkingHours::defaultHours());
    startMinutes = source.startMinutes;
    endMinutes = source.endMinutes;
    days = source.days;
    baseline = saved;
}

void WorkingHoursDraft::setStartMinutes(int minutes)
{
    startMinutes = std::clamp(minutes, 0, 1439);
}

void WorkingHoursDraft::setEndMinutes(int minutes)
{
    endMinutes = std::clamp(minutes, 0, 1439);
}

bool WorkingHoursDraft::toggle(int day)
{
    if (day < 1 || day > 7)
        return false;
    if (!days.count(day)) {
        days.insert(day);
        return true;
    }
    if (days.size() < 2)
        return false;
    days.erase(day);
    return true;
}

std::optional<WorkingHours> WorkingHoursDraft::validated() const
{
    return WorkingHours::make(startMinutes, endMinutes, days);
}

bool WorkingHoursDraft::hasChanges() const
{
    const WorkingHours ref = reference();
    return startMinutes != ref.startMinutes || endMinutes != ref.endMinutes || days != ref.days;
}

std::optional<WorkingHours> WorkingHoursDraft::pendingSave() const
{
    const auto value = validated();
    if (!value || *value == reference())
        return std::nullopt;
    return value;
}

void WorkingHoursDraft::markSaved()
{
    if (const auto value = validated())
        baseline = value;
}

bool WorkingHoursDraft::adopt(const std::optional<WorkingHours> &saved)
{
    if (hasChanges())
        return false;
    const WorkingHoursDraft next(saved);
    if (next == *this)
        return false;
    *this = next;
    return true;
}

// ---------------------------------------------------------------------------

WorkingHoursEditorModel::WorkingHoursEditorModel(const std::optional<WorkingHours> &saved, qint64 settleDelayMs,
                                                 Write write, Clock &clock, QObject *parent)
    : QObject(parent), m_draft(saved), m_settleDelayMs(settleDelayMs), m_write(std::move(write)), m_clock(clock)
{
}

WorkingHoursEditorModel::~WorkingHoursEditorModel()
{
    m_pending.cancel();
}

void WorkingHoursEditorModel::setRefusedLastDay(bool refused)
{
    if (m_refusedLastDay == refused)
        return;
    m_refusedLastDay = refused;
    emit refusedLastDayChanged();
}

void WorkingHoursEditorModel::cancelPending()
{
    m_pending.cancel();
    m_pending = TimerHandle();
}

void WorkingHoursEditorModel::setStartMinutes(int minutes)
{
    m_draft.setStartMinutes(minutes);
    emit draftChanged();
    setRefusedLastDay(false);
    scheduleCommit();
}

void WorkingHoursEditorModel::setEndMinutes(int minutes)
{
    m_draft.setEndMinutes(minutes);
    emit draftChanged();
    setRefusedLastDay(false);
    scheduleCommit();
}

void WorkingHoursEditorModel::scheduleCommit()
{
    cancelPending();
    if (!m_draft.pendingSave())
        return;
    // The context drops the timer with the model.
    m_pending = m_clock.schedule(m_settleDelayMs, this, [this] {
        m_pending = TimerHandle();
        commitNow();
    });
}

void WorkingHoursEditorModel::commitNow()
{
    cancelPending();
    const auto value = m_draft.pendingSave();
    if (!value)
        return;
    if (m_write)
        m_write(value);
    m_draft.markSaved();
    emit draftChanged();
}

bool WorkingHoursEditorModel::toggleDay(int day)
{
    WorkingHoursDraft copy = m_draft;
    if (!copy.toggle(day)) {
        setRefusedLastDay(true);
        return false;
    }
    setRefusedLastDay(false);
    if (!(copy == m_draft)) {
        m_draft = copy;
        emit draftChanged();
    }
    commitNow();
    return true;
}

void WorkingHoursEditorModel::useDefaultHours()
{
    cancelPending();
    setRefusedLastDay(false);
    const WorkingHoursDraft next(std::nullopt);
    if (!(next == m_draft)) {
        m_draft = next;
        emit draftChanged();
    }
    if (m_write)
        m_write(std::nullopt);
}

void WorkingHoursEditorModel::adoptSaved(const std::optional<WorkingHours> &saved)
{
    if (isCommitPending())
        return;
    m_draft.adopt(saved);
    emit draftChanged();
}

namespace WorkingHoursPickerClock {

QDateTime date(int minutes)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(qint64(std::clamp(minutes, 0, 1439)) * 60);
}

int minutes(const QDateTime &date)
{
    const QTime time = date.toTimeZone(QTimeZone::utc()).time();
    return time.hour() * 60 + time.minute();
}

} // namespace WorkingHoursPickerClock

} // namespace pacted
