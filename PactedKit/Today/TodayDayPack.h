#pragma once

// The day packer: places the day's priorities (seats) or plain items into the
// free stretches of the day around the calendar, within working hours, each
// with a kind and a short reason sentence. Pure functions of their inputs; all
// wall-clock reading goes through the zone passed in.

#include "PactedKit/Today/TodayFreeTime.h"

#include <QtCore/QHash>

#include <map>
#include <optional>

namespace pacted::TodayDayPack {

// The standard clearance around calendar blocks that the Today cards use.
inline constexpr int standardBufferMinutes = 10;
// The quarter-hour grid and breather of the item packer.
inline constexpr int quarterHourMinutes = 15;
// Orders of the remaining seats are searched exhaustively up to this many
// seats; beyond it only the leading seats are permuted (see permutations).
inline constexpr int exhaustiveSeatLimit = 6;

struct Item
{
    QString id;
    int minutes = 1;
    std::optional<QDateTime> preferredStart;
    bool isConfirmed = false;

    Item() = default;
    Item(const QString &id, int minutes, std::optional<QDateTime> preferredStart = std::nullopt,
         bool isConfirmed = false);
    bool operator==(const Item &) const = default;
};

enum class SeatState { open, fixed, done };

struct Seat
{
    QString id;
    int rank = 0;
    QString title;
    int minutes = 1;
    std::optional<QDateTime> deadline;
    SeatState state = SeatState::open;
    std::optional<QDateTime> fixedStart;
    std::optional<QDateTime> fixedEnd;

    Seat() = default;
    Seat(const QString &id, int rank, const QString &title, int minutes,
         std::optional<QDateTime> deadline = std::nullopt, SeatState state = SeatState::open,
         std::optional<QDateTime> fixedStart = std::nullopt,
         std::optional<QDateTime> fixedEnd = std::nullopt);
    bool operator==(const Seat &) const = default;
};

struct Hint
{
    QDateTime start;
    std::optional<QString> sentence;
    bool operator==(const Hint &) const = default;
};

struct Rules
{
    int bufferMinutes = 0;
    int breatherMinutes = 0;
    int gridMinutes = 1;

    Rules() = default;
    Rules(int bufferMinutes, int breatherMinutes, int gridMinutes);
    bool operator==(const Rules &) const = default;
};

struct PlacementKind
{
    enum class Case { shortened, fixed, pinned, hint, held, packed };
    Case kind = Case::packed;
    int shortenedOf = 0; // the seat's full minutes, for `shortened` only

    static PlacementKind shortened(int of) { return {Case::shortened, of}; }
    static PlacementKind fixed() { return {Case::fixed, 0}; }
    static PlacementKind pinned() { return {Case::pinned, 0}; }
    static PlacementKind hint() { return {Case::hint, 0}; }
    static PlacementKind held() { return {Case::held, 0}; }
    static PlacementKind packed() { return {Case::packed, 0}; }

    bool operator==(const PlacementKind &other) const
    {
        return kind == other.kind && (kind != Case::shortened || shortenedOf == other.shortenedOf);
    }
};

struct Placement
{
    QString id;
    int rank = 0;
    QString title;
    QDateTime start;
    QDateTime end;
    PlacementKind kind;
    QString reason;
    QStringList overlaps;

    Placement() = default;
    Placement(const QString &id, int rank, const QString &title, const QDateTime &start,
              const QDateTime &end, PlacementKind kind, const QString &reason,
              QStringList overlaps = {});
    bool operator==(const Placement &) const = default;

    // Whole minutes from start to end, at least 1.
    int minutes() const;
};

struct Plan
{
    QString day;
    std::vector<Placement> placements;

    bool operator==(const Plan &) const = default;

