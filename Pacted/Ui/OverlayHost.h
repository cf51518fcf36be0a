#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace pacted::ui {

// Overlays and popovers anchored to a rectangle of a host window: the
// overlay is a child of the window, placed beside the anchor on the chosen
// edge, kept inside the window and moved with it; Escape or a click outside
// closes it (closed() is emitted once).
class OverlayHost : public QObject
{
    Q_OBJECT
public:
    enum class Edge { above, below, leading, trailing };

    OverlayHost(QWidget *overlay, QWidget *anchor, Edge edge, int gap = 6);
    void show();
    void close();
    bool isOpen() const { return m_open; }
    // Where an overlay of `size` goes beside `anchor` within `bounds`.
    static QRect place(const QRect &anchor, const QSize &size, Edge edge, int gap, const QRect &bounds);

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reposition();
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_anchor;
    Edge m_edge;
    int m_gap;
    bool m_open = false;
};

} // namespace pacted::ui
