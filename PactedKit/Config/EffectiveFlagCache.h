#pragma once

// The signed-in person's flag cache in the settings store, bound to its owner.
//
//   "flag.<raw>"                                  one Boolean per flag
//   "flag.macEffectiveOwner"                      whose values they are (lower-case user id)
//   "flag.macEffectiveWrittenAt"                  when a sync pass last confirmed them
//   "flag.accountEffectiveSnapshot.v1"            the whole resolved set, JSON
//   "flag.goalBuilderV3.exactAccessCache.owner"   owner of the cached goal-builder access
//   "flag.goalBuilderV3.exactAccessCache.value"   that access
//
// Every read compares the stored owner with the asked owner first (as UUID values);
// a mismatch reads as off. The write replaces all keys and the owner in one atomic
// save of the settings file, so a crash part-way never leaves one person's values
// under another person's owner. Beside the cache: the process-wide record of what
// the profile says about flags (the profile authority), guarded by one lock and a
// generation counter so a late profile read never overwrites a newer clear.

#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/FeatureFlag.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

class SettingsStore;

namespace EffectiveFlagKeys {
inline const QString owner = QStringLiteral("flag.macEffectiveOwner");
inline const QString writtenAt = QStringLiteral("flag.macEffectiveWrittenAt");
inline const QString goalBuilderOwner = QStringLiteral("flag.goalBuilderV3.exactAccessCache.owner");
inline const QString goalBuilderValue = QStringLiteral("flag.goalBuilderV3.exactAccessCache.value");
inline const QString waveRevision = QStringLiteral("flag.macConfigWaveRevision");
} // namespace EffectiveFlagKeys

// How long a confirmed cache counts as fresh at launch: seven days, both ends included.
inline constexpr qint64 effectiveCacheFreshSeconds = 604800;

// Whether `stored` (an owner text from the settings) names `owner`: both parse as the same UUID.
bool ownerTextNames(const std::optional<QString> &stored, const QUuid &owner);

// The flag as every feature reads it for `owner`.
bool macEffectiveFlagEnabled(FeatureFlag flag, const std::optional<QUuid> &owner, const SettingsStore &defaults);
bool macEffectiveOwnerMatches(const std::optional<QUuid> &owner, const SettingsStore &defaults);
bool macEffectiveCacheIsFresh(const QUuid &owner, const SettingsStore &defaults, const QDateTime &now);
// Stamps the cache as confirmed at `at`.
void stampMacEffectiveFlags(const QDateTime &at, SettingsStore &defaults);

// Resolves the fetched rows into the cache of `owner` and answers whether anything changed.
bool storeMacEffectiveFlags(const QList<FeatureFlagFleetRow> &rows, bool fleetAvailable, const QUuid &owner,
                            const FeatureFlagProfileAuthority &authority, std::optional<bool> habitBuilderAccess,
                            std::optional<bool> goalBuilderAccess, SettingsStore &defaults, bool logExposures);
// Clears `owner`'s cache (see AccountFeatureFlags::forgetOwner); true when nothing of it is left.
bool clearMacEffectiveFlags(const QUuid &owner, SettingsStore &defaults);

// The profile authority recorded for `owner`; unavailable for anyone else.
FeatureFlagProfileAuthority cachedProfileAuthority(const QUuid &owner);
void markProfileAuthorityUnavailable(const QUuid &owner, SettingsStore &defaults);
void clearProfileAuthority();
// A profile read takes a ticket before it starts and records its answer with it;
// the answer is kept only when no other writer came in between.
quint64 takeProfileAuthorityTicket();
bool recordProfileAuthority(quint64 ticket, const QUuid &owner, const FeatureFlagProfileAuthority &authority,
                            SettingsStore &defaults);

std::optional<bool> cachedGoalBuilderAccess(const QUuid &owner, const SettingsStore &defaults);
void storeGoalBuilderAccess(bool value, const QUuid &owner, SettingsStore &defaults);
void clearGoalBuilderAccess(SettingsStore &defaults);

// The flag read of the task assignment and ask features: off unless the cache's
// owner is the signed-in user, else the cached effective value.
namespace FeatureFlags {
bool isEnabledForOwner(FeatureFlag flag, const std::optional<QUuid> &userID, const SettingsStore &defaults);
} // namespace FeatureFlags

} // namespace pacted
