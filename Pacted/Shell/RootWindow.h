#pragma once

// The signed-in content of the main window: the split view of sidebar,
// divider and workspace laid out from the sidebar's effective geometry, the
// toolbar row (sidebar toggle, Back, Forward, Home on notes), the toast host,
// and the window-wide keys. It owns the window's sidebar presentation.

#include "Pacted/Shell/ShellGeometry.h"
#include "Pacted/Shell/ShellKeys.h"
#include "Pacted/Shell/SidebarContainer.h"
#include "Pacted/Shell/WindowObservers.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace pacted {

class Clock;
class MacShellAppState;
class MacShellHistoryButton;
class MacShellOverlayEdge;
class MacShellOverlayOutsideClickCatcher;
class MacShellSidebarControl;
class MacShellSidebarDividerHandle;
class MacShellSidebarPaintedDivider;
class MacShellSidebarPresentation;
class MacStore;
class MacToastHost;
class SettingsStore;
class Sidebar;
class SurfaceDetail;

class MacShellSplitView : public QWidget
{
    Q_OBJECT
public:
    MacShellSplitView(MacShellAppState &appState, MacShellSidebarPresentation &presentation, QWidget *parent = nullptr);

    MacShellSidebarEffectiveGeometry geometryNow() const;
    bool isInspecting() const;
    Sidebar *sidebar() const { return m_sidebar; }
    SurfaceDetail *detail() const { return m_detail; }
    MacShellSidebarContainer *sidebarColumn() const { return m_container; }
    MacShellSidebarControl *toggle() const { return m_toggle; }
    MacShellSidebarDividerHandle *dividerHandle() const { return m_handle; }
    MacShellOverlayOutsideClickCatcher *outsideClickCatcher() const { return m_catcher; }
    // Escape, or a click outside the floating sidebar (reason 1).
    void dismissOverlay(int reason);
    // Lays the columns out for the presentation's current state.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refreshToolbar();

    MacShellAppState &m_appState;
    MacShellSidebarPresentation &m_presentation;
    MacShellSidebarFocusHandoff m_handoff;
    Sidebar *m_sidebar;
    MacShellSidebarContainer *m_container;
    MacShellSidebarPaintedDivider *m_divider;
    MacShellSidebarDividerHandle *m_handle;
    SurfaceDetail *m_detail;
    MacShellOverlayOutsideClickCatcher *m_catcher;
    MacShellOverlayEdge *m_edge;
    QWidget *m_toolbarRow;
    MacShellSidebarControl *m_toggle;
    MacShellHistoryButton *m_back;
    MacShellHistoryButton *m_forward;
    MacShellHistoryButton *m_home;
};

class RootWindow : public QWidget
{
    Q_OBJECT
public:
    // The toolbar row's origin in the content: the sidebar toggle's face
    // starts here, below the native title bar.
    static constexpr QPoint chromeOrigin{10, 9};

    RootWindow(MacStore &store, MacShellAppState &appState, SettingsStore &settings, Clock &clock,
               QWidget *parent = nullptr);
    ~RootWindow() override;

    static constexpr const char *captureTipKey = "mac.captureHotkeyTip.optionSpace.v1";
    static constexpr qint64 captureTipDelayMs = 1200;
    // The display text of the global Quick Capture shortcut, when one is set.
    std::function<std::optional<QString>()> captureShortcutText = [] { return std::optional<QString>(); };

    MacShellSidebarPresentation &presentation() const { return *m_presentation; }
    MacShellSplitView *splitView() const { return m_split; }
    MacToastHost *toastHost() const { return m_toasts; }
    MacShellFrameClock *frameClock() const { return m_frameClock; }
    MacShellWindowObserver *windowObserver() const { return m_observer; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void attachToWindow();
    void scheduleCaptureTip();

    MacShellAppState &m_appState;
    MacStore &m_store;
    SettingsStore &m_settings;
    Clock &m_clock;
    std::unique_ptr<MacShellSidebarPresentation> m_presentation;
    MacShellSplitView *m_split;
    MacToastHost *m_toasts;
    MacShellFrameClock *m_frameClock;
    QPointer<MacShellWindowObserver> m_observer;
    QPointer<MacShellKeyRouter> m_keys;
};

} // namespace pacted
