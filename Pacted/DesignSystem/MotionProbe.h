#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace pacted::ds {

// Measures the larger moves as intervals in the log ("app.pacted.motion"),
// so a trace shows each move with its name. begin/end take the move's name
// and a token for this particular move; an end without a begin writes
// nothing. Callable from any thread.
namespace MotionProbe {

namespace Name {
inline const QString todayCardOpen = QStringLiteral("today.card.open");
inline const QString todayCardClose = QStringLiteral("today.card.close");
inline const QString tasksCardOpen = QStringLiteral("tasks.card.open");
inline const QString tasksCardClose = QStringLiteral("tasks.card.close");
inline const QString tasksPageOpen = QStringLiteral("tasks.page.open");
inline const QString tasksPageClose = QStringLiteral("tasks.page.close");
} // namespace Name

// 64-bit FNV-1a of the key's UTF-8 bytes; 0 and all-ones become 1.
quint64 signpostID(const QString &key);
QString intervalKey(const QString &name, const QString &token);

void begin(const QString &name, const QString &token);
void end(const QString &name, const QString &token);

// One interval mark as written: begin or end, its id, its signpost name
// (the name itself for the six named moves, else "motion") and message.
struct Mark
{
    bool isBegin = true;
    quint64 id = 0;
    QString signpostName;
    QString message;
};
// Receives every mark written (tests); an empty function removes it.
void setObserver(std::function<void(const Mark &)> observer);
int openIntervals();

// Runs once: a second call does nothing.
class MeasuredMoveFinish
{
public:
    explicit MeasuredMoveFinish(std::function<void()> work) : m_work(std::move(work)) {}
    void finish();

private:
    std::function<void()> m_work;
};

// Opens the interval, applies the pose, plays `move` on the next frame with
// `animation` (none: at once), and closes the interval exactly once: when the
// animation ends, or after `fallbackSeconds`, whichever comes first. `move`
// receives a done callback to call when its animation has finished. Main
// thread only.
std::shared_ptr<PendingPlay> measuredMove(const QString &name, const QString &token, std::optional<double> fallbackSeconds,
                                          std::function<void()> pose, std::function<void(std::function<void()> done)> move,
                                          std::function<void()> completion = {}, bool ticks = true);

} // namespace MotionProbe
} // namespace pacted::ds
