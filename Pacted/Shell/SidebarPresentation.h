#pragma once

// The one model that decides how the main window's sidebar is shown: open or
// not, how wide right now, in its own column (split) or floating over the
// workspace (overlay), and how it moves between those states over time. The
// shell's widgets read it and drive it; it draws nothing. Open state and
// width are stored per kind of sidebar content in the settings store.
//
// Time is seconds of a monotonic clock, read through `now`; the frame clock
// passes the same seconds to advanceAnimation().

#include "Pacted/Shell/ShellGeometry.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

namespace pacted {

class SettingsStore;

enum class MacShellSidebarContentMode { global, notes };
enum class MacShellSidebarPhase { hidden, opening, pinned, closing };
enum class MacShellSidebarOpenReason { control, command, reveal };

QString rawValue(MacShellSidebarContentMode mode);

// The notes navigation model, when the notes screen drives a hover preview of
// its sidebar. Held weakly by the presentation.
class MacShellSidebarNotesIntentRouting : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void pinRequest(MacShellSidebarOpenReason reason) = 0;
    virtual void unpinRequest() = 0;
    virtual void resetPreview() = 0;
    virtual void dismissPreview(int reason) = 0;
    virtual void pointerEnteredControl() = 0;
    virtual void pointerLeftControl() = 0;
    virtual void pointerEnteredSidebar() = 0;
    virtual void pointerLeftSidebar() = 0;
    virtual void sidebarFocusChanged(bool inside) = 0;
    bool pointerOverControl = false;
    bool pointerOverSidebar = false;
};

class MacShellSidebarPresentation : public QObject
{
    Q_OBJECT
public:
    using TimeSource = std::function<double()>;

    static QString openKey(MacShellSidebarContentMode mode);
    static QString widthKey(MacShellSidebarContentMode mode);
    static constexpr double openDuration = 0.22;
    static constexpr double closeDuration = 0.18;
    static constexpr double minimumDuration = 0.08;
    static constexpr double initialHeaderObstruction = 94;

    // `now` defaults to the process's monotonic seconds.
    explicit MacShellSidebarPresentation(SettingsStore &defaults, TimeSource now = {}, QObject *parent = nullptr);

    MacShellSidebarContentMode contentMode() const { return m_contentMode; }
    bool preferredOpen() const { return m_preferredOpen; }
    double preferredWidth() const { return m_preferredWidth; }
    MacShellSidebarPhase phase() const { return m_phase; }
    MacShellSidebarPresentationMode mode() const { return m_mode; }
    double presentedWidth() const { return m_presentedWidth; }
    bool isAnimating() const { return m_isAnimating; }
    bool isFullScreen() const { return m_isFullScreen; }
    double windowTopInset() const { return m_windowTopInset; }
    double headerObstructionHeight() const { return m_headerObstructionHeight; }
    bool isPreviewing() const { return m_isPreviewing; }
    double previewTargetWidth() const { return m_previewTargetWidth; }
    double promotionHoldWidth() const { return m_promotionHoldWidth; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool isDividerDragging() const { return m_isDividerDragging; }
    bool isLiveResizing() const { return m_isLiveResizing; }
    double lastWindowWidth() const { return m_lastWindowWidth; }
    bool lastInspecting() const { return m_lastInspecting; }
    double animationStart() const { return m_animationStart; }
    double animationDuration() const { return m_animationDuration; }
    double animationFrom() const { return m_animationFrom; }
    double animationTo() const { return m_animationTo; }

    bool isCommittedOpen() const;
    bool routesThroughNotesPreview() const;
    double now() const { return m_now(); }
    double maximumOpenWidth() const;

    MacShellSidebarNotesIntentRouting *notesIntentRouter() const { return m_router; }
    void setNotesIntentRouter(MacShellSidebarNotesIntentRouting *router) { m_router = router; }
    std::function<bool()> accessibilityFocusInsideSidebar = [] { return false; };

    // Toggle, open, close.
    void requestOpen(MacShellSidebarOpenReason reason);
    void requestClose();
    void toggle(MacShellSidebarOpenReason reason);
    void collapseOverlay();
    // Hover preview of the notes sidebar.
    void beginPreview(double duration);
    void promotePreview(MacShellSidebarOpenReason reason, double duration);
    // Width animation.
    void animateWidth(double target, double baseDuration, bool usesStandardDurations, bool keepsPromotionHold);
    bool advanceAnimation(double now);
    // Divider drag.
    void beginDividerDrag();
    void dragDivider(double width);
    void endDividerDrag();
    // Window reports.
    void updateWindow(double width, bool inspecting, bool isFullScreen);
    void beginLiveResize();
    void endLiveResize();
    void reevaluateMode();
    void updateWindowTopInset(double inset);
    void updateHeaderObstructionHeight(double height);
    // Preferences and content.
    void setPreferredOpen(bool open);
    void setPreferredWidth(double width);
    void setContentMode(MacShellSidebarContentMode mode);
    void setReduceMotion(bool on);

    MacShellSidebarEffectiveGeometry effectiveGeometry(bool inspecting, double windowWidth) const;

    // The easing of every width animation: cubic-bezier(0.32, 0.72, 0, 1).
    static double ease(double t);

signals:
    // Any observed property changed.
    void changed();
    void animatingChanged(bool animating);

private:
    bool storedOpen(MacShellSidebarContentMode mode) const;
    double storedWidth(MacShellSidebarContentMode mode) const;
    void advance() { advanceAnimation(m_now()); }
    void animateTo(double target) { animateWidth(target, 0, true, false); }
    void stopAnimation();
    void settlePreview();
    void phaseFor(double width, double threshold);
    template<typename T>
    void assign(T &field, const T &value);
    void setAnimating(bool on);

    SettingsStore &m_defaults;
    TimeSource m_now;
    QPointer<MacShellSidebarNotesIntentRouting> m_router;
    MacShellSidebarContentMode m_contentMode = MacShellSidebarContentMode::global;
    bool m_preferredOpen = true;
    double m_preferredWidth = 220;
    MacShellSidebarPhase m_phase = MacShellSidebarPhase::pinned;
    MacShellSidebarPresentationMode m_mode = MacShellSidebarPresentationMode::split;
    double m_presentedWidth = 0;
    bool m_isAnimating = false;
    bool m_isFullScreen = false;
    double m_windowTopInset = 0;
    double m_headerObstructionHeight = initialHeaderObstruction;
    bool m_isPreviewing = false;
    double m_previewTargetWidth = 0;
    double m_promotionHoldWidth = 0;
    bool m_reduceMotion = false;
    double m_animationStart = 0;
    double m_animationDuration = 0;
    double m_animationFrom = 0;
    double m_animationTo = 0;
    bool m_isDividerDragging = false;
    bool m_isLiveResizing = false;
    double m_lastWindowWidth = 1240;
    bool m_lastInspecting = false;
};

} // namespace pacted
