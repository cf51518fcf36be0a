#include "PactedKit/Calendar/Temporal.h"

#include "PactedKit/Calendar/DayKeys.h"

namespace pacted::Temporal {

std::optional<QDateTime> date(const std::optional<QString> &text, const QTimeZone &zone)
{
    if (!text)
        return std::nullopt;
    return daykeys::readMoment(*text, zone);
}

std::optional<QDateTime> date(const std::optional<QString> &text)
{
    return date(text, QTimeZone::systemTimeZone());
}

QString localizedString(const QDate &day, const QString &dateTemplate, const QLocale &locale)
{
    if (dateTemplate == QLatin1String("MMMd"))
        return locale.toString(day, QStringLiteral("MMM d"));
    if (dateTemplate == QLatin1String("EEE"))
        return locale.toString(day, QStringLiteral("ddd"));
    return locale.toString(day, dateTemplate);
}

QString compactDue(const QString &text, const QLocale &locale, const QTimeZone &zone)
{
    const auto instant = date(text, zone);
    if (!instant)
        return text;
    return localizedString(instant->toTimeZone(zone).date(), QStringLiteral("MMMd"), locale);
}

QString compactDue(const QString &text)
{
    return compactDue(text, QLocale(), QTimeZone::systemTimeZone());
}

} // namespace pacted::Temporal
