#include "Pacted/Shell/ShellControls.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Shell/SidebarPresentation.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

namespace pacted {

using ds::Token;

// ---------------------------------------------------------------- chrome button

MacShellChromeButton::MacShellChromeButton(QWidget *parent)
    : QWidget(parent)
{
    // Keyboard navigation reaches it; a click never takes focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    connect(&m_scale, &ds::AnimatedValue::valueChanged, this, [this] { QWidget::update(); });
}

bool MacShellChromeButton::showsFocusRing() const
{
    return hasFocus() && window() && window()->isActiveWindow();
}

void MacShellChromeButton::setActionEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!enabled)
        setPressed(false);
    QWidget::update();
}

void MacShellChromeButton::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    const double target = ds::Pressable::targetScale(pressed, ds::reduceMotion(), 0.97);
    if (ds::reduceMotion())
        m_scale.setImmediately(target);
    else
        m_scale.animateTo(target, ds::Springs::press);
    QWidget::update();
}

void MacShellChromeButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool contrast = ds::increaseContrast();
    // The face is 32 x 32 in the middle of the 44 x 44 hit area.
    const QRectF face = QRectF(rect()).adjusted(6, 6, -6, -6);
    if (m_pressed)
        p.setOpacity(0.92);
    const double scale = m_scale.value();
    if (scale != 1.0) {
        p.translate(face.center());
        p.scale(scale, scale);
        p.translate(-face.center());
    }
    QPainterPath shape;
    shape.addRoundedRect(face, 8, 8);
    const bool hot = m_hovering && m_enabled;
    if (hot) {
        p.fillPath(shape, ds::color(Token::hoverFill, this));
        if (contrast) {
            p.setPen(QPen(ds::color(Token::hairlineOverlay, this), 1));
            p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
    }
    QColor tint = ds::color(hot ? Token::ink : Token::textMuted, this);
    if (!m_enabled)
        tint.setAlphaF(tint.alphaF() * 0.4);
    const double icon = 15;
    ds::Symbols::paint(p, QRectF(face.center().x() - icon / 2, face.center().y() - icon / 2, icon, icon), symbol(),
                       tint, ds::Symbols::Weight::bold);
    if (showsFocusRing()) {
        const double w = contrast ? 2 : 1.5;
        p.setPen(QPen(ds::color(Token::ink, this, contrast ? 0.85 : 0.55), w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(w / 2, w / 2, -w / 2, -w / 2), 8, 8);
    }
}

void MacShellChromeButton::enterEvent(QEnterEvent *)
{
    if (!m_hovering) {
        m_hovering = true;
        QWidget::update();
    }
    onHoverChanged(true);
}

void MacShellChromeButton::leaveEvent(QEvent *)
{
    if (m_hovering) {
        m_hovering = false;
        QWidget::update();
    }
    onHoverChanged(false);
}

void MacShellChromeButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_enabled)
        setPressed(true);
}

void MacShellChromeButton::mouseMoveEvent(QMouseEvent *event)
{
    setPressed(m_enabled && (event->buttons() & Qt::LeftButton) && rect().contains(event->position().toPoint()));
}

void MacShellChromeButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    setPressed(false);
    if (inside && m_enabled) {
        perform();
        emit activated();
    }
}

void MacShellChromeButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Swallowed when disabled, never passed on.
        if (m_enabled) {
            perform();
            emit activated();
        }
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MacShellChromeButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    QWidget::update();
}

void MacShellChromeButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    QWidget::update();
}

void MacShellChromeButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        QWidget::update();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- sidebar toggle

MacShellSidebarControl::MacShellSidebarControl(MacShellSidebarPresentation *presentation, QWidget *parent)
    : MacShellChromeButton(parent)
    , m_presentation(presentation)
{
    setObjectName(QStringLiteral("mac.shell.sidebar.toggle"));
    refreshTexts();
}

QString MacShellSidebarControl::symbol() const { return ds::sym("sidebar.left"); }

void MacShellSidebarControl::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    refreshTexts();
}

