#include "PactedKit/Today/TodayFreeTime.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <algorithm>

namespace pacted {

namespace {

// Pieces of `text` split at `sep` (empty pieces dropped) that read as
// decimal integers, in order.
std::vector<qint64> numbers(const QString &text, QChar sep)
{
    std::vector<qint64> out;
    for (const QString &piece : text.split(sep, Qt::SkipEmptyParts)) {
        if (auto value = daykeys::parseDecimal(piece))
            out.push_back(*value);
    }
    return out;
}

bool blockLess(const TodayFreeTime::Block &a, const TodayFreeTime::Block &b)
{
    if (a.start != b.start)
        return a.start < b.start;
    return a.end < b.end;
}

qint64 secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000;
}

} // namespace

std::optional<QDateTime> TodayFreeTime::timeOnDay(const QString &time, const QDate &day,
                                                  const QTimeZone &calendar)
{
    const auto parts = numbers(time, QLatin1Char(':'));
    if (parts.size() < 2 || !day.isValid())
        return std::nullopt;
    const qint64 hour = parts[0];
    const qint64 minute = parts[1];
    if (hour < 0 || minute < 0 || hour > 1'000'000 || minute > 1'000'000)
        return std::nullopt;
    // Hours and minutes past their range roll over as a calendar does.
    const qint64 total = hour * 60 + minute;
    const QDate date = day.addDays(total / 1440);
    const qint64 rest = total % 1440;
    const QDateTime at = daykeys::wallTime(date, QTime(int(rest / 60), int(rest % 60)), calendar);
    if (!at.isValid())
        return std::nullopt;
    return at;
}

