#include "Pacted/DesignSystem/Palettes.h"

#include "PactedKit/Records/AreaPalette.h"
#include "PactedKit/Records/AreaCatalog.h"

#include <cmath>

namespace pacted::ds {

namespace CollabPalette {

const std::array<Adaptive, 8> &colors()
{
    static const std::array<Adaptive, 8> table = {
        Adaptive{{0x2B59C3}, {0x8FB0F0}, {}}, Adaptive{{0x2F7A5B}, {0x8FC3AE}, {}},
        Adaptive{{0xB4532F}, {0xE6B089}, {}}, Adaptive{{0xA97416}, {0xE0B25A}, {}},
        Adaptive{{0x7A4FA0}, {0xC4A6E6}, {}}, Adaptive{{0x1F7A85}, {0x86CBD3}, {}},
        Adaptive{{0xB0416A}, {0xEDA3BE}, {}}, Adaptive{{0x4F5B73}, {0xB6C0D4}, {}},
    };
    return table;
}

int slot(qint64 colorIndex)
{
    if (colorIndex == 0)
        return 0;
    qint64 m = (colorIndex - 1) % 7;
    if (m < 0)
        m += 7;
    return int(1 + m);
}

const Adaptive &color(qint64 colorIndex) { return colors()[size_t(slot(colorIndex))]; }

} // namespace CollabPalette

namespace Contrast {

double luminance(double red, double green, double blue)
{
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double luminance(quint32 hex)
{
    return luminance(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0);
}

double ratio(double a, double b)
{
    const double hi = std::max(a, b);
    const double lo = std::min(a, b);
    return (hi + 0.05) / (lo + 0.05);
}

double ratio(quint32 hexA, quint32 hexB) { return ratio(luminance(hexA), luminance(hexB)); }

} // namespace Contrast

namespace DarkPalettes {

QList<DarkPalette> all() { return {DarkPalette::graphite, DarkPalette::navy}; }

QString rawValue(DarkPalette palette)
{
    return palette == DarkPalette::graphite ? QStringLiteral("graphite") : QStringLiteral("navy");
}

std::optional<DarkPalette> fromRawValue(const QString &raw)
{
    for (DarkPalette p : all())
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

QString title(DarkPalette palette)
{
    return palette == DarkPalette::graphite ? QStringLiteral("Graphite") : QStringLiteral("Deep navy");
}

quint32 groundHex(DarkPalette palette) { return palette == DarkPalette::graphite ? 0x070707 : 0x060B15; }
quint32 surfaceHex(DarkPalette palette) { return palette == DarkPalette::graphite ? 0x161616 : 0x0F1A30; }
quint32 elevatedHex(DarkPalette palette) { return palette == DarkPalette::graphite ? 0x1E1E1E : 0x162747; }

const std::vector<Ground> &grounds()
{
    static const std::vector<Ground> list = {
        {QStringLiteral("appBase"), 0x060709},
        {QStringLiteral("sunken"), 0x0A0C10},
        {QStringLiteral("surface"), 0x0E1015},
        {QStringLiteral("elevated"), 0x171A20},
    };
    return list;
}

const std::vector<Ground> &paletteLevels(DarkPalette palette)
{
    static const std::vector<Ground> graphite = {
        {QStringLiteral("sidebarGround"), 0x070707}, {QStringLiteral("appBase"), 0x0A0A0A},
        {QStringLiteral("sunken"), 0x101010},        {QStringLiteral("surface"), 0x161616},
        {QStringLiteral("elevated"), 0x1E1E1E},
    };
    static const std::vector<Ground> navy = {
        {QStringLiteral("sidebarGround"), 0x060B15}, {QStringLiteral("appBase"), 0x080E1A},
        {QStringLiteral("sunken"), 0x0B1426},        {QStringLiteral("surface"), 0x0F1A30},
        {QStringLiteral("elevated"), 0x162747},
    };
    return palette == DarkPalette::graphite ? graphite : navy;
}

} // namespace DarkPalettes

namespace TodayCardPalette {

namespace {
using S = ShadowSpec;
constexpr Rgba c(quint32 hex, double a) { return Rgba{hex, a}; }
} // namespace

const Values &values(Variant variant)
{
    static const Values light{
        c(0xFAFBF6, 1), c(0xFFFFFF, 1), c(0xF4F3EE, 1), c(0xFFFFFF, 1), c(0x101420, 0.07), c(0xFFFFFF, 0),
        {S{1, 2, c(0x101420, 0.06)}, S{6, 16, c(0x101420, 0.08)}},
        {S{1, 2, c(0x101420, 0.08)}, S{8, 20, c(0x101420, 0.10)}},
        c(0x101420, 0.08),
        {S{24, 60, c(0x101420, 0.18)}, S{4, 12, c(0x101420, 0.06)}},
    };
    static const Values graphite{
        c(0x141619, 1), c(0x1C1F23, 1), c(0x2C3035, 1), c(0x202328, 1), c(0xFFFFFF, 0.06), c(0xFFFFFF, 0.06),
        {S{1, 2, c(0x000000, 0.40)}, S{8, 24, c(0x000000, 0.45)}},
        {S{1, 2, c(0x000000, 0.35)}, S{6, 18, c(0x000000, 0.35)}},
        c(0xFFFFFF, 0.08),
        {S{24, 60, c(0x000000, 0.55)}, S{0, 0, c(0x000000, 0)}},
    };
    static const Values navy{
        c(0x0F1B30, 1), c(0x172744, 1), c(0x263D61, 1), c(0x1B2D4B, 1), c(0xFFFFFF, 0.06), c(0xFFFFFF, 0.06),
        {S{1, 2, c(0x000000, 0.35)}, S{8, 24, c(0x000000, 0.40)}},
        {S{1, 2, c(0x000000, 0.30)}, S{6, 18, c(0x000000, 0.30)}},
        c(0xFFFFFF, 0.08),
        {S{24, 60, c(0x000000, 0.50)}, S{0, 0, c(0x000000, 0)}},
    };
    switch (variant) {
    case Variant::light: return light;
    case Variant::graphite: return graphite;
    case Variant::navy: return navy;
    }
    return light;
}

Rgba rgba(Variant variant, Field field)
{
    const Values &v = values(variant);
    switch (field) {
    case Field::canvas: return v.canvas;
    case Field::noteSheet: return v.noteSheet;
    case Field::cardFace: return v.cardFace;
    case Field::cardPage: return v.cardPage;
    case Field::cardEdge: return v.cardEdge;
    case Field::pageTopHighlight: return v.pageTopHighlight;
    case Field::liftRing: return v.liftRing;
    }
    return v.canvas;
}

const std::vector<ShadowSpec> &shadows(Variant variant, ShadowField field)
{
    const Values &v = values(variant);
    switch (field) {
    case ShadowField::cardShadow: return v.cardShadow;
    case ShadowField::pageShadow: return v.pageShadow;
    case ShadowField::liftShadow: return v.liftShadow;
    }
    return v.cardShadow;
}

Rgba shadowColor(Variant variant, ShadowField field, size_t index)
{
    const auto &list = shadows(variant, field);
    Q_ASSERT_X(index < list.size(), "TodayCardPalette::shadowColor", "index outside the shadow list");
    return list.at(index).color;
}

const Adaptive &adaptive(Field field)
{
    static const std::array<Adaptive, 7> built = [] {
        std::array<Adaptive, 7> out;
        for (int i = 0; i < 7; ++i)
            out[size_t(i)] = Adaptive{rgba(Variant::light, Field(i)), rgba(Variant::graphite, Field(i)), {}};
        return out;
    }();
    return built[size_t(field)];
}

QColor inkWash(Appearance appearance)
{
    QColor c = color(Token::ink, appearance);
    c.setAlphaF(0.3f);
    return c;
}

const std::vector<ShadowLayer> &shadowLayers(ShadowField field)
{
    static const std::array<std::vector<ShadowLayer>, 3> built = [] {
        std::array<std::vector<ShadowLayer>, 3> out;
        for (int f = 0; f < 3; ++f) {
            const auto &light = shadows(Variant::light, ShadowField(f));
            const auto &dark = shadows(Variant::graphite, ShadowField(f));
            for (size_t i = 0; i < light.size(); ++i) {
                const ShadowSpec &l = light[i];
                const ShadowSpec &d = dark.at(i);
                const ShadowSpec &geometry = d.color.alpha > 0 ? d : l;
                out[size_t(f)].push_back(ShadowLayer{Adaptive{l.color, d.color, {}}, 0, geometry.y, geometry.blur});
            }
        }
        return out;
    }();
    return built[size_t(field)];
}

} // namespace TodayCardPalette

QColor areaColor(quint32 hex, Appearance appearance)
{
    if (hex == 0x3A5BA0)
        return color(Token::controlFocus, appearance);
    return fromHexValue(hex);
}

QColor areaTint(const std::optional<QString> &name, Appearance appearance)
{
    if (!name || name->isEmpty())
        return color(Token::textSubtle, appearance);
    const auto identity = AreaCatalog::identity(name, AreaPalette::all());
    if (!identity || !identity->color)
        return color(Token::textSubtle, appearance);
    return areaColor(quint32(AreaCatalog::hexUInt(*identity->color)), appearance);
}

} // namespace pacted::ds
