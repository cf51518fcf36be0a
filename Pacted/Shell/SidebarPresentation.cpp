#include "Pacted/Shell/SidebarPresentation.h"

#include "PactedKit/Support/Settings.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

double monotonicSeconds()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

QString rawValue(MacShellSidebarContentMode mode)
{
    return mode == MacShellSidebarContentMode::notes ? QStringLiteral("notes") : QStringLiteral("global");
}

QString MacShellSidebarPresentation::openKey(MacShellSidebarContentMode mode)
{
    return mode == MacShellSidebarContentMode::notes ? QStringLiteral("pacted.mac.shell.sidebar.notes.pinned")
                                                     : QStringLiteral("pacted.mac.shell.sidebar.global.open");
}

QString MacShellSidebarPresentation::widthKey(MacShellSidebarContentMode mode)
{
    return mode == MacShellSidebarContentMode::notes ? QStringLiteral("pacted.mac.shell.sidebar.notes.width")
                                                     : QStringLiteral("pacted.mac.shell.sidebar.global.width");
}

MacShellSidebarPresentation::MacShellSidebarPresentation(SettingsStore &defaults, TimeSource now, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_now(now ? std::move(now) : TimeSource(monotonicSeconds))
{
    m_preferredOpen = storedOpen(m_contentMode);
    m_preferredWidth = storedWidth(m_contentMode);
    m_phase = m_preferredOpen ? MacShellSidebarPhase::pinned : MacShellSidebarPhase::hidden;
    m_presentedWidth = m_preferredOpen ? m_preferredWidth : 0;
}

template<typename T>
void MacShellSidebarPresentation::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void MacShellSidebarPresentation::setAnimating(bool on)
{
    if (m_isAnimating == on)
        return;
    m_isAnimating = on;
    emit changed();
    emit animatingChanged(on);
}

bool MacShellSidebarPresentation::storedOpen(MacShellSidebarContentMode mode) const
{
    const QString key = openKey(mode);
    if (!m_defaults.contains(key))
        return true;
    return m_defaults.boolValue(key).value_or(false);
}

double MacShellSidebarPresentation::storedWidth(MacShellSidebarContentMode mode) const
{
    const QString key = widthKey(mode);
    if (!m_defaults.contains(key))
        return sidebarMinimumWidth;
    double w = m_defaults.doubleValue(key).value_or(0);
    if (!std::isfinite(w))
        w = 0;
    return std::clamp(w, sidebarMinimumWidth, sidebarMaximumWidth);
}

bool MacShellSidebarPresentation::isCommittedOpen() const
{
    return (m_phase == MacShellSidebarPhase::opening || m_phase == MacShellSidebarPhase::pinned) && !m_isPreviewing;
}

bool MacShellSidebarPresentation::routesThroughNotesPreview() const
{
    return m_contentMode == MacShellSidebarContentMode::notes && m_router
           && (m_mode == MacShellSidebarPresentationMode::split || m_isPreviewing);
}

double MacShellSidebarPresentation::maximumOpenWidth() const
{
    return pacted::maximumOpenWidth(m_lastInspecting, m_lastWindowWidth);
}

void MacShellSidebarPresentation::requestOpen(MacShellSidebarOpenReason reason)
{
    if (routesThroughNotesPreview() && !isCommittedOpen() && m_router) {
        m_router->pinRequest(reason);
        return;
    }
    advance();
    if (reason != MacShellSidebarOpenReason::reveal)
        setPreferredOpen(true);
    animateTo(m_preferredWidth);
}

void MacShellSidebarPresentation::requestClose()
{
    if (routesThroughNotesPreview() && isCommittedOpen() && m_router) {
        m_router->unpinRequest();
        return;
    }
    advance();
    setPreferredOpen(false);
    animateTo(0);
}

void MacShellSidebarPresentation::toggle(MacShellSidebarOpenReason reason)
{
    if (isCommittedOpen())
        requestClose();
    else
        requestOpen(reason);
}

void MacShellSidebarPresentation::collapseOverlay()
{
    if (m_mode != MacShellSidebarPresentationMode::overlay || m_phase == MacShellSidebarPhase::hidden)
        return;
    advance();
    animateTo(0);
}

void MacShellSidebarPresentation::beginPreview(double duration)
{
    if (m_contentMode != MacShellSidebarContentMode::notes || isCommittedOpen())
        return;
    advance();
    if (!m_isPreviewing) {
        assign(m_isPreviewing, true);
        const double target = std::min({maximumOpenWidth(), std::max(sidebarMinimumWidth, m_preferredWidth),
                                        std::max(sidebarMinimumWidth, 0.4 * m_lastWindowWidth)});
        assign(m_previewTargetWidth, target);
    }
    animateWidth(m_previewTargetWidth, duration, false, false);
}

void MacShellSidebarPresentation::promotePreview(MacShellSidebarOpenReason reason, double duration)
{
    const bool wasPreviewing = m_isPreviewing;
    advance();
    const bool persists = reason != MacShellSidebarOpenReason::reveal;
    if (!wasPreviewing) {
        if (persists)
            setPreferredOpen(true);
        animateTo(m_preferredWidth);
        return;
    }
    const double hold = m_previewTargetWidth;
    assign(m_isPreviewing, false);
    if (persists)
        setPreferredOpen(true);
    if (hold < std::min(maximumOpenWidth(), m_preferredWidth) - 0.5) {
        if (persists)
            setPreferredWidth(hold);
        else
            assign(m_preferredWidth, hold);
    }
    assign(m_presentedWidth, 0.0);
    stopAnimation();
    assign(m_promotionHoldWidth, hold);
    animateWidth(m_preferredWidth, duration, false, true);
}

void MacShellSidebarPresentation::stopAnimation() { setAnimating(false); }

void MacShellSidebarPresentation::settlePreview()
{
    if (m_isPreviewing && m_presentedWidth <= 0.5) {
        assign(m_isPreviewing, false);
        assign(m_previewTargetWidth, 0.0);
    }
    assign(m_promotionHoldWidth, 0.0);
}

void MacShellSidebarPresentation::phaseFor(double width, double threshold)
{
    assign(m_phase, width > threshold ? MacShellSidebarPhase::pinned : MacShellSidebarPhase::hidden);
}

void MacShellSidebarPresentation::animateWidth(double target, double baseDuration, bool usesStandardDurations,
                                               bool keepsPromotionHold)
{
    if (!keepsPromotionHold)
        assign(m_promotionHoldWidth, 0.0);
    target = std::clamp(target, 0.0, sidebarMaximumWidth);
    if (m_reduceMotion || std::abs(target - m_presentedWidth) < 0.001) {
        assign(m_presentedWidth, target);
        stopAnimation();
        phaseFor(target, 0);
        settlePreview();
        return;
    }
    const double distance = std::abs(target - m_presentedWidth);
    const double reference = std::max(m_isPreviewing ? m_previewTargetWidth : m_preferredWidth, 1.0);
    const bool opening = target > m_presentedWidth;
    const double base = usesStandardDurations ? (opening ? openDuration : closeDuration) : baseDuration;
    assign(m_animationFrom, m_presentedWidth);
    assign(m_animationTo, target);
    assign(m_animationStart, m_now());
    assign(m_animationDuration, std::max(distance / reference * base, minimumDuration));
    assign(m_phase, opening ? MacShellSidebarPhase::opening : MacShellSidebarPhase::closing);
    setAnimating(true);
}

bool MacShellSidebarPresentation::advanceAnimation(double now)
{
    if (!m_isAnimating)
        return false;
    double progress = 1;
    if (m_animationDuration > 0)
        progress = std::clamp((now - m_animationStart) / m_animationDuration, 0.0, 1.0);
    if (progress >= 1) {
        assign(m_presentedWidth, m_animationTo);
        stopAnimation();
        phaseFor(m_animationTo, 0);
        settlePreview();
        return false;
    }
    assign(m_presentedWidth, m_animationFrom + (m_animationTo - m_animationFrom) * ease(progress));
    return true;
}

double MacShellSidebarPresentation::ease(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    constexpr double x1 = 0.32, y1 = 0.72, x2 = 0, y2 = 1;
    const auto bez = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    const auto slope = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    std::optional<double> solved;
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = slope(s, x1, x2);
        if (std::abs(dx) < 0.000001)
            break;
        const double x = bez(s, x1, x2);
        if (std::abs(x - t) < 0.0000001) {
            solved = s;
            break;
        }
        s = std::clamp(s - (x - t) / dx, 0.0, 1.0);
    }
    if (!solved) {
        double lo = 0, hi = 1;
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            if (t < bez(mid, x1, x2))
                hi = mid;
            else
                lo = mid;
        }
        solved = (lo + hi) / 2;
    }
    return bez(*solved, y1, y2);
}

