#include "PactedKit/Calendar/TemporalClockText.h"

#include "PactedKit/Calendar/PersonLocale.h"
#include "PactedKit/Calendar/Temporal.h"

#include <QtCore/QMutex>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

namespace pacted::Temporal {

namespace {

std::optional<qint64> decimal(QStringView piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (piece[0] == QLatin1Char('+') || piece[0] == QLatin1Char('-'))
        i = 1;
    if (i == piece.size())
        return std::nullopt;
    for (qsizetype j = i; j < piece.size(); ++j) {
        if (piece[j] < QLatin1Char('0') || piece[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<qint64> minutesFromClockString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    std::optional<qint64> first;
    for (const QStringView piece : QStringView(*text).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const auto value = decimal(piece);
        if (!value)
            continue;
        if (!first) {
            first = value;
            continue;
        }
        // Wraps rather than overflowing on absurd values.
        return qint64(quint64(*first) * 60u + quint64(*value));
    }
    return std::nullopt;
}

QString clockTimeString(qint64 hour, qint64 minute, const ClockFormatter &formatter)
{
    const DayCalendar calendar{formatter.timeZone(), 1};
    const qint64 total = hour * 60 + minute;
    if (total < INT_MIN / 2 || total > INT_MAX / 2)
        return {};
    const auto instant = calendar.at(QDate(2001, 1, 1), 0, int(total));
    if (!instant)
        return {};
    return formatter.format(*instant);
}

QString calendarHourLabel(qint64 hour, const ClockFormatter &formatter)
{
    qint64 reduced = hour % 24;
    if (reduced < 0)
        reduced += 24;
    QString text = clockTimeString(reduced, 0, formatter);
    if (formatter.pattern().contains(QLatin1Char('a')))
        text.remove(QStringLiteral(":00"));
    return text;
}

ClockFormatter clockFormatter()
{
    static QMutex lock;
    static std::optional<ClockFormatter> shared;
    QMutexLocker locker(&lock);
    const QLocale locale = PersonLocale::current();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!shared || shared->locale() != locale || shared->timeZone() != zone)
        shared = ClockFormatter(locale, zone);
    return *shared;
}

ClockFormatter makeClockFormatter(const QLocale &locale, const QTimeZone &zone)
{
    return ClockFormatter(locale, zone);
}

QString normalizedClockText(const QString &text, const ClockFormatter &formatter)
{
    const auto minutes = minutesFromClockString(text);
    if (!minutes)
        return {};
    return clockTimeString(*minutes / 60, *minutes % 60, formatter);
}

std::optional<QString> shortDateLabel(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const auto instant = Temporal::date(text, zone);
    if (!instant)
        return text;
    return localizedString(instant->toTimeZone(zone).date(), QStringLiteral("MMMd"), PersonLocale::current());
}

QString twentyFourHourClockString(const QDateTime &instant, const QTimeZone &zone)
{
    const int minute = DayCalendar{zone, 1}.minuteOfDay(instant);
    return QString::asprintf("%02d:%02d", minute / 60, minute % 60);
}

std::optional<QDateTime> todayAtClock(const std::optional<QString> &text, const QDateTime &now,
                                      const DayCalendar &calendar)
{
    const auto minutes = minutesFromClockString(text);
    if (!minutes || *minutes < INT_MIN / 2 || *minutes > INT_MAX / 2)
        return std::nullopt;
    return calendar.at(calendar.day(now), int(*minutes / 60), int(*minutes % 60));
}

std::optional<QDateTime> todayAtClock(const std::optional<QString> &text)
{
    return todayAtClock(text, QDateTime::currentDateTimeUtc(), DayCalendar::current());
}

QString minutesLabel(qint64 minutes)
{
    if (minutes < 1)
        minutes = 0;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    return rest != 0 ? QStringLiteral("%1h %2m").arg(hours).arg(rest) : QStringLiteral("%1h").arg(hours);
}

bool usesTwentyFourHourClock(const QLocale &locale)
{
    return !ClockFormatter::bestPattern(locale, QStringLiteral("j")).contains(QLatin1Char('a'));
}

bool currentLocaleUsesTwentyFourHourClock()
{
    static QMutex lock;
    static QString cachedFor;
    static bool cachedAnswer = false;
    const QLocale locale = PersonLocale::current();
    QMutexLocker locker(&lock);
    if (cachedFor.isEmpty() || cachedFor != locale.bcp47Name()) {
        cachedAnswer = usesTwentyFourHourClock(locale);
        cachedFor = locale.bcp47Name();
    }
    return cachedAnswer;
}

} // namespace pacted::Temporal
