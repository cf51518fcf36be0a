#include "PactedKit/Calendar/DayCalendar.h"

#include "PactedKit/Calendar/IcuZone.h"
#include "PactedKit/Calendar/PersonLocale.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <memory>

namespace pacted {

namespace {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const QTimeZone &zone)
{
    icu::TimeZone *icuZone = createIcuTimeZone(zone);
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(icuZone, status);
    if (U_FAILURE(status))
        return nullptr;
    calendar->setLenient(true);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    return calendar;
}

bool setInstant(icu::Calendar &calendar, const QDateTime &instant)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(UDate(instant.toMSecsSinceEpoch()), status);
    return U_SUCCESS(status);
}

int field(icu::Calendar &calendar, UCalendarDateFields which)
{
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(which, status);
    return U_SUCCESS(status) ? value : 0;
}

std::optional<QDateTime> instantOf(icu::Calendar &calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(millis), QTimeZone::utc());
}

} // namespace

std::optional<std::array<int, 3>> dayKeyNumbers(QStringView dayKey)
{
    std::array<int, 3> numbers{};
    size_t count = 0;
    for (const QStringView piece : dayKey.split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = piece.toInt(&ok);
        if (!ok)
            continue;
        if (count == 3)
            return std::nullopt;
        numbers[count++] = value;
    }
    if (count != 3)
        return std::nullopt;
    return numbers;
}

std::optional<QDate> dayKeyDate(QStringView dayKey)
{
    const auto numbers = dayKeyNumbers(dayKey);
    if (!numbers)
        return std::nullopt;
    const QDate date((*numbers)[0], (*numbers)[1], (*numbers)[2]);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

DayCalendar DayCalendar::current()
{
    return of(QTimeZone::systemTimeZone(), PersonLocale::current());
}

DayCalendar DayCalendar::of(const QTimeZone &zone, const QLocale &locale)
{
    return DayCalendar{zone, firstWeekdayOf(locale)};
}

int DayCalendar::firstWeekdayOf(const QLocale &locale)
{
    // Qt numbers Monday 1 ... Sunday 7.
    return int(locale.firstDayOfWeek()) % 7 + 1;
}

QDate DayCalendar::day(const QDateTime &instant) const
{
    auto calendar = makeCalendar(zone);
    if (!calendar || !setInstant(*calendar, instant))
        return {};
    return QDate(field(*calendar, UCAL_EXTENDED_YEAR), field(*calendar, UCAL_MONTH) + 1,
                 field(*calendar, UCAL_DATE));
}

int DayCalendar::weekday(const QDateTime &instant) const
{
    auto calendar = makeCalendar(zone);
    if (!calendar || !setInstant(*calendar, instant))
        return 1;
    return field(*calendar, UCAL_DAY_OF_WEEK);
}

int DayCalendar::minuteOfDay(const QDateTime &instant) const
{
    auto calendar = makeCalendar(zone);
    if (!calendar || !setInstant(*calendar, instant))
        return 0;
    return field(*calendar, UCAL_HOUR_OF_DAY) * 60 + field(*calendar, UCAL_MINUTE);
}

std::optional<QDateTime> DayCalendar::startOfDay(const QDate &day) const
{
    return at(day, 0, 0);
}

std::optional<QDateTime> DayCalendar::at(const QDate &day, int hour, int minute) const
{
    if (!day.isValid())
        return std::nullopt;
    auto calendar = makeCalendar(zone);
    if (!calendar)
        return std::nullopt;
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, day.year());
    calendar->set(UCAL_MONTH, day.month() - 1);
    calendar->set(UCAL_DATE, day.day());
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    return instantOf(*calendar);
}

std::optional<QDateTime> DayCalendar::addingDays(const QDateTime &instant, int days) const
{
    auto calendar = makeCalendar(zone);
    if (!calendar || !setInstant(*calendar, instant))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->add(UCAL_DATE, days, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantOf(*calendar);
}

} // namespace pacted
