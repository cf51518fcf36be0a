#pragma once

// The small controls of the shell's chrome: the sidebar toggle, the three
// history buttons, the divider handle that resizes the sidebar, the painted
// divider line, the catcher of clicks outside an overlaid sidebar, and the
// edge shadow of an overlaid sidebar.
//
// The toggle and the history buttons never take keyboard focus from a click
// (Tab reaches them; Return, Space and keypad Enter act), act on the first
// click, and show hover, press and focus-ring faces.

#include "Pacted/DesignSystem/Motion.h"
#include "Pacted/Shell/ShellGeometry.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace pacted {

class MacShellSidebarPresentation;

// A 44 x 44 button face shared by the toggle and the history buttons.
class MacShellChromeButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 44;
    explicit MacShellChromeButton(QWidget *parent = nullptr);

    bool isActionEnabled() const { return m_enabled; }
    bool isHovering() const { return m_hovering; }
    bool isPressed() const { return m_pressed; }
    // The face's drawn scale: 0.97 while pressed (1 under reduce motion), on
    // the press spring.
    double faceScale() const { return m_scale.value(); }
    // The focus ring shows while focused in the active window.
    bool showsFocusRing() const;
    QSize sizeHint() const override { return QSize(side, side); }

signals:
    void activated();

protected:
    void setActionEnabled(bool enabled);
    virtual QString symbol() const = 0;
    virtual void perform() = 0;
    virtual void onHoverChanged(bool) {}

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setPressed(bool pressed);
    bool m_enabled = true;
    bool m_hovering = false;
    bool m_pressed = false;
    ds::AnimatedValue m_scale{1.0};
};

// The title-bar button that opens and closes the sidebar.
class MacShellSidebarControl : public MacShellChromeButton
{
    Q_OBJECT
public:
    explicit MacShellSidebarControl(MacShellSidebarPresentation *presentation, QWidget *parent = nullptr);

    // The sidebar is logically open; refreshes the spoken texts.
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    // The toggle: opens for `control` when not committed open, else closes.
    void toggle();

protected:
    QString symbol() const override;
    void perform() override { toggle(); }
    void onHoverChanged(bool hovering) override;

private:
    void refreshTexts();
    QPointer<MacShellSidebarPresentation> m_presentation;
    bool m_open = true;
};

enum class MacShellHistoryDirection { back, forward, home };

class MacShellHistoryButton : public MacShellChromeButton
{
    Q_OBJECT
public:
    struct Face {
        QString label, identifier, symbol, enabledTip, disabledTip;
    };
    static Face face(MacShellHistoryDirection direction);

    explicit MacShellHistoryButton(MacShellHistoryDirection direction, QWidget *parent = nullptr);
    MacShellHistoryDirection direction() const { return m_direction; }
    void setEnabledState(bool enabled);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    // What an accessibility press does: acts and succeeds only when enabled.
    bool accessibilityPress();

protected:
    QString symbol() const override { return face(m_direction).symbol; }
    void perform() override;

private:
    void refresh();
    MacShellHistoryDirection m_direction;
    std::function<void()> m_action;
};

// The invisible 7-px strip over the divider line that resizes the sidebar.
class MacShellSidebarDividerHandle : public QWidget
{
    Q_OBJECT
public:
    explicit MacShellSidebarDividerHandle(MacShellSidebarPresentation *presentation, QWidget *parent = nullptr);
    void apply(const MacShellSidebarEffectiveGeometry &geometry);
    bool isActive() const { return m_splitAllocation > 0.5; }
    double splitAllocation() const { return m_splitAllocation; }
    // The spoken value: the allocation rounded, halves away from zero.
    int accessibilityValue() const { return int(roundHalfAway(m_splitAllocation)); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<MacShellSidebarPresentation> m_presentation;
    double m_splitAllocation = 0;
    std::optional<std::pair<double, double>> m_dragStart; // window x, width
};

class MacShellSidebarPaintedDivider : public QWidget
{
    Q_OBJECT
public:
    explicit MacShellSidebarPaintedDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Lies over the workspace while a sidebar floats: a click closes the
// overlay and goes no further.
class MacShellOverlayOutsideClickCatcher : public QWidget
{
    Q_OBJECT
public:
    explicit MacShellOverlayOutsideClickCatcher(QWidget *parent = nullptr);
    std::function<void()> dismiss = [] {};

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// The hairline and soft shadow that hang 9 px outside an overlaid sidebar.
class MacShellOverlayEdge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 9;
    explicit MacShellOverlayEdge(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pacted