void MacShellSidebarPresentation::beginDividerDrag()
{
    advance();
    assign(m_isDividerDragging, true);
    stopAnimation();
    phaseFor(m_presentedWidth, 0);
}

void MacShellSidebarPresentation::dragDivider(double width)
{
    if (!m_isDividerDragging)
        return;
    assign(m_presentedWidth, std::min(std::max(width, sidebarMinimumWidth), maximumOpenWidth()));
}

void MacShellSidebarPresentation::endDividerDrag()
{
    if (!m_isDividerDragging)
        return;
    assign(m_isDividerDragging, false);
    setPreferredWidth(m_presentedWidth);
    if (m_presentedWidth > 0.5)
        setPreferredOpen(true);
    phaseFor(m_presentedWidth, 0.5);
}

void MacShellSidebarPresentation::updateWindow(double width, bool inspecting, bool isFullScreen)
{
    assign(m_lastWindowWidth, width);
    assign(m_lastInspecting, inspecting);
    assign(m_isFullScreen, isFullScreen);
    if (!m_isLiveResizing)
        reevaluateMode();
}

void MacShellSidebarPresentation::beginLiveResize()
{
    assign(m_isLiveResizing, true);
    advance();
    if (m_isAnimating) {
        stopAnimation();
        phaseFor(m_presentedWidth, 0.5);
    }
}

