#include "Pacted/DesignSystem/Theme.h"

#include "Pacted/DesignSystem/Style.h"
#include "PactedKit/Support/Settings.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QWidget>

#include <atomic>

namespace pacted::ds {

namespace {

std::atomic<bool> g_reduceMotion{false};
std::atomic<bool> g_increaseContrast{false};

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

std::optional<PortalScheme> schemeFromVariant(QVariant v)
{
    // The portal wraps the value in one or two variants.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint value = v.toUInt(&ok);
    if (!ok || value > 2)
        return std::nullopt;
    return PortalScheme(value);
}

bool flagFrom(const SettingsStore &settings, const char *key, const char *env)
{
    const QByteArray forced = qgetenv(env);
    if (!forced.isEmpty())
        return forced == "1" || forced == "true" || forced == "yes";
    return settings.boolValue(QString::fromLatin1(key)).value_or(false);
}

} // namespace

ThemeMode themeModeFromSetting(const std::optional<QString> &stored)
{
    if (stored == QStringLiteral("system"))
        return ThemeMode::system;
    if (stored == QStringLiteral("light"))
        return ThemeMode::light;
    return ThemeMode::dark;
}

Appearance resolveAppearance(const QString &forced, ThemeMode mode, std::optional<PortalScheme> portal,
                             bool desktopPaletteIsDark)
{
    if (forced == QLatin1String("dark"))
        return Appearance::Dark;
    if (forced == QLatin1String("light"))
        return Appearance::Light;
    if (mode == ThemeMode::light)
        return Appearance::Light;
    if (mode == ThemeMode::dark)
        return Appearance::Dark;
    if (portal == PortalScheme::dark)
        return Appearance::Dark;
    if (portal == PortalScheme::light)
        return Appearance::Light;
    return desktopPaletteIsDark ? Appearance::Dark : Appearance::Light;
}

Accessibility accessibility() { return Accessibility{g_reduceMotion.load(), g_increaseContrast.load()}; }

void setAccessibility(Accessibility flags)
{
    g_reduceMotion.store(flags.reduceMotion);
    g_increaseContrast.store(flags.increaseContrast);
}

void installStyle()
{
    if (!qApp || qobject_cast<Style *>(QApplication::style()))
        return;
    QApplication::setStyle(new Style);
}

Theme::Theme(SettingsStore &settings, bool watchPortal, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    if (qApp)
        m_desktopPaletteIsDark = appearanceOf(QApplication::palette()) == Appearance::Dark;
    installStyle();
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == QLatin1String(themeModeKey) || key == QLatin1String(reduceMotionKey)
            || key == QLatin1String(increaseContrastKey) || key == QLatin1String(DarkPalettes::storageKey))
            refresh();
    });
    if (watchPortal) {
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            bus.connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
            readPortal();
        }
    }
    refresh();
}

void Theme::readPortal()
{
    QDBusInterface portal(portalService, portalPath, portalInterface, QDBusConnection::sessionBus());
    if (!portal.isValid())
        return;
    portal.setTimeout(500);
    QDBusMessage reply = portal.call(QStringLiteral("ReadOne"), appearanceNamespace, colorSchemeKey);
    if (reply.type() != QDBusMessage::ReplyMessage)
        reply = portal.call(QStringLiteral("Read"), appearanceNamespace, colorSchemeKey);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_portal = schemeFromVariant(reply.arguments().constFirst());
}

void Theme::onPortalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
{
    if (ns != appearanceNamespace || key != colorSchemeKey)
        return;
    setPortalScheme(schemeFromVariant(value.variant()));
}

void Theme::setPortalScheme(std::optional<PortalScheme> scheme)
{
    m_portal = scheme;
    refresh();
}

void Theme::refresh()
{
    const Accessibility flags{flagFrom(m_settings, reduceMotionKey, "PACTED_REDUCE_MOTION"),
                              flagFrom(m_settings, increaseContrastKey, "PACTED_INCREASE_CONTRAST")};
    const bool flagsChanged = flags != accessibility();
    setAccessibility(flags);
    m_darkPalette = DarkPalettes::fromRawValue(m_settings.string(QString::fromLatin1(DarkPalettes::storageKey))
                                                   .value_or(QString()))
                        .value_or(DarkPalette::graphite);

    const Appearance next = resolveAppearance(qEnvironmentVariable("PACTED_APPEARANCE"),
                                              themeModeFromSetting(m_settings.string(QString::fromLatin1(themeModeKey))),
                                              m_portal, m_desktopPaletteIsDark);
    apply(next);
    if (flagsChanged) {
        // Paint-time flags: every widget redraws with them.
        for (QWidget *w : QApplication::allWidgets())
            w->update();
        emit accessibilityChanged();
    }
}

void Theme::apply(Appearance appearance)
{
    if (m_applied && appearance == m_appearance)
        return;
    m_applied = true;
    m_appearance = appearance;
    if (qApp)
        QApplication::setPalette(palette(appearance));
    emit appearanceChanged(appearance);
}

} // namespace pacted::ds
