#pragma once

// The pieces around a task's reminder moment that carry no scheduling state:
// the reminder menu's four presets, reading, writing and labelling reminder
// times, the notification text, and whether a reminder will ring given the
// notification permission.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace pacted {

enum class TaskReminderPreset { inAnHour, thisEvening, tomorrowMorning, nextWeek };

namespace TaskReminderPresets {
// The presets in menu order.
const std::vector<TaskReminderPreset> &all();
std::optional<TaskReminderPreset> fromRawValue(const QString &raw);
QString rawValue(TaskReminderPreset preset);
QString title(TaskReminderPreset preset);
// The moment a preset stands for, with day steps in the calendar of `zone`.
QDateTime fireDate(TaskReminderPreset preset, const QDateTime &now, const QTimeZone &zone);
} // namespace TaskReminderPresets

namespace TaskReminderFormat {
// The fractional timestamp form, else the plain one; nothing for empty text.
std::optional<QDateTime> parse(const std::optional<QString> &text);
// The plain form in UTC ("2024-05-01T14:30:00Z").
QString timestamp(const QDateTime &moment);
// "9:30 AM" today, "Tue 9:30 AM" within the coming week, else "May 12".
std::optional<QString> shortLabel(const std::optional<QString> &remindAt, const QDateTime &now,
                                  const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                  const QLocale &locale = QLocale());
// "Today at 9:30 AM", "Tomorrow at 9:30 AM", else "Tue, May 14 at 9:30 AM".
std::optional<QString> longLabel(const std::optional<QString> &remindAt, const QDateTime &now,
                                 const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                 const QLocale &locale = QLocale());
} // namespace TaskReminderFormat

struct TaskReminderContent
{
    QString title;
    QString body;
    // The title is always empty; the body is the task's title, or a fixed
    // line when the title is blank.
    static TaskReminderContent make(const QString &taskTitle);
    bool operator==(const TaskReminderContent &) const = default;
};

enum class TaskReminderAuthorization { unknown, allowed, notAsked, denied };
// From a notification authorization status code: 0 not determined, 1 denied,
// 2 authorized, 3 provisional; anything else is unknown.
TaskReminderAuthorization taskReminderAuthorization(int status);

enum class TaskReminderDelivery { rings, off, notAsked };

namespace TaskReminderDeliveries {
// Whether an open task's reminder ahead will ring given the permission.
TaskReminderDelivery make(TaskReminderAuthorization authorization,
                          const std::optional<QString> &remindAt, bool done, const QDateTime &now);
QString symbolName(TaskReminderDelivery delivery);
} // namespace TaskReminderDeliveries

namespace TaskReminderCopy {
inline const QString offTitle = QStringLiteral("Notifications are off");
inline const QString notAskedTitle = QStringLiteral("Notifications are not on yet");
inline const QString allowAction = QStringLiteral("Allow notifications");
inline const QString openSettingsAction = QStringLiteral("Open Settings");
inline const QString openSystemSettingsAction = QStringLiteral("Open System Settings");
std::optional<QString> caption(TaskReminderDelivery delivery);
std::optional<QString> action(TaskReminderDelivery delivery, bool opensSystemSettings);
QString line(const QString &reminderLine, TaskReminderDelivery delivery);
} // namespace TaskReminderCopy

namespace BriefingDeliveryCopy {
inline const QString pushOffNote = QStringLiteral(
    "Push notifications are off. Your Daily rhythm choices stay as you set them, and what they "
    "prepare waits for you in Pacted.");
std::optional<QString> note(bool pushAllowed);
} // namespace BriefingDeliveryCopy

namespace NotificationPermissionCopy {
QString status(TaskReminderAuthorization authorization);
QString detail(TaskReminderAuthorization authorization, bool pushOn);
} // namespace NotificationPermissionCopy

} // namespace pacted
