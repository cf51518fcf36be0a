#include "PactedKit/Today/TodayTopThreeDone.h"

#include <QtCore/QSet>

namespace pacted {

namespace TodayTopThreeDone {

namespace {
QString finishedWords(RelevantWork relevantWork)
{
    return relevantWork == RelevantWork::empty ? QStringLiteral("Cleared. The rest of the day is yours.")
                                               : QStringLiteral("Top 3 pacted.");
}
} // namespace

QString headline(int priorityCount, RelevantWork relevantWork)
{
    return priorityCount == 3 ? finishedWords(relevantWork) : QStringLiteral("Pacted.");
}

std::optional<QString> completionAnnouncement(const QUuid &completing, const std::vector<QUuid> &topThree,
                                              RelevantWork relevantWork, const std::function<bool(const QUuid &)> &isDone)
{
    const QSet<QUuid> distinct(topThree.begin(), topThree.end());
    if (topThree.empty() || distinct.size() != qsizetype(topThree.size()) || !distinct.contains(completing))
        return std::nullopt;
    int done = 0;
    for (const QUuid &id : topThree) {
        if (id == completing || (isDone && isDone(id)))
            ++done;
    }
    if (topThree.size() == 3 && done == 3)
        return finishedWords(relevantWork);
    return std::nullopt;
}

QString title(NextStep step)
{
    return step == NextStep::pickAnother ? QStringLiteral("Pick another from Tasks") : QStringLiteral("Close today\u2019s plan");
}

} // namespace TodayTopThreeDone

bool TopThreeKeepMoment::land(bool reduceMotion, double now, const std::function<bool()> &complete,
                              const std::function<void()> &followUp)
{
    if (!complete || !complete())
        return false;
    if (followUp)
        followUp();
    if (reduceMotion) {
        holdUntil.reset();
        return true;
    }
    holdUntil = now + holdSeconds;
    ++whisperTick;
    return true;
}

} // namespace pacted
