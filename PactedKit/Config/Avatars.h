#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

class SettingsStore;

// The twenty preset avatars, the automatic preset of a user id and the person's
// own choice kept on the device.
namespace PactedAvatars {
inline constexpr int count = 20;
inline constexpr int automaticCount = 12;
QList<int> presets();
const QList<QUrl> &sourceLinks();
QString imageName(int preset);
QString label(int preset);
int automaticPreset(const std::optional<QUuid> &userID);
QString automaticImageName(const std::optional<QUuid> &userID);
QString key(const QUuid &userID);
std::optional<int> storedPreset(const std::optional<QUuid> &userID, const SettingsStore &defaults);
void setPreset(std::optional<int> preset, const std::optional<QUuid> &userID, SettingsStore &defaults);
std::optional<int> preset(const std::optional<QUuid> &userID, bool storedOnly, const SettingsStore &defaults);
int preset(const std::optional<QUuid> &userID, const SettingsStore &defaults);
QString imageName(const std::optional<QUuid> &userID, const SettingsStore &defaults);
} // namespace PactedAvatars

enum class AvatarPixelSource { pending, resolved, cached, standing, placeholder };

namespace AvatarPresentation {
AvatarPixelSource pixelSource(const std::optional<QString> &storagePath, bool pending, bool resolved, bool cached);
} // namespace AvatarPresentation

} // namespace pacted
