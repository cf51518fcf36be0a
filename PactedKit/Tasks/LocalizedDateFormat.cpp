#include "PactedKit/Tasks/LocalizedDateFormat.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Calendar/Temporal.h"

namespace pacted::LocalizedDateFormat {

QString string(const QDateTime &moment, const QString &dateTemplate, const QTimeZone &zone,
               const QLocale &locale)
{
    return Temporal::localizedString(moment, dateTemplate, zone, locale);
}

std::optional<QString> shortDateLabel(const std::optional<QString> &text, const QTimeZone &zone,
                                      const QLocale &locale)
{
    if (!text)
        return std::nullopt;
    const auto moment = daykeys::readMoment(*text, zone);
    if (!moment)
        return *text;
    return string(*moment, QStringLiteral("MMMd"), zone, locale);
}

} // namespace pacted::LocalizedDateFormat
