#include "PactedKit/GoalBuilder/GoalBuilderDates.h"

#include "PactedKit/GoalBuilder/GoalBuilderError.h"

#include <QtCore/QTimeZone>

#include <cmath>

namespace pacted {

namespace {

const auto &dateRuleFields()
{
    using T = GoalDateRule;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Required),
        field("n", &T::n, Rule::Optional),
        field("weekday", &T::weekday, Rule::Optional),
    };
    return table;
}

const auto &resolvedDateFields()
{
    using T = GoalResolvedDate;
    static const auto table = std::tuple{
        field("iso", &T::iso, Rule::Required),     field("days", &T::days, Rule::Required),
        field("weeks", &T::weeks, Rule::Required), field("months", &T::months, Rule::Required),
        field("label", &T::label, Rule::Required), field("span", &T::span, Rule::Required),
    };
    return table;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

int digitsValue(const QByteArray &bytes, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i)
        value = value * 10 + (bytes[i] - '0');
    return value;
}

// The year and month `n` months after the given one.
std::pair<qint64, int> shiftedMonth(qint64 year, int month, qint64 n)
{
    const qint64 total = year * 12 + (month - 1) + n;
    const qint64 newYear = floorDiv(total, 12);
    return {newYear, int(total - newYear * 12 + 1)};
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

std::optional<int> weekdayIndexOfCode(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    for (int i = 0; i < int(GoalBuilderDates::weekdayCodes.size()); ++i) {
        if (*code == QLatin1String(GoalBuilderDates::weekdayCodes[size_t(i)]))
            return i;
    }
    return std::nullopt;
}

// "YYYY-MM-DDTHH:MM:SS" then, when `fraction`, "." and one or more digits,
// then "Z" or "+HH:MM" / "-HH:MM".
bool isInternetDateTime(const QString &text, bool fraction)
{
    const QByteArray b = text.toUtf8();
    static constexpr const char shape[] = "dddd-dd-ddTdd:dd:dd";
    const int head = int(sizeof(shape)) - 1;
    if (b.size() < head + 1)
        return false;
    for (int i = 0; i < head; ++i) {
        if (shape[i] == 'd' ? !isAsciiDigit(b[i]) : b[i] != shape[i])
            return false;
    }
    int at = head;
    if (fraction) {
        if (b[at] != '.')
            return false;
        ++at;
        const int start = at;
        while (at < b.size() && isAsciiDigit(b[at]))
            ++at;
        if (at == start)
            return false;
    }
    if (at >= b.size())
        return false;
    if (b[at] == 'Z')
        return at + 1 == b.size();
    if (b[at] != '+' && b[at] != '-')
        return false;
    return b.size() - at == 6 && isAsciiDigit(b[at + 1]) && isAsciiDigit(b[at + 2]) && b[at + 3] == ':'
           && isAsciiDigit(b[at + 4]) && isAsciiDigit(b[at + 5]);
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalDateRule, dateRuleFields)
PACTED_DEFINE_RECORD_CODING(GoalResolvedDate, resolvedDateFields)

namespace GoalBuilderDates {

size_t qHash(const CivilDate &date, size_t seed) noexcept
{
    return qHashMulti(seed, date.y, date.m, date.d);
}

bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(qint64 year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return lengths[month - 1];
}

qint64 daysFromCivil(const CivilDate &date)
{
    const qint64 y = date.m <= 2 ? date.y - 1 : date.y;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 mp = date.m <= 2 ? date.m + 9 : date.m - 3;
    const qint64 doy = (153 * mp + 2) / 5 + date.d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{y, m, d};
}

int weekdayIndex(const CivilDate &date)
{
    const qint64 r = (daysFromCivil(date) + 3) % 7;
    return int(r < 0 ? r + 7 : r);
}

CivilDate addingDays(const CivilDate &date, qint64 n)
{
    return civilFromDays(daysFromCivil(date) + n);
}

CivilDate addingMonths(const CivilDate &date, qint64 n)
{
    const auto [year, month] = shiftedMonth(date.y, date.m, n);
    return CivilDate{year, month, std::min(date.d, daysInMonth(year, month))};
}

CivilDate parseCivil(const QString &text)
{
    const QByteArray b = text.toUtf8();
    const auto fail = [&text] { return GoalBuilderError(QStringLiteral("not a civil date: ") + text); };
    if (b.size() != 10 || b[4] != '-' || b[7] != '-')
        throw fail();
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigit(b[i]))
            throw fail();
    }
    const CivilDate date{digitsValue(b, 0, 4), digitsValue(b, 5, 2), digitsValue(b, 8, 2)};
    if (date.m < 1 || date.m > 12 || date.d < 1 || date.d > daysInMonth(date.y, date.m))
        throw fail();
    return date;
}

