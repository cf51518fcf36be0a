#pragma once

// The purge of a deleted account's local data: what each step proved, and the
// purges of the other parts of the app that the store walks in a fixed order.
//
// A step given no purge is not proven: its field stays false, so the report is not
// complete until every part that keeps the account's data has registered its purge.

#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>

namespace pacted {

struct MacAccountPurgeReport {
    bool captureInboxPurged = false;
    bool captureHandoffPurged = false;
    bool writeQueuePurged = false;
    bool noteCustodyPurged = false;
    bool retainedDraftsPurged = false;
    bool discardedProjectionsPurged = false;
    bool includedRetainedDrafts = false;
    bool focusSessionPurged = false;
    bool privacyStatePurged = false;
    bool flagCachesPurged = false;
    bool sessionSignalPurged = false;
    bool appleCalendarPreferenceCleared = false;
    bool meetingImportStatePurged = false;
    bool widgetWithdrawn = false;
    bool diskCachePurged = false;
    bool programmeCachesPurged = false;
    bool searchIndexDeleted = false;
    bool goalBuilderDraftsPurged = false;

    // Every field but includedRetainedDrafts (the drafts' two only when they were included).
    bool isComplete() const;
    // The file-based steps, whose failure runs them a second time.
    bool fileStepsSucceeded() const;
    friend bool operator==(const MacAccountPurgeReport &, const MacAccountPurgeReport &) = default;
};

// The purges other parts of the app offer for one account. A Step answers whether the
// account's data is gone; an Action records nothing.
struct MacAccountPurgeSteps {
    using Step = std::function<QCoro::Task<bool>(QUuid)>;
    using Action = std::function<QCoro::Task<void>(QUuid)>;

    // Reminders: without a purge given, the signed-in account's go through the store's
    // own suspension and another account's straight from the store's notification centre.
    Action removeOwnReminders;
    Action removeOtherReminders;
    Step captureInbox;
    Step captureHandoff;
    // Default: the store's note custody drops the account for good.
    Step noteCustody;
    Step retainedDrafts;
    Step discardedProjections;
    Action collaboration;
    Step focusSession;
    Step meetingImport;
    Step modelImprovementConsent;
    Step pushSettings;
    Step pushCleanup;
    // Given the account and whether it is the signed-in one.
    std::function<QCoro::Task<bool>(QUuid, bool)> privacyState;
    Step sessionSignal;
    // Default: the widget's module gates of the account are replaced by the closed ones.
    Step widget;
    std::function<void()> deactivateSearch;
    Step deleteSearchIndex;
    Step goalBuilderDrafts;
};

} // namespace pacted
