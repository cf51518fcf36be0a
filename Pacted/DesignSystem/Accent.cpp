#include "Pacted/DesignSystem/Accent.h"

#include "PactedKit/Support/Settings.h"

namespace pacted::ds {

const QList<HeroAccent> &HeroAccent::all()
{
    static const QList<HeroAccent> list = {
        {QStringLiteral("ink"), QStringLiteral("Ink"), 0x173362},
        {QStringLiteral("clay"), QStringLiteral("Clay"), 0xC2613D},
        {QStringLiteral("pine"), QStringLiteral("Pine"), 0x3F7A5E},
        {QStringLiteral("gold"), QStringLiteral("Gold"), 0xB0843A},
        {QStringLiteral("teal"), QStringLiteral("Teal"), 0x2E8079},
        {QStringLiteral("plum"), QStringLiteral("Plum"), 0x7C6BA6},
        {QStringLiteral("rose"), QStringLiteral("Rose"), 0xB0567A},
    };
    return list;
}

const HeroAccent &HeroAccent::ink() { return all().front(); }

const QSet<QString> &HeroAccent::contrastIDs()
{
    static const QSet<QString> ids = {QStringLiteral("clay"), QStringLiteral("gold")};
    return ids;
}

HeroAccent HeroAccent::fromId(const QString &id)
{
    for (const HeroAccent &a : all())
        if (a.id == id)
            return a;
    return ink();
}

HeroAccent HeroAccent::fromHexString(const std::optional<QString> &text)
{
    if (!text)
        return ink();
    const QString upper = text->toUpper();
    for (const HeroAccent &a : all())
        if (a.persisted() == upper)
            return a;
    return ink();
}

QString HeroAccent::persisted() const
{
    return QStringLiteral("%1").arg(hex, 6, 16, QLatin1Char('0')).toUpper();
}

QColor HeroAccent::color(Appearance appearance) const
{
    if (isInk())
        return ds::color(Token::ink, appearance);
    return fromHexValue(hex);
}

QColor HeroAccent::onAccent(Appearance appearance) const
{
    if (isInk())
        return ds::color(Token::inverseInk, appearance);
    if (contrastIDs().contains(id))
        return fromHexValue(0x0E1015);
    return QColor(Qt::white);
}

AccentController::AccentController(SettingsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    migrateDefaultInk(m_defaults);
    m_accent = HeroAccent::fromHexString(m_defaults.string(QString::fromLatin1(defaultsKey)));
}

void AccentController::migrateDefaultInk(SettingsStore &defaults)
{
    const QString flag = QString::fromLatin1(migrationKey);
    if (defaults.contains(flag))
        return;
    defaults.set(flag, true);
    const auto stored = defaults.string(QString::fromLatin1(defaultsKey));
    if (!stored)
        return;
    const HeroAccent legacy{QString(), QString(), HeroAccent::legacyInkHex};
    if (stored->toUpper() == legacy.persisted())
        defaults.set(QString::fromLatin1(defaultsKey), HeroAccent::ink().persisted());
}

void AccentController::setAccent(const HeroAccent &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    emit accentChanged();
}

void AccentController::select(const HeroAccent &accent)
{
    setAccent(accent);
    m_defaults.set(QString::fromLatin1(defaultsKey), m_accent.persisted());
}

} // namespace pacted::ds
