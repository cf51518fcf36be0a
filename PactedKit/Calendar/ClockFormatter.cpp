#include "PactedKit/Calendar/ClockFormatter.h"

#include "PactedKit/Calendar/IcuZone.h"

#include <QtCore/QMutex>

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace pacted {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

icu::Locale icuLocale(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale made = icu::Locale::forLanguageTag(locale.bcp47Name().toUtf8().constData(), status);
    return U_SUCCESS(status) ? made : icu::Locale(locale.name().toUtf8().constData());
}

} // namespace

struct ClockFormatter::Private
{
    QLocale locale;
    QTimeZone zone;
    QString pattern;
    QString am;
    QString pm;
    QMutex lock;
    std::unique_ptr<icu::SimpleDateFormat> formatter;
};

QString ClockFormatter::bestPattern(const QLocale &locale, const QString &skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator)
        return skeleton;
    const icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
    return U_SUCCESS(status) ? fromIcu(best) : skeleton;
}

ClockFormatter::ClockFormatter(const QLocale &locale, const QTimeZone &zone, const QString &skeleton)
    : d(std::make_shared<Private>())
{
    d->locale = locale;
    d->zone = zone.isValid() ? zone : QTimeZone::utc();
    d->pattern = bestPattern(locale, skeleton);
    UErrorCode status = U_ZERO_ERROR;
    d->formatter = std::make_unique<icu::SimpleDateFormat>(toIcu(d->pattern), icuLocale(locale), status);
    if (U_FAILURE(status)) {
        d->formatter.reset();
        return;
    }
    d->formatter->adoptTimeZone(createIcuTimeZone(d->zone));
    if (const icu::DateFormatSymbols *symbols = d->formatter->getDateFormatSymbols()) {
        int32_t count = 0;
        const icu::UnicodeString *periods = symbols->getAmPmStrings(count);
        if (count > 0)
            d->am = fromIcu(periods[0]);
        if (count > 1)
            d->pm = fromIcu(periods[1]);
    }
}

const QLocale &ClockFormatter::locale() const
{
    return d->locale;
}

const QTimeZone &ClockFormatter::timeZone() const
{
    return d->zone;
}

QString ClockFormatter::pattern() const
{
    return d->pattern;
}

QString ClockFormatter::amSymbol() const
{
    return d->am;
}

QString ClockFormatter::pmSymbol() const
{
    return d->pm;
}

QString ClockFormatter::format(const QDateTime &instant) const
{
    if (!d->formatter || !instant.isValid())
        return {};
    QMutexLocker locker(&d->lock);
    icu::UnicodeString out;
    d->formatter->format(UDate(instant.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace pacted
