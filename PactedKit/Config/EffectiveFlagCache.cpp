#include "PactedKit/Config/EffectiveFlagCache.h"

#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"

#include <map>
#include <mutex>

namespace pacted {

namespace {

struct AuthorityCache {
    std::mutex lock;
    std::optional<std::pair<QUuid, FeatureFlagProfileAuthority>> entry;
    quint64 generation = 0;
};

AuthorityCache &authorityCache()
{
    static auto *cache = new AuthorityCache; // lives for the process
    return *cache;
}

// The stage of the onboarding rollout an exposure belongs to.
QString exposureStage(const std::map<QString, FeatureFlagFleetRow> &rows, const SettingsStore &defaults)
{
    auto it = rows.find(FeatureFlags::rawValue(FeatureFlag::dynamicTabs));
    const qint64 pct = it == rows.end() ? 100 : it->second.rolloutPct;
    if (!FeatureFlags::isEffectivelyEnabled(FeatureFlag::onboardingV2, defaults))
        return QStringLiteral("stage0");
    if (!FeatureFlags::isEffectivelyEnabled(FeatureFlag::dynamicTabs, defaults))
        return QStringLiteral("stage1");
    return pct < 100 ? QStringLiteral("stage2") : QStringLiteral("stage3");
}

} // namespace

bool ownerTextNames(const std::optional<QString> &stored, const QUuid &owner)
{
    if (!stored)
        return false;
    const auto parsed = parseUuidText(*stored);
    return parsed && *parsed == owner;
}

bool macEffectiveOwnerMatches(const std::optional<QUuid> &owner, const SettingsStore &defaults)
{
    return owner && ownerTextNames(defaults.string(EffectiveFlagKeys::owner), *owner);
}

bool macEffectiveFlagEnabled(FeatureFlag flag, const std::optional<QUuid> &owner, const SettingsStore &defaults)
{
    if (flag == FeatureFlag::tablesV2)
        return AccountFeatureFlags::tablesV2Enabled(owner, defaults);
    if (!owner)
        return false;
    if (flag == FeatureFlag::goalBuilderV3) {
        const auto authority = cachedProfileAuthority(*owner);
        if (!authority.isRead)
            return false;
        if (authority.flags) {
            auto it = authority.flags->find(FeatureFlags::rawValue(flag));
            if (it != authority.flags->end() && it->second.isBool() && !it->second.boolValue())
                return false;
        }
    }
    if (const auto snapshot = AccountFeatureFlags::loadSnapshot(defaults)) {
        if (!ownerTextNames(snapshot->owner, *owner))
            return false;
        auto it = snapshot->values.find(FeatureFlags::rawValue(flag));
        return it != snapshot->values.end() ? it->second : FeatureFlags::builtInDefault(flag);
    }
    if (macEffectiveOwnerMatches(owner, defaults))
        return FeatureFlags::isEffectivelyEnabled(flag, defaults);
    return false;
}

bool macEffectiveCacheIsFresh(const QUuid &owner, const SettingsStore &defaults, const QDateTime &now)
{
    if (!ownerTextNames(defaults.string(EffectiveFlagKeys::owner), owner))
        return false;
    const auto text = defaults.string(EffectiveFlagKeys::writtenAt);
    if (!text)
        return false;
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        return false;
    const qint64 ageMs = at.msecsTo(now);
    return ageMs >= 0 && ageMs <= effectiveCacheFreshSeconds * 1000;
}

void stampMacEffectiveFlags(const QDateTime &at, SettingsStore &defaults)
{
    defaults.set(EffectiveFlagKeys::writtenAt, at.toUTC().toString(Qt::ISODateWithMs));
}

bool storeMacEffectiveFlags(const QList<FeatureFlagFleetRow> &rows, bool fleetAvailable, const QUuid &owner,
                            const FeatureFlagProfileAuthority &authority, std::optional<bool> habitBuilderAccess,
                            std::optional<bool> goalBuilderAccess, SettingsStore &defaults, bool logExposures)
{
    const QString ownerText = uuidLower(owner);
    bool changed = false;
    // One save: the previous owner's values go, the new values and their owner come, together.
    defaults.transact([&] {
        if (!ownerTextNames(defaults.string(EffectiveFlagKeys::owner), owner)) {
            defaults.remove(EffectiveFlagKeys::writtenAt);
            for (FeatureFlag flag : FeatureFlags::all())
                defaults.remove(FeatureFlags::storageKey(flag));
            changed = true;
        }
        const auto resolution = AccountFeatureFlags::resolve(rows, fleetAvailable, ownerText, authority, authority,
                                                             habitBuilderAccess, goalBuilderAccess, defaults);
        changed = changed || resolution.changedStoredValues;
        const auto previous = AccountFeatureFlags::loadSnapshot(defaults);
        if (!previous || *previous != resolution.snapshot)
            changed = true;
        AccountFeatureFlags::storeSnapshot(resolution.snapshot, defaults);
        defaults.set(EffectiveFlagKeys::owner, ownerText);
    });

    if (logExposures) {
        std::map<QString, FeatureFlagFleetRow> keyed;
        for (const auto &row : rows)
            keyed[row.flag] = row;
        const QString stage = exposureStage(keyed, defaults);
        for (FeatureFlag flag : FeatureFlags::all()) {
            if (!keyed.count(FeatureFlags::rawValue(flag)))
                continue;
            const bool on = FeatureFlags::isEffectivelyEnabled(flag, defaults);
            FeatureFlags::logExposure(flag, on ? QStringLiteral("on") : QStringLiteral("off"), stage, std::nullopt,
                                      defaults);
        }
    }
    return changed;
}

bool clearMacEffectiveFlags(const QUuid &owner, SettingsStore &defaults)
{
    return AccountFeatureFlags::forgetOwner(owner, defaults);
}

FeatureFlagProfileAuthority cachedProfileAuthority(const QUuid &owner)
{
    auto &cache = authorityCache();
    std::lock_guard lock(cache.lock);
    if (cache.entry && cache.entry->first == owner)
        return cache.entry->second;
    return FeatureFlagProfileAuthority::unavailable();
}

void markProfileAuthorityUnavailable(const QUuid &owner, SettingsStore &defaults)
{
    auto &cache = authorityCache();
    std::lock_guard lock(cache.lock);
    ++cache.generation;
    cache.entry = std::make_pair(owner, FeatureFlagProfileAuthority::unavailable());
    AccountFeatureFlags::revokeTablesV2(owner, FeatureFlagProfileAuthority::unavailable(), defaults);
}

void clearProfileAuthority()
{
    auto &cache = authorityCache();
    std::lock_guard lock(cache.lock);
    ++cache.generation;
    cache.entry.reset();
}

quint64 takeProfileAuthorityTicket()
{
    auto &cache = authorityCache();
    std::lock_guard lock(cache.lock);
    return cache.generation++;
}

bool recordProfileAuthority(quint64 ticket, const QUuid &owner, const FeatureFlagProfileAuthority &authority,
                            SettingsStore &defaults)
{
    auto &cache = authorityCache();
    std::lock_guard lock(cache.lock);
    if (cache.generation != ticket + 1)
        return false;
    cache.entry = std::make_pair(owner, authority);
    AccountFeatureFlags::revokeTablesV2(owner, authority, defaults);
    return true;
}

std::optional<bool> cachedGoalBuilderAccess(const QUuid &owner, const SettingsStore &defaults)
{
    if (!ownerTextNames(defaults.string(EffectiveFlagKeys::goalBuilderOwner), owner))
        return std::nullopt;
    return defaults.boolValue(EffectiveFlagKeys::goalBuilderValue);
}

void storeGoalBuilderAccess(bool value, const QUuid &owner, SettingsStore &defaults)
{
    defaults.transact([&] {
        defaults.set(EffectiveFlagKeys::goalBuilderOwner, uuidLower(owner));
        defaults.set(EffectiveFlagKeys::goalBuilderValue, value);
    });
}

void clearGoalBuilderAccess(SettingsStore &defaults)
{
    defaults.transact([&] {
        defaults.remove(EffectiveFlagKeys::goalBuilderOwner);
        defaults.remove(EffectiveFlagKeys::goalBuilderValue);
    });
}

bool FeatureFlags::isEnabledForOwner(FeatureFlag flag, const std::optional<QUuid> &userID, const SettingsStore &defaults)
{
    if (!userID || !macEffectiveOwnerMatches(userID, defaults))
        return false;
    return isEffectivelyEnabled(flag, defaults);
}

} // namespace pacted
