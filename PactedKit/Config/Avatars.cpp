#include "PactedKit/Config/Avatars.h"

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/UuidText.h"
#include "PactedKit/Support/Settings.h"

#include <algorithm>

namespace pacted {

namespace PactedAvatars {

QList<int> presets()
{
    QList<int> list;
    for (int i = 1; i <= count; ++i)
        list.append(i);
    return list;
}

const QList<QUrl> &sourceLinks()
{
    // The credit page of each picture, on the service's web origin.
    static const QList<QUrl> links = [] {
        QList<QUrl> l;
        for (int i = 1; i <= count; ++i)
            l.append(QUrl(QStringLiteral("https://%1/avatars/%2").arg(QLatin1String(kCanonicalWebHost), label(i))));
        return l;
    }();
    return links;
}

QString label(int preset) { return QStringLiteral("%1").arg(std::clamp(preset, 1, count), 2, 10, QLatin1Char('0')); }

QString imageName(int preset) { return QStringLiteral("PactedAvatar") + label(preset); }

int automaticPreset(const std::optional<QUuid> &userID)
{
    if (!userID)
        return 1;
    int sum = 0;
    for (QChar c : uuidUpper(*userID))
        sum += c.unicode();
    return sum % automaticCount + 1;
}

QString automaticImageName(const std::optional<QUuid> &userID) { return imageName(automaticPreset(userID)); }

QString key(const QUuid &userID) { return QStringLiteral("pacted.avatar.preset.") + uuidUpper(userID); }

std::optional<int> storedPreset(const std::optional<QUuid> &userID, const SettingsStore &defaults)
{
    if (!userID)
        return std::nullopt;
    const auto value = defaults.integer(key(*userID));
    if (!value || *value < 1 || *value > count)
        return std::nullopt;
    return int(*value);
}

void setPreset(std::optional<int> preset, const std::optional<QUuid> &userID, SettingsStore &defaults)
{
    if (!userID)
        return;
    if (!preset || *preset < 1 || *preset > count) {
        defaults.remove(key(*userID));
        return;
    }
    defaults.set(key(*userID), *preset);
}

std::optional<int> preset(const std::optional<QUuid> &userID, bool storedOnly, const SettingsStore &defaults)
{
    if (const auto stored = storedPreset(userID, defaults))
        return stored;
    if (storedOnly)
        return std::nullopt;
    return automaticPreset(userID);
}

int preset(const std::optional<QUuid> &userID, const SettingsStore &defaults)
{
    return *preset(userID, false, defaults);
}

QString imageName(const std::optional<QUuid> &userID, const SettingsStore &defaults)
{
    return imageName(preset(userID, defaults));
}

} // namespace PactedAvatars

AvatarPixelSource AvatarPresentation::pixelSource(const std::optional<QString> &storagePath, bool pending,
                                                  bool resolved, bool cached)
{
    if (pending)
        return AvatarPixelSource::pending;
    if (resolved)
        return AvatarPixelSource::resolved;
    if (cached)
        return AvatarPixelSource::cached;
    if (storagePath && !storagePath->isEmpty())
        return AvatarPixelSource::placeholder;
    return AvatarPixelSource::standing;
}

} // namespace pacted
