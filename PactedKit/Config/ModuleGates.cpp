#include "PactedKit/Config/ModuleGates.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>

#include <limits>

namespace pacted {

namespace {

const QString kWholeSecondsFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'");

std::optional<QDateTime> parseWholeSecondsUtc(const std::string &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString value = QString::fromStdString(text);
    if (!shape.match(value).hasMatch())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(value, kWholeSecondsFormat);
    if (!at.isValid())
        return std::nullopt;
    at.setTimeZone(QTimeZone::utc());
    return at;
}

QDateTime wholeSeconds(const QDateTime &at)
{
    return QDateTime::fromSecsSinceEpoch(at.toSecsSinceEpoch(), QTimeZone::utc());
}

std::map<QString, bool> everyGate(bool open)
{
    std::map<QString, bool> gates;
    for (ModuleGate gate : allModuleGates())
        gates[rawValue(gate)] = open;
    return gates;
}

} // namespace

std::optional<AppConfiguration> resolveStoredAppConfiguration(const std::optional<JSONObject> &storedAppConfig,
                                                              bool dynamicTabsOn)
{
    if (!storedAppConfig || !dynamicTabsOn)
        return std::nullopt;
    return AppConfiguration::fromJsonObject(*storedAppConfig);
}

const QString &MacModuleGates::key()
{
    static const QString k = QStringLiteral("config.macModuleGates.v1");
    return k;
}

const QString &MacModuleGates::reloadStampKey()
{
    static const QString k = QStringLiteral("widget.timelinesReloadStamp");
    return k;
}

const QUuid &MacModuleGates::previewOwner()
{
    static const QUuid id = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    return id;
}

bool MacModuleGates::Snapshot::sameContent(const Snapshot &other) const
{
    return enabledModules == other.enabledModules && configVersion == other.configVersion
        && extensionContentAllowed == other.extensionContentAllowed
        && extensionContentOwnerUserID == other.extensionContentOwnerUserID;
}

QByteArray MacModuleGates::Snapshot::encoded() const
{
    nlohmann::json j = nlohmann::json::object();
    j["enabledModules"] = nlohmann::json::object();
    for (const auto &[name, on] : enabledModules)
        j["enabledModules"][name.toStdString()] = on;
    j["configVersion"] = configVersion;
    j["updatedAt"] = updatedAt.toUTC().toString(kWholeSecondsFormat).toStdString();
    if (extensionContentAllowed)
        j["extensionContentAllowed"] = *extensionContentAllowed;
    if (extensionContentOwnerUserID)
        j["extensionContentOwnerUserID"] = uuidUpper(*extensionContentOwnerUserID).toStdString();
    return QByteArray::fromStdString(j.dump());
}

std::optional<MacModuleGates::Snapshot> MacModuleGates::Snapshot::decode(const QByteArray &data)
{
    const auto j = wire::parseBounded(data);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    auto modules = j.find("enabledModules");
    auto version = j.find("configVersion");
    auto updated = j.find("updatedAt");
    if (modules == j.end() || !modules->is_object() || version == j.end() || !version->is_number_integer()
        || updated == j.end() || !updated->is_string())
        return std::nullopt;
    Snapshot s;
    for (const auto &[name, on] : modules->items()) {
        if (!on.is_boolean())
            return std::nullopt;
        s.enabledModules[QString::fromStdString(name)] = on.get<bool>();
    }
    if (version->is_number_unsigned() && version->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    s.configVersion = version->get<qint64>();
    const auto at = parseWholeSecondsUtc(updated->get<std::string>());
    if (!at)
        return std::nullopt;
    s.updatedAt = *at;
    if (auto allowed = j.find("extensionContentAllowed"); allowed != j.end() && !allowed->is_null()) {
        if (!allowed->is_boolean())
            return std::nullopt;
        s.extensionContentAllowed = allowed->get<bool>();
    }
    if (auto owner = j.find("extensionContentOwnerUserID"); owner != j.end() && !owner->is_null()) {
        if (!owner->is_string())
            return std::nullopt;
        const auto id = parseUuidText(QString::fromStdString(owner->get<std::string>()));
        if (!id)
            return std::nullopt;
        s.extensionContentOwnerUserID = *id;
    }
    return s;
}

SettingsStore *MacModuleGates::appGroupDefaults()
{
    if (Paths::appGroupContainer().isEmpty())
        return nullptr;
    return &SettingsStore::appGroup();
}

std::optional<MacModuleGates::Snapshot> MacModuleGates::read(SettingsStore *defaults)
{
    if (!defaults)
        return std::nullopt;
    const auto data = defaults->data(key());
    if (!data)
        return std::nullopt;
    return Snapshot::decode(*data);
}

bool MacModuleGates::isExtensionContentAllowed()
{
    const auto snapshot = read(appGroupDefaults());
    return !snapshot || snapshot->extensionContentAllowed.value_or(true);
}

std::optional<QUuid> MacModuleGates::storedExtensionContentOwner()
{
    const auto snapshot = read(appGroupDefaults());
    return snapshot ? snapshot->extensionContentOwnerUserID : std::nullopt;
}

bool MacModuleGates::isModuleEnabled(const QString &name)
{
    const auto snapshot = read(appGroupDefaults());
    if (!snapshot)
        return true;
    auto it = snapshot->enabledModules.find(name);
    return it == snapshot->enabledModules.end() || it->second;
}

bool MacModuleGates::hasSameContent(const Snapshot &snapshot, SettingsStore *defaults)
{
    const auto stored = read(defaults);
    return stored && stored->sameContent(snapshot);
}

QString MacModuleGates::deletedOwnerMarkerPath(const QUuid &owner, const QString &container)
{
    const QString folder = container.isEmpty() ? Paths::appGroupContainer() : container;
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("mac-widget-deleted-owner-") + uuidLower(owner));
}

bool MacModuleGates::hasDeletedOwnerMarker(const QUuid &owner, const QString &container)
{
    const QString path = deletedOwnerMarkerPath(owner, container);
    return !path.isEmpty() && FileSystem::shared().exists(path);
}

bool MacModuleGates::write(const Snapshot &snapshot, SettingsStore *defaults)
{
    if (snapshot.extensionContentOwnerUserID && hasDeletedOwnerMarker(*snapshot.extensionContentOwnerUserID))
        return false;
    if (!defaults)
        return false;
    const QByteArray bytes = snapshot.encoded();
    defaults->set(key(), bytes);
    // What the other process will read: the saved file, not our memory.
    defaults->reload();
    const auto back = defaults->data(key());
    return back && *back == bytes;
}

bool MacModuleGates::replaceIfOwned(const QUuid &owner, const Snapshot &replacement, SettingsStore *defaults)
{
    if (!defaults)
        defaults = appGroupDefaults();
    if (!defaults)
        return false;
    const auto data = defaults->data(key());
    if (!data)
        return true;
    const auto stored = Snapshot::decode(*data);
    if (!stored) {
        defaults->remove(key());
        defaults->reload();
        return !defaults->contains(key());
    }
    if (!stored->extensionContentOwnerUserID || *stored->extensionContentOwnerUserID != owner)
        return true;
    return write(replacement, defaults);
}

bool MacModuleGates::allowsSnapshotContent(const WidgetContent &widget, bool extensionContentAllowed,
                                           const std::optional<QUuid> &gateOwner)
{
    if (!widget.signedIn)
        return false;
    if (widget.ownerUserID && *widget.ownerUserID == previewOwner())
        return true;
    if (!extensionContentAllowed)
        return false;
    return widget.ownerUserID && gateOwner && *widget.ownerUserID == *gateOwner;
}

MacModuleGates::Snapshot MacModuleGates::moduleGatesSnapshot(const std::optional<AppConfiguration> &configuration,
                                                             const std::optional<QUuid> &owner, const QDateTime &now)
{
    Snapshot s;
    if (const auto *c = configuration ? &*configuration : nullptr) {
        s.enabledModules = c->modules;
        s.configVersion = c->version;
    } else {
        s.enabledModules = everyGate(true);
        s.configVersion = 0;
    }
    s.updatedAt = wholeSeconds(now);
    s.extensionContentAllowed = true;
    s.extensionContentOwnerUserID = owner;
    return s;
}

MacModuleGates::Snapshot MacModuleGates::closedModuleGatesSnapshot(bool open, const QDateTime &now)
{
    if (open)
        return moduleGatesSnapshot(std::nullopt, std::nullopt, now);
    Snapshot s;
    s.enabledModules = everyGate(false);
    s.configVersion = -1;
    s.updatedAt = wholeSeconds(now);
    s.extensionContentAllowed = false;
    return s;
}

void MacModuleGates::reloadWidgetTimelines(SettingsStore *defaults)
{
    if (!defaults)
        return;
    defaults->set(reloadStampKey(), defaults->integer(reloadStampKey()).value_or(0) + 1);
}

bool MacModuleGates::publish(const Snapshot &snapshot, SettingsStore *defaults, bool *wrote)
{
    if (wrote)
        *wrote = false;
    if (hasSameContent(snapshot, defaults))
        return true;
    const bool written = write(snapshot, defaults);
    if (wrote)
        *wrote = true;
    reloadWidgetTimelines(defaults);
    return written;
}

} // namespace pacted
