#include "Pacted/Shell/RootWindow.h"

#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Shell/ShellControls.h"
#include "Pacted/Shell/ShellKeys.h"
#include "Pacted/Shell/Sidebar.h"
#include "Pacted/Shell/SidebarPresentation.h"
#include "Pacted/Shell/SurfaceDetail.h"
#include "Pacted/Shell/ToastHost.h"
#include "Pacted/Shell/WindowObservers.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/Settings.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>

#include <cmath>

namespace pacted {

namespace {

QRect snapped(const QRectF &r)
{
    return QRect(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                 QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom())) - 1));
}

} // namespace

MacShellSplitView::MacShellSplitView(MacShellAppState &appState, MacShellSidebarPresentation &presentation,
                                     QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_presentation(presentation)
{
    setObjectName(QStringLiteral("mac.shell.split"));
    // Stacking: workspace, catcher, divider, sidebar, handle, toolbar row.
    m_detail = new SurfaceDetail(appState, &presentation, this);
    m_catcher = new MacShellOverlayOutsideClickCatcher(this);
    m_catcher->setObjectName(QStringLiteral("mac.shell.overlay.catcher"));
    m_catcher->dismiss = [this] { dismissOverlay(1); };
    m_divider = new MacShellSidebarPaintedDivider(this);
    m_sidebar = new Sidebar(appState);
    m_sidebar->destinationActivated = [this] { m_presentation.collapseOverlay(); };
    m_container = new MacShellSidebarContainer(m_sidebar, &m_handoff, this);
    m_container->cancel = [this] {
        if (m_presentation.isPreviewing()
            || (m_presentation.mode() == MacShellSidebarPresentationMode::overlay && m_presentation.isCommittedOpen())) {
            dismissOverlay(0);
            return true;
        }
        return false;
    };
    m_container->pointerChanged = [this](bool inside) {
        auto *router = m_presentation.notesIntentRouter();
        if (!router || !m_presentation.routesThroughNotesPreview())
            return;
        router->pointerOverSidebar = inside;
        if (inside)
            router->pointerEnteredSidebar();
        else if (!router->pointerOverControl)
            router->pointerLeftSidebar();
    };
    m_container->focusChanged = [this](bool inside) {
        auto *router = m_presentation.notesIntentRouter();
        if (router && m_presentation.routesThroughNotesPreview())
            router->sidebarFocusChanged(inside);
    };
    m_presentation.accessibilityFocusInsideSidebar = [c = QPointer<MacShellSidebarContainer>(m_container)] {
        return c && c->isFocusInside();
    };
    m_edge = new MacShellOverlayEdge(this);
    m_handle = new MacShellSidebarDividerHandle(&presentation, this);

    m_toolbarRow = new QWidget(this);
    m_toolbarRow->setObjectName(QStringLiteral("mac.shell.toolbar.row"));
    auto *row = new QHBoxLayout(m_toolbarRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_toggle = new MacShellSidebarControl(&presentation, m_toolbarRow);
    m_handoff.control = m_toggle;
    m_back = new MacShellHistoryButton(MacShellHistoryDirection::back, m_toolbarRow);
    m_back->setAction([this] { m_appState.navigateBack(); });
    m_forward = new MacShellHistoryButton(MacShellHistoryDirection::forward, m_toolbarRow);
    m_forward->setAction([this] { m_appState.navigateForward(); });
    m_home = new MacShellHistoryButton(MacShellHistoryDirection::home, m_toolbarRow);
    m_home->setAction([this] { m_appState.navigateHome(); });
    // The 44-point buttons overlap by their 6-point margins: 20 and 12 apart.
    row->addWidget(m_toggle);
    row->addSpacing(20 - 12);
    row->addWidget(m_back);
    row->addSpacing(12 - 12);
    row->addWidget(m_forward);
    row->addSpacing(20 - 12);
    row->addWidget(m_home);
    m_toolbarRow->adjustSize();

    connect(&presentation, &MacShellSidebarPresentation::changed, this, [this] { relayout(); });
    connect(&appState, &MacShellAppState::changed, this, [this] {
        refreshToolbar();
        relayout();
    });
    refreshToolbar();
    relayout();
}

bool MacShellSplitView::isInspecting() const { return m_appState.openTaskID().has_value(); }

MacShellSidebarEffectiveGeometry MacShellSplitView::geometryNow() const
{
    return m_presentation.effectiveGeometry(isInspecting(), width());
}

void MacShellSplitView::refreshToolbar()
{
    m_back->setEnabledState(m_appState.canNavigateBack());
    m_forward->setEnabledState(m_appState.canNavigateForward());
    m_home->setEnabledState(true);
    m_home->setVisible(m_appState.surface() == MacSurface::notes);
    m_toolbarRow->adjustSize();
}

void MacShellSplitView::dismissOverlay(int reason)
{
    auto *router = m_presentation.notesIntentRouter();
    if (m_presentation.isPreviewing() && router) {
        router->dismissPreview(reason);
        return;
    }
    m_presentation.collapseOverlay();
}

void MacShellSplitView::relayout()
{
    const auto g = geometryNow();
    const bool overlay = g.mode == MacShellSidebarPresentationMode::overlay;
    const double visible = overlay ? g.overlayRevealWidth : std::max(g.splitAllocation, g.sidebarHoldWidth);
    const bool collapsed = visible <= 0.5;
    const bool overlayShown = overlay && (m_presentation.isCommittedOpen() || m_presentation.isPreviewing());

    MacShellColumnsLayout layout{g, m_presentation.headerObstructionHeight()};
    const auto placement = layout.place(QRectF(rect()));
    m_detail->setGeometry(snapped(*placement.workspace));
    m_divider->setGeometry(snapped(*placement.divider));
    m_divider->setVisible(placement.divider->width() > 0);
    m_handle->setGeometry(snapped(*placement.dividerHandle));
    m_handle->apply(g);
    m_container->setGeometry(snapped(*placement.sidebar));
    m_sidebar->setHeaderTopOffset(overlay ? layout.overlayTopInset : 0);
    MacShellSidebarContainer::State state;
    state.isOpen = m_presentation.isCommittedOpen();
    state.isCollapsed = collapsed;
    state.contentWidth = m_presentation.isDividerDragging() ? visible : std::max(visible, g.targetOpenWidth);
    m_container->apply(state);
    m_toggle->setOpen(m_presentation.isCommittedOpen());

    m_catcher->setVisible(overlayShown);
    m_catcher->setGeometry(m_detail->geometry());
    m_edge->setVisible(overlay && g.overlayRevealWidth > 0.5);
    m_edge->setGeometry(m_container->geometry().right() + 1, m_container->y(), MacShellOverlayEdge::width,
                        m_container->height());

    m_catcher->raise();
    m_divider->raise();
    m_container->raise();
    m_edge->raise();
    m_handle->raise();
    m_toolbarRow->move(RootWindow::chromeOrigin - QPoint(6, 6));
    m_toolbarRow->raise();
}

void MacShellSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MacShellSplitView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape
        && (m_presentation.isPreviewing()
            || (m_presentation.mode() == MacShellSidebarPresentationMode::overlay
                && m_presentation.phase() != MacShellSidebarPhase::hidden))) {
        dismissOverlay(0);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- root window

RootWindow::RootWindow(MacStore &store, MacShellAppState &appState, SettingsStore &settings, Clock &clock,
                       QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_store(store)
    , m_settings(settings)
    , m_clock(clock)
    , m_presentation(std::make_unique<MacShellSidebarPresentation>(
          settings, [&clock] { return double(clock.monotonic()) / 1000.0; }))
{
    setObjectName(QStringLiteral("mac.shell"));
    m_presentation->setReduceMotion(ds::reduceMotion());
    m_split = new MacShellSplitView(appState, *m_presentation, this);
    m_toasts = new MacToastHost(store, clock, this);
    m_frameClock = new MacShellFrameClock(m_presentation.get(), this);
    // The notes surface lists its own sidebar content, with its own open
    // state and width; the other surfaces share the global one.
    const auto followContent = [this] {
        m_presentation->setContentMode(m_appState.surface() == MacSurface::notes ? MacShellSidebarContentMode::notes
                                                                                 : MacShellSidebarContentMode::global);
    };
    followContent();
    // The selected surface changing closes a floating sidebar.
    connect(&appState, &MacShellAppState::changed, this, [this, followContent, last = appState.surface()]() mutable {
        followContent();
        if (m_appState.surface() != last) {
            last = m_appState.surface();
            m_presentation->collapseOverlay();
        }
    });
}

RootWindow::~RootWindow()
{
    delete m_split;
    delete m_toasts;
}

void RootWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_split->setGeometry(rect());
    if (!m_observer)
        m_presentation->updateWindow(width(), m_split->isInspecting(), false);
}

void RootWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attachToWindow();
}

void RootWindow::attachToWindow()
{
    QWidget *top = window();
    if (m_observer || !top)
        return;
    scheduleCaptureTip();
    m_observer = new MacShellWindowObserver(this, m_presentation.get(), m_clock, this);
    m_observer->inspecting = [this] { return m_split->isInspecting(); };
    m_observer->synchronise();
    m_keys = new MacShellKeyRouter(top, this);
    m_keys->toggleSidebar = [this] { m_presentation->toggle(MacShellSidebarOpenReason::command); };
    m_keys->goBack = [this] {
        if (m_appState.canNavigateBack())
            m_appState.navigateBack();
    };
    m_keys->goForward = [this] {
        if (m_appState.canNavigateForward())
            m_appState.navigateForward();
    };
    MacWindowTabbingPolicy::apply(top);
    // The sidebar toggle is where keyboard focus starts.
    if (!top->focusWidget())
        m_split->toggle()->setFocus(Qt::OtherFocusReason);
}

// Once per installation, a little after the first window shows: a tip about
// the global capture shortcut. The key is written first, so a tip lost to a
// quit is not shown again.
void RootWindow::scheduleCaptureTip()
{
    const QString key = QString::fromLatin1(captureTipKey);
    if (m_settings.boolValue(key).value_or(false))
        return;
    m_settings.set(key, true);
    QPointer<MacStore> store(&m_store);
    auto shortcut = captureShortcutText;
    m_clock.schedule(captureTipDelayMs, &m_store, [store, shortcut] {
        if (!store)
            return;
        const auto text = shortcut();
        const QString message = text ? QStringLiteral("Tip · press ") + *text + QStringLiteral(" anywhere to capture.")
                                     : QStringLiteral("Tip · set your global Quick Capture shortcut in Settings.");
        store->showToast(message, MacStore::ToastKind::confirm, 4);
    });
}

} // namespace pacted
