#pragma once

// What connects the sidebar presentation to its window: the frame clock that
// advances the sidebar's animation once per display frame (only while it
// animates), the window observer that reports width, full screen and live
// resizing, and the window tabbing policy.

#include <QtCore/QAbstractAnimation>
#include <QtCore/QPointer>

#include <functional>

class QMenu;
class QWidget;

namespace pacted {

class Clock;
class MacShellSidebarPresentation;

// Runs on Qt's animation timer, which steps at the screen's refresh rate and
// only while some animation runs; under a manual animation driver, tests step
// it by hand. Starts when the presentation starts animating and stops on the
// first frame after the animation ends.
class MacShellFrameClock : public QAbstractAnimation
{
    Q_OBJECT
public:
    explicit MacShellFrameClock(MacShellSidebarPresentation *presentation, QObject *parent = nullptr);
    int duration() const override { return -1; }
    int frames() const { return m_frames; }

protected:
    void updateCurrentTime(int) override;

private:
    void synchronise();
    QPointer<MacShellSidebarPresentation> m_presentation;
    int m_frames = 0;
};

// Reports the width of the window's content (`content`) and its window's
// state to the presentation. Linux has no live-resize
// notification: a burst of resizes begins one, and a quiet period of
// `quietMs` after the last resize ends it.
class MacShellWindowObserver : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 quietMs = 250;
    MacShellWindowObserver(QWidget *content, MacShellSidebarPresentation *presentation, Clock &clock,
                           QObject *parent = nullptr);

    std::function<bool()> inspecting = [] { return false; };
    bool isLiveResizing() const { return m_live; }
    // Reports the current width, inspector and full-screen state.
    void synchronise();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resized();
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    QPointer<MacShellSidebarPresentation> m_presentation;
    Clock &m_clock;
    bool m_live = false;
    quint64 m_burst = 0;
};

// The application does not use window tabs. Linux window managers have no
// tab groups of an application's windows and Qt offers no tab commands, so
// applying the policy changes nothing here; it still removes any menu item
// whose action names a tab command, should one ever be added.
namespace MacWindowTabbingPolicy {
const QStringList &tabActions();
void apply(QWidget *window);
// Removes the tab items of a menu and its submenus; answers how many.
int removeTabItems(QMenu *menu);
} // namespace MacWindowTabbingPolicy

} // namespace pacted
