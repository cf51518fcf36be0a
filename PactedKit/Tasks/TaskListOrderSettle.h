#pragma once

#include <chrono>

namespace pacted {

// Keeps a task list ordered by a late ranking from jumping: whether its first
// paint waits for the ranking, and whether a new order is adopted at once.
namespace TaskListOrderSettle {

enum class FirstPaint { holdForRanking, rows };
enum class Adoption { now, atNextBoundary };

inline constexpr std::chrono::milliseconds settleWindowDuration{1500};
inline std::chrono::milliseconds settleWindow() { return settleWindowDuration; }

// Holds the paint only while a ranking is expected and still missing and
// nothing makes waiting pointless.
inline FirstPaint firstPaint(bool rankingExpected, bool rankingMissing, bool rowsAlreadyShown,
                             bool settleWindowElapsed, bool nothingToRank)
{
    return rankingExpected && rankingMissing && !rowsAlreadyShown && !settleWindowElapsed
                   && !nothingToRank
               ? FirstPaint::holdForRanking
               : FirstPaint::rows;
}

// Waits for the next boundary only while the person is looking at the list
// and interacting with it.
inline Adoption adoption(bool listVisible, bool personInteracting)
{
    return listVisible && personInteracting ? Adoption::atNextBoundary : Adoption::now;
}

} // namespace TaskListOrderSettle
} // namespace pacted