QString isoString(const CivilDate &date)
{
    const QString year = date.y < 0 ? QString::number(date.y) : padded(date.y, 4);
    return year + QLatin1Char('-') + padded(date.m, 2) + QLatin1Char('-') + padded(date.d, 2);
}

QString dateLabel(const CivilDate &date, qint64 todayYear)
{
    QString label = QLatin1String(monthLabels[size_t(date.m - 1)]) + QLatin1Char(' ') + QString::number(date.d);
    if (date.y != todayYear)
        label += QStringLiteral(", ") + QString::number(date.y);
    return label;
}

QString spanLabel(qint64 weeks)
{
    if (weeks <= 8)
        return QString::number(weeks) + QStringLiteral(" weeks");
    return QString::number(qint64(roundHalfUp(double(weeks) / 4.35))) + QStringLiteral(" months");
}

GoalResolvedDate resolveDateRule(const GoalDateRule &rule, const QString &todayIso)
{
    const CivilDate today = parseCivil(todayIso);
    const qint64 n = rule.n.value_or(0);
    CivilDate target;
    if (rule.kind == QLatin1String("days")) {
        target = addingDays(today, n);
    } else if (rule.kind == QLatin1String("weeks")) {
        target = addingDays(today, 7 * n);
    } else if (rule.kind == QLatin1String("months")) {
        target = addingMonths(today, n);
    } else if (rule.kind == QLatin1String("years")) {
        target = addingMonths(today, 12 * n);
    } else if (rule.kind == QLatin1String("next_weekday")) {
        const auto wanted = weekdayIndexOfCode(rule.weekday);
        if (!wanted)
            throw GoalBuilderError(QStringLiteral("next_weekday needs a weekday"));
        int k = ((*wanted - weekdayIndex(today)) % 7 + 7) % 7;
        if (k == 0)
            k = 7;
        target = addingDays(today, k);
    } else if (rule.kind == QLatin1String("end_of_week")) {
        target = addingDays(today, (6 - weekdayIndex(today)) + 7 * n);
    } else if (rule.kind == QLatin1String("end_of_month")) {
        const auto [year, month] = shiftedMonth(today.y, today.m, n);
        target = CivilDate{year, month, daysInMonth(year, month)};
    } else if (rule.kind == QLatin1String("end_of_year")) {
        target = CivilDate{today.y + n, 12, 31};
    } else {
        throw GoalBuilderError(QStringLiteral("unknown date rule ") + rule.kind);
    }

    GoalResolvedDate resolved;
    resolved.days = daysFromCivil(target) - daysFromCivil(today);
    resolved.weeks = qint64(roundHalfUp(double(resolved.days) / 7.0));
    if (rule.kind == QLatin1String("months"))
        resolved.months = n;
    else if (rule.kind == QLatin1String("years"))
        resolved.months = 12 * n;
    else
        resolved.months = qint64(roundHalfUp(double(resolved.days) / 30.4375));
    resolved.iso = isoString(target);
    resolved.label = dateLabel(target, today.y);
    resolved.span = spanLabel(resolved.weeks);
    return resolved;
}

QString civilISO(const QDateTime &instant, const QString &timeZoneId)
{
    const QTimeZone zone(timeZoneId.toUtf8());
    if (timeZoneId.isEmpty() || !zone.isValid())
        throw GoalBuilderError(QStringLiteral("unknown time zone ") + timeZoneId);
    if (!instant.isValid())
        throw GoalBuilderError(QStringLiteral("not an instant"));
    const QDate day = instant.toTimeZone(zone).date();
    if (!day.isValid())
        throw GoalBuilderError(QStringLiteral("not an instant"));
    return isoString(CivilDate{day.year(), day.month(), day.day()});
}

QString todayISO(const QString &instantText, const QString &timeZoneId)
{
    const bool plain = isInternetDateTime(instantText, false);
    if (!plain && !isInternetDateTime(instantText, true))
        throw GoalBuilderError(QStringLiteral("not an instant: ") + instantText);
    const QDateTime instant = QDateTime::fromString(instantText, plain ? Qt::ISODate : Qt::ISODateWithMs);
    if (!instant.isValid())
        throw GoalBuilderError(QStringLiteral("not an instant: ") + instantText);
    return civilISO(instant, timeZoneId);
}

double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

} // namespace GoalBuilderDates

} // namespace pacted
