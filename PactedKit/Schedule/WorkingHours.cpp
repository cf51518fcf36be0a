#include "PactedKit/Schedule/WorkingHours.h"

#include <cmath>

namespace pacted {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allAsciiDigits(QStringView text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

bool validPair(int start, int end)
{
    return start >= 0 && start <= 1439 && end >= 0 && end <= 1439 && start != end;
}

} // namespace

size_t qHash(const ClockMinuteSpan &span, size_t seed) noexcept
{
    return qHashMulti(seed, span.start, span.end);
}

std::vector<ClockMinuteSpan> daySpans(int startMinutes, int endMinutes)
{
    if (endMinutes >= startMinutes)
        return {ClockMinuteSpan{startMinutes, endMinutes}};
    std::vector<ClockMinuteSpan> spans;
    if (endMinutes > 0)
        spans.push_back({0, endMinutes});
    spans.push_back({startMinutes, WorkingHours::minutesPerDay});
    return spans;
}

QString clampedClockText(int minutes)
{
    const int clamped = std::clamp(minutes, 0, 1439);
    return QString::asprintf("%02d:%02d", clamped / 60, clamped % 60);
}

// ---------------------------------------------------------------------------

std::optional<QuietWindow> QuietWindow::make(int startMinutes, int endMinutes)
{
    if (!validPair(startMinutes, endMinutes))
        return std::nullopt;
    return QuietWindow{startMinutes, endMinutes};
}

std::optional<QuietWindow> QuietWindow::fromTexts(const std::optional<QString> &start,
                                                  const std::optional<QString> &end)
{
    const auto s = lenientClockMinutes(start);
    const auto e = lenientClockMinutes(end);
    if (!s || !e)
        return std::nullopt;
    return make(*s, *e);
}

std::optional<QuietWindow> QuietWindow::fromHours(std::optional<double> startHour, std::optional<double> endHour)
{
    if (!startHour || !endHour || !std::isfinite(*startHour) || !std::isfinite(*endHour))
        return std::nullopt;
    const double s = std::round(*startHour * 60.0);
    const double e = std::round(*endHour * 60.0);
    if (s < 0 || s > 1439 || e < 0 || e > 1439)
        return std::nullopt;
    return make(int(s), int(e));
}

std::optional<QString> QuietWindow::legacyText(const QString &nestedKey, const QString &flatKey,
                                               const SettingsDictionary &settings)
{
    const auto nested = settings.find(QStringLiteral("quiet_hours"));
    if (nested != settings.end() && nested->second.isObject()) {
        const JSONValue value = nested->second[nestedKey];
        if (value.isString() && !value.string().isEmpty())
            return value.string();
    }
    const auto flat = settings.find(flatKey);
    if (flat != settings.end() && flat->second.isString() && !flat->second.string().isEmpty())
        return flat->second.string();
    return std::nullopt;
}

std::optional<QuietWindow> QuietWindow::fromSettings(const std::optional<SettingsDictionary> &settings)
{
    if (!settings)
        return std::nullopt;
    return fromTexts(legacyText(QStringLiteral("start"), QStringLiteral("quiet_start"), *settings),
                     legacyText(QStringLiteral("end"), QStringLiteral("quiet_end"), *settings));
}

bool QuietWindow::hasFlatQuietKeys(const std::optional<SettingsDictionary> &settings)
{
    if (!settings)
        return false;
    static const QStringList flatKeys{QStringLiteral("quiet_start"), QStringLiteral("quiet_end")};
    for (const QString &key : flatKeys) {
        const auto it = settings->find(key);
        if (it != settings->end() && it->second.isString())
            return true;
    }
    return false;
}

std::optional<int> QuietWindow::lenientClockMinutes(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    const QStringList pieces = trimmed.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    const QString &hourText = pieces[0];
    const QString &minuteText = pieces[1];
    if (hourText.isEmpty() || hourText.size() > 2 || !allAsciiDigits(hourText))
        return std::nullopt;
    if (minuteText.size() != 2 || !allAsciiDigits(minuteText))
        return std::nullopt;
    const int hour = hourText.toInt();
    const int minute = minuteText.toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    if (pieces.size() == 3) {
        const QString &secondsText = pieces[2];
        const qsizetype dot = secondsText.indexOf(QLatin1Char('.'));
        const QStringView whole = dot < 0 ? QStringView(secondsText) : QStringView(secondsText).left(dot);
        if (whole.size() != 2 || !allAsciiDigits(whole) || whole.toInt() > 59)
            return std::nullopt;
        if (dot >= 0) {
            const QStringView fraction = QStringView(secondsText).mid(dot + 1);
            if (fraction.isEmpty() || !allAsciiDigits(fraction))
                return std::nullopt;
        }
    }
    return hour * 60 + minute;
}

QString QuietWindow::startText() const
{
    return clampedClockText(startMinutes);
}

QString QuietWindow::endText() const
{
    return clampedClockText(endMinutes);
}

bool QuietWindow::contains(int minute) const
{
    for (const auto &span : spans()) {
        if (span.contains(minute))
            return true;
    }
    return false;
}

size_t qHash(const QuietWindow &window, size_t seed) noexcept
{
    return qHashMulti(seed, window.startMinutes, window.endMinutes);
}

// ---------------------------------------------------------------------------

const std::set<int> &WorkingHours::allDays()
{
    static const std::set<int> days{1, 2, 3, 4, 5, 6, 7};
    return days;
}

const std::set<int> &WorkingHours::weekdays()
{
    static const std::set<int> days{1, 2, 3, 4, 5};
    return days;
}

const std::set<int> &WorkingHours::weekend()
{
    static const std::set<int> days{6, 7};
    return days;
}

std::optional<WorkingHours> WorkingHours::make(int startMinutes, int endMinutes, std::set<int> days)
{
    if (!validPair(startMinutes, endMinutes) || days.empty() || *days.begin() < 1 || *days.rbegin() > 7)
        return std::nullopt;
    return WorkingHours{startMinutes, endMinutes, std::move(days)};
}

std::optional<WorkingHours> WorkingHours::fromTexts(const QString &start, const QString &end, std::set<int> days)
{
    const auto s = strictClockMinutes(start);
    const auto e = strictClockMinutes(end);
    if (!s || !e)
        return std::nullopt;
    return make(*s, *e, std::move(days));
}

std::optional<int> WorkingHours::strictClockMinutes(const QString &text)
{
    if (text.size() != 5 || text[2] != QLatin1Char(':'))
        return std::nullopt;
    if (!allAsciiDigits(QStringView(text).left(2)) || !allAsciiDigits(QStringView(text).mid(3)))
        return std::nullopt;
    const int hour = QStringView(text).left(2).toInt();
    const int minute = QStringView(text).mid(3).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

std::optional<WorkingHours> WorkingHours::fromJsonValue(const std::optional<JSONValue> &value)
{
    if (!value || !value->isObject())
        return std::nullopt;
    const JSONObject &object = value->object();
    const auto start = object.find(QStringLiteral("start"));
    const auto end = object.find(QStringLiteral("end"));
    if (start == object.end() || end == object.end() || !start->second.isString() || !end->second.isString())
        return std::nullopt;
    std::set<int> days = allDays();
    const auto dayList = object.find(QStringLiteral("days"));
    if (dayList != object.end()) {
        if (!dayList->second.isArray())
            return std::nullopt;
        const JSONArray &elements = dayList->second.array();
        if (elements.empty() || elements.size() > 7)
            return std::nullopt;
        days.clear();
        for (const JSONValue &element : elements) {
            if (!element.isNumber())
                return std::nullopt;
            const double number = element.number();
            if (number != std::floor(number) || number < 1 || number > 7)
                return std::nullopt;
            days.insert(int(number));
        }
    }
    return fromTexts(start->second.string(), end->second.string(), std::move(days));
}

std::optional<WorkingHours> WorkingHours::fromSettings(const std::optional<SettingsDictionary> &settings)
{
    if (!settings)
        return std::nullopt;
    const auto it = settings->find(settingsKey);
    if (it == settings->end())
        return std::nullopt;
    return fromJsonValue(it->second);
}

JSONValue WorkingHours::jsonValue() const
{
    JSONArray dayArray;
    for (int day : days)
        dayArray.emplace_back(day);
    return JSONValue(JSONObject{{QStringLiteral("start"), JSONValue(clampedClockText(startMinutes))},
                                {QStringLiteral("end"), JSONValue(clampedClockText(endMinutes))},
                                {QStringLiteral("days"), JSONValue(std::move(dayArray))}});
}

std::vector<ClockMinuteSpan> WorkingHours::spans(int isoWeekday) const
{
    std::vector<ClockMinuteSpan> out;
    const int previous = isoWeekday == 1 ? 7 : isoWeekday - 1;
    const bool pastMidnight = endMinutes < startMinutes;
    if (pastMidnight && days.count(previous))
        out.push_back({0, endMinutes});
    if (days.count(isoWeekday))
        out.push_back({startMinutes, pastMidnight ? minutesPerDay : endMinutes});
    return out;
}

bool WorkingHours::contains(int isoWeekday, int minute) const
{
    for (const auto &span : spans(isoWeekday)) {
        if (span.contains(minute))
            return true;
    }
    return false;
}

bool WorkingHours::contains(const QDateTime &instant, const DayCalendar &calendar) const
{
    return contains(isoWeekday(instant, calendar), minuteOfDay(instant, calendar));
}

int WorkingHours::isoWeekday(const QDateTime &instant, const DayCalendar &calendar)
{
    return isoWeekday(calendar.weekday(instant));
}

int WorkingHours::minuteOfDay(const QDateTime &instant, const DayCalendar &calendar)
{
    return calendar.minuteOfDay(instant);
}

size_t qHash(const WorkingHours &hours, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, hours.startMinutes, hours.endMinutes);
    for (int day : hours.days)
        h = qHashMulti(h, day);
    return h;
}

} // namespace pacted
