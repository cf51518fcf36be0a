#include "Pacted/Store/MacAccountPurge.h"

#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/ModuleGates.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Storage/NoteLocalCustody.h"
#include "PactedKit/Tasks/TaskReminderScheduler.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

namespace pacted {

bool MacAccountPurgeReport::fileStepsSucceeded() const
{
    const bool drafts = !includedRetainedDrafts || (retainedDraftsPurged && discardedProjectionsPurged);
    return captureInboxPurged && captureHandoffPurged && writeQueuePurged && noteCustodyPurged && drafts
        && focusSessionPurged && diskCachePurged && programmeCachesPurged && searchIndexDeleted
        && goalBuilderDraftsPurged;
}

bool MacAccountPurgeReport::isComplete() const
{
    return fileStepsSucceeded() && privacyStatePurged && flagCachesPurged && sessionSignalPurged
        && appleCalendarPreferenceCleared && meetingImportStatePurged && widgetWithdrawn;
}

namespace {

QCoro::Task<bool> runStep(const MacAccountPurgeSteps::Step &step, QUuid userID)
{
    if (!step)
        co_return false; // nothing registered: not proven
    const bool done = co_await step(userID);
    co_return done;
}

QCoro::Task<void> runAction(const MacAccountPurgeSteps::Action &action, QUuid userID)
{
    if (action)
        co_await action(userID);
}

QCoro::Task<bool> onDiskCacheQueue(std::function<bool()> work)
{
    QFuture<bool> done = DiskCache::queue().submit(std::move(work));
    const bool result = co_await done;
    co_return result;
}

// The disk-cache steps: the two programme entries, then every entry of the account.
QCoro::Task<void> purgeDiskCache(QUuid userID, MacAccountPurgeReport &report)
{
    std::function<bool()> programme = [] {
        const bool status = DiskCache::remove(QStringLiteral("founding_status"));
        const bool eligibility = DiskCache::remove(QStringLiteral("founding_eligibility"));
        return status && eligibility;
    };
    report.programmeCachesPurged = co_await onDiskCacheQueue(std::move(programme));
    std::function<bool()> account = [userID] { return DiskCache::purgeOwner(userID); };
    report.diskCachePurged = co_await onDiskCacheQueue(std::move(account));
}

} // namespace

QCoro::Task<MacAccountPurgeReport> MacStore::purgeDeletedAccountData(QUuid userID, bool includeRetainedDrafts,
                                                                     MacAccountPurgeSteps steps)
{
    QPointer<MacStore> self(this);
    MacAccountPurgeReport report;
    report.includedRetainedDrafts = includeRetainedDrafts;
    const QString lower = uuidLower(userID);
    SettingsStore &defaults = SettingsStore::standard();

    // 1. Reminders: the signed-in account's through the store's own suspension, another
    // account's straight from the notification centre.
    const bool signedIn = m_uid == userID;
    const MacAccountPurgeSteps::Action &reminders = signedIn ? steps.removeOwnReminders : steps.removeOtherReminders;
    if (reminders) {
        co_await reminders(userID);
    } else if (signedIn) {
        suspendTaskReminders();
    } else if (m_taskReminderCenter) {
        co_await TaskReminderScheduler::removeAll(userID, *m_taskReminderCenter);
    }
    if (!steps.noteCustody && m_noteCustody) {
        QPointer<NoteLocalCustody> custody(m_noteCustody);
        steps.noteCustody = [custody](QUuid owner) -> QCoro::Task<bool> {
            if (!custody)
                co_return false;
            const bool dropped = co_await custody->invalidatePermanently(owner);
            co_return dropped;
        };
    }

    // The file-based steps, run a second time when any failed.
    auto fileSteps = [&](bool firstPass) -> QCoro::Task<void> {
        report.captureInboxPurged = co_await runStep(steps.captureInbox, userID);
        report.captureHandoffPurged = co_await runStep(steps.captureHandoff, userID);
        if (self) {
            const bool invalidated = co_await self->m_queue->invalidateUserPermanently(userID);
            report.writeQueuePurged = invalidated;
        } else {
            report.writeQueuePurged = false;
        }
        report.noteCustodyPurged = co_await runStep(steps.noteCustody, userID);
        if (includeRetainedDrafts) {
            report.retainedDraftsPurged = co_await runStep(steps.retainedDrafts, userID);
            report.discardedProjectionsPurged = co_await runStep(steps.discardedProjections, userID);
        }
        if (firstPass)
            co_await runAction(steps.collaboration, userID);
        report.focusSessionPurged = co_await runStep(steps.focusSession, userID);
        if (firstPass) {
            // 9. Settings of the account.
            defaults.remove(QStringLiteral("calendar.appleEnabled.") + lower);
            defaults.remove(QStringLiteral("calendar.appleMirrorJournal.account.") + lower);
            report.appleCalendarPreferenceCleared = !defaults.contains(QStringLiteral("calendar.appleEnabled.") + lower);
            report.meetingImportStatePurged = co_await runStep(steps.meetingImport, userID);
            const bool consent = co_await runStep(steps.modelImprovementConsent, userID);
            const bool push = co_await runStep(steps.pushSettings, userID);
            const bool pushCleanup = co_await runStep(steps.pushCleanup, userID);
            if (push && pushCleanup && consent && steps.privacyState) {
                const bool current = self && self->m_uid == userID;
                report.privacyStatePurged = co_await steps.privacyState(userID, current);
            }
            report.flagCachesPurged = AccountFeatureFlags::forgetOwner(userID, defaults);
            defaults.remove(QStringLiteral("today.blocksShape.") + lower);
            report.sessionSignalPurged = co_await runStep(steps.sessionSignal, userID);
            // 10. The widget.
            if (steps.widget) {
                report.widgetWithdrawn = co_await steps.widget(userID);
            } else {
                const auto closed = MacModuleGates::closedModuleGatesSnapshot(false, QDateTime::currentDateTimeUtc());
                report.widgetWithdrawn = MacModuleGates::replaceIfOwned(userID, closed, nullptr);
            }
        }
        co_await purgeDiskCache(userID, report);
        if (firstPass && steps.deactivateSearch)
            steps.deactivateSearch();
        report.searchIndexDeleted = co_await runStep(steps.deleteSearchIndex, userID);
        report.goalBuilderDraftsPurged = co_await runStep(steps.goalBuilderDrafts, userID);
    };

    co_await fileSteps(true);
    if (!report.fileStepsSucceeded())
        co_await fileSteps(false); // once, never a third time
    co_return report;
}

} // namespace pacted