void MacShellSidebarPresentation::endLiveResize()
{
    assign(m_isLiveResizing, false);
    reevaluateMode();
}

void MacShellSidebarPresentation::reevaluateMode()
{
    const auto next = nextPresentationMode(m_mode, m_lastWindowWidth, m_lastInspecting,
                                           MacShellColumnWidths::thinDividerThickness);
    if (next == m_mode)
        return;
    assign(m_mode, next);
    if (m_preferredOpen)
        animateTo(m_preferredWidth);
}

void MacShellSidebarPresentation::updateWindowTopInset(double inset)
{
    inset = std::max(inset, 0.0);
    if (std::abs(inset - m_windowTopInset) > 0.25)
        assign(m_windowTopInset, inset);
}

void MacShellSidebarPresentation::updateHeaderObstructionHeight(double height)
{
    height = std::max(height, 0.0);
    if (std::abs(height - m_headerObstructionHeight) > 0.25)
        assign(m_headerObstructionHeight, height);
}

void MacShellSidebarPresentation::setPreferredOpen(bool open)
{
    if (open == m_preferredOpen)
        return;
    assign(m_preferredOpen, open);
    m_defaults.set(openKey(m_contentMode), open);
}

void MacShellSidebarPresentation::setPreferredWidth(double width)
{
    const double clamped = std::clamp(width, sidebarMinimumWidth, sidebarMaximumWidth);
    if (std::abs(clamped - m_preferredWidth) <= 0.001)
        return;
    assign(m_preferredWidth, clamped);
    m_defaults.set(widthKey(m_contentMode), clamped);
}

void MacShellSidebarPresentation::setContentMode(MacShellSidebarContentMode mode)
{
    if (mode == m_contentMode)
        return;
    const auto old = m_contentMode;
    assign(m_contentMode, mode);
    advance();
    stopAnimation();
    assign(m_isPreviewing, false);
    assign(m_previewTargetWidth, 0.0);
    assign(m_promotionHoldWidth, 0.0);
    assign(m_preferredOpen, storedOpen(mode));
    assign(m_preferredWidth, storedWidth(mode));
    if (!m_preferredOpen || m_mode == MacShellSidebarPresentationMode::overlay) {
        assign(m_presentedWidth, 0.0);
        assign(m_phase, MacShellSidebarPhase::hidden);
    } else {
        assign(m_presentedWidth, m_preferredWidth);
        assign(m_phase, MacShellSidebarPhase::pinned);
    }
    if ((old == MacShellSidebarContentMode::notes || mode == MacShellSidebarContentMode::notes) && m_router) {
        m_router->pointerOverControl = false;
        m_router->pointerOverSidebar = false;
        m_router->resetPreview();
    }
}

void MacShellSidebarPresentation::setReduceMotion(bool on) { assign(m_reduceMotion, on); }

MacShellSidebarEffectiveGeometry MacShellSidebarPresentation::effectiveGeometry(bool inspecting, double windowWidth) const
{
    MacShellSidebarGeometryInputs in;
    in.presentedWidth = m_presentedWidth;
    in.preferredWidth = m_preferredWidth;
    in.isPreviewing = m_isPreviewing;
    in.previewTargetWidth = m_previewTargetWidth;
    in.mode = m_mode;
    in.promotionHoldWidth = m_promotionHoldWidth;
    return pacted::effectiveGeometry(in, inspecting, windowWidth);
}

} // namespace pacted
