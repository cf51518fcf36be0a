#pragma once

// The texts of the working-hours pane and the readable forms of working hours,
// quiet windows and day sets. Clock times follow the formatter's locale and
// hour cycle.

#include "PactedKit/Calendar/ClockFormatter.h"
#include "PactedKit/Schedule/WorkingHours.h"

#include <utility>

namespace pacted::WorkingHoursCopy {

QString title();
QString headline();
QString subtitle();
QString reminderNote();
QString overnightNote();
QString sameTimeMessage();
QString useDefaultHours();
QString quietRemoved();
QString undo();
QString fromLabel();
QString untilLabel();
QString daysLabel();
QString keepOneDay();
// The pane's day toggles run Monday to Sunday whatever the locale's week start.
const std::vector<int> &dayOrder();

// "Every day", "Weekdays", "Weekends", else the short names Monday first.
QString daysText(const std::set<int> &days, const QLocale &locale);
QString shortDayName(int isoDay, const QLocale &locale);
QString dayName(int isoDay, const QLocale &locale);
QString dayInitial(int isoDay, const QLocale &locale);
QString rangeText(int startMinutes, int endMinutes, const ClockFormatter &formatter);
QString rangeText(const WorkingHours &hours, const ClockFormatter &formatter);
QString rangeText(const QuietWindow &window, const ClockFormatter &formatter);
// Days text and range text of the hours (the default hours when none).
std::pair<QString, QString> summary(const std::optional<WorkingHours> &hours, const ClockFormatter &formatter,
                                    const QLocale &locale);
// Days text and the open ranges once an older quiet window is taken out.
std::pair<QString, QString> summary(const std::optional<SettingsDictionary> &settings,
                                    const ClockFormatter &formatter, const QLocale &locale);
QString defaultSummary(const ClockFormatter &formatter);
QString quietNotice(int startMinutes, int endMinutes, const ClockFormatter &formatter);
QString removeQuietLabel(int startMinutes, int endMinutes);

} // namespace pacted::WorkingHoursCopy
