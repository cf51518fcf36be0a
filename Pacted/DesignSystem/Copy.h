#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pacted::ds {

// Small shared decisions about what the person reads, so every screen says
// the same thing the same way.

// The primary surfaces, in navigation order (raw values of the surfaces).
namespace Navigation {
const QStringList &primaryOrder();
} // namespace Navigation

// The sync status beside the account in the navigation.
struct SyncNavigationState
{
    enum class Kind { waiting, refused, clear, offline, refreshFailed };
    Kind kind = Kind::clear;
    int count = 0; // waiting and refused only

    // First rule that applies: refused writes; offline; stuck writes (with
    // the waiting count); a failed refresh; nothing.
    static SyncNavigationState resolve(bool online, int waitingCount, int stuckCount, int refusedCount,
                                       bool refreshFailed);
    bool hasStatus() const { return kind != Kind::clear; }

    friend bool operator==(const SyncNavigationState &a, const SyncNavigationState &b)
    {
        const bool counted = a.kind == Kind::waiting || a.kind == Kind::refused;
        return a.kind == b.kind && (!counted || a.count == b.count);
    }
};

namespace SyncPresentation {
QString waitingLabel(int count);
QString refusedLabel(int count);
QString label(const SyncNavigationState &state);
} // namespace SyncPresentation

namespace LibraryPresentation {
inline QString unsortedTitle() { return QStringLiteral("Unsorted"); }
// Offered when there are more than 4 notes, some folder and some unsorted note.
inline bool offersUnsorted(int notes, int folders, int unsorted) { return notes > 4 && folders > 0 && unsorted > 0; }
} // namespace LibraryPresentation

namespace FeedbackCopy {
inline QString taskCompleted() { return QStringLiteral("Task completed"); }
inline QString planSaved() { return QStringLiteral("Plan saved"); }
inline QString habitDone() { return QStringLiteral("Habit pacted"); }
inline QString importUnavailable() { return QStringLiteral("Import isn't in this version."); }
} // namespace FeedbackCopy

namespace SetupLayout {
// Setup screens stack their columns at accessibility text sizes.
inline bool stacksColumns(bool accessibilityTextSize) { return accessibilityTextSize; }
} // namespace SetupLayout

} // namespace pacted::ds