    // The first placement whose id equals `id` ignoring case.
    std::optional<Placement> placement(const QString &id) const;
    // The placements as busy blocks, in plan order, without those whose id
    // equals `excluding` ignoring case.
    std::vector<TodayFreeTime::Block> blocks(const std::optional<QString> &excluding = {}) const;
};

struct SimplePlacement
{
    QString id;
    QDateTime start;
    QDateTime end;
    bool operator==(const SimplePlacement &) const = default;
};

enum class StepDirection { earlier, later };

struct Input
{
    QString day;
    QDateTime now;
    QTimeZone calendar;
    TopThreeSchedulingWindow workingHours;
    std::vector<TodayFreeTime::Block> busy;
    std::vector<Seat> seats;
    std::map<QString, QDateTime> pins;  // lower-case seat id -> chosen start
    std::map<QString, Hint> hints;      // lower-case seat id -> suggested start
    std::optional<Plan> previous;
    Rules rules;
    bool preservesUnaffectedSuggestions = false;
};

// A stretch taken during one packing run: a calendar block or a placement.
struct TakenStretch
{
    QDateTime start;
    QDateTime end;
    QString title;
    bool isEvent = false;
};

// The instant's wall minute raised to the next multiple of `gridMinutes`
// within the hour; seconds are dropped first, so 09:00:40 on a 15-minute grid
// is 09:00. Computed on the instant: never earlier than the instant's minute,
// also in the repeated hour of a fall-back day.
QDateTime ceilToGrid(const QDateTime &instant, const QTimeZone &calendar, int gridMinutes);

bool fitsAt(const QDateTime &start, const QDateTime &end, const QTimeZone &calendar,
            int gridMinutes, const std::vector<DateInterval> &spans,
            const std::vector<TakenStretch> &taken);

// The first start at or after `earliest` (on the grid) where `minutes` fit in a
// working span, keeping each gap's clearance (seconds) around calendar blocks,
// tried gap by gap. None when nothing fits (or only past the deadline).
std::optional<QDateTime> findOpening(const QDateTime &earliest, int minutes,
                                     const std::vector<qint64> &gapsSeconds,
                                     const std::vector<DateInterval> &spans,
                                     const std::vector<TakenStretch> &taken,
                                     const QTimeZone &calendar, int gridMinutes,
                                     const std::optional<QDateTime> &deadline = std::nullopt);

QString reasonSentence(const QDateTime &start, const QDateTime &firstOpen,
                       const std::vector<TakenStretch> &taken);

// [buffer, 0] in seconds when the buffer is at least one second, else [0].
std::vector<qint64> gapsFor(qint64 clearanceSeconds);

// Places the day's seats (fixed, pinned, held, hinted, then searched).
Plan pack(const Input &input);

// Orders of the seats to try: every order up to `exhaustiveSeatLimit` seats;
// above it every order of the first `exhaustiveSeatLimit` seats, each followed
// by the rest in their given order.
std::vector<std::vector<Seat>> permutations(const std::vector<Seat> &seats);

std::vector<Placement> placeInOrder(const std::vector<Seat> &order, const Input &input,
                                    const QDateTime &firstOpen,
                                    const std::vector<TakenStretch> &taken);

std::optional<std::pair<Placement, int>> shortenedPlacement(const Seat &seat,
                                                            const QDateTime &earliest,
                                                            const std::vector<DateInterval> &spans,
                                                            const std::vector<TakenStretch> &taken,
                                                            const Input &input);

bool isBetter(const std::vector<Placement> &a, const std::vector<Placement> &b);

// The best list of placements over the orders of `seats`.
std::vector<Placement> searchOrders(const std::vector<Seat> &seats, const Input &input,
                                    const QDateTime &firstOpen,
                                    const std::vector<TakenStretch> &taken);

// The new start of the placement starting at `start` moved one grid step, when
// the day's free time offers it for that seat's length and it meets no busy
// calendar block.
std::optional<QDateTime> step(const QDateTime &start, StepDirection direction, const Input &input);
std::optional<QDateTime> step(const QDateTime &start, int byMinutes, const Input &input);

// Places items in order: confirmed times as they are, others at the first
// quarter-hour opening after the previous item.
std::vector<Placement> packItems(const std::vector<Item> &items,
                                 const std::vector<TodayFreeTime::Block> &busy,
                                 const TopThreeSchedulingWindow &workingHours, const QDateTime &now,
                                 const QTimeZone &calendar, int bufferMinutes);

} // namespace pacted::TodayDayPack
