#include "Pacted/DesignSystem/Colors.h"

#include <QtWidgets/QWidget>

#include <array>
#include <cctype>

namespace pacted::ds {

QColor Rgba::color() const
{
    QColor c = QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
    c.setAlphaF(float(alpha));
    return c;
}

QColor Adaptive::resolve(Appearance appearance) const
{
    if (appearance == Appearance::Light)
        return light.color();
    Rgba value = dark;
    if (darkHex)
        value.hex = darkHex();
    return value.color();
}

namespace {

struct Entry
{
    Token token;
    const char *name;
    Rgba light;
    Rgba dark;
    std::optional<Token> aliasOf;
};

constexpr Rgba rgb(quint32 hex, double alpha = 1.0) { return Rgba{hex, alpha}; }

const std::vector<Entry> &entries()
{
    static const std::vector<Entry> table = {
        {Token::ink, "inkColor", rgb(0x173362), rgb(0xFAFBF6)},
        {Token::inverseInk, "inverseInkColor", rgb(0xFAFBF6), rgb(0x173362)},
        {Token::colorInk, "Color.ink", rgb(0x1E3F73), rgb(0xCDD1D8)},
        {Token::navy, "navyColor", rgb(0x173362), rgb(0x4A74B4)},
        {Token::inkAccent, "inkAccentColor", {}, {}, Token::navy},
        {Token::slateInk, "slateInkColor", rgb(0x3E465C), rgb(0xC3C7CE)},
        {Token::slate, "slateColor", rgb(0x555D70), rgb(0xA4A8B0)},
        {Token::textMuted, "Color.textMuted", rgb(0x667085), rgb(0x868A93)},
        {Token::textSubtle, "Color.textSubtle", rgb(0x6A7489), rgb(0x80838B)},
        {Token::paper, "paperColor", rgb(0xFAFBF6), rgb(0x0E1015, 0.85)},
        {Token::canvas, "Color.canvas", rgb(0xFAFBF6), rgb(0x0E1015)},
        {Token::ground, "Color.ground", rgb(0xFAFBF6), rgb(0x0E1015)},
        {Token::surface, "surfaceColor", rgb(0xFFFFFF), rgb(0x171A20, 0.97)},
        {Token::cardSurface, "cardSurfaceColor", {}, {}, Token::surface},
        {Token::sunken, "sunkenColor", rgb(0xF1EFE7), rgb(0x0A0C10)},
        {Token::recessedPaper, "recessedPaperColor", {}, {}, Token::sunken},
        {Token::softFill, "softFillColor", {}, {}, Token::sunken},
        {Token::paleSurface, "paleSurfaceColor", rgb(0xE4E7DF), rgb(0x060709)},
        {Token::stone, "stoneColor", rgb(0xD3D0C6), rgb(0x353840)},
        {Token::glassFill, "glassFillColor", rgb(0xFFFFFF, 0.66), rgb(0x121820, 0.72)},
        {Token::glassHighlight, "glassHighlightColor", rgb(0xFFFFFF, 0.7), rgb(0xFFFFFF, 0.12)},
        {Token::insetHighlight, "insetHighlightColor", rgb(0xFFFFFF, 0.18), rgb(0x000000, 0.15)},
        {Token::deepGreen, "deepGreenColor", rgb(0x2F5D4A), rgb(0x8FC3AE)},
        {Token::mossDeep, "mossDeepColor", {}, {}, Token::deepGreen},
        {Token::moss, "mossColor", rgb(0x597D6E), rgb(0x71998B)},
        {Token::sage, "sageColor", rgb(0x7E9B8F), rgb(0x59776E)},
        {Token::greenWash, "greenWashColor", rgb(0xD2E0D2), rgb(0x2F4A3A)},
        {Token::sageWash, "sageWashColor", {}, {}, Token::greenWash},
        {Token::terracotta, "terracottaColor", rgb(0x9B563C), rgb(0xE6B089)},
        {Token::clayWash, "clayWashColor", rgb(0xF0DACE), rgb(0x5A4030)},
        {Token::ochre, "ochreColor", rgb(0xA97416), rgb(0xE0B25A)},
        {Token::highlightWash, "highlightWashColor", rgb(0xCFE0F2), rgb(0x2A4A78)},
        {Token::controlInk, "controlInkColor", rgb(0x173362), rgb(0xFAFBF6)},
        {Token::controlOnAccent, "controlOnAccentColor", rgb(0xFAFBF6), rgb(0xFFFFFF)},
        {Token::controlFocus, "controlFocusColor", rgb(0x3A5BA0), rgb(0x7B96D0)},
        {Token::controlSecondary, "controlSecondaryColor", rgb(0x5D6579), rgb(0x868A93)},
        {Token::controlTrack, "controlTrackColor", rgb(0xE9E6DB), rgb(0x070707)},
        {Token::controlTrackShade, "controlTrackShadeColor", rgb(0xE9E6DB, 0), rgb(0x070707, 0.08)},
        {Token::hairlineOverlay, "Color.hairlineOverlay", rgb(0x173362, 0.08), rgb(0xFFFFFF, 0.08)},
        {Token::hairlineStrong, "hairlineStrongColor", rgb(0x173362, 0.32), rgb(0xFFFFFF, 0.32)},
        {Token::hoverFill, "hoverFillColor", rgb(0x173362, 0.08), rgb(0xFFFFFF, 0.12)},
        {Token::documentSurface, "Color.documentSurface", rgb(0xFFFFFF), rgb(0x171A20, 0.97)},
        {Token::paperShade, "paperShadeColor", rgb(0xF1EFE7), rgb(0x0A0C10)},
        {Token::separator, "separatorColor", rgb(0x3C3C43, 0.1), rgb(0xFFFFFF, 0.1)},
        {Token::scrim, "scrimColor", rgb(0x0B1426, 0.32), rgb(0x000000, 0.52)},
        {Token::shadowStrong, "shadowStrongColor", rgb(0x141310, 0.12), rgb(0x000000, 0.32)},
        {Token::shadowSoft, "shadowSoftColor", rgb(0x141310, 0.06), rgb(0x000000, 0.16)},
        {Token::toastStroke, "toastPlateStroke", rgb(0x173362, 0.26), rgb(0xFFFFFF, 0.32)},
        {Token::inkOnCollab, "collabInk", rgb(0xFAFBF6), rgb(0x101828)},
    };
    return table;
}

const Entry &entry(Token token)
{
    const auto &table = entries();
    return table[size_t(token)];
}

// Built once: aliases share their target's object.
const std::vector<Adaptive> &adaptives()
{
    static const std::vector<Adaptive> built = [] {
        std::vector<Adaptive> out;
        for (const Entry &e : entries()) {
            const Entry &source = e.aliasOf ? entries()[size_t(*e.aliasOf)] : e;
            out.push_back(Adaptive{source.light, source.dark, {}});
        }
        return out;
    }();
    return built;
}

} // namespace

QString tokenName(Token token) { return QString::fromLatin1(entry(token).name); }

std::optional<Token> tokenNamed(const QString &name)
{
    for (const Entry &e : entries())
        if (name == QLatin1String(e.name))
            return e.token;
    return std::nullopt;
}

QList<Token> allTokens()
{
    QList<Token> out;
    for (const Entry &e : entries())
        out.append(e.token);
    return out;
}

Token canonical(Token token) { return entry(token).aliasOf.value_or(token); }

const Adaptive &adaptive(Token token) { return adaptives()[size_t(canonical(token))]; }

QColor color(Token token, Appearance appearance) { return adaptive(token).resolve(appearance); }

QColor color(Token token, const QWidget *widget) { return color(token, appearanceOf(widget)); }

QColor color(Token token, const QWidget *widget, double opacity)
{
    return color(token, appearanceOf(widget), opacity);
}

QColor color(Token token, Appearance appearance, double opacity)
{
    QColor c = color(token, appearance);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor mix(const QColor &a, const QColor &b, double k)
{
    const auto lerp = [k](float x, float y) { return float(x + (y - x) * k); };
    QColor c;
    c.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
              lerp(a.alphaF(), b.alphaF()));
    return c;
}

Appearance appearanceOf(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

Appearance appearanceOf(const QWidget *widget)
{
    return widget ? appearanceOf(widget->palette()) : Appearance::Light;
}

QPalette palette(Appearance a)
{
    const auto opaque = [a](Token t) {
        QColor c = color(t, a);
        c.setAlpha(255);
        return c;
    };
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, opaque(Token::canvas));
        p.setColor(group, QPalette::WindowText, opaque(Token::ink));
        p.setColor(group, QPalette::Base, opaque(Token::surface));
        p.setColor(group, QPalette::AlternateBase, opaque(Token::sunken));
        p.setColor(group, QPalette::Text, opaque(Token::slateInk));
        p.setColor(group, QPalette::Button, opaque(Token::surface));
        p.setColor(group, QPalette::ButtonText, opaque(Token::ink));
        p.setColor(group, QPalette::BrightText, opaque(Token::inverseInk));
        p.setColor(group, QPalette::PlaceholderText, opaque(Token::textSubtle));
        p.setColor(group, QPalette::Highlight, opaque(Token::highlightWash));
        p.setColor(group, QPalette::HighlightedText, opaque(Token::ink));
        p.setColor(group, QPalette::ToolTipBase, opaque(Token::surface));
        p.setColor(group, QPalette::ToolTipText, opaque(Token::slateInk));
        p.setColor(group, QPalette::Link, opaque(Token::controlFocus));
        p.setColor(group, QPalette::Light, opaque(Token::surface));
        p.setColor(group, QPalette::Midlight, opaque(Token::sunken));
        p.setColor(group, QPalette::Mid, opaque(Token::stone));
        p.setColor(group, QPalette::Dark, opaque(Token::slate));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, opaque(Token::textSubtle));
    return p;
}

std::optional<QColor> fromHex(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString s = text->trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    if (s.size() != 6)
        return std::nullopt;
    for (QChar c : s)
        if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return std::nullopt;
    const uint value = s.toUInt(nullptr, 16);
    return fromHexValue(value, 1.0);
}

QColor fromHexValue(quint32 hex, double opacity) { return Rgba{hex, opacity}.color(); }

Adaptive hairline(double alpha) { return Adaptive{{0x173362, alpha}, {0xFFFFFF, alpha}, {}}; }

} // namespace pacted::ds
