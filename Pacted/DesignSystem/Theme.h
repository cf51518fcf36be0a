#pragma once

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Palettes.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtDBus/QDBusVariant>

namespace pacted {
class SettingsStore;
}

namespace pacted::ds {

// The theme setting: "system" follows the desktop; "light"; anything else,
// and no value at all, is dark.
enum class ThemeMode { system, light, dark };
inline constexpr const char *themeModeKey = "pacted.mac.theme.mode";
ThemeMode themeModeFromSetting(const std::optional<QString> &stored);

// The desktop portal's org.freedesktop.appearance color-scheme: 0 no
// preference, 1 prefers dark, 2 prefers light.
enum class PortalScheme { noPreference = 0, dark = 1, light = 2 };

// Light or dark, first rule that applies: PACTED_APPEARANCE ("dark" or
// "light"); the theme setting when it is light or dark; the portal's
// preference; the lightness of the desktop's own palette.
Appearance resolveAppearance(const QString &forced, ThemeMode mode, std::optional<PortalScheme> portal,
                             bool desktopPaletteIsDark);

// The accessibility flags every motion factory and control reads when it
// plays or paints. The theme keeps them current; tests set them directly.
struct Accessibility
{
    bool reduceMotion = false;
    bool increaseContrast = false;
    friend bool operator==(const Accessibility &, const Accessibility &) = default;
};
Accessibility accessibility();
void setAccessibility(Accessibility flags);
inline bool reduceMotion() { return accessibility().reduceMotion; }
inline bool increaseContrast() { return accessibility().increaseContrast; }

inline constexpr const char *reduceMotionKey = "pacted.accessibility.reduceMotion";
inline constexpr const char *increaseContrastKey = "pacted.accessibility.increaseContrast";

// Owns the application's appearance: installs our style and the token
// palette, follows the theme setting, the desktop portal's colour-scheme
// (with its change signal) and the accessibility settings, and switches at
// run time: a palette change reaches every widget of every window, which
// repaints and drops cached pixmaps.
class Theme : public QObject
{
    Q_OBJECT
public:
    // `watchPortal` false keeps D-Bus out of the picture (tests).
    explicit Theme(SettingsStore &settings, bool watchPortal = true, QObject *parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    DarkPalette darkPalette() const { return m_darkPalette; }

    // Re-reads every source and applies the result.
    void refresh();
    // What the portal said last (tests drive it through here).
    void setPortalScheme(std::optional<PortalScheme> scheme);

signals:
    void appearanceChanged(pacted::ds::Appearance appearance);
    void accessibilityChanged();

private slots:
    void onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void readPortal();
    void apply(Appearance appearance);

    SettingsStore &m_settings;
    bool m_desktopPaletteIsDark = false;
    std::optional<PortalScheme> m_portal;
    Appearance m_appearance = Appearance::Light;
    bool m_applied = false;
    DarkPalette m_darkPalette = DarkPalette::graphite;
};

// Fusion under our proxy, on every desktop.
void installStyle();

} // namespace pacted::ds
