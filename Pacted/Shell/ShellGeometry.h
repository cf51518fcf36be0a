#pragma once

// The arithmetic of the main window's row of columns, as pure functions: the
// width rules the shell shares (sidebar maximum, workspace minimum, inspector
// target), the sidebar's effective geometry for one layout pass, and where
// the columns layout puts sidebar, divider, divider handle and workspace.
// Nothing here touches a widget; the shell's widgets only apply the answers.

#include <QtCore/QRectF>

#include <optional>

namespace pacted {

enum class MacShellSidebarPresentationMode { split, overlay };

namespace MacShellColumnWidths {
// The thickness of the painted divider between sidebar and workspace. Our
// divider is a one-pixel line of our own, so the thin style is 1 point.
inline constexpr double thinDividerThickness = 1;
double workspaceMinimum(bool twoDividers, double windowWidth);
double sidebarMaximum(bool inspecting, double windowWidth);
double inspectorTarget(double windowWidth);
} // namespace MacShellColumnWidths

// The largest sidebar width the window allows: always 220 to 320.
double maximumOpenWidth(bool inspecting, double windowWidth);

inline constexpr double sidebarMinimumWidth = 220;
inline constexpr double sidebarMaximumWidth = 320;
inline constexpr double inspectorWidth = 300;

// Split below/overlay above: the room left for the workspace beside a sidebar
// of minimum width, and the hysteresis thresholds on it.
double roomBesideMinimumSidebar(double windowWidth, bool inspecting, double dividerThickness);
inline constexpr double overlayBelowRoom = 435;
inline constexpr double splitFromRoom = 459;
// The mode after a window report: switches only across the thresholds.
MacShellSidebarPresentationMode nextPresentationMode(MacShellSidebarPresentationMode current, double windowWidth,
                                                     bool inspecting, double dividerThickness);

struct MacShellSidebarEffectiveGeometry {
    MacShellSidebarPresentationMode mode = MacShellSidebarPresentationMode::split;
    double splitAllocation = 0;
    double dividerWidth = 0;
    double targetOpenWidth = 0;
    double transitionProgress = 0;
    double overlayRevealWidth = 0;
    double sidebarHoldWidth = 0;
    friend bool operator==(const MacShellSidebarEffectiveGeometry &, const MacShellSidebarEffectiveGeometry &) = default;
};

// The inputs of the geometry, read from the presentation.
struct MacShellSidebarGeometryInputs {
    double presentedWidth = 0;
    double preferredWidth = 220;
    bool isPreviewing = false;
    double previewTargetWidth = 0;
    MacShellSidebarPresentationMode mode = MacShellSidebarPresentationMode::split;
    double promotionHoldWidth = 0;
};

MacShellSidebarEffectiveGeometry effectiveGeometry(const MacShellSidebarGeometryInputs &in, bool inspecting,
                                                   double windowWidth,
                                                   double dividerThickness = MacShellColumnWidths::thinDividerThickness);

enum class MacShellColumnRole { sidebar, divider, dividerHandle, workspace };

// Where each column goes. Each rect is the column's top-leading point and its
// proposed size. When the row lacks a sidebar, divider or workspace nothing
// is placed at all (every rect absent).
struct MacShellColumnPlacement {
    std::optional<QRectF> sidebar;
    std::optional<QRectF> divider;
    std::optional<QRectF> dividerHandle;
    std::optional<QRectF> workspace;
};

struct MacShellColumnsLayout {
    MacShellSidebarEffectiveGeometry geometry;
    double overlayTopInset = 0;

    static constexpr double handleWidth = 7;

    // `has*` say which children the row holds.
    MacShellColumnPlacement place(const QRectF &bounds, bool hasSidebar = true, bool hasDivider = true,
                                  bool hasHandle = true, bool hasWorkspace = true) const;
    // The layout answers the proposal, an unspecified dimension as 0.
    static QSizeF sizeThatFits(std::optional<double> width, std::optional<double> height);
};

// Rounds to the nearest whole number, halves away from zero.
double roundHalfAway(double v);

// Header seats: every column header puts its title's baseline on one header
// line, `baseline` below the top of the window's content, in a band ending at
// `bottom`. A seat `topOffset` below the content top seats its content so.
namespace MacShellHeaderSeat {
inline constexpr double toolbarBaseline = 78;
inline constexpr double toolbarBottom = 94;
// Device-pixel snapping: scale 1 when it is not above 0.
double snap(double v, double displayScale);
// The seat's baseline inside itself.
inline double baselineInside(double baseline, double topOffset) { return baseline - topOffset; }
// The seat's fixed height when it fills the header: bottom - top (at least
// 0), used only when 43.5 or more; otherwise none (as tall as its content).
std::optional<double> fixedHeight(double bottom, double topOffset);
// Where the content's top goes: its header line (`guide` below its top) on
// the snapped baseline, never above the seat's top.
double contentY(double boundsTop, double baseline, double guide, double displayScale);
// The seat's height for content of `contentHeight` whose header line is
// `guide` below its top.
double height(double contentHeight, double baseline, double guide, std::optional<double> fixed);
} // namespace MacShellHeaderSeat

} // namespace pacted
