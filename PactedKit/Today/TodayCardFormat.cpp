#include "PactedKit/Today/TodayCardFormat.h"

#include "PactedKit/Today/TodayCardTime.h"
#include "PactedKit/Calendar/DayKeys.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

namespace pacted::TodayCardFormat {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString format(icu::DateFormat *formatter, const QDateTime &instant, const QTimeZone &zone)
{
    if (!formatter || !instant.isValid())
        return {};
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(instant) : 0;
    formatter->adoptTimeZone(new icu::SimpleTimeZone(offsetSeconds * 1000, UNICODE_STRING_SIMPLE("Z")));
    icu::UnicodeString out;
    formatter->format(UDate(instant.toMSecsSinceEpoch()), out);
    return plainSpaces(fromIcu(out));
}

} // namespace

struct Formatters::Private
{
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> monthDay;
    QStringList dayPeriods; // AM then PM, each only when not empty
};

Formatters::Formatters(const QLocale &locale)
    : d(std::make_unique<Private>())
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    d->time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icuLocale));

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    icu::UnicodeString pattern = UNICODE_STRING_SIMPLE("MMM d");
    if (U_SUCCESS(status) && generator) {
        UErrorCode patternStatus = U_ZERO_ERROR;
        icu::UnicodeString best = generator->getBestPattern(UNICODE_STRING_SIMPLE("MMMd"), patternStatus);
        if (U_SUCCESS(patternStatus))
            pattern = best;
    }
    UErrorCode formatStatus = U_ZERO_ERROR;
    d->monthDay = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, formatStatus);
    if (U_FAILURE(formatStatus))
        d->monthDay.reset();

    UErrorCode symbolStatus = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale, symbolStatus);
    if (U_SUCCESS(symbolStatus)) {
        int32_t count = 0;
        const icu::UnicodeString *periods = symbols.getAmPmStrings(count);
        for (int32_t i = 0; i < count && i < 2; ++i) {
            const QString text = plainSpaces(fromIcu(periods[i]));
            if (!text.isEmpty())
                d->dayPeriods << text;
        }
    }
}

Formatters::~Formatters() = default;

QString Formatters::shortTime(const QDateTime &instant, const QTimeZone &zone) const
{
    return format(d->time.get(), instant, zone);
}

QString Formatters::monthDay(const QDateTime &instant, const QTimeZone &zone) const
{
    return format(d->monthDay.get(), instant, zone);
}

QString Formatters::timeRange(const QDateTime &start, const QDateTime &end, const QTimeZone &zone) const
{
    QString startText = shortTime(start, zone);
    const QString endText = shortTime(end, zone);
    for (const QString &period : d->dayPeriods) {
        const QString ending = QLatin1Char(' ') + period;
        if (startText.endsWith(ending) && endText.endsWith(ending)) {
            startText.chop(ending.size());
            break;
        }
    }
    return startText + QStringLiteral(" to ") + endText;
}

QString Formatters::relativeDue(const QString &text, const QDateTime &now, const QTimeZone &zone) const
{
    if (!text.startsWith(QStringLiteral("Due ")))
        return text;
    const QDate today = now.toTimeZone(zone).date();
    const auto noon = TodayCardTime::noonOfDay(daykeys::format(today), zone);
    if (!noon)
        return text;
    const std::pair<int, QString> pairs[] = {{0, QStringLiteral("Due today")},
                                             {1, QStringLiteral("Due tomorrow")}};
    for (const auto &[days, label] : pairs) {
        const QDateTime day = daykeys::addDays(*noon, days, zone);
        if (day.isValid() && QStringLiteral("Due ") + monthDay(day, zone) == text)
            return label;
    }
    return text;
}

QStringList Formatters::dayPeriods() const
{
    return d->dayPeriods;
}

QString plainSpaces(QString text)
{
    text.replace(QChar(0x202F), QLatin1Char(' '));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

QString shortTimeLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return Formatters(locale).shortTime(instant, zone);
}

QString dayLabel(const QDateTime &instant, const QTimeZone &zone, const QLocale &locale)
{
    return Formatters(locale).monthDay(instant, zone);
}

QString timeRange(const QDateTime &start, const QDateTime &end, const QTimeZone &zone,
                  const QLocale &locale)
{
    return Formatters(locale).timeRange(start, end, zone);
}

QString relativeDue(const QString &text, const QDateTime &now, const QTimeZone &zone,
                    const QLocale &locale)
{
    return Formatters(locale).relativeDue(text, now, zone);
}

} // namespace pacted::TodayCardFormat
