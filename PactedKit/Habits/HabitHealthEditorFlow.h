#pragma once

// What the habit editor keeps to carry a saved habit on to its health settings: the
// first saved habit it is given, handed out once, and the editor's two follow-up asks.

#include "PactedKit/Records/Habit.h"

#include <QtCore/QObject>

#include <optional>

namespace pacted {

class HabitHealthEditorFlow : public QObject
{
    Q_OBJECT
public:
    explicit HabitHealthEditorFlow(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<Habit> &retainedHabit() const { return m_retained; }
    bool didAnnounce() const { return m_didAnnounce; }
    bool setupAfterSave() const { return m_setupAfterSave; }
    bool presentSettingsAfterCreate() const { return m_presentAfterCreate; }
    void setSetupAfterSave(bool value);
    void setPresentSettingsAfterCreate(bool value);

    bool hasRetainedHabit() const { return m_retained.has_value(); }
    std::optional<Habit> habit(const std::optional<Habit> &preferring) const { return preferring ? preferring : m_retained; }
    bool isHabitMissing(const std::optional<Habit> &preferring) const { return !habit(preferring); }
    // Keeps the first saved habit; later saves answer whether they are the same habit.
    bool retain(const Habit &saved);
    // The retained habit the first time it is asked for; none after that.
    std::optional<Habit> takeAnnouncement();

signals:
    void retainedHabitChanged();
    void didAnnounceChanged();
    void setupAfterSaveChanged();
    void presentSettingsAfterCreateChanged();

private:
    std::optional<Habit> m_retained;
    bool m_didAnnounce = false;
    bool m_setupAfterSave = false;
    bool m_presentAfterCreate = false;
};

} // namespace pacted
