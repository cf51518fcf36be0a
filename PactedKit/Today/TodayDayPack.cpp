#include "PactedKit/Today/TodayDayPack.h"

#include <limits>

#include <algorithm>

namespace pacted::TodayDayPack {

namespace {

const QString onYourCalendar = QStringLiteral("On your calendar.");
const QString timeYouChose = QStringLiteral("The time you chose.");
const QString dayIsOpen = QStringLiteral("The day is open.");

qint64 wholeMinutes(const QDateTime &from, const QDateTime &to)
{
    return (to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 60'000;
}

struct MsStretch
{
    qint64 start;
    qint64 end;
    bool isEvent;
};

qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The zone's offset at an instant, remembered for the stretch between the
// surrounding transitions so repeated readings on one day stay cheap.
int offsetSeconds(qint64 ms, const QTimeZone &zone)
{
    struct Cached
    {
        QByteArray zoneId;
        qint64 from = 0;
        qint64 until = -1;
        int offset = 0;
    };
    thread_local Cached cached;
    const QByteArray id = zone.id();
    if (cached.zoneId == id && ms >= cached.from && ms < cached.until)
        return cached.offset;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    const int offset = zone.offsetFromUtc(at);
    qint64 from = ms - 86'400'000;
    qint64 until = ms + 86'400'000;
    if (zone.hasTransitions()) {
        const auto previous = zone.previousTransition(at.addMSecs(1));
        const auto next = zone.nextTransition(at);
        if (previous.atUtc.isValid())
            from = std::max(from, previous.atUtc.toMSecsSinceEpoch());
        if (next.atUtc.isValid())
            until = std::min(until, next.atUtc.toMSecsSinceEpoch());
    }
    // Keep the stretch only when the offset is the same at both of its ends.
    if (zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(from, QTimeZone::utc())) != offset
        || zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(until - 1, QTimeZone::utc())) != offset) {
        from = ms;
        until = ms + 1;
    }
    cached = Cached{id, from, until, offset};
    return offset;
}

// ceilToGrid on milliseconds since the epoch: the wall minute is read in the
// zone, the seconds dropped and the minutes to the next grid line added.
qint64 ceilToGridMs(qint64 ms, const QTimeZone &zone, int gridMinutes)
{
    const int grid = std::max(gridMinutes, 1);
    const qint64 local = ms + qint64(offsetSeconds(ms, zone)) * 1000;
    const qint64 withinMinute = local - floorDiv(local, 60'000) * 60'000;
    const int minute = int(floorDiv(local, 60'000) - floorDiv(local, 3'600'000) * 60);
    const int raised = ((minute + grid - 1) / grid) * grid;
    return ms - withinMinute + qint64(raised - minute) * 60'000;
}

bool rankLess(const Seat &a, const Seat &b)
{
    return a.rank < b.rank;
}

QString rankKey(const QString &id, int rank)
{
    return id + QLatin1Char(':') + QString::number(rank);
}

std::vector<TakenStretch> eventStretches(const std::vector<TodayFreeTime::Block> &busy)
{
    std::vector<TakenStretch> out;
    for (const auto &block : busy) {
        if (block.end > block.start)
            out.push_back({block.start, block.end, block.title, true});
    }
    return out;
}

bool hasPlacement(const std::vector<Placement> &placements, const QString &id)
{
    return std::any_of(placements.begin(), placements.end(),
                       [&](const Placement &p) { return p.id == id; });
}

} // namespace

Item::Item(const QString &id_, int minutes_, std::optional<QDateTime> preferredStart_,
           bool isConfirmed_)
    : id(id_.toLower())
    , minutes(std::max(minutes_, 1))
    , preferredStart(std::move(preferredStart_))
    , isConfirmed(isConfirmed_)
{
}

Seat::Seat(const QString &id_, int rank_, const QString &title_, int minutes_,
           std::optional<QDateTime> deadline_, SeatState state_,
           std::optional<QDateTime> fixedStart_, std::optional<QDateTime> fixedEnd_)
    : id(id_.toLower())
    , rank(rank_)
    , title(title_)
    , minutes(std::max(minutes_, 1))
    , deadline(std::move(deadline_))
    , state(state_)
    , fixedStart(std::move(fixedStart_))
    , fixedEnd(std::move(fixedEnd_))
{
}

Rules::Rules(int buffer, int breather, int grid)
    : bufferMinutes(std::max(buffer, 0))
    , breatherMinutes(std::max(breather, 0))
    , gridMinutes(std::max(grid, 1))
{
}

Placement::Placement(const QString &id_, int rank_, const QString &title_, const QDateTime &start_,
                     const QDateTime &end_, PlacementKind kind_, const QString &reason_,
                     QStringList overlaps_)
    : id(id_.toLower())
    , rank(rank_)
    , title(title_)
    , start(start_)
    , end(end_)
    , kind(kind_)
    , reason(reason_)
    , overlaps(std::move(overlaps_))
{
}

int Placement::minutes() const
{
    return int(std::clamp<qint64>(wholeMinutes(start, end), 1, INT_MAX));
}

std::optional<Placement> Plan::placement(const QString &id) const
{
    for (const Placement &p : placements) {
        if (p.id.compare(id, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

std::vector<TodayFreeTime::Block> Plan::blocks(const std::optional<QString> &excluding) const
{
    std::vector<TodayFreeTime::Block> out;
    for (const Placement &p : placements) {
        if (excluding && p.id.compare(*excluding, Qt::CaseInsensitive) == 0)
            continue;
        out.push_back({p.title, p.start, p.end});
    }
    return out;
}

QDateTime ceilToGrid(const QDateTime &instant, const QTimeZone &calendar, int gridMinutes)
{
    const qint64 ms = instant.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ceilToGridMs(ms, calendar, gridMinutes), QTimeZone::utc());
}

bool fitsAt(const QDateTime &start, const QDateTime &end, const QTimeZone &calendar,
            int gridMinutes, const std::vector<DateInterval> &spans,
            const std::vector<TakenStretch> &taken)
{
    if (ceilToGrid(start, calendar, gridMinutes) != start)
        return false;
    const bool inSpan = std::any_of(spans.begin(), spans.end(), [&](const DateInterval &w) {
        return w.start <= start && end <= w.end;
    });
    if (!inSpan)
        return false;
    return std::none_of(taken.begin(), taken.end(), [&](const TakenStretch &r) {
        return r.start < end && r.end > start;
    });
}

std::vector<qint64> gapsFor(qint64 clearanceSeconds)
{
    if (clearanceSeconds >= 1)
        return {clearanceSeconds, 0};
    return {0};
}

std::optional<QDateTime> findOpening(const QDateTime &earliest, int minutes,
                                     const std::vector<qint64> &gapsSeconds,
                                     const std::vector<DateInterval> &spans,
                                     const std::vector<TakenStretch> &taken,
                                     const QTimeZone &calendar, int gridMinutes,
                                     const std::optional<QDateTime> &deadline)
{
    std::vector<MsStretch> stretches;
    stretches.reserve(taken.size());
    for (const TakenStretch &r : taken)
        stretches.push_back({r.start.toMSecsSinceEpoch(), r.end.toMSecsSinceEpoch(), r.isEvent});
    std::vector<std::pair<qint64, qint64>> msSpans;
    msSpans.reserve(spans.size());
    for (const DateInterval &w : spans)
        msSpans.emplace_back(w.start.toMSecsSinceEpoch(), w.end.toMSecsSinceEpoch());
    // No deadline reads as the end of time.
    const qint64 msDeadline =
        deadline ? deadline->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    const qint64 length = qint64(minutes) * 60'000;
    const qint64 from = earliest.toMSecsSinceEpoch();
    for (const qint64 gapSeconds : gapsSeconds) {
        const qint64 gap = gapSeconds * 1000;
        bool abandoned = false;
        for (const auto &[spanStart, spanEnd] : msSpans) {
            qint64 s = ceilToGridMs(std::max(spanStart, from), calendar, gridMinutes);
            while (true) {
                const qint64 end = s + length;
                if (end > spanEnd)
                    break;
                const MsStretch *hit = nullptr;
                for (const MsStretch &r : stretches) {
                    const qint64 g = r.isEvent ? gap : 0;
                    if (r.start - g < end && r.end + g > s) {
                        hit = &r;
                        break;
                    }
                }
                if (hit) {
                    // Raised to a grid line at or after the stretch's end (plus
                    // clearance), which lies past s: the search always moves on.
                    const qint64 after = hit->end + (hit->isEvent ? gap : 0);
                    qint64 next = ceilToGridMs(after, calendar, gridMinutes);
                    if (next < after)
                        next = ceilToGridMs(after + 60'000, calendar, gridMinutes);
                    s = next;
                    continue;
                }
                if (end > msDeadline) {
                    abandoned = true;
                    break;
                }
                return QDateTime::fromMSecsSinceEpoch(s, QTimeZone::utc());
            }
            if (abandoned)
                break;
        }
    }
    return std::nullopt;
}

QString reasonSentence(const QDateTime &start, const QDateTime &firstOpen,
                       const std::vector<TakenStretch> &taken)
{
    if (std::abs(firstOpen.msecsTo(start)) < 1000)
        return QStringLiteral("The first open time after now.");
    const TakenStretch *latest = nullptr;
    for (const TakenStretch &r : taken) {
        if (r.isEvent || r.end > start)
            continue;
        if (!latest || r.end > latest->end)
            latest = &r;
    }
    if (latest) {
        if (latest->title.isEmpty())
            return QStringLiteral("After your priority.");
        return QStringLiteral("After ") + latest->title + QStringLiteral(".");
    }
    return dayIsOpen;
}

std::vector<std::vector<Seat>> permutations(const std::vector<Seat> &seats)
{
    const std::size_t limit = std::size_t(exhaustiveSeatLimit);
    if (seats.size() > limit) {
        const std::vector<Seat> head(seats.begin(), seats.begin() + limit);
        std::vector<std::vector<Seat>> out = permutations(head);
        for (auto &order : out)
            order.insert(order.end(), seats.begin() + limit, seats.end());
        return out;
    }
    if (seats.size() <= 1)
        return {seats};
    std::vector<std::vector<Seat>> out;
    for (std::size_t i = 0; i < seats.size(); ++i) {
        std::vector<Seat> rest;
        rest.reserve(seats.size() - 1);
        for (std::size_t j = 0; j < seats.size(); ++j) {
            if (j != i)
                rest.push_back(seats[j]);
        }
        for (auto &tail : permutations(rest)) {
            std::vector<Seat> order;
            order.reserve(seats.size());
            order.push_back(seats[i]);
            order.insert(order.end(), tail.begin(), tail.end());
            out.push_back(std::move(order));
        }
    }
    return out;
}

std::optional<std::pair<Placement, int>> shortenedPlacement(const Seat &seat,
                                                            const QDateTime &earliest,
                                                            const std::vector<DateInterval> &spans,
                                                            const std::vector<TakenStretch> &taken,
                                                            const Input &input)
{
    const int full = seat.minutes;
    if (full < 1)
        return std::nullopt;
    const int floor = full <= 30 ? full : (full <= 60 ? 30 : 45);
    std::vector<int> lengths;
    for (int length = (full / 15) * 15; length >= floor; length -= 15) {
        if (length > 0)
            lengths.push_back(length);
        if (length == floor)
            break;
    }
    const auto gaps = gapsFor(qint64(input.rules.bufferMinutes) * 60);
    const int grid = input.rules.gridMinutes;
    for (const int length : lengths) {
        const auto s = findOpening(earliest, length, gaps, spans, taken, input.calendar, grid,
                                   seat.deadline);
        if (!s)
            continue;
        const QString reason = reasonSentence(*s, ceilToGrid(input.now, input.calendar, grid), taken)
            + QStringLiteral(" ") + QString::number(length) + QStringLiteral(" of ")
            + QString::number(full) + QStringLiteral(" minutes fit today.");
        Placement placement(seat.id, seat.rank, seat.title, *s, s->addSecs(qint64(length) * 60),
                            PlacementKind::shortened(full), reason);
        return std::make_pair(std::move(placement), length);
    }
    return std::nullopt;
}

namespace {

std::vector<Placement> placeInOrderWithin(const std::vector<Seat> &order, const Input &input,
                                          const QDateTime &firstOpen,
                                          const std::vector<TakenStretch> &takenAtStart,
                                          const std::vector<DateInterval> &spans)
{
    const int grid = input.rules.gridMinutes;
    std::vector<TakenStretch> taken = takenAtStart;
    std::vector<Placement> result;
    for (const Seat &seat : order) {
        const QString key = seat.id.toLower();
        std::optional<QDateTime> pin;
        if (auto found = input.pins.find(key); found != input.pins.end())
            pin = found->second;
        int breather = 0;
        if (!result.empty() && wholeMinutes(result.back().start, result.back().end) >= 60)
            breather = input.rules.breatherMinutes;
        QDateTime earliest = std::max(pin.value_or(firstOpen), firstOpen);
        if (!pin && !result.empty())
            earliest = std::max(earliest, result.back().end.addSecs(qint64(breather) * 60));
        const int buffer = pin ? 0 : input.rules.bufferMinutes;
        const auto gaps = gapsFor(qint64(buffer) * 60);
        const auto s = findOpening(earliest, seat.minutes, gaps, spans, taken, input.calendar, grid,
                                   seat.deadline);
        if (s) {
            const QDateTime end = s->addSecs(qint64(seat.minutes) * 60);
            const bool asPinned = pin && (!input.preservesUnaffectedSuggestions || *s == *pin);
            const PlacementKind kind = asPinned ? PlacementKind::pinned() : PlacementKind::packed();
            const QString reason = asPinned ? timeYouChose : reasonSentence(*s, firstOpen, taken);
            result.emplace_back(key, seat.rank, seat.title, *s, end, kind, reason);
            taken.push_back({*s, end, seat.title, false});
            continue;
        }
        if (auto shortened = shortenedPlacement(seat, earliest, spans, taken, input)) {
            const Placement &p = shortened->first;
            taken.push_back({p.start, p.end, seat.title, false});
            result.push_back(p);
        }
    }
    return result;
}

} // namespace

std::vector<Placement> placeInOrder(const std::vector<Seat> &order, const Input &input,
                                    const QDateTime &firstOpen,
                                    const std::vector<TakenStretch> &taken)
{
    return placeInOrderWithin(order, input, firstOpen, taken,
                              workingSpans(input.day, input.calendar, input.workingHours));
}

bool isBetter(const std::vector<Placement> &a, const std::vector<Placement> &b)
{
    if (a.size() != b.size())
        return a.size() > b.size();
    const auto full = [](const std::vector<Placement> &list) {
        return std::count_if(list.begin(), list.end(), [](const Placement &p) {
            return p.kind.kind != PlacementKind::Case::shortened;
        });
    };
    const auto fullA = full(a);
    const auto fullB = full(b);
    if (fullA != fullB)
        return fullA > fullB;
    for (int rank = 1; rank <= 3; ++rank) {
        const auto byRank = [rank](const Placement &p) { return p.rank == rank; };
        const auto pa = std::find_if(a.begin(), a.end(), byRank);
        const auto pb = std::find_if(b.begin(), b.end(), byRank);
        if (pa == a.end() || pb == b.end())
            continue;
        if (pa->start != pb->start)
            return pa->start < pb->start;
    }
    const auto n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int c = QString::compare(a[i].id, b[i].id, Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
    }
    return a.size() < b.size();
}

std::vector<Placement> searchOrders(const std::vector<Seat> &seats, const Input &input,
                                    const QDateTime &firstOpen,
                                    const std::vector<TakenStretch> &taken)
{
    const auto spans = workingSpans(input.day, input.calendar, input.workingHours);
    std::vector<Placement> best;
    for (const auto &order : permutations(seats)) {
        auto candidate = placeInOrderWithin(order, input, firstOpen, taken, spans);
        if (isBetter(candidate, best))
            best = std::move(candidate);
    }
    return best;
}

Plan pack(const Input &input)
{
    const int grid = input.rules.gridMinutes;
    const QTimeZone &zone = input.calendar;
    const QDateTime firstOpen = ceilToGrid(input.now, zone, grid);
    std::vector<TakenStretch> taken = eventStretches(input.busy);

    std::vector<Seat> seats = input.seats;
    std::stable_sort(seats.begin(), seats.end(), rankLess);

    std::vector<Placement> placements;
    for (const Seat &seat : seats) {
        if (seat.state != SeatState::fixed || !seat.fixedStart)
            continue;
        const QDateTime end = seat.fixedEnd.value_or(seat.fixedStart->addSecs(qint64(seat.minutes) * 60));
        placements.emplace_back(seat.id, seat.rank, seat.title, *seat.fixedStart, end,
                                PlacementKind::fixed(), onYourCalendar);
        taken.push_back({*seat.fixedStart, end, seat.title, false});
    }

    std::vector<Seat> open;
    std::copy_if(seats.begin(), seats.end(), std::back_inserter(open),
                 [](const Seat &s) { return s.state == SeatState::open; });
    const auto spans = workingSpans(input.day, zone, input.workingHours);

    bool previousMatches = false;
    std::optional<int> minPastRank;
    if (input.previous && input.previous->day == input.day) {
        QStringList previousKeys;
        for (const Placement &p : input.previous->placements) {
            if (p.kind.kind != PlacementKind::Case::fixed)
                previousKeys << rankKey(p.id, p.rank);
        }
        QStringList openKeys;
        for (const Seat &s : open)
            openKeys << rankKey(s.id, s.rank);
        previousKeys.sort();
        openKeys.sort();
        previousMatches = previousKeys == openKeys;
        if (previousMatches) {
            for (const Placement &p : input.previous->placements) {
                if (p.kind.kind == PlacementKind::Case::fixed || input.pins.count(p.id))
                    continue;
                if (p.start.secsTo(input.now) > 600)
                    minPastRank = minPastRank ? std::min(*minPastRank, p.rank) : p.rank;
            }
        }
    }

    const auto accept = [&](const Seat &seat, const QDateTime &start, PlacementKind kind,
                            const QString &reason, const QDateTime &notBefore) {
        const QDateTime end = start.addSecs(qint64(seat.minutes) * 60);
        if (start < notBefore || !fitsAt(start, end, zone, grid, spans, taken))
            return false;
        placements.emplace_back(seat.id, seat.rank, seat.title, start, end, kind, reason);
        taken.push_back({start, end, seat.title, false});
        return true;
    };

    for (const Seat &seat : open) {
        if (auto pin = input.pins.find(seat.id); pin != input.pins.end())
            accept(seat, pin->second, PlacementKind::pinned(), timeYouChose, firstOpen);
    }

    for (const Seat &seat : open) {
        if (hasPlacement(placements, seat.id) || input.pins.count(seat.id))
            continue;
        bool tryHint = true;
        if (previousMatches) {
            const auto p = input.previous->placement(seat.id);
            bool candidate = false;
            if (p) {
                if (input.preservesUnaffectedSuggestions) {
                    candidate = p->start.secsTo(input.now) <= 600
                        && (p->kind.kind != PlacementKind::Case::pinned || p->start >= firstOpen);
                } else {
                    candidate = !minPastRank || seat.rank < *minPastRank;
                }
            }
            if (candidate) {
                QString reason;
                const auto hint = input.hints.find(seat.id);
                if (hint != input.hints.end() && hint->second.start == p->start
                    && hint->second.sentence)
                    reason = *hint->second.sentence;
                else
                    reason = reasonSentence(p->start, firstOpen, taken);
                accept(seat, p->start, PlacementKind::held(), reason, input.now.addSecs(-600));
                continue;
            }
            tryHint = input.preservesUnaffectedSuggestions;
        }
        if (!tryHint)
            continue;
        if (auto hint = input.hints.find(seat.id); hint != input.hints.end())
            accept(seat, hint->second.start, PlacementKind::hint(),
                   hint->second.sentence.value_or(dayIsOpen), firstOpen);
    }

    std::vector<Seat> remaining;
    std::copy_if(open.begin(), open.end(), std::back_inserter(remaining),
                 [&](const Seat &s) { return !hasPlacement(placements, s.id); });
    auto best = searchOrders(remaining, input, firstOpen, taken);
    placements.insert(placements.end(), std::make_move_iterator(best.begin()),
                      std::make_move_iterator(best.end()));

    std::stable_sort(placements.begin(), placements.end(),
                     [](const Placement &a, const Placement &b) { return a.rank < b.rank; });
    return Plan{input.day, std::move(placements)};
}

std::optional<QDateTime> step(const QDateTime &start, StepDirection direction, const Input &input)
{
    const int grid = input.rules.gridMinutes;
    return step(start, direction == StepDirection::earlier ? -grid : grid, input);
}

std::optional<QDateTime> step(const QDateTime &start, int byMinutes, const Input &input)
{
    const QDateTime target = start.addSecs(qint64(byMinutes) * 60);
    const Plan plan = pack(input);
    const Seat *seat = nullptr;
    for (const Seat &candidate : input.seats) {
        const auto placed = plan.placement(candidate.id);
        if (placed && placed->start == start) {
            seat = &candidate;
            break;
        }
    }
    if (!seat)
        return std::nullopt;

    TodayFreeTime freeTime;
    freeTime.calendar = input.calendar;
    for (const auto &block : plan.blocks(seat->id)) {
        if (block.end > block.start)
            freeTime.busy.push_back(block);
    }
    // The calendar's own blocks stay busy too, so a step never lands on one.
    for (const auto &block : input.busy) {
        if (block.end > block.start)
            freeTime.busy.push_back(block);
    }
    std::stable_sort(freeTime.busy.begin(), freeTime.busy.end(),
                     [](const TodayFreeTime::Block &a, const TodayFreeTime::Block &b) {
                         return a.start != b.start ? a.start < b.start : a.end < b.end;
                     });
    freeTime.spans = workingSpans(calendarDayKey(input.now, input.calendar), input.calendar,
                                  input.workingHours);
    freeTime.earliestStart = roundUpToQuarterHour(input.now, input.calendar);
    const auto options = TodayFreeTime::startOptions(seat->minutes, freeTime);
    if (std::find(options.begin(), options.end(), target) != options.end())
        return target;
    return std::nullopt;
}

std::vector<Placement> packItems(const std::vector<Item> &items,
                                 const std::vector<TodayFreeTime::Block> &busy,
                                 const TopThreeSchedulingWindow &workingHours, const QDateTime &now,
                                 const QTimeZone &calendar, int bufferMinutes)
{
    const auto gaps = gapsFor(qint64(std::max(bufferMinutes, 0)) * 60);
    const QDateTime firstStart = ceilToGrid(now, calendar, quarterHourMinutes);
    std::vector<TakenStretch> taken = eventStretches(busy);
    const auto spans = workingSpans(calendarDayKey(now, calendar), calendar, workingHours);
    std::vector<Placement> placements;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        if (item.minutes < 1)
            continue;
        const int rank = int(i) + 1;
        const qint64 length = qint64(item.minutes) * 60;
        if (item.isConfirmed && item.preferredStart) {
            const QDateTime end = item.preferredStart->addSecs(length);
            placements.emplace_back(item.id, rank, QString(), *item.preferredStart, end,
                                    PlacementKind::fixed(), onYourCalendar);
            taken.push_back({*item.preferredStart, end, item.id, false});
            continue;
        }
        QDateTime earliest = std::max(item.preferredStart.value_or(firstStart), firstStart);
        if (!placements.empty()) {
            const Placement &last = placements.back();
            const QDateTime after = wholeMinutes(last.start, last.end) >= 60
                ? last.end.addSecs(qint64(quarterHourMinutes) * 60)
                : last.end;
            earliest = std::max(earliest, after);
        }
        const auto s = findOpening(earliest, item.minutes, gaps, spans, taken, calendar,
                                   quarterHourMinutes);
        if (!s)
            continue;
        const QDateTime end = s->addSecs(length);
        placements.emplace_back(item.id, rank, QString(), *s, end, PlacementKind::packed(),
                                dayIsOpen);
        taken.push_back({*s, end, item.id, false});
    }
    return placements;
}

} // namespace pacted::TodayDayPack
