#pragma once

#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Records/Profile.h"

#include <QtCore/QByteArray>
#include <QtCore/QUuid>

#include <map>
#include <functional>
#include <optional>

namespace pacted {

class SettingsStore;

// One row of the service's flag table.
struct FeatureFlagFleetRow {
    QString flag;
    bool enabled = false;
    qint64 rolloutPct = 0;

    static std::optional<FeatureFlagFleetRow> fromJson(const nlohmann::json &json);
    friend bool operator==(const FeatureFlagFleetRow &, const FeatureFlagFleetRow &) = default;
};

// What the account's profile row says about flags: read (with its optional
// override object) or unavailable.
struct FeatureFlagProfileAuthority {
    bool isRead = false;
    std::optional<JSONObject> flags;

    static FeatureFlagProfileAuthority read(std::optional<JSONObject> flags) { return {true, std::move(flags)}; }
    static FeatureFlagProfileAuthority unavailable() { return {false, std::nullopt}; }

    // From a profile read: failed, absent, or another user's row is unavailable.
    static FeatureFlagProfileAuthority fromProfileRead(bool readFailed, const std::optional<QUuid> &profileID,
                                                       const std::optional<JSONObject> &featureFlags,
                                                       const QUuid &userID);
    // From a read of the profile record: an absent profile, another user's, or
    // a failed read is unavailable.
    static FeatureFlagProfileAuthority fromProfile(const std::optional<Profile> &profile, bool readFailed,
                                                   const QUuid &userID);
    // From the raw body of a profiles read (a list of {"id", "feature_flags"} rows).
    static FeatureFlagProfileAuthority fromRowsData(const QByteArray &rowsData, const QUuid &userID);

    friend bool operator==(const FeatureFlagProfileAuthority &a, const FeatureFlagProfileAuthority &b)
    {
        return a.isRead == b.isRead && (!a.isRead || a.flags == b.flags);
    }
};

struct AccountFeatureFlagSnapshot {
    QString owner; // lower-case user id
    std::map<QString, bool> values;
    std::optional<QString> processID;

    AccountFeatureFlagSnapshot() = default;
    AccountFeatureFlagSnapshot(const QString &owner, std::map<QString, bool> values, std::optional<QString> processID)
        : owner(owner.toLower()), values(std::move(values)), processID(std::move(processID))
    {
    }

    nlohmann::json toJson() const;
    static std::optional<AccountFeatureFlagSnapshot> fromJson(const nlohmann::json &json);
    friend bool operator==(const AccountFeatureFlagSnapshot &, const AccountFeatureFlagSnapshot &) = default;
};

namespace FeatureFlags {
int rolloutBucket(FeatureFlag flag, const QString &userID);
bool isInRollout(FeatureFlag flag, const QString &userID, qint64 percent);

// The five features granted person by person ("top3GoalProgressV1", "dayCurationV1",
// "morningReportV1", "notesDiscoveryV1", "notesOrganizationV1"), in that order. Below a
// full rollout only an enabled access row of the person opens one; there is no
// sampling by bucket, in the flag cache as in the feature access read.
const QList<FeatureFlag> &accessGrantedFlags();
bool isGrantedByAccessRow(FeatureFlag flag);
} // namespace FeatureFlags

// The value of each access-granted flag for one person: on exactly when its fleet
// row is enabled, the profile does not say false, and the rollout (clamped to
// 0...100) is full or the person's access row says true. Without fleet rows (the
// read failed) every one is off. `fleet` holds the first row per flag.
std::map<FeatureFlag, bool> resolveVavozivaValues(const std::optional<std::map<QString, FeatureFlagFleetRow>> &fleet,
                                                  const std::map<QString, bool> &access,
                                                  const std::optional<JSONObject> &profileOverrides);

class AccountFeatureFlags {
public:
    struct Resolution {
        AccountFeatureFlagSnapshot snapshot;
        bool changedStoredValues = false;
    };

    static const QString snapshotKey;       // "flag.accountEffectiveSnapshot.v1"
    static const QString legacySnapshotKey; // "flag.iosEffectiveSnapshot.v1"
    static QString processID();
    // The user id of the backend client's current session, or nothing. The session
    // layer registers where it comes from when it loads; nothing before that.
    static std::optional<QUuid> currentSessionUserID();
    static void setSessionUserSource(std::function<std::optional<QUuid>()> source);
    // Whether the tables feature is on for the signed-in user in this process.
    static bool tablesV2ForCurrentSession();

    static bool decide(FeatureFlag flag, const std::optional<FeatureFlagFleetRow> &row,
                       const FeatureFlagProfileAuthority &authority, bool current, std::optional<bool> access,
                       bool ownerSnapshot, const QString &userID);

    static Resolution resolve(const QList<FeatureFlagFleetRow> &fleetRows, bool fleetRead, const QString &userID,
                              const FeatureFlagProfileAuthority &authority,
                              const FeatureFlagProfileAuthority &goalBuilderAuthority,
                              std::optional<bool> habitBuilderAccess, std::optional<bool> goalBuilderAccess,
                              SettingsStore &defaults);

    static std::optional<AccountFeatureFlagSnapshot> loadSnapshot(const SettingsStore &defaults);
    static void storeSnapshot(const AccountFeatureFlagSnapshot &snapshot, SettingsStore &defaults);
    static bool tablesV2Enabled(const std::optional<QUuid> &userID, const SettingsStore &defaults);
    static void revokeTablesV2(const QUuid &userID, const FeatureFlagProfileAuthority &authority,
                               SettingsStore &defaults);

    // Forgets `owner`'s cached flags (every "flag." key, the owner, the stamp, the
    // snapshot, the goal-builder access) and the profile authority, in one save.
    // A cache that names another owner is left alone; one that names nobody is
    // nobody's and goes too. True when nothing of `owner`'s cache can be read
    // afterwards. Sign-out, account switch and the deleted-account purge call it.
    static bool forgetOwner(const QUuid &owner, SettingsStore &defaults);
};

} // namespace pacted
