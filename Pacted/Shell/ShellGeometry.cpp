#include "Pacted/Shell/ShellGeometry.h"

#include <QtCore/QSizeF>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

constexpr double K = MacShellColumnWidths::thinDividerThickness;

double sanitize(double w) { return std::isfinite(w) && w >= 0 ? w : 0; }
double positiveOrZero(double w) { return std::isfinite(w) && w > 0 ? w : 0; }

} // namespace

double roundHalfAway(double v) { return std::round(v); }

namespace MacShellHeaderSeat {

double snap(double v, double displayScale)
{
    const double s = displayScale > 0 ? displayScale : 1;
    return roundHalfAway(v * s) / s;
}

std::optional<double> fixedHeight(double bottom, double topOffset)
{
    const double h = std::max(0.0, bottom - topOffset);
    if (h < 43.5)
        return std::nullopt;
    return h;
}

double contentY(double boundsTop, double baseline, double guide, double displayScale)
{
    return std::max(boundsTop, snap(boundsTop + baseline, displayScale) - guide);
}

double height(double contentHeight, double baseline, double guide, std::optional<double> fixed)
{
    if (fixed && *fixed >= 43.5)
        return *fixed;
    return contentHeight + std::max(0.0, baseline - guide);
}

} // namespace MacShellHeaderSeat

namespace MacShellColumnWidths {

double workspaceMinimum(bool twoDividers, double windowWidth)
{
    const double d = (twoDividers ? 2 : 1) * K + 8;
    const double reserve = twoDividers ? 520 : 220;
    return std::min(std::max(std::max(sanitize(windowWidth) - d, 0.0) - reserve, 0.0), std::max(460 - d, 0.0));
}

double sidebarMaximum(bool inspecting, double windowWidth)
{
    if (!inspecting)
        return sidebarMaximumWidth;
    const double a = std::max(sanitize(windowWidth) - (2 * K + 8), 0.0);
    return std::clamp(a - workspaceMinimum(true, windowWidth) - inspectorWidth, sidebarMinimumWidth, sidebarMaximumWidth);
}

double inspectorTarget(double windowWidth)
{
    const double w = positiveOrZero(windowWidth);
    const double a = std::max(w - (2 * K + 8), 0.0);
    const double W = workspaceMinimum(true, w);
    const double s = std::clamp(a - W - inspectorWidth, sidebarMinimumWidth, sidebarMaximumWidth);
    return std::min(std::max(a - s - W, 0.0), 560.0);
}

} // namespace MacShellColumnWidths

double maximumOpenWidth(bool inspecting, double windowWidth)
{
    return MacShellColumnWidths::sidebarMaximum(inspecting, positiveOrZero(windowWidth));
}

double roomBesideMinimumSidebar(double windowWidth, bool inspecting, double dividerThickness)
{
    const double W = positiveOrZero(windowWidth);
    const double dividers = inspecting ? 2 : 1;
    const double inspector = inspecting ? inspectorWidth : 0;
    return std::max(W - (dividers * dividerThickness + 8), 0.0) - sidebarMinimumWidth - inspector;
}

MacShellSidebarPresentationMode nextPresentationMode(MacShellSidebarPresentationMode current, double windowWidth,
                                                     bool inspecting, double dividerThickness)
{
    const double available = roomBesideMinimumSidebar(windowWidth, inspecting, dividerThickness);
    if (current == MacShellSidebarPresentationMode::split && available < overlayBelowRoom)
        return MacShellSidebarPresentationMode::overlay;
    if (current == MacShellSidebarPresentationMode::overlay && available >= splitFromRoom)
        return MacShellSidebarPresentationMode::split;
    return current;
}

MacShellSidebarEffectiveGeometry effectiveGeometry(const MacShellSidebarGeometryInputs &in, bool inspecting,
                                                   double windowWidth, double dividerThickness)
{
    const double M = maximumOpenWidth(inspecting, windowWidth);
    const double P = std::max(in.presentedWidth, 0.0);
    const double T = std::max(std::min(M, in.preferredWidth), 0.0);
    MacShellSidebarEffectiveGeometry g;
    if (in.isPreviewing) {
        const double R = std::max(in.previewTargetWidth, 0.0);
        g.mode = MacShellSidebarPresentationMode::overlay;
        g.targetOpenWidth = R;
        g.overlayRevealWidth = std::min(R, P);
        return g;
    }
    if (in.mode == MacShellSidebarPresentationMode::overlay) {
        g.mode = MacShellSidebarPresentationMode::overlay;
        g.targetOpenWidth = T;
        g.overlayRevealWidth = std::min(M, P);
        return g;
    }
    const double A = std::min(M, P);
    g.mode = MacShellSidebarPresentationMode::split;
    g.splitAllocation = A;
    g.dividerWidth = A > 0.5 ? dividerThickness : 0;
    g.targetOpenWidth = T;
    g.transitionProgress = T > 0 ? std::clamp(A / T, 0.0, 1.0) : 1;
    g.sidebarHoldWidth = std::min(M, in.promotionHoldWidth);
    return g;
}

MacShellColumnPlacement MacShellColumnsLayout::place(const QRectF &B, bool hasSidebar, bool hasDivider, bool hasHandle,
                                                     bool hasWorkspace) const
{
    MacShellColumnPlacement p;
    if (!hasSidebar || !hasDivider || !hasWorkspace)
        return p;
    if (geometry.mode == MacShellSidebarPresentationMode::split) {
        const double a = std::max(geometry.splitAllocation, 0.0);
        const double d = geometry.dividerWidth;
        p.sidebar = QRectF(B.x(), B.y(), std::max(a, geometry.sidebarHoldWidth), B.height());
        p.divider = QRectF(B.x() + a, B.y(), d, B.height());
        if (hasHandle) {
            const double hw = d > 0 ? handleWidth : 0;
            p.dividerHandle = QRectF(B.x() + a + d / 2 - hw / 2, B.y(), hw, B.height());
        }
        const double e = a + d;
        p.workspace = QRectF(B.x() + e, B.y(), std::max(B.width() - e, 0.0), B.height());
        return p;
    }
    p.workspace = B;
    p.divider = QRectF(B.x(), B.y(), 0, B.height());
    if (hasHandle)
        p.dividerHandle = QRectF(B.x(), B.y(), 0, B.height());
    const double t = std::min(std::max(overlayTopInset, 0.0), B.height());
    p.sidebar = QRectF(B.x(), B.y() + t, std::max(geometry.overlayRevealWidth, 0.0), B.height() - t);
    return p;
}

QSizeF MacShellColumnsLayout::sizeThatFits(std::optional<double> width, std::optional<double> height)
{
    return QSizeF(width.value_or(0), height.value_or(0));
}

} // namespace pacted
