#include "Pacted/Ui/OverlayHost.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

namespace pacted::ui {

OverlayHost::OverlayHost(QWidget *overlay, QWidget *anchor, Edge edge, int gap)
    : QObject(overlay)
    , m_overlay(overlay)
    , m_anchor(anchor)
    , m_edge(edge)
    , m_gap(gap)
{
    if (anchor && anchor->window()) {
        overlay->setParent(anchor->window());
        anchor->window()->installEventFilter(this);
    }
    overlay->installEventFilter(this);
    overlay->hide();
}

QRect OverlayHost::place(const QRect &anchor, const QSize &size, Edge edge, int gap, const QRect &bounds)
{
    QPoint at;
    switch (edge) {
    case Edge::above: at = QPoint(anchor.center().x() - size.width() / 2, anchor.top() - gap - size.height()); break;
    case Edge::below: at = QPoint(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gap); break;
    case Edge::leading: at = QPoint(anchor.left() - gap - size.width(), anchor.center().y() - size.height() / 2); break;
    case Edge::trailing: at = QPoint(anchor.right() + 1 + gap, anchor.center().y() - size.height() / 2); break;
    }
    QRect r(at, size);
    if (r.right() > bounds.right())
        r.moveRight(bounds.right());
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.bottom() > bounds.bottom())
        r.moveBottom(bounds.bottom());
    if (r.top() < bounds.top())
        r.moveTop(bounds.top());
    return r;
}

void OverlayHost::reposition()
{
    if (!m_overlay || !m_anchor || !m_anchor->window())
        return;
    QWidget *window = m_anchor->window();
    const QRect anchor(m_anchor->mapTo(window, QPoint(0, 0)), m_anchor->size());
    m_overlay->adjustSize();
    m_overlay->setGeometry(place(anchor, m_overlay->size(), m_edge, m_gap, window->rect()));
}

void OverlayHost::show()
{
    if (!m_overlay)
        return;
    reposition();
    m_overlay->show();
    m_overlay->raise();
    m_open = true;
}

void OverlayHost::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_overlay)
        m_overlay->hide();
    emit closed();
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_open)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        if (watched != m_overlay)
            reposition();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched != m_overlay && m_overlay
            && !m_overlay->geometry().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            close();
        break;
    default:
        break;
    }
    return false;
}

} // namespace pacted::ui
