#pragma once

// What the window says about the account's unsent and refused changes: the banner's
// status and the sidebar account badge's state, both derived from the same facts and
// ranked differently; the banner rows' copy; the review sheet's row texts. Pure rules,
// no widgets.

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Copy.h"

#include <QtCore/QString>

#include <optional>

namespace pacted {

class MacStore;
class Reachability;
struct RejectedWrite;

// The facts both derivations read.
struct MacSyncInputs
{
    bool online = true;
    int visiblePending = 0;        // pending, not task-delete holds, not held for undo
    int schemaDeferredPending = 0; // pending on tables waiting for their schema
    int stuck = 0;
    int refused = 0;
    std::optional<QString> refreshError; // empty text counts as none
    bool delayedPendingVisible = false;  // pending for 10 s without a break (banner only)

    static MacSyncInputs read(const MacStore &store, const Reachability &reachability, bool delayedPendingVisible);
    bool hasRefreshError() const { return refreshError && !refreshError->isEmpty(); }
};

struct MacSyncStatus
{
    enum class Kind { offline, saving, stuck, rejected, failed, hidden };
    Kind kind = Kind::hidden;
    int count = 0;   // offline, saving, stuck, rejected
    QString message; // failed

    // First rule that applies: a failed refresh; refused writes; offline (with visible
    // pending writes); stuck writes; pending writes past the reveal delay that do not
    // only wait for a table's schema; else hidden.
    static MacSyncStatus resolve(const MacSyncInputs &inputs);
    static MacSyncStatus hidden() { return {}; }

    friend bool operator==(const MacSyncStatus &, const MacSyncStatus &) = default;
};

// The sidebar badge: refusals; offline; stuck (with the visible count); a failed refresh.
ds::SyncNavigationState navigationState(const MacSyncInputs &inputs);
// (The badge's spoken value is ds::SyncPresentation::label.)

namespace OfflineSaveCopy {
inline QString deviceName() { return QStringLiteral("Mac"); }
// "Offline · 3 changes saved on Mac"
QString offlineLabel(int count, const QString &device);
inline QString saving() { return QStringLiteral("Saving\u2026"); }
} // namespace OfflineSaveCopy

// One banner row.
struct MacSyncBannerRow
{
    enum class Action { none, retry, review };
    QString symbol;
    ds::Token tone = ds::Token::colorInk;
    QString text;
    Action action = Action::none;
    friend bool operator==(const MacSyncBannerRow &, const MacSyncBannerRow &) = default;
};
std::optional<MacSyncBannerRow> bannerRow(const MacSyncStatus &status);

namespace SyncReviewCopy {
inline QString title() { return QStringLiteral("Changes that couldn't sync"); }
inline QString subtitle() { return QStringLiteral("Saved on this Mac. Try again, or discard what you don't need."); }
inline QString retrying() { return QStringLiteral("Trying again\u2026"); }
// "Couldn't reach Pacted · ..." for a connection failure, the save text otherwise.
QString failureText(const QString &reason);
// The label of a write on `table` when nothing names it.
QString tableLabel(const QString &table);
// The payload's title, else the loaded record's, else the table's label.
QString rowTitle(const RejectedWrite &rejected, const MacStore &store);
} // namespace SyncReviewCopy

} // namespace pacted