std::optional<TodayFreeTime::Block> TodayFreeTime::Block::fromEvent(const Event &event,
                                                                    const QTimeZone &zone)
{
    if (event.allDay.value_or(false))
        return std::nullopt;
    if (event.selfResponseStatus && event.selfResponseStatus->toLower() == QStringLiteral("declined"))
        return std::nullopt;
    if (!event.startTime)
        return std::nullopt;
    const auto parts = numbers(event.date, QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    const QDate day = daykeys::rolledDate(parts[0], parts[1], parts[2]);
    if (!day.isValid())
        return std::nullopt;
    const auto start = timeOnDay(*event.startTime, day, zone);
    if (!start)
        return std::nullopt;
    std::optional<QDateTime> end;
    if (event.endTime)
        end = timeOnDay(*event.endTime, day, zone);
    if (end) {
        if (*end <= *start)
            end = daykeys::addDays(*end, 1, zone);
    } else {
        end = start->addSecs(qint64(defaultEventMinutes) * 60);
    }
    if (!(*end > *start))
        return std::nullopt;
    return Block{event.title, *start, *end};
}

TodayFreeTime TodayFreeTime::make(const std::vector<Event> &events,
                                  const std::vector<Block> &extraBusy,
                                  const TopThreeSchedulingWindow &workingHours,
                                  const QDateTime &now, const QTimeZone &calendar,
                                  const QSet<QUuid> &excludingEventIDs)
{
    TodayFreeTime out;
    out.calendar = calendar;
    out.earliestStart = roundUpToQuarterHour(now, calendar);
    out.spans = workingSpans(calendarDayKey(now, calendar), calendar, workingHours);
    for (const Event &event : events) {
        if (excludingEventIDs.contains(event.id))
            continue;
        if (auto block = Block::fromEvent(event, calendar))
            out.busy.push_back(*block);
    }
    for (const Block &block : extraBusy) {
        if (block.end > block.start)
            out.busy.push_back(block);
    }
    std::stable_sort(out.busy.begin(), out.busy.end(), blockLess);
    return out;
}

QDateTime TodayFreeTime::floorToQuarterHour(const QDateTime &instant, const TodayFreeTime &freeTime)
{
    const QTime t = instant.toTimeZone(freeTime.calendar).time();
    const int over = (t.hour() * 60 + t.minute()) % 15;
    return instant.addMSecs(-(qint64(over) * 60'000 + qint64(t.second()) * 1000 + t.msec()));
}

std::optional<QDateTime> TodayFreeTime::nextTopOfHour(const QDateTime &instant,
                                                      const TodayFreeTime &freeTime)
{
    if (!instant.isValid())
        return std::nullopt;
    QDateTime candidate = floorToMinute(instant, freeTime.calendar);
    // Walk forward by whole wall minutes to the next ":00"; an offset change of
    // part of an hour is caught by reading the wall minute again.
    for (int guard = 0; guard < 8; ++guard) {
        const QTime t = candidate.toTimeZone(freeTime.calendar).time();
        if (t.minute() == 0 && t.second() == 0 && candidate > instant)
            return candidate;
        const int step = t.minute() == 0 ? 60 : 60 - t.minute();
        candidate = candidate.addSecs(qint64(step) * 60);
    }
    return std::nullopt;
}

std::vector<QDateTime> TodayFreeTime::startOptions(int minutes, const TodayFreeTime &freeTime)
{
    const qint64 d = qint64(std::max(minutes, 1)) * 60;
    std::vector<QDateTime> options;
    const auto addGap = [&](const QDateTime &s, const QDateTime &e) {
        const QDateTime last = floorToQuarterHour(e.addSecs(-d), freeTime);
        options.push_back(s);
        auto t = nextTopOfHour(s, freeTime);
        while (t && *t < last) {
            if (t->addSecs(d) <= e)
                options.push_back(*t);
            t = nextTopOfHour(*t, freeTime);
        }
        if (secondsBetween(s, e) >= d + qint64(lastStartMarginMinutes) * 60)
            options.push_back(last);
    };
    for (const DateInterval &span : freeTime.spans) {
        QDateTime cursor = std::max(span.start, freeTime.earliestStart);
        if (!(cursor < span.end))
            continue;
        for (const Block &block : freeTime.busy) {
            if (block.end <= cursor || block.start >= span.end)
                continue;
            const QDateTime gapEnd = std::min(span.end, block.start);
            if (secondsBetween(cursor, gapEnd) >= d)
                addGap(cursor, gapEnd);
            cursor = std::max(cursor, block.end);
            if (cursor >= span.end)
                break;
        }
        if (cursor < span.end && secondsBetween(cursor, span.end) >= d)
            addGap(cursor, span.end);
    }
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    return options;
}

std::vector<QDateTime> TodayFreeTime::startOptionsForDay(int minutes, const std::vector<Event> &events,
                                                         const std::vector<Block> &extraBusy,
                                                         const TopThreeSchedulingWindow &workingHours,
                                                         const QDateTime &now,
                                                         const QTimeZone &calendar,
                                                         const QSet<QUuid> &excludingEventIDs)
{
    return startOptions(minutes,
                        make(events, extraBusy, workingHours, now, calendar, excludingEventIDs));
}

std::optional<QDateTime> TodayFreeTime::earlierStart(const QDateTime &start,
                                                     const std::vector<QDateTime> &options)
{
    std::optional<QDateTime> best;
    for (const QDateTime &option : options) {
        if (option < start && (!best || option > *best))
            best = option;
    }
    return best;
}

std::optional<QDateTime> TodayFreeTime::laterStart(const QDateTime &start,
                                                   const std::vector<QDateTime> &options)
{
    std::optional<QDateTime> best;
    for (const QDateTime &option : options) {
        if (option > start && (!best || option < *best))
            best = option;
    }
    return best;
}

TodayFreeTime::Facts TodayFreeTime::facts(const DateInterval &interval, const TodayFreeTime &f)
{
    std::optional<DateInterval> room;
    for (const DateInterval &span : f.spans) {
        if (span.start <= interval.start && interval.start < span.end) {
            room = span;
            break;
        }
    }
    if (!room) {
        for (auto it = f.spans.rbegin(); it != f.spans.rend(); ++it) {
            if (it->start <= interval.start) {
                room = *it;
                break;
            }
        }
    }
    if (!room) {
        room = DateInterval{std::min(f.earliestStart, interval.start),
                            std::max(f.earliestStart, interval.end)};
    }

    Facts out;
    for (const Block &block : f.busy) {
        if (!(block.end <= interval.start && block.end > room->start && block.end >= f.earliestStart))
            continue;
        if (!out.previous || block.end > out.previous->end
            || (block.end == out.previous->end && block.start > out.previous->start))
            out.previous = block;
    }
    for (const Block &block : f.busy) {
        if (!(block.start >= interval.end && block.start < room->end))
            continue;
        if (!out.next || block.start < out.next->start
            || (block.start == out.next->start && block.end < out.next->end))
            out.next = block;
    }
    QDateTime roomStart = out.previous ? out.previous->end : room->start;
    roomStart = std::max(roomStart, f.earliestStart);
    const QDateTime roomEnd = out.next ? out.next->start : room->end;
    const qint64 minutes = secondsBetween(roomStart, roomEnd) / 60;
    out.roomMinutes = minutes < 1 ? 0 : int(std::min<qint64>(minutes, INT_MAX));
    const TopThreeScheduleMath::WallClock clock(roomStart, f.calendar);
    out.roomStartMinute = clock.hour * 60 + clock.minute;
    return out;
}

QString TodayFreeTime::Facts::sentence() const
{
    const QString label = minutesLabel(roomMinutes);
    if (!previous && !next)
        return QStringLiteral("The day is open.");
    if (!previous)
        return QStringLiteral("Before ") + next->title + QStringLiteral(", you have ") + label
            + QStringLiteral(".");
    if (next)
        return QStringLiteral("Between ") + previous->title + QStringLiteral(" and ") + next->title
            + QStringLiteral(", you have ") + label + QStringLiteral(".");
    return QStringLiteral("After ") + previous->title + QStringLiteral(", ")
        + (roomStartMinute >= 1020 ? QStringLiteral("the evening is open")
                                   : QStringLiteral("the rest of the day is open"))
        + QStringLiteral(".");
}

QString TodayFreeTime::minutesLabel(int minutes)
{
    if (minutes < 60)
        return QString::number(std::max(minutes, 0)) + QStringLiteral(" min");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QStringLiteral("h");
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60)
        + QStringLiteral("m");
}

} // namespace pacted
