#pragma once

// The goal builder's calendar: civil dates (year, month, day; no time of day,
// no zone) in the proleptic Gregorian calendar. Today is turned into a civil
// date once, from the current instant and the person's zone; everything else
// works on whole days. Dates travel as "YYYY-MM-DD".

#include "PactedKit/Support/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace pacted {

// A catalog date rule: "days", "weeks", "months", "years", "next_weekday",
// "end_of_week", "end_of_month" or "end_of_year", moved on by `n`.
struct GoalDateRule
{
    QString kind;
    std::optional<qint64> n;
    std::optional<QString> weekday;

    PACTED_RECORD_CODING(GoalDateRule)
};
PACTED_RECORD_HASH(GoalDateRule)

// A date rule resolved against today: the target date, its distance in days,
// weeks and months, a short label ("Mar 26", "Jan 2, 2027") and a span
// ("3 weeks", "6 months").
struct GoalResolvedDate
{
    QString iso;
    qint64 days = 0;
    qint64 weeks = 0;
    qint64 months = 0;
    QString label;
    QString span;

    PACTED_RECORD_CODING(GoalResolvedDate)
};
PACTED_RECORD_HASH(GoalResolvedDate)

namespace GoalBuilderDates {

// Monday first: the position is the weekday index (0 = Monday ... 6 = Sunday).
inline constexpr std::array<const char *, 7> weekdayCodes{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
inline constexpr std::array<const char *, 12> monthLabels{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CivilDate
{
    qint64 y = 1970;
    int m = 1;
    int d = 1;

    bool operator==(const CivilDate &) const = default;
};
size_t qHash(const CivilDate &date, size_t seed = 0) noexcept;

bool isLeapYear(qint64 year);
int daysInMonth(qint64 year, int month);
// Days since 1970-01-01 (day 0), and back.
qint64 daysFromCivil(const CivilDate &date);
CivilDate civilFromDays(qint64 days);
// 0 = Monday ... 6 = Sunday.
int weekdayIndex(const CivilDate &date);
CivilDate addingDays(const CivilDate &date, qint64 n);
// n months on, the day clamped to the new month's length.
CivilDate addingMonths(const CivilDate &date, qint64 n);

// Throws "not a civil date: <text>" unless the text is exactly "YYYY-MM-DD"
// with ASCII digits naming a real day.
CivilDate parseCivil(const QString &text);
QString isoString(const CivilDate &date);
// "Dec 31" in today's year, "Jan 2, 2027" in another.
QString dateLabel(const CivilDate &date, qint64 todayYear);
// "<n> weeks" up to 8 weeks, else "<months> months" at 4.35 weeks a month.
QString spanLabel(qint64 weeks);

// Throws "not a civil date: ...", "unknown date rule <kind>" or
// "next_weekday needs a weekday".
GoalResolvedDate resolveDateRule(const GoalDateRule &rule, const QString &todayIso);

// The civil date of an instant in a zone; throws "unknown time zone <id>".
QString civilISO(const QDateTime &instant, const QString &timeZoneId);
// An ISO-8601 internet date-time (with or without fractional seconds, "Z" or
// an offset) as a civil date in the zone; throws "not an instant: <text>".
QString todayISO(const QString &instantText, const QString &timeZoneId);

// floor(x + 0.5): -3.5 gives -3, 2.5 gives 3.
double roundHalfUp(double x);

} // namespace GoalBuilderDates

} // namespace pacted
