#include "Pacted/DesignSystem/Copy.h"

namespace pacted::ds {

const QStringList &Navigation::primaryOrder()
{
    static const QStringList order = {QStringLiteral("today"), QStringLiteral("focus"), QStringLiteral("plan"),
                                      QStringLiteral("notes"), QStringLiteral("goals"), QStringLiteral("habits"),
                                      QStringLiteral("fuel")};
    return order;
}

SyncNavigationState SyncNavigationState::resolve(bool online, int waitingCount, int stuckCount, int refusedCount,
                                                 bool refreshFailed)
{
    if (refusedCount > 0)
        return {Kind::refused, refusedCount};
    if (!online)
        return {Kind::offline, 0};
    if (stuckCount > 0)
        return {Kind::waiting, waitingCount};
    if (refreshFailed)
        return {Kind::refreshFailed, 0};
    return {Kind::clear, 0};
}

namespace {
QString changes(int n) { return n == 1 ? QStringLiteral("change") : QStringLiteral("changes"); }
} // namespace

QString SyncPresentation::waitingLabel(int count)
{
    if (count < 1)
        return QStringLiteral("Changes waiting to sync");
    return QStringLiteral("%1 %2 waiting to sync").arg(count).arg(changes(count));
}

QString SyncPresentation::refusedLabel(int count)
{
    return QStringLiteral("%1 %2 couldn't sync").arg(count).arg(changes(count));
}

QString SyncPresentation::label(const SyncNavigationState &state)
{
    using K = SyncNavigationState::Kind;
    switch (state.kind) {
    case K::waiting: return waitingLabel(state.count);
    case K::refused: return refusedLabel(state.count);
    case K::offline: return QStringLiteral("Offline");
    case K::refreshFailed: return QStringLiteral("Couldn't refresh");
    case K::clear: return QString();
    }
    return QString();
}

} // namespace pacted::ds
