#include "PactedKit/Config/AccountFeatureFlags.h"

#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

#include <algorithm>

namespace pacted {

const QString AccountFeatureFlags::snapshotKey = QStringLiteral("flag.accountEffectiveSnapshot.v1");
const QString AccountFeatureFlags::legacySnapshotKey = QStringLiteral("flag.iosEffectiveSnapshot.v1");

std::optional<FeatureFlagFleetRow> FeatureFlagFleetRow::fromJson(const nlohmann::json &j)
{
    if (!j.is_object() || !j.contains("flag") || !j["flag"].is_string() || !j.contains("enabled")
        || !j["enabled"].is_boolean() || !j.contains("rollout_pct") || !j["rollout_pct"].is_number_integer())
        return std::nullopt;
    return FeatureFlagFleetRow{QString::fromStdString(j["flag"].get<std::string>()), j["enabled"].get<bool>(),
                               j["rollout_pct"].get<qint64>()};
}

FeatureFlagProfileAuthority FeatureFlagProfileAuthority::fromProfileRead(bool readFailed,
                                                                         const std::optional<QUuid> &profileID,
                                                                         const std::optional<JSONObject> &featureFlags,
                                                                         const QUuid &userID)
{
    if (readFailed || !profileID || *profileID != userID)
        return unavailable();
    return read(featureFlags);
}

FeatureFlagProfileAuthority FeatureFlagProfileAuthority::fromProfile(const std::optional<Profile> &profile,
                                                                     bool readFailed, const QUuid &userID)
{
    if (readFailed || !profile)
        return unavailable();
    return fromProfileRead(false, profile->id, profile->featureFlags, userID);
}

FeatureFlagProfileAuthority FeatureFlagProfileAuthority::fromRowsData(const QByteArray &rowsData, const QUuid &userID)
{
    const auto json = wire::parseBounded(rowsData);
    if (json.is_discarded() || !json.is_array() || json.size() != 1)
        return unavailable();
    const auto &row = json[0];
    if (!row.is_object() || !row.contains("id") || !row["id"].is_string())
        return unavailable();
    const auto id = parseUuidText(QString::fromStdString(row["id"].get<std::string>()));
    if (!id)
        return unavailable();
    std::optional<JSONObject> flags;
    if (row.contains("feature_flags") && !row["feature_flags"].is_null()) {
        if (!row["feature_flags"].is_object())
            return unavailable();
        flags = JSONValue::fromJson(row["feature_flags"]).object();
    }
    if (*id != userID)
        return unavailable();
    return read(flags);
}

nlohmann::json AccountFeatureFlagSnapshot::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["owner"] = owner.toStdString();
    j["values"] = nlohmann::json::object();
    for (const auto &[k, v] : values)
        j["values"][k.toStdString()] = v;
    if (processID)
        j["processID"] = processID->toStdString();
    return j;
}

std::optional<AccountFeatureFlagSnapshot> AccountFeatureFlagSnapshot::fromJson(const nlohmann::json &j)
{
    if (!j.is_object() || !j.contains("owner") || !j["owner"].is_string() || !j.contains("values")
        || !j["values"].is_object())
        return std::nullopt;
    std::map<QString, bool> values;
    for (const auto &[k, v] : j["values"].items()) {
        if (!v.is_boolean())
            return std::nullopt;
        values[QString::fromStdString(k)] = v.get<bool>();
    }
    std::optional<QString> pid;
    if (j.contains("processID") && !j["processID"].is_null()) {
        if (!j["processID"].is_string())
            return std::nullopt;
        pid = QString::fromStdString(j["processID"].get<std::string>());
    }
    AccountFeatureFlagSnapshot s;
    s.owner = QString::fromStdString(j["owner"].get<std::string>()); // stored text kept as written
    s.values = std::move(values);
    s.processID = pid;
    return s;
}

namespace FeatureFlags {

int rolloutBucket(FeatureFlag flag, const QString &userID)
{
    const QByteArray text = (rawValue(flag) + QLatin1Char(':') + userID).toUtf8();
    quint64 hash = 14695981039346656037ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return int(hash % 100);
}

bool isInRollout(FeatureFlag flag, const QString &userID, qint64 percent)
{
    if (percent >= 100)
        return true;
    if (percent < 1)
        return false;
    return rolloutBucket(flag, userID) < percent;
}

const QList<FeatureFlag> &accessGrantedFlags()
{
    static const QList<FeatureFlag> flags{FeatureFlag::top3GoalProgressV1, FeatureFlag::dayCurationV1,
                                          FeatureFlag::morningReportV1, FeatureFlag::notesDiscoveryV1,
                                          FeatureFlag::notesOrganizationV1};
    return flags;
}

bool isGrantedByAccessRow(FeatureFlag flag) { return accessGrantedFlags().contains(flag); }

} // namespace FeatureFlags

