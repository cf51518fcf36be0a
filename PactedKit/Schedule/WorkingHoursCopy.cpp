#include "PactedKit/Schedule/WorkingHoursCopy.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Schedule/WorkingHoursPolicy.h"

namespace pacted::WorkingHoursCopy {

QString title() { return QStringLiteral("Working hours"); }
QString headline() { return QStringLiteral("When Pacted may suggest times"); }
QString subtitle() { return QStringLiteral("When Pacted may suggest times."); }
QString reminderNote() { return QStringLiteral("Reminders you set and your briefing keep the times you chose."); }
QString overnightNote() { return QStringLiteral("Ends the next morning."); }
QString sameTimeMessage() { return QStringLiteral("Choose an end time different from the start."); }
QString useDefaultHours() { return QStringLiteral("Use default hours"); }
QString quietRemoved() { return QStringLiteral("Quiet hours removed."); }
QString undo() { return QStringLiteral("Undo"); }
QString fromLabel() { return QStringLiteral("From"); }
QString untilLabel() { return QStringLiteral("Until"); }
QString daysLabel() { return QStringLiteral("Days"); }
QString keepOneDay() { return QStringLiteral("Keep at least one day."); }

const std::vector<int> &dayOrder()
{
    static const std::vector<int> order{1, 2, 3, 4, 5, 6, 7};
    return order;
}

namespace {
// ISO days and Qt's days of the week share one numbering (Monday 1).
QString standaloneName(int isoDay, const QLocale &locale, QLocale::FormatType format)
{
    return locale.standaloneDayName(isoDay, format);
}

QString clockText(int minutes, const ClockFormatter &formatter)
{
    return Temporal::clockTimeString(minutes / 60, minutes % 60, formatter);
}
} // namespace

QString shortDayName(int isoDay, const QLocale &locale)
{
    return standaloneName(isoDay, locale, QLocale::ShortFormat);
}

QString dayName(int isoDay, const QLocale &locale)
{
    return standaloneName(isoDay, locale, QLocale::LongFormat);
}

QString dayInitial(int isoDay, const QLocale &locale)
{
    return standaloneName(isoDay, locale, QLocale::NarrowFormat);
}

QString daysText(const std::set<int> &days, const QLocale &locale)
{
    if (days == WorkingHours::allDays())
        return QStringLiteral("Every day");
    if (days == WorkingHours::weekdays())
        return QStringLiteral("Weekdays");
    if (days == WorkingHours::weekend())
        return QStringLiteral("Weekends");
    QStringList names;
    for (int day : days)
        names << shortDayName(day, locale);
    return names.join(QStringLiteral(", "));
}

QString rangeText(int startMinutes, int endMinutes, const ClockFormatter &formatter)
{
    return clockText(startMinutes, formatter) + QStringLiteral(" to ") + clockText(endMinutes, formatter);
}

QString rangeText(const WorkingHours &hours, const ClockFormatter &formatter)
{
    return rangeText(hours.startMinutes, hours.endMinutes, formatter);
}

QString rangeText(const QuietWindow &window, const ClockFormatter &formatter)
{
    return rangeText(window.startMinutes, window.endMinutes, formatter);
}

std::pair<QString, QString> summary(const std::optional<WorkingHours> &hours, const ClockFormatter &formatter,
                                    const QLocale &locale)
{
    const WorkingHours shown = hours.value_or(WorkingHours::defaultHours());
    return {daysText(shown.days, locale), rangeText(shown, formatter)};
}

std::pair<QString, QString> summary(const std::optional<SettingsDictionary> &settings,
                                    const ClockFormatter &formatter, const QLocale &locale)
{
    const WorkingHours hours = WorkingHours::fromSettings(settings).value_or(WorkingHours::defaultHours());
    std::vector<WorkingHours> windows = WorkingHoursPolicy::windows(hours, QuietWindow::fromSettings(settings));
    if (windows.empty())
        windows.push_back(hours);
    QStringList ranges;
    for (const auto &window : windows)
        ranges << rangeText(window, formatter);
    return {daysText(hours.days, locale), ranges.join(QStringLiteral(", "))};
}

QString defaultSummary(const ClockFormatter &formatter)
{
    return QStringLiteral("Every day, ") + rangeText(WorkingHours::defaultHours(), formatter) + QLatin1Char('.');
}

QString quietNotice(int startMinutes, int endMinutes, const ClockFormatter &formatter)
{
    return QStringLiteral("Pacted holds briefings and nudges from ") + rangeText(startMinutes, endMinutes, formatter)
           + QLatin1Char('.');
}

QString removeQuietLabel(int startMinutes, int endMinutes)
{
    return endMinutes < startMinutes ? QStringLiteral("Remove overnight quiet") : QStringLiteral("Remove quiet hours");
}

} // namespace pacted::WorkingHoursCopy
