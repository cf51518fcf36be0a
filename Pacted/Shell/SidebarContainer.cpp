#include "Pacted/Shell/SidebarContainer.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace pacted {

void MacShellSidebarFocusHandoff::reclaimFocus(QWidget *container) const
{
    if (!container || !control || control->window() != container->window())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == container || container->isAncestorOf(focus)))
        control->setFocus(Qt::OtherFocusReason);
}

MacShellSidebarContainer::MacShellSidebarContainer(QWidget *content, MacShellSidebarFocusHandoff *handoff,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_handoff(handoff)
{
    setObjectName(QStringLiteral("mac.shell.sidebar.column"));
    m_content->setParent(this);
    setAttribute(Qt::WA_Hover);
    connect(qApp, &QApplication::focusChanged, this, [this] { onFocusChanged(); });
    layoutContent();
}

bool MacShellSidebarContainer::containsWidget(const QWidget *widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

void MacShellSidebarContainer::apply(const State &state)
{
    const bool closing = m_wasOpen && !state.isOpen;
    const bool collapsing = !m_collapsed && state.isCollapsed;
    if ((closing || collapsing) && m_handoff)
        m_handoff->reclaimFocus(this);
    m_wasOpen = state.isOpen;
    if (std::abs(state.contentWidth - m_contentWidth) > 0.001) {
        m_contentWidth = state.contentWidth;
        layoutContent();
    }
    m_collapsed = state.isCollapsed;
    // A collapsed column is hidden, takes no clicks and is out of the focus chain.
    setVisible(!state.isCollapsed);
}

void MacShellSidebarContainer::layoutContent()
{
    ++m_layouts;
    m_content->setGeometry(0, 0, int(std::lround(std::max(m_contentWidth, 0.0))), height());
}

void MacShellSidebarContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void MacShellSidebarContainer::enterEvent(QEnterEvent *)
{
    if (!m_pointerInside) {
        m_pointerInside = true;
        pointerChanged(true);
    }
}

void MacShellSidebarContainer::leaveEvent(QEvent *)
{
    if (m_pointerInside) {
        m_pointerInside = false;
        pointerChanged(false);
    }
}

void MacShellSidebarContainer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && cancel()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MacShellSidebarContainer::onFocusChanged()
{
    const bool inside = containsWidget(QApplication::focusWidget());
    if (inside == m_focusInside)
        return;
    m_focusInside = inside;
    focusChanged(inside);
}

} // namespace pacted
