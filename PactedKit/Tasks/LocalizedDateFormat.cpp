#include "PactedKit/Tasks/LocalizedDateFormat.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <QtCore/QHash>

#include <memory>

namespace pacted::LocalizedDateFormat {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()),
                              int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// One formatter per template and locale and thread; ICU formatters are not
// safe to share between threads while their zone changes.
icu::SimpleDateFormat *formatter(const QString &dateTemplate, const QLocale &locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    const QString key = dateTemplate + QLatin1Char('|') + locale.name();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    icu::UnicodeString pattern = toIcu(dateTemplate);
    if (U_SUCCESS(status) && generator) {
        UErrorCode patternStatus = U_ZERO_ERROR;
        icu::UnicodeString best = generator->getBestPattern(toIcu(dateTemplate), patternStatus);
        if (U_SUCCESS(patternStatus))
            pattern = best;
    }
    UErrorCode formatStatus = U_ZERO_ERROR;
    auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, formatStatus);
    if (U_FAILURE(formatStatus))
        return nullptr;
    cache.insert(key, format);
    return format.get();
}

} // namespace

QString string(const QDateTime &moment, const QString &dateTemplate, const QTimeZone &zone,
               const QLocale &locale)
{
    icu::SimpleDateFormat *format = formatter(dateTemplate, locale);
    if (!format || !moment.isValid())
        return {};
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(moment) : 0;
    format->adoptTimeZone(new icu::SimpleTimeZone(offsetSeconds * 1000, UNICODE_STRING_SIMPLE("Z")));
    icu::UnicodeString out;
    format->format(UDate(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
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
