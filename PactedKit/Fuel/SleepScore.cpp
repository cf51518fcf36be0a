#include "PactedKit/Fuel/SleepScore.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Fuel/Units.h"
#include "PactedKit/Telemetry/DayBoundary.h"

#include <cmath>

namespace pacted {

namespace SleepScore {

namespace {
double limited(double value, double low, double high) { return std::min(std::max(value, low), high); }
constexpr double twoPi = 6.283185307179586;

qint64 rounded(double value) { return Units::roundedInteger(value).value_or(0); }
} // namespace

double durationComponent(double x)
{
    if (x <= 0)
        return 0;
    if (x < 300)
        return std::min(x * 60 / 300, 60.0);
    if (x < 420)
        return limited((x - 300) * 40 / 120 + 60, 60, 100);
    if (x <= 540)
        return 100;
    return limited((x - 540) * -15 / 120 + 100, 85, 100);
}

double efficiencyComponent(double asleepMin, double inBedMin)
{
    if (inBedMin <= 0)
        return 0;
    return limited(((asleepMin / inBedMin) - 0.5) * 100 / 0.42000000000000004, 0, 100);
}

double restfulnessComponent(qint64 awakenings, double awakeMin)
{
    const double count = -5.0 * double(std::max<qint64>(0, awakenings - 1));
    return limited(count + 100 + (-0.8 * std::max(0.0, awakeMin - 20)), 0, 100);
}

double stagesComponent(double deepMin, double remMin, double asleepMin)
{
    if (asleepMin <= 0)
        return 0;
    const double d = deepMin / asleepMin;
    const double m = remMin / asleepMin;
    double deep = 100;
    if (d < 0.13)
        deep = limited((d - 0.05) * 100 / 0.08, 0, 100);
    else if (d > 0.23)
        deep = limited((d - 0.23) * 100 / -0.11999999999999997 + 100, 0, 100);
    double rem = 100;
    if (m < 0.20)
        rem = limited((m - 0.1) * 100 / 0.1, 0, 100);
    else if (m > 0.25)
        rem = limited((m - 0.25) * 100 / -0.09999999999999998 + 100, 0, 100);
    return (rem + deep) * 0.5;
}

double consistencyComponent(const Input &input)
{
    std::vector<double> values;
    if (input.midpointLocalMinutes) {
        values = *input.midpointLocalMinutes;
    } else {
        for (const double ms : input.midpointsMs)
            values.push_back(ms / 60000);
    }
    if (values.size() < 2)
        return 75;
    const double n = double(values.size());
    double sines = 0;
    double cosines = 0;
    for (auto &value : values) {
        value = std::fmod(value, 1440);
        if (value < 0)
            value += 1440;
        const double angle = value / 1440 * twoPi;
        sines += std::sin(angle);
        cosines += std::cos(angle);
    }
    const double s = sines / n;
    const double c = cosines / n;
    if (!(std::hypot(s, c) > 0.000001))
        return 0;
    double theta = std::atan2(s, c);
    if (theta < 0)
        theta += twoPi;
    const double mean = theta / twoPi * 1440;
    double squares = 0;
    for (const double value : values) {
        double delta = std::fmod(value - mean, 1440);
        if (delta > 720)
            delta -= 1440;
        if (delta < -720)
            delta += 1440;
        squares += delta * delta;
    }
    return std::max(0.0, std::min(100.0, 100 - 1.1 * std::sqrt(squares / n)));
}

Breakdown compute(const Input &input)
{
    const double duration = durationComponent(input.asleepMin);
    const double efficiency = efficiencyComponent(input.asleepMin, input.inBedMin);
    const double restfulness = restfulnessComponent(input.awakenings, input.awakeMin);
    const double stages = stagesComponent(input.deepMin, input.remMin, input.asleepMin);
    const double consistency = consistencyComponent(input);
    const double total = durationWeight * duration + efficiencyWeight * efficiency + restfulnessWeight * restfulness
                         + stagesWeight * stages + consistencyWeight * consistency;
    return {rounded(total),       rounded(duration), rounded(efficiency),
            rounded(restfulness), rounded(stages),   rounded(consistency)};
}

} // namespace SleepScore

namespace SleepNightChronology {

namespace {
QString keyOf(const QDate &date)
{
    if (!date.isValid())
        return QStringLiteral("1970-01-01");
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}
} // namespace

QString nightKey(const QDateTime &instant, const QTimeZone &zone)
{
    const auto moved = instant.addSecs(-qint64(DayBoundary::offsetMinutes()) * 60);
    return keyOf((moved.isValid() ? moved : instant).toTimeZone(zone).date());
}

QTimeZone timeZone(const SleepDay &day, const QTimeZone &fallback)
{
    if (day.timeZone) {
        const QTimeZone named(day.timeZone->toUtf8());
        if (named.isValid())
            return named;
    }
    return fallback;
}

std::optional<SleepDay> lastNight(const std::vector<SleepDay> &days, const QDateTime &now, const QTimeZone &zone)
{
    if (!now.isValid())
        return std::nullopt;
    const auto utc = QTimeZone::utc();
    const auto low = nightKey(now.addSecs(-172800), utc);
    const auto high = nightKey(now.addSecs(86400), utc);

    const SleepDay *best = nullptr;
    QDateTime bestEnd;
    QString bestTie;
    for (const auto &day : days) {
        if (day.date < low || day.date > high)
            continue;
        const auto dayZone = timeZone(day, zone);
        const QDateTime todayStart = now.toTimeZone(dayZone).date().startOfDay(dayZone);
        const QDateTime yesterdayStart = now.toTimeZone(dayZone).date().addDays(-1).startOfDay(dayZone);
        if (!todayStart.isValid() || !yesterdayStart.isValid())
            continue;
        const auto todayKey = nightKey(now, dayZone);
        const auto yesterdayKey = nightKey(yesterdayStart, dayZone);
        if (day.date != todayKey && day.date != yesterdayKey)
            continue;
        const QDateTime dayStart = day.date == todayKey ? todayStart : yesterdayStart;
        QDateTime end = dayStart;
        if (day.sleepEnd) {
            const auto parsed = Temporal::date(day.sleepEnd);
            if (!parsed || *parsed > now)
                continue;
            const QDateTime previousStart = dayStart.toTimeZone(dayZone).date().addDays(-1).startOfDay(dayZone);
            if (!previousStart.isValid())
                continue;
            const auto endKey = nightKey(*parsed, dayZone);
            if (endKey != day.date && endKey != nightKey(previousStart, dayZone))
                continue;
            end = *parsed;
        }
        const QString tie = wire::uuidText(day.userId) + QLatin1Char('#') + day.date;
        if (!best || end > bestEnd || (end == bestEnd && tie < bestTie)) {
            best = &day;
            bestEnd = end;
            bestTie = tie;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<QString> spanText(const SleepDay &day, const QLocale &locale, const QTimeZone &fallback)
{
    const auto start = Temporal::date(day.sleepStart);
    const auto end = Temporal::date(day.sleepEnd);
    if (!start || !end || *end < *start)
        return std::nullopt;
    const auto zone = timeZone(day, fallback);
    const auto format = locale.timeFormat(QLocale::ShortFormat);
    return locale.toString(start->toTimeZone(zone).time(), format) + QStringLiteral(" \u2013 ")
           + locale.toString(end->toTimeZone(zone).time(), format);
}

} // namespace SleepNightChronology

} // namespace pacted