std::map<FeatureFlag, bool> resolveVavozivaValues(const std::optional<std::map<QString, FeatureFlagFleetRow>> &fleet,
                                                  const std::map<QString, bool> &access,
                                                  const std::optional<JSONObject> &profileOverrides)
{
    std::map<FeatureFlag, bool> values;
    for (FeatureFlag flag : FeatureFlags::accessGrantedFlags()) {
        const QString name = FeatureFlags::rawValue(flag);
        bool on = false;
        if (fleet) {
            auto row = fleet->find(name);
            const bool fleetEnabled = row != fleet->end() && row->second.enabled;
            const qint64 pct = row == fleet->end() ? 0 : std::clamp<qint64>(row->second.rolloutPct, 0, 100);
            auto grant = access.find(name);
            const bool granted = grant != access.end() && grant->second;
            on = FeatureFlags::applyingOverride(fleetEnabled && (pct >= 100 || granted), flag, profileOverrides);
        }
        values[flag] = on;
    }
    return values;
}

QString AccountFeatureFlags::processID()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}

namespace {

std::function<std::optional<QUuid>()> &sessionUserSource()
{
    static std::function<std::optional<QUuid>()> source;
    return source;
}

} // namespace

void AccountFeatureFlags::setSessionUserSource(std::function<std::optional<QUuid>()> source)
{
    sessionUserSource() = std::move(source);
}

std::optional<QUuid> AccountFeatureFlags::currentSessionUserID()
{
    const auto &source = sessionUserSource();
    if (!source)
        return std::nullopt;
    return source();
}

bool AccountFeatureFlags::tablesV2ForCurrentSession()
{
    return tablesV2Enabled(currentSessionUserID(), SettingsStore::standard());
}

bool AccountFeatureFlags::decide(FeatureFlag flag, const std::optional<FeatureFlagFleetRow> &row,
                                 const FeatureFlagProfileAuthority &authority, bool current,
                                 std::optional<bool> access, bool ownerSnapshot, const QString &userID)
{
    std::optional<bool> opinion;
    const bool builder = flag == FeatureFlag::habitBuilderV2 || flag == FeatureFlag::goalBuilderV3;
    if (builder) {
        if (!row || !access)
            return false;
        if (!row->enabled)
            opinion = false;
        else if (*access)
            opinion = true;
        else
            opinion = FeatureFlags::isInRollout(flag, userID, row->rolloutPct);
    } else if (row && FeatureFlags::isGrantedByAccessRow(flag)) {
        // The cache holds no access rows: below a full rollout these stay off.
        opinion = row->enabled && row->rolloutPct >= 100;
    } else if (row) {
        opinion = row->enabled ? FeatureFlags::isInRollout(flag, userID, row->rolloutPct) : false;
    }

    if (!authority.isRead) {
        if (flag == FeatureFlag::goalBuilderV3)
            return false;
        if (opinion && !ownerSnapshot)
            return *opinion;
        return current && opinion != std::optional<bool>(false);
    }
    const bool start = opinion.value_or(current);
    return FeatureFlags::applyingOverride(start, flag, authority.flags);
}

AccountFeatureFlags::Resolution AccountFeatureFlags::resolve(const QList<FeatureFlagFleetRow> &fleetRows,
                                                             bool fleetRead, const QString &userID,
                                                             const FeatureFlagProfileAuthority &authority,
                                                             const FeatureFlagProfileAuthority &goalBuilderAuthority,
                                                             std::optional<bool> habitBuilderAccess,
                                                             std::optional<bool> goalBuilderAccess,
                                                             SettingsStore &defaults)
{
    std::map<QString, FeatureFlagFleetRow> rows;
    for (const auto &row : fleetRows)
        rows[row.flag] = row; // the later row wins
    const auto stored = loadSnapshot(defaults);
    const bool ownerSnapshot = stored && stored->owner == userID.toLower();

    Resolution resolution;
    auto write = [&](FeatureFlag flag, bool value) {
        const QString key = FeatureFlags::storageKey(flag);
        if (!defaults.contains(key) || FeatureFlags::readStoredBool(defaults, key) != value
            || !defaults.boolValue(key))
            resolution.changedStoredValues = true;
        defaults.set(key, value);
    };

    for (FeatureFlag flag : FeatureFlags::all()) {
        if (flag == FeatureFlag::tablesV2)
            continue;
        std::optional<FeatureFlagFleetRow> row;
        if (auto it = rows.find(FeatureFlags::rawValue(flag)); it != rows.end())
            row = it->second;
        const bool builder = flag == FeatureFlag::habitBuilderV2 || flag == FeatureFlag::goalBuilderV3;
        const bool overridden = authority.isRead && authority.flags
            && authority.flags->count(FeatureFlags::rawValue(flag)) > 0;
        if (!builder && !row && !overridden)
            continue;
        const std::optional<bool> access = flag == FeatureFlag::habitBuilderV2 ? habitBuilderAccess
            : flag == FeatureFlag::goalBuilderV3                               ? goalBuilderAccess
                                                                               : std::nullopt;
        const FeatureFlagProfileAuthority &auth = flag == FeatureFlag::goalBuilderV3 ? goalBuilderAuthority : authority;
        const bool value = decide(flag, row, auth, FeatureFlags::isEnabled(flag, defaults), access, ownerSnapshot, userID);
        write(flag, value);
    }

    bool tablesValue = false;
    if (fleetRead) {
        auto it = rows.find(FeatureFlags::rawValue(FeatureFlag::tablesV2));
        const bool included = it != rows.end() && it->second.enabled
            && FeatureFlags::isInRollout(FeatureFlag::tablesV2, userID, it->second.rolloutPct);
        tablesValue = included;
        if (!authority.isRead)
            tablesValue = false;
        else
            tablesValue = FeatureFlags::applyingOverride(tablesValue, FeatureFlag::tablesV2, authority.flags);
        if (!(!authority.isRead && included))
            write(FeatureFlag::tablesV2, tablesValue);
    }

    std::map<QString, bool> values;
    for (FeatureFlag flag : FeatureFlags::all())
        values[FeatureFlags::rawValue(flag)] = FeatureFlags::isEffectivelyEnabled(flag, defaults);
    values[FeatureFlags::rawValue(FeatureFlag::tablesV2)] = tablesValue;
    resolution.snapshot = AccountFeatureFlagSnapshot(userID, values, processID());
    return resolution;
}

