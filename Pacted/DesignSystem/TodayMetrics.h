#pragma once

#include "Pacted/DesignSystem/CheckBox.h"
#include "Pacted/DesignSystem/Faces.h"

#include <optional>

namespace pacted::ds {

// One row of the Today lists: its height, title, paddings, check box and
// the facts line. Two presets.
struct TodayRowMetrics
{
    double pitch = 0;
    double titleSize = 0;
    double titleLine = 0;
    double verticalPadding = 0;
    double horizontalPadding = 0;
    double boxToTitle = 0;
    double boxTop = 0;
    CheckBoxMetrics box;
    double factSize = 0;
    double factLine = 0;
    double trailingSize = 0;
    double hoverTint = 0;
    double hoverCorner = 0;
    double chevronOpacity = 0;

    static const TodayRowMetrics &standard();
    static const TodayRowMetrics &compact();
    friend bool operator==(const TodayRowMetrics &, const TodayRowMetrics &) = default;
};

// The Today ramp of this desktop: each text role's size, line height and
// weight; the display role has two sizes of the light title face.
namespace TodayRamp {
struct Entry
{
    double size = 0;
    std::optional<double> line;
    QFont::Weight weight = QFont::Normal;
    friend bool operator==(const Entry &, const Entry &) = default;
};
Entry entry(TodayType::Role role);
// The display role's two sizes (large, then compact).
inline constexpr double displayLarge = 34;
inline constexpr double displayCompact = 30;
QFont font(TodayType::Role role);
} // namespace TodayRamp

} // namespace pacted::ds
