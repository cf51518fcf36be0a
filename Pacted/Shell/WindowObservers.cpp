#include "Pacted/Shell/WindowObservers.h"

#include "Pacted/Shell/SidebarPresentation.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QWidget>

namespace pacted {

MacShellFrameClock::MacShellFrameClock(MacShellSidebarPresentation *presentation, QObject *parent)
    : QAbstractAnimation(parent)
    , m_presentation(presentation)
{
    connect(presentation, &MacShellSidebarPresentation::animatingChanged, this, [this] { synchronise(); });
    synchronise();
}

void MacShellFrameClock::synchronise()
{
    if (m_presentation && m_presentation->isAnimating()) {
        if (state() != Running)
            start();
    }
    // Stopping waits for the next frame: the frame handler drops the clock.
}

void MacShellFrameClock::updateCurrentTime(int)
{
    if (!m_presentation) {
        stop();
        return;
    }
    ++m_frames;
    m_presentation->advanceAnimation(m_presentation->now());
    if (!m_presentation->isAnimating())
        stop();
}

MacShellWindowObserver::MacShellWindowObserver(QWidget *content, MacShellSidebarPresentation *presentation,
                                               Clock &clock, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_window(content->window())
    , m_presentation(presentation)
    , m_clock(clock)
{
    content->installEventFilter(this);
    if (m_window != content)
        m_window->installEventFilter(this);
}

void MacShellWindowObserver::synchronise()
{
    if (!m_presentation || !m_content || !m_window)
        return;
    m_presentation->updateWindow(m_content->width(), inspecting(), m_window->isFullScreen());
}

bool MacShellWindowObserver::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        resized();
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            synchronise();
            break;
        case QEvent::WindowDeactivate:
            if (m_presentation) {
                auto *router = m_presentation->notesIntentRouter();
                if (m_presentation->isPreviewing() && router)
                    router->dismissPreview(2);
                else
                    m_presentation->collapseOverlay();
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MacShellWindowObserver::resized()
{
    if (!m_presentation || !m_content)
        return;
    if (!m_content->isVisible()) {
        synchronise();
        return;
    }
    if (!m_live) {
        m_live = true;
        m_presentation->beginLiveResize();
    }
    synchronise();
    const quint64 burst = ++m_burst;
    m_clock.schedule(quietMs, this, [this, burst] {
        if (burst != m_burst || !m_live)
            return;
        m_live = false;
        if (m_presentation)
            m_presentation->endLiveResize();
    });
}

namespace MacWindowTabbingPolicy {

const QStringList &tabActions()
{
    static const QStringList actions{QStringLiteral("toggleTabBar:"),       QStringLiteral("toggleTabOverview:"),
                                     QStringLiteral("newWindowForTab:"),    QStringLiteral("mergeAllWindows:"),
                                     QStringLiteral("moveTabToNewWindow:"), QStringLiteral("selectNextTab:"),
                                     QStringLiteral("selectPreviousTab:")};
    return actions;
}

int removeTabItems(QMenu *menu)
{
    if (!menu)
        return 0;
    int removed = 0;
    const auto actions = menu->actions();
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        QAction *action = *it;
        if (tabActions().contains(action->objectName())) {
            menu->removeAction(action);
            ++removed;
        } else if (action->menu()) {
            removed += removeTabItems(action->menu());
        }
    }
    return removed;
}

void apply(QWidget *window)
{
    if (!window)
        return;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *action : bar->actions())
            removeTabItems(action->menu());
}

} // namespace MacWindowTabbingPolicy

} // namespace pacted
