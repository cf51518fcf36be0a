#include "PactedKit/Schedule/TodaySchedulePresence.h"

#include "PactedKit/Calendar/TemporalClockText.h"

#include <algorithm>

namespace pacted {

namespace {

bool isAllDay(const Event &event)
{
    return event.allDay.value_or(false);
}

bool timedWindowHolds(const Event &event, qint64 minute)
{
    const auto start = Temporal::minutesFromClockString(event.startTime);
    if (!start)
        return false;
    const qint64 end = Temporal::minutesFromClockString(event.endTime).value_or(*start + 60);
    if (end < *start)
        return minute >= *start || minute <= end;
    return *start <= minute && minute <= std::max(end, *start + 1);
}

// Earlier start first, then title by code point of the composed text, then id text.
void sortByEventOrder(std::vector<const Event *> &events)
{
    std::stable_sort(events.begin(), events.end(), [](const Event *a, const Event *b) {
        const auto startA = Temporal::minutesFromClockString(a->startTime);
        const auto startB = Temporal::minutesFromClockString(b->startTime);
        if (startA.has_value() != startB.has_value())
            return startA.has_value();
        if (startA && *startA != *startB)
            return *startA < *startB;
        const QString titleA = a->title.normalized(QString::NormalizationForm_C);
        const QString titleB = b->title.normalized(QString::NormalizationForm_C);
        if (titleA != titleB)
            return titleA.toUcs4() < titleB.toUcs4();
        return wire::uuidText(a->id) < wire::uuidText(b->id);
    });
}

} // namespace

bool TodaySchedulePresence::isHappening(const Event &event, qint64 minuteOfDay)
{
    if (isAllDay(event))
        return true;
    return timedWindowHolds(event, minuteOfDay);
}

TodaySchedulePresence TodaySchedulePresence::resolve(const std::vector<Event> &events, qint64 minuteOfDay)
{
    if (events.empty())
        return {Kind::empty, std::nullopt};
    std::vector<const Event *> underWay;
    for (const auto &event : events) {
        if (!isAllDay(event) && timedWindowHolds(event, minuteOfDay))
            underWay.push_back(&event);
    }
    if (!underWay.empty()) {
        sortByEventOrder(underWay);
        return {Kind::happening, *underWay.front()};
    }
    for (const auto &event : events) {
        if (isAllDay(event))
            return {Kind::happening, event};
    }
    std::vector<const Event *> later;
    for (const auto &event : events) {
        const auto start = Temporal::minutesFromClockString(event.startTime);
        if (start && *start > minuteOfDay)
            later.push_back(&event);
    }
    if (!later.empty()) {
        sortByEventOrder(later);
        return {Kind::next, *later.front()};
    }
    return {Kind::done, std::nullopt};
}

QString TodaySchedulePresence::nextLabel(const QString &time, const QString &title)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    return QStringLiteral("Next") + dot + time + dot + title;
}

} // namespace pacted
