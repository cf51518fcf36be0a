#pragma once

#include "Pacted/DesignSystem/Colors.h"

#include <array>
#include <vector>

namespace pacted::ds {

// The colours that tell collaborators apart. Slot 0 belongs to colour index 0
// alone; every other index shares slots 1 to 7.
namespace CollabPalette {
const std::array<Adaptive, 8> &colors();
int slot(qint64 colorIndex);
const Adaptive &color(qint64 colorIndex);
} // namespace CollabPalette

// WCAG 2.0 relative luminance and contrast ratio of sRGB colours.
namespace Contrast {
inline constexpr double textFloor = 4.5;  // body text
inline constexpr double largeFloor = 3.0; // large text and non-text marks
double luminance(double red, double green, double blue);
double luminance(quint32 hex);
double ratio(double luminanceA, double luminanceB);
double ratio(quint32 hexA, quint32 hexB);
} // namespace Contrast

// The two palettes offered for the dark appearance.
enum class DarkPalette { graphite, navy };

struct Ground
{
    QString name;
    quint32 hex = 0;
    friend bool operator==(const Ground &, const Ground &) = default;
};

namespace DarkPalettes {
inline constexpr const char *storageKey = "pacted.theme.darkPalette";
QList<DarkPalette> all();
QString rawValue(DarkPalette palette);
std::optional<DarkPalette> fromRawValue(const QString &raw);
QString title(DarkPalette palette);
quint32 groundHex(DarkPalette palette);
quint32 surfaceHex(DarkPalette palette);
quint32 elevatedHex(DarkPalette palette);
// The four dark grounds the tokens use (appBase, sunken, surface, elevated):
// the dark values of paleSurfaceColor, sunkenColor, Color.canvas and
// surfaceColor.
const std::vector<Ground> &grounds();
// The five ground levels of one palette, from the sidebar up to raised
// surfaces, for views that draw a chosen palette explicitly.
const std::vector<Ground> &paletteLevels(DarkPalette palette);
} // namespace DarkPalettes

// The control colours as plain numbers.
namespace ControlHex {
inline constexpr quint32 accentLight = 0x173362;
inline constexpr quint32 accentDark = 0x4A74B4;
inline constexpr quint32 onAccentLight = 0xFAFBF6;
inline constexpr quint32 onAccentDark = 0xFFFFFF;
inline constexpr quint32 inkDark = 0xFAFBF6;
inline constexpr quint32 focusLight = 0x3A5BA0;
inline constexpr quint32 focusDark = 0x7B96D0;
inline constexpr quint32 secondaryLight = 0x5D6579;
inline constexpr quint32 trackLight = 0xE9E6DB;
} // namespace ControlHex

// A drawable shadow: colour per appearance, offset and blur.
struct ShadowLayer
{
    Adaptive color;
    double x = 0;
    double y = 0;
    double blur = 0;
    // The drawn radius: half the blur.
    double radius() const { return blur * 0.5; }
};

// The Today workspace's cards, sheets and pages: three variants as data, and
// adaptive forms (light in light, graphite in dark).
namespace TodayCardPalette {
enum class Variant { light, graphite, navy };
enum class Field { canvas, noteSheet, cardFace, cardPage, cardEdge, pageTopHighlight, liftRing };
enum class ShadowField { cardShadow, pageShadow, liftShadow };

struct ShadowSpec
{
    double y = 0;
    double blur = 0;
    Rgba color;
    friend bool operator==(const ShadowSpec &, const ShadowSpec &) = default;
};

struct Values
{
    Rgba canvas, noteSheet, cardFace, cardPage, cardEdge, pageTopHighlight;
    std::vector<ShadowSpec> cardShadow, pageShadow;
    Rgba liftRing;
    std::vector<ShadowSpec> liftShadow;
    friend bool operator==(const Values &, const Values &) = default;
};

const Values &values(Variant variant);
Rgba rgba(Variant variant, Field field);
const std::vector<ShadowSpec> &shadows(Variant variant, ShadowField field);
// Index outside the list is a caller error (asserted).
Rgba shadowColor(Variant variant, ShadowField field, size_t index);
const Adaptive &adaptive(Field field);
// inkColor at opacity 0.3.
QColor inkWash(Appearance appearance);
const std::vector<ShadowLayer> &shadowLayers(ShadowField field);
} // namespace TodayCardPalette

// Area tints: the colour of an area named by key, label or alias, from the
// person's areas (or the built-in list while they have none).
QColor areaTint(const std::optional<QString> &name, Appearance appearance);
// 0x3A5BA0 is the adaptive focus colour; every other value is fixed.
QColor areaColor(quint32 hex, Appearance appearance);

} // namespace pacted::ds
