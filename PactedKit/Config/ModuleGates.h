#pragma once

// The module gates shared with the widget process through the app-group settings,
// and the resolution of the account's stored app configuration they come from.
//
// One JSON document under "config.macModuleGates.v1" (stored as data):
//   {"enabledModules": {"habits": true, ...}, "configVersion": 3,
//    "updatedAt": "2026-03-02T14:05:09Z",            whole seconds, UTC, required
//    "extensionContentAllowed": false,                optional; absent means allowed
//    "extensionContentOwnerUserID": "AAAAAAAA-..."}   optional, upper-case UUID
// A value with a fractional "updatedAt", a missing required key or a wrong type
// reads as no value at all. The app writes (only when the content, everything but
// "updatedAt", changed); the widget only reads. Gates of an account whose
// deleted-owner marker exists in the app-group container are never written again.
// Every operation may run on any thread of either process.

#include "PactedKit/Config/AppConfiguration.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <map>
#include <optional>

namespace pacted {

class SettingsStore;

// The account's stored configuration when it governs: there is one, dynamicTabs is on
// for the person and it decodes. None means every module counts as open.
std::optional<AppConfiguration> resolveStoredAppConfiguration(const std::optional<JSONObject> &storedAppConfig,
                                                              bool dynamicTabsOn);

class MacModuleGates {
public:
    static const QString &key(); // "config.macModuleGates.v1"

    struct Snapshot {
        std::map<QString, bool> enabledModules;
        qint64 configVersion = 0;
        QDateTime updatedAt;
        std::optional<bool> extensionContentAllowed;
        std::optional<QUuid> extensionContentOwnerUserID;

        friend bool operator==(const Snapshot &, const Snapshot &) = default;
        // Everything but updatedAt.
        bool sameContent(const Snapshot &other) const;
        QByteArray encoded() const;
        static std::optional<Snapshot> decode(const QByteArray &data);
    };

    // What the widget needs of its own snapshot to decide whether it may show it.
    struct WidgetContent {
        bool signedIn = false;
        std::optional<QUuid> ownerUserID;
    };
    // The owner of the widget's preview snapshot, shown whatever the gates say.
    static const QUuid &previewOwner();

    // The app-group suite (the default of every operation without one).
    static SettingsStore *appGroupDefaults();

    static std::optional<Snapshot> read(SettingsStore *defaults);
    static bool isExtensionContentAllowed();
    static std::optional<QUuid> storedExtensionContentOwner();
    static bool isModuleEnabled(const QString &name);
    static bool hasSameContent(const Snapshot &snapshot, SettingsStore *defaults);
    // Stores the snapshot; true when the suite now holds exactly the bytes written.
    static bool write(const Snapshot &snapshot, SettingsStore *defaults);
    // Replaces the stored gates only when they belong to `owner`; true when the
    // suite no longer exposes that owner's gates.
    static bool replaceIfOwned(const QUuid &owner, const Snapshot &replacement, SettingsStore *defaults);
    static bool allowsSnapshotContent(const WidgetContent &widget, bool extensionContentAllowed,
                                      const std::optional<QUuid> &gateOwner);

    // The file in the app-group container that marks an account deleted on this machine.
    static QString deletedOwnerMarkerPath(const QUuid &owner, const QString &container = {});
    static bool hasDeletedOwnerMarker(const QUuid &owner, const QString &container = {});

    // The gates of a resolved configuration for `owner`: its modules and version, or
    // (none: every module open) all six open at version 0; content allowed.
    static Snapshot moduleGatesSnapshot(const std::optional<AppConfiguration> &configuration,
                                        const std::optional<QUuid> &owner, const QDateTime &now);
    // Without owner: all six closed at version -1 with content not allowed, or (open)
    // all six open at version 0 with content allowed.
    static Snapshot closedModuleGatesSnapshot(bool open, const QDateTime &now);

    // Asks the widget process to reload: bumps the reload stamp it watches.
    static void reloadWidgetTimelines(SettingsStore *defaults);
    static const QString &reloadStampKey(); // "widget.timelinesReloadStamp"

    // Writes `snapshot` unless the stored gates already hold its content, then has the
    // widget reload. `wrote` (when given) tells whether it wrote. False when a needed
    // write failed.
    static bool publish(const Snapshot &snapshot, SettingsStore *defaults, bool *wrote = nullptr);
};

} // namespace pacted