void MacShellSidebarControl::refreshTexts()
{
    const QString label = m_open ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar");
    setAccessibleName(label);
    setProperty("accessibilityValue", m_open ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    // The shortcut is Ctrl+B here; the texts name it as the keyboard shows it.
    setToolTip(label + QStringLiteral(" · Ctrl+B"));
    setAccessibleDescription(label + QStringLiteral(" · Ctrl+B. While you are formatting text, Ctrl+B bolds instead."));
}

void MacShellSidebarControl::toggle()
{
    if (!m_presentation)
        return;
    if (!m_presentation->isCommittedOpen())
        m_presentation->requestOpen(MacShellSidebarOpenReason::control);
    else
        m_presentation->requestClose();
}

void MacShellSidebarControl::onHoverChanged(bool hovering)
{
    if (!m_presentation || !m_presentation->routesThroughNotesPreview())
        return;
    auto *router = m_presentation->notesIntentRouter();
    if (!router)
        return;
    router->pointerOverControl = hovering;
    if (hovering)
        router->pointerEnteredControl();
    else if (!router->pointerOverSidebar)
        router->pointerLeftControl();
}

// ---------------------------------------------------------------- history buttons

MacShellHistoryButton::Face MacShellHistoryButton::face(MacShellHistoryDirection direction)
{
    switch (direction) {
    case MacShellHistoryDirection::back:
        return {QStringLiteral("Back"), QStringLiteral("mac.shell.back"), ds::sym("chevron.left"),
                QStringLiteral("Back · Ctrl+["), QStringLiteral("Back")};
    case MacShellHistoryDirection::forward:
        return {QStringLiteral("Forward"), QStringLiteral("mac.shell.forward"), ds::sym("chevron.right"),
                QStringLiteral("Forward · Ctrl+]"), QStringLiteral("Forward")};
    case MacShellHistoryDirection::home:
        return {QStringLiteral("Back to Pacted"), QStringLiteral("mac.shell.home"), ds::sym("house"),
                QStringLiteral("Back to Pacted"), QStringLiteral("Back to Pacted")};
    }
    return {};
}

MacShellHistoryButton::MacShellHistoryButton(MacShellHistoryDirection direction, QWidget *parent)
    : MacShellChromeButton(parent)
    , m_direction(direction)
{
    const Face f = face(direction);
    setObjectName(f.identifier);
    setAccessibleName(f.label);
    setEnabledState(false);
    refresh();
}

void MacShellHistoryButton::setEnabledState(bool enabled)
{
    if (enabled == isActionEnabled() && !toolTip().isEmpty())
        return;
    setActionEnabled(enabled);
    refresh();
}

void MacShellHistoryButton::refresh()
{
    const Face f = face(m_direction);
    const QString tip = isActionEnabled() ? f.enabledTip : f.disabledTip;
    setToolTip(tip);
    setAccessibleDescription(tip);
    setProperty("accessibilityEnabled", isActionEnabled());
}

void MacShellHistoryButton::perform()
{
    if (isActionEnabled() && m_action)
        m_action();
}

bool MacShellHistoryButton::accessibilityPress()
{
    if (!isActionEnabled())
        return false;
    perform();
    return true;
}

// ---------------------------------------------------------------- divider handle

MacShellSidebarDividerHandle::MacShellSidebarDividerHandle(MacShellSidebarPresentation *presentation, QWidget *parent)
    : QWidget(parent)
    , m_presentation(presentation)
{
    setObjectName(QStringLiteral("mac.shell.sidebar.divider"));
    setAccessibleName(QStringLiteral("Sidebar divider"));
    setProperty("accessibilityRole", QStringLiteral("splitter"));
    setCursor(Qt::SplitHCursor);
    hide();
}

void MacShellSidebarDividerHandle::apply(const MacShellSidebarEffectiveGeometry &geometry)
{
    const double a = geometry.mode == MacShellSidebarPresentationMode::overlay ? 0 : geometry.splitAllocation;
    if (a == m_splitAllocation && isHidden() == !(m_splitAllocation > 0.5))
        return;
    m_splitAllocation = a;
    setVisible(isActive());
    setProperty("accessibilityValue", accessibilityValue());
}

void MacShellSidebarDividerHandle::mousePressEvent(QMouseEvent *event)
{
    if (!isActive() || !m_presentation || event->button() != Qt::LeftButton)
        return;
    m_presentation->beginDividerDrag();
    m_dragStart = std::make_pair(event->globalPosition().x(), m_splitAllocation);
}

void MacShellSidebarDividerHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart || !m_presentation)
        return;
    m_presentation->dragDivider(m_dragStart->second + (event->globalPosition().x() - m_dragStart->first));
}

void MacShellSidebarDividerHandle::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStart)
        return;
    m_dragStart.reset();
    if (m_presentation)
        m_presentation->endDividerDrag();
}

// ---------------------------------------------------------------- divider, catcher, edge

MacShellSidebarPaintedDivider::MacShellSidebarPaintedDivider(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MacShellSidebarPaintedDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(Token::separator, this));
}

MacShellOverlayOutsideClickCatcher::MacShellOverlayOutsideClickCatcher(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void MacShellOverlayOutsideClickCatcher::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    dismiss();
}

MacShellOverlayEdge::MacShellOverlayEdge(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedWidth(width);
}

void MacShellOverlayEdge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool dark = ds::appearanceOf(this) == ds::Appearance::Dark;
    QColor line = ds::color(Token::separator, this);
    line.setAlphaF(line.alphaF() * (ds::increaseContrast() ? 1.0 : 0.7));
    p.fillRect(QRectF(0, 0, 1, height()), line);
    const QColor shadow = dark ? QColor::fromRgbF(0, 0, 0, 0.3) : ds::color(Token::ink, this, 0.06);
    QColor clear = shadow;
    clear.setAlphaF(0);
    QLinearGradient g(1, 0, 9, 0);
    g.setColorAt(0, shadow);
    g.setColorAt(1, clear);
    p.fillRect(QRectF(1, 0, 8, height()), g);
}

} // namespace pacted
