#pragma once

// Hosts the sidebar's content at a width of its own, clipped to whatever the
// columns grant, so the content keeps its width while the column animates.
// Reports pointer and keyboard focus entering and leaving, answers Escape, and
// when the sidebar closes or collapses while it holds keyboard focus, hands
// that focus to the window's sidebar toggle.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace pacted {

// Shared by the container and the toggle of one window.
struct MacShellSidebarFocusHandoff {
    QPointer<QWidget> control;
    // Moves focus to the control when it is held inside `container`.
    void reclaimFocus(QWidget *container) const;
};

class MacShellSidebarContainer : public QWidget
{
    Q_OBJECT
public:
    MacShellSidebarContainer(QWidget *content, MacShellSidebarFocusHandoff *handoff, QWidget *parent = nullptr);

    struct State {
        bool isOpen = true;
        double contentWidth = 220;
        bool isCollapsed = false;
    };
    // Applies the state; a close or collapse hands focus off first.
    void apply(const State &state);

    std::function<bool()> cancel = [] { return false; };
    std::function<void(bool)> pointerChanged = [](bool) {};
    std::function<void(bool)> focusChanged = [](bool) {};

    QWidget *content() const { return m_content; }
    double contentWidth() const { return m_contentWidth; }
    bool isPointerInside() const { return m_pointerInside; }
    bool isFocusInside() const { return m_focusInside; }
    bool isCollapsed() const { return m_collapsed; }
    // Whether a widget (a responder) is the container or inside it.
    bool containsWidget(const QWidget *widget) const;
    // Relayouts triggered by width changes (tests).
    int contentLayouts() const { return m_layouts; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutContent();
    void onFocusChanged();

    QWidget *m_content;
    MacShellSidebarFocusHandoff *m_handoff;
    double m_contentWidth = 220;
    bool m_wasOpen = true;
    bool m_collapsed = false;
    bool m_pointerInside = false;
    bool m_focusInside = false;
    int m_layouts = 0;
};

} // namespace pacted
