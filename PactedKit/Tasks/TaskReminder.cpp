#include "PactedKit/Tasks/TaskReminder.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Tasks/LocalizedDateFormat.h"

namespace pacted {

namespace TaskReminderPresets {

const std::vector<TaskReminderPreset> &all()
{
    static const std::vector<TaskReminderPreset> presets{
        TaskReminderPreset::inAnHour, TaskReminderPreset::thisEvening,
        TaskReminderPreset::tomorrowMorning, TaskReminderPreset::nextWeek};
    return presets;
}

std::optional<TaskReminderPreset> fromRawValue(const QString &raw)
{
    for (TaskReminderPreset preset : all()) {
        if (rawValue(preset) == raw)
            return preset;
    }
    return std::nullopt;
}

QString rawValue(TaskReminderPreset preset)
{
    switch (preset) {
    case TaskReminderPreset::inAnHour:
        return QStringLiteral("inAnHour");
    case TaskReminderPreset::thisEvening:
        return QStringLiteral("thisEvening");
    case TaskReminderPreset::tomorrowMorning:
        return QStringLiteral("tomorrowMorning");
    case TaskReminderPreset::nextWeek:
        return QStringLiteral("nextWeek");
    }
    return {};
}

QString title(TaskReminderPreset preset)
{
    switch (preset) {
    case TaskReminderPreset::inAnHour:
        return QStringLiteral("In an hour");
    case TaskReminderPreset::thisEvening:
        return QStringLiteral("This evening");
    case TaskReminderPreset::tomorrowMorning:
        return QStringLiteral("Tomorrow morning");
    case TaskReminderPreset::nextWeek:
        return QStringLiteral("Next week");
    }
    return {};
}

namespace {

// The given day's wall time in the zone, moved a day on when not after now.
QDateTime atOrNextDay(const QDate &day, int hour, const QDateTime &now, const QTimeZone &zone)
{
    const QDateTime built = daykeys::wallTime(day, QTime(hour, 0), zone);
    if (built > now)
        return built;
    return daykeys::addDays(built, 1, zone);
}

} // namespace

QDateTime fireDate(TaskReminderPreset preset, const QDateTime &now, const QTimeZone &zone)
{
    switch (preset) {
    case TaskReminderPreset::inAnHour:
        return now.addSecs(3600);
    case TaskReminderPreset::thisEvening:
        return atOrNextDay(now.toTimeZone(zone).date(), 18, now, zone);
    case TaskReminderPreset::tomorrowMorning:
        return atOrNextDay(daykeys::addDays(now, 1, zone).date(), 9, now, zone);
    case TaskReminderPreset::nextWeek:
        return atOrNextDay(daykeys::addDays(now, 7, zone).date(), 9, now, zone);
    }
    return now;
}

} // namespace TaskReminderPresets

namespace TaskReminderFormat {

std::optional<QDateTime> parse(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return daykeys::parseTimestamp(*text);
}

QString timestamp(const QDateTime &moment)
{
    return daykeys::formatTimestamp(moment);
}

namespace {

// Whole days from `from` to `to` as a calendar counts them: full days of
// wall-clock time, truncated toward zero.
qint64 wholeDays(const QDateTime &from, const QDateTime &to, const QTimeZone &zone)
{
    const QDateTime a = from.toTimeZone(zone);
    const QDateTime b = to.toTimeZone(zone);
    qint64 days = a.date().daysTo(b.date());
    if (days > 0 && b.time() < a.time())
        --days;
    else if (days < 0 && b.time() > a.time())
        ++days;
    return days;
}

} // namespace

std::optional<QString> shortLabel(const std::optional<QString> &remindAt, const QDateTime &now,
                                  const QTimeZone &zone, const QLocale &locale)
{
    const auto moment = parse(remindAt);
    if (!moment)
        return std::nullopt;
    const QString clock = LocalizedDateFormat::string(*moment, QStringLiteral("jmm"), zone, locale);
    if (moment->toTimeZone(zone).date() == now.toTimeZone(zone).date())
        return clock;
    const qint64 days = wholeDays(now, *moment, zone);
    if (days >= 0 && days <= 6)
        return LocalizedDateFormat::string(*moment, QStringLiteral("EEE"), zone, locale)
               + QLatin1Char(' ') + clock;
    return LocalizedDateFormat::string(*moment, QStringLiteral("MMMd"), zone, locale);
}

std::optional<QString> longLabel(const std::optional<QString> &remindAt, const QDateTime &now,
                                 const QTimeZone &zone, const QLocale &locale)
{
    const auto moment = parse(remindAt);
    if (!moment)
        return std::nullopt;
    const QString clock = LocalizedDateFormat::string(*moment, QStringLiteral("jmm"), zone, locale);
    const QDate day = moment->toTimeZone(zone).date();
    if (day == now.toTimeZone(zone).date())
        return QStringLiteral("Today at ") + clock;
    if (day == daykeys::addDays(now, 1, zone).date())
        return QStringLiteral("Tomorrow at ") + clock;
    return LocalizedDateFormat::string(*moment, QStringLiteral("EEEMMMd"), zone, locale)
           + QStringLiteral(" at ") + clock;
}

} // namespace TaskReminderFormat

TaskReminderContent TaskReminderContent::make(const QString &taskTitle)
{
    if (taskTitle.trimmed().isEmpty())
        return {QString(), QStringLiteral("A task you set a reminder for")};
    return {QString(), taskTitle};
}

TaskReminderAuthorization taskReminderAuthorization(int status)
{
    switch (status) {
    case 0:
        return TaskReminderAuthorization::notAsked;
    case 1:
        return TaskReminderAuthorization::denied;
    case 2:
    case 3:
        return TaskReminderAuthorization::allowed;
    default:
        return TaskReminderAuthorization::unknown;
    }
}

namespace TaskReminderDeliveries {

TaskReminderDelivery make(TaskReminderAuthorization authorization,
                          const std::optional<QString> &remindAt, bool done, const QDateTime &now)
{
    if (done)
        return TaskReminderDelivery::rings;
    const auto moment = TaskReminderFormat::parse(remindAt);
    if (!moment || !(*moment > now))
        return TaskReminderDelivery::rings;
    switch (authorization) {
    case TaskReminderAuthorization::unknown:
    case TaskReminderAuthorization::allowed:
        return TaskReminderDelivery::rings;
    case TaskReminderAuthorization::notAsked:
        return TaskReminderDelivery::notAsked;
    case TaskReminderAuthorization::denied:
        return TaskReminderDelivery::off;
    }
    return TaskReminderDelivery::rings;
}

QString symbolName(TaskReminderDelivery delivery)
{
    return delivery == TaskReminderDelivery::rings ? QStringLiteral("bell.fill")
                                                   : QStringLiteral("bell.slash");
}

} // namespace TaskReminderDeliveries

namespace TaskReminderCopy {

std::optional<QString> caption(TaskReminderDelivery delivery)
{
    switch (delivery) {
    case TaskReminderDelivery::rings:
        return std::nullopt;
    case TaskReminderDelivery::off:
        return offTitle;
    case TaskReminderDelivery::notAsked:
        return notAskedTitle;
    }
    return std::nullopt;
}

std::optional<QString> action(TaskReminderDelivery delivery, bool opensSystemSettings)
{
    switch (delivery) {
    case TaskReminderDelivery::rings:
        return std::nullopt;
    case TaskReminderDelivery::off:
        return opensSystemSettings ? openSystemSettingsAction : openSettingsAction;
    case TaskReminderDelivery::notAsked:
        return allowAction;
    }
    return std::nullopt;
}

QString line(const QString &reminderLine, TaskReminderDelivery delivery)
{
    auto text = caption(delivery);
    if (!text)
        return reminderLine;
    QString lowered = *text;
    if (!lowered.isEmpty())
        lowered[0] = lowered[0].toLower();
    return reminderLine + QStringLiteral(", ") + lowered;
}

} // namespace TaskReminderCopy

namespace BriefingDeliveryCopy {
std::optional<QString> note(bool pushAllowed)
{
    if (pushAllowed)
        return std::nullopt;
    return pushOffNote;
}
} // namespace BriefingDeliveryCopy

namespace NotificationPermissionCopy {

QString status(TaskReminderAuthorization authorization)
{
    switch (authorization) {
    case TaskReminderAuthorization::unknown:
        return QStringLiteral("Checking permission");
    case TaskReminderAuthorization::allowed:
        return QStringLiteral("Allowed");
    case TaskReminderAuthorization::notAsked:
        return QStringLiteral("Not asked yet");
    case TaskReminderAuthorization::denied:
        return QStringLiteral("Off in system settings");
    }
    return {};
}

QString detail(TaskReminderAuthorization authorization, bool pushOn)
{
    if (authorization != TaskReminderAuthorization::allowed)
        return status(authorization);
    return pushOn ? QStringLiteral("Notifications are allowed. Push delivery is on for this account.")
                  : QStringLiteral("Notifications are allowed. Local reminders can ring. Push "
                                   "delivery is off for this account.");
}

} // namespace NotificationPermissionCopy

} // namespace pacted
