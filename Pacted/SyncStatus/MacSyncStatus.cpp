#include "Pacted/SyncStatus/MacSyncStatus.h"

#include "Pacted/Store/MacStore.h"
#include "Platform/Reachability/Reachability.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

namespace pacted {

MacSyncInputs MacSyncInputs::read(const MacStore &store, const Reachability &reachability, bool delayedPendingVisible)
{
    MacSyncInputs in;
    const WriteQueue &queue = store.queue();
    in.online = reachability.isOnline();
    in.visiblePending = queue.visiblePendingCount();
    in.schemaDeferredPending = queue.schemaDeferredPendingCount();
    in.stuck = int(queue.stuckWriteIDs().size());
    in.refused = int(queue.rejected().size());
    in.refreshError = store.refreshError();
    in.delayedPendingVisible = delayedPendingVisible;
    return in;
}

MacSyncStatus MacSyncStatus::resolve(const MacSyncInputs &in)
{
    using K = Kind;
    if (in.hasRefreshError())
        return {K::failed, 0, *in.refreshError};
    if (in.refused > 0)
        return {K::rejected, in.refused, {}};
    if (!in.online)
        return in.visiblePending > 0 ? MacSyncStatus{K::offline, in.visiblePending, {}} : hidden();
    if (in.stuck > 0)
        return {K::stuck, in.visiblePending, {}};
    const int saving = in.visiblePending - in.schemaDeferredPending;
    if (saving > 0 && in.delayedPendingVisible)
        return {K::saving, saving, {}};
    return hidden();
}

ds::SyncNavigationState navigationState(const MacSyncInputs &in)
{
    return ds::SyncNavigationState::resolve(in.online, in.visiblePending, in.stuck, in.refused, in.hasRefreshError());
}

QString OfflineSaveCopy::offlineLabel(int count, const QString &device)
{
    return QStringLiteral("Offline \u00B7 %1 %2 saved on %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
        .arg(device);
}

std::optional<MacSyncBannerRow> bannerRow(const MacSyncStatus &status)
{
    using K = MacSyncStatus::Kind;
    using A = MacSyncBannerRow::Action;
    switch (status.kind) {
    case K::offline:
        return MacSyncBannerRow{QStringLiteral("desktopcomputer"), ds::Token::colorInk,
                                OfflineSaveCopy::offlineLabel(status.count, OfflineSaveCopy::deviceName()), A::none};
    case K::saving:
        return MacSyncBannerRow{QStringLiteral("arrow.triangle.2.circlepath"), ds::Token::colorInk,
                                OfflineSaveCopy::saving(), A::retry};
    case K::stuck:
        return MacSyncBannerRow{QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), ds::Token::terracotta,
                                ds::SyncPresentation::waitingLabel(status.count), A::retry};
    case K::rejected:
        return MacSyncBannerRow{QStringLiteral("exclamationmark.icloud"), ds::Token::terracotta,
                                ds::SyncPresentation::refusedLabel(status.count), A::review};
    case K::failed:
        return MacSyncBannerRow{QStringLiteral("exclamationmark.triangle.fill"), ds::Token::terracotta, status.message,
                                A::retry};
    case K::hidden:
        return std::nullopt;
    }
    return std::nullopt;
}

QString SyncReviewCopy::failureText(const QString &reason)
{
    if (reason.startsWith(QLatin1String("URLError")))
        return QStringLiteral("Couldn't reach Pacted \u00B7 check your connection and try again.");
    return QStringLiteral("Couldn't save the change \u00B7 try again.");
}

QString SyncReviewCopy::tableLabel(const QString &table)
{
    if (table == QLatin1String("tasks") || table == QLatin1String("subtasks"))
        return QStringLiteral("A task");
    if (table == QLatin1String("notes"))
        return QStringLiteral("A note");
    if (table == QLatin1String("events"))
        return QStringLiteral("An event");
    if (table == QLatin1String("habits") || table == QLatin1String("habit_logs"))
        return QStringLiteral("A habit");
    if (table == QLatin1String("meals"))
        return QStringLiteral("A meal");
    if (table == QLatin1String("workouts"))
        return QStringLiteral("A workout");
    return QStringLiteral("A change");
}

namespace {
template <class List, class Text>
std::optional<QString> titleOf(const List &records, const QUuid &id, Text text)
{
    for (const auto &record : records)
        if (record.id == id)
            return text(record);
    return std::nullopt;
}
} // namespace

QString SyncReviewCopy::rowTitle(const RejectedWrite &rejected, const MacStore &store)
{
    if (const auto title = rejected.write.displayTitle())
        return *title;
    const QString &table = rejected.write.table;
    if (const auto id = rejected.recordID()) {
        std::optional<QString> found;
        if (table == QLatin1String("tasks"))
            found = titleOf(store.tasks(), *id, [](const TaskItem &t) { return t.title; });
        else if (table == QLatin1String("events"))
            found = titleOf(store.events(), *id, [](const Event &e) { return e.title; });
        else if (table == QLatin1String("habits"))
            found = titleOf(store.habits(), *id, [](const Habit &h) { return h.label; });
        else if (table == QLatin1String("notes")) {
            found = titleOf(store.notes(), *id, [](const Note &n) { return n.title.value_or(QString()); });
            if (found && found->isEmpty())
                found.reset();
        }
        if (found)
            return *found;
    }
    return tableLabel(table);
}

} // namespace pacted
