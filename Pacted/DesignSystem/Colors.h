#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPalette>

#include <functional>
#include <optional>

class QWidget;

namespace pacted::ds {

// The design system's colour vocabulary. Every token has a light and a dark
// value (24-bit sRGB hex with its own alpha); which one applies is decided
// when the colour is drawn, from the appearance of the widget being painted.
// A widget's appearance travels down the widget tree in its palette (the
// Theme sets the application palette; a test or a gallery sheet may give one
// subtree the other appearance), so views never ask which theme is active.

enum class Appearance { Light, Dark };

// One colour: 0xRRGGBB and an alpha.
struct Rgba
{
    quint32 hex = 0;
    double alpha = 1.0;

    QColor color() const;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};

// A colour with a value per appearance. The dark hex may come from a function
// called each time the colour is drawn dark (to follow a setting).
struct Adaptive
{
    Rgba light;
    Rgba dark;
    std::function<quint32()> darkHex;

    QColor resolve(Appearance appearance) const;
};

// The tokens. Aliases resolve to the very entry of the token they name.
enum class Token {
    ink,             // inkColor
    inverseInk,      // inverseInkColor
    colorInk,        // Color.ink
    navy,            // navyColor
    inkAccent,       // inkAccentColor, alias of navyColor
    slateInk,        // slateInkColor
    slate,           // slateColor
    textMuted,       // Color.textMuted
    textSubtle,      // Color.textSubtle
    paper,           // paperColor
    canvas,          // Color.canvas
    ground,          // Color.ground
    surface,         // surfaceColor
    cardSurface,     // cardSurfaceColor, alias of surfaceColor
    sunken,          // sunkenColor
    recessedPaper,   // recessedPaperColor, alias of sunkenColor
    softFill,        // softFillColor, alias of sunkenColor
    paleSurface,     // paleSurfaceColor
    stone,           // stoneColor
    glassFill,       // glassFillColor
    glassHighlight,  // glassHighlightColor
    insetHighlight,  // insetHighlightColor
    deepGreen,       // deepGreenColor
    mossDeep,        // mossDeepColor, alias of deepGreenColor
    moss,            // mossColor
    sage,            // sageColor
    greenWash,       // greenWashColor
    sageWash,        // sageWashColor, alias of greenWashColor
    terracotta,      // terracottaColor
    clayWash,        // clayWashColor
    ochre,           // ochreColor
    highlightWash,   // highlightWashColor
    controlInk,      // controlInkColor
    controlOnAccent, // controlOnAccentColor
    controlFocus,    // controlFocusColor
    controlSecondary,// controlSecondaryColor
    controlTrack,    // controlTrackColor
    controlTrackShade,// controlTrackShadeColor
    hairlineOverlay, // Color.hairlineOverlay
    hairlineStrong,  // hairlineStrongColor
    hoverFill,       // hoverFillColor
    documentSurface, // Color.documentSurface
    paperShade,      // paperShadeColor: the shell's hover washes and light selected fills
    separator,       // separatorColor
    scrim,           // scrimColor
    shadowStrong,    // shadowStrongColor
    shadowSoft,      // shadowSoftColor
    toastStroke,     // the toast plate's outline
    inkOnCollab,     // ink drawn on a collaborator colour
};

// The design's name of a token ("inkColor", "Color.textMuted").
QString tokenName(Token token);
std::optional<Token> tokenNamed(const QString &name);
QList<Token> allTokens();
// The token an alias names, or the token itself.
Token canonical(Token token);
const Adaptive &adaptive(Token token);

QColor color(Token token, Appearance appearance);
// The token as drawn in `widget` (its palette's appearance).
QColor color(Token token, const QWidget *widget);
// `token` at `opacity` times its own alpha.
QColor color(Token token, const QWidget *widget, double opacity);
QColor color(Token token, Appearance appearance, double opacity);

// a + (b - a) x k, channel by channel (alpha too).
QColor mix(const QColor &a, const QColor &b, double k);

// The appearance a palette stands for.
Appearance appearanceOf(const QPalette &palette);
Appearance appearanceOf(const QWidget *widget);
// A Fusion palette built from the tokens, tagged with its appearance.
QPalette palette(Appearance appearance);

// "#1E3F73", " 1E3F73 ": a fixed colour at opacity 1; anything but exactly six
// hex digits after an optional "#" (and trimming) gives nothing.
std::optional<QColor> fromHex(const std::optional<QString> &text);
QColor fromHexValue(quint32 hex, double opacity = 1.0);
// #173362 in light, white in dark, both at `alpha`.
Adaptive hairline(double alpha);

} // namespace pacted::ds
