#include "PactedKit/Calendar/Temporal.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <QtCore/QHash>

#include <memory>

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

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// One formatter per template and locale and thread: ICU formatters are not safe to
// share between threads while their zone changes.
icu::SimpleDateFormat *formatter(const QString &letters, const QLocale &locale)
{
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    const QString key = letters + QLatin1Char('|') + locale.name();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it->get();
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    icu::UnicodeString pattern = toIcu(letters);
    if (U_SUCCESS(status) && generator) {
        UErrorCode patternStatus = U_ZERO_ERROR;
        const icu::UnicodeString best = generator->getBestPattern(toIcu(letters), patternStatus);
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

QString localizedString(const QDateTime &moment, const QString &dateTemplate, const QTimeZone &zone,
                        const QLocale &locale)
{
    QString letters;
    for (const QChar c : dateTemplate)
        if (c.isLetter())
            letters += c;
    icu::SimpleDateFormat *format = formatter(letters, locale);
    if (!format || !moment.isValid())
        return {};
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(moment) : 0;
    format->adoptTimeZone(new icu::SimpleTimeZone(offsetSeconds * 1000, UNICODE_STRING_SIMPLE("Z")));
    icu::UnicodeString out;
    format->format(UDate(moment.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString localizedString(const QDate &day, const QString &dateTemplate, const QLocale &locale)
{
    const QTimeZone utc = QTimeZone::utc();
    return localizedString(QDateTime(day, QTime(12, 0), utc), dateTemplate, utc, locale);
}

QString compactDue(const QString &text, const QLocale &locale, const QTimeZone &zone)
{
    const auto instant = date(text, zone);
    if (!instant)
        return text;
    return localizedString(*instant, QStringLiteral("MMMd"), zone, locale);
}

QString compactDue(const QString &text)
{
    return compactDue(text, QLocale(), QTimeZone::systemTimeZone());
}

} // namespace pacted::Temporal
