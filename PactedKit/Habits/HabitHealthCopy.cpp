#include "PactedKit/Habits/HabitHealthCopy.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Habits/HabitCadenceSchedule.h"

#include <QtCore/QTimeZone>

#include <cmath>

namespace pacted::HabitHealthNativeCopy {

namespace {
std::optional<QDateTime> internetTime(const QString &text)
{
    if (auto moment = daykeys::parseInternetDateTime(text, true))
        return moment;
    return daykeys::parseInternetDateTime(text, false);
}

qint64 roundedHalfAway(double value) { return qint64(std::round(value)); }
} // namespace

QString metricLabel(HabitHealthMetric metric)
{
    switch (metric) {
    case HabitHealthMetric::asleepMin: return metricAsleep;
    case HabitHealthMetric::activeKcal: return metricEnergy;
    case HabitHealthMetric::workoutMin: return metricWorkout;
    }
    return {};
}

QString unitWord(HabitHealthMetric metric)
{
    switch (metric) {
    case HabitHealthMetric::asleepMin: return unitHours;
    case HabitHealthMetric::activeKcal: return unitKcal;
    case HabitHealthMetric::workoutMin: return unitMinutes;
    }
    return {};
}

std::optional<QString> ruleSummary(bool enabled, HabitHealthMetric metric, const QString &thresholdText)
{
    if (!enabled)
        return std::nullopt;
    const auto threshold = thresholdText.trimmed();
    switch (metric) {
    case HabitHealthMetric::asleepMin:
    case HabitHealthMetric::activeKcal: {
        const bool sleep = metric == HabitHealthMetric::asleepMin;
        const QString target = threshold.isEmpty() ? (sleep ? QStringLiteral("your hours target") : QStringLiteral("your kcal target"))
                                                   : threshold + (sleep ? QStringLiteral(" hours") : QStringLiteral(" kcal"));
        return QStringLiteral("When Apple Health reaches ") + target
               + QStringLiteral(", Pacted checks this habit in. You can undo any check-in.");
    }
    case HabitHealthMetric::workoutMin: {
        const QString target = threshold.isEmpty() ? QStringLiteral("your walking-workout minutes target")
                                                   : threshold + QStringLiteral(" minutes of walking workouts");
        return QStringLiteral("When Apple Health on iPhone records ") + target
               + QStringLiteral(" on a day this rule is on, Pacted checks this habit in. Walks earlier that day count. An "
                                "empty Health read does not undo a check-in. You can undo any check-in.");
    }
    }
    return std::nullopt;
}

QString sourceNote(HabitHealthMetric metric, bool onYourIPhone)
{
    if (metric == HabitHealthMetric::workoutMin)
        return onYourIPhone ? workoutSourceOnYourIPhone : workoutSourceOnThisIPhone;
    return onYourIPhone ? sourceOnYourIPhone : sourceOnIPhone;
}

std::optional<QString> readingAge(const QString &observedAt, const QDateTime &now, const std::optional<QString> &timeZone)
{
    const auto observed = internetTime(observedAt);
    if (!observed)
        return std::nullopt;
    if (timeZone && !HabitHealthChecks::isIANATimezone(*timeZone))
        return std::nullopt;
    const double age = double(observed->msecsTo(now)) / 1000.0;
    if (!(age >= 0) || !std::isfinite(age))
        return std::nullopt;
    if (age < 45)
        return QStringLiteral("just now");
    const auto minutes = roundedHalfAway(age / 60);
    if (minutes <= 1)
        return QStringLiteral("1 minute old");
    if (age < 3600)
        return QStringLiteral("%1 minutes old").arg(minutes);
    const auto hours = roundedHalfAway(age / 3600);
    if (hours <= 1)
        return QStringLiteral("1 hour old");
    if (age < 86400)
        return QStringLiteral("%1 hours old").arg(hours);
    const auto days = roundedHalfAway(age / 86400);
    if (days <= 1)
        return QStringLiteral("1 day old");
    if (days > 6)
        return QStringLiteral("more than a week old");
    return QStringLiteral("%1 days old").arg(days);
}

QString readingNote(const std::optional<QString> &observedAt, const QDateTime &now,
                    const std::optional<QString> &timeZone, const std::optional<HabitHealthMetric> &metric)
{
    const QString base = metric == HabitHealthMetric::workoutMin ? workoutSourceOnYourIPhone : sourceOnYourIPhone;
    if (observedAt)
        if (const auto age = readingAge(*observedAt, now, timeZone))
            return base + QStringLiteral(" This reading is ") + *age + QLatin1Char('.');
    return base;
}

std::optional<QString> measuredOnText(const QString &observedAt, const QLocale &locale,
                                      const std::optional<QString> &timeZone)
{
    const auto observed = internetTime(observedAt);
    if (!observed)
        return std::nullopt;
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (timeZone) {
        if (!HabitHealthChecks::isIANATimezone(*timeZone))
            return std::nullopt;
        zone = QTimeZone(timeZone->toUtf8());
        if (!zone.isValid())
            return std::nullopt;
    }
    const auto local = observed->toTimeZone(zone);
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(", ")
           + locale.toString(local.time(), QLocale::ShortFormat);
}

std::optional<QString> habitDayText(const QString &dayKey, const QLocale &locale)
{
    const auto day = HabitCadenceSchedule::day(dayKey);
    if (!day)
        return std::nullopt;
    return locale.toString(*day, QLocale::ShortFormat);
}

std::optional<QString> timeZoneText(const QString &identifier)
{
    if (!HabitHealthChecks::isIANATimezone(identifier))
        return std::nullopt;
    return identifier;
}

QString outcomeTitle(HabitHealthReceiptOutcome outcome)
{
    switch (outcome) {
    case HabitHealthReceiptOutcome::applied: return QStringLiteral("Checked in from Apple Health");
    case HabitHealthReceiptOutcome::suppressed: return QStringLiteral("Automatic check-in stopped");
    case HabitHealthReceiptOutcome::corrected: return QStringLiteral("Automatic check-in corrected");
    }
    return {};
}

QString quantityText(HabitHealthMetric metric, double value, const QLocale &locale)
{
    const double shown = metric == HabitHealthMetric::asleepMin ? value / 60 : value;
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = plain.toString(shown, 'f', 2);
    // Up to two fraction digits: trailing zeros and a bare separator go.
    const QString decimal = plain.decimalPoint();
    if (number.contains(decimal)) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(decimal))
            number.chop(decimal.size());
    }
    return number + QLatin1Char(' ') + unitWord(metric);
}

QString valueText(const HabitHealthReceipt &receipt, const QLocale &locale)
{
    return quantityText(receipt.metric, receipt.value, locale);
}

QString targetText(const HabitHealthReceipt &receipt, const QLocale &locale)
{
    return quantityText(receipt.metric, receipt.threshold, locale);
}

} // namespace pacted::HabitHealthNativeCopy
