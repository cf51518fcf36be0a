#include "PactedKit/Habits/HabitHealthEditorFlow.h"

namespace pacted {

void HabitHealthEditorFlow::setSetupAfterSave(bool value)
{
    if (m_setupAfterSave == value)
        return;
    m_setupAfterSave = value;
    emit setupAfterSaveChanged();
}

void HabitHealthEditorFlow::setPresentSettingsAfterCreate(bool value)
{
    if (m_presentAfterCreate == value)
        return;
    m_presentAfterCreate = value;
    emit presentSettingsAfterCreateChanged();
}

bool HabitHealthEditorFlow::retain(const Habit &saved)
{
    if (!m_retained) {
        m_retained = saved;
        emit retainedHabitChanged();
        return true;
    }
    return m_retained->id == saved.id && m_retained->userId == saved.userId;
}

std::optional<Habit> HabitHealthEditorFlow::takeAnnouncement()
{
    if (m_didAnnounce || !m_retained)
        return std::nullopt;
    m_didAnnounce = true;
    emit didAnnounceChanged();
    return m_retained;
}

} // namespace pacted