std::optional<AccountFeatureFlagSnapshot> AccountFeatureFlags::loadSnapshot(const SettingsStore &defaults)
{
    auto data = defaults.data(snapshotKey);
    if (!data)
        data = defaults.data(legacySnapshotKey);
    if (!data)
        return std::nullopt;
    const auto json = wire::parseBounded(*data);
    if (json.is_discarded())
        return std::nullopt;
    return AccountFeatureFlagSnapshot::fromJson(json);
}

void AccountFeatureFlags::storeSnapshot(const AccountFeatureFlagSnapshot &snapshot, SettingsStore &defaults)
{
    defaults.set(snapshotKey, QByteArray::fromStdString(snapshot.toJson().dump()));
}

bool AccountFeatureFlags::tablesV2Enabled(const std::optional<QUuid> &userID, const SettingsStore &defaults)
{
    if (!userID)
        return false;
    const auto snapshot = loadSnapshot(defaults);
    if (!snapshot || snapshot->owner != uuidLower(*userID))
        return false;
    if (!snapshot->processID || *snapshot->processID != processID())
        return false;
    auto it = snapshot->values.find(QStringLiteral("tablesV2"));
    return it != snapshot->values.end() && it->second;
}

void AccountFeatureFlags::revokeTablesV2(const QUuid &userID, const FeatureFlagProfileAuthority &authority,
                                         SettingsStore &defaults)
{
    auto snapshot = loadSnapshot(defaults);
    if (!snapshot || snapshot->owner.toLower() != uuidLower(userID))
        return;
    auto it = snapshot->values.find(QStringLiteral("tablesV2"));
    if (it == snapshot->values.end() || !it->second)
        return;
    bool revoke = !authority.isRead;
    if (authority.isRead && authority.flags) {
        auto o = authority.flags->find(QStringLiteral("tablesV2"));
        if (o != authority.flags->end() && o->second.isBool() && !o->second.boolValue())
            revoke = true;
    }
    if (!revoke)
        return;
    it->second = false;
    storeSnapshot(*snapshot, defaults);
}

bool AccountFeatureFlags::forgetOwner(const QUuid &owner, SettingsStore &defaults)
{
    const auto stored = defaults.string(EffectiveFlagKeys::owner);
    if (stored && !ownerTextNames(stored, owner))
        return true;
    defaults.transact([&] {
        for (FeatureFlag flag : FeatureFlags::all())
            defaults.remove(FeatureFlags::storageKey(flag));
        defaults.remove(EffectiveFlagKeys::owner);
        defaults.remove(EffectiveFlagKeys::writtenAt);
        defaults.remove(snapshotKey);
        defaults.remove(legacySnapshotKey);
        defaults.remove(EffectiveFlagKeys::goalBuilderOwner);
        defaults.remove(EffectiveFlagKeys::goalBuilderValue);
    });
    clearProfileAuthority();
    if (defaults.contains(EffectiveFlagKeys::owner))
        return false;
    for (FeatureFlag flag : FeatureFlags::all()) {
        if (defaults.contains(FeatureFlags::storageKey(flag)))
            return false;
    }
    return true;
}

} // namespace pacted
