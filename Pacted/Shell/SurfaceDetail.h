#pragma once

// The workspace column: for every surface but Today a header lane with the
// toolbar bar (the surface's title and context) on the shell's header line,
// then the surface's own view. Also the header lane's grounds and the scroll
// rule, the surface title and the module-off explainer.

#include "Pacted/AppState/MacNavigation.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QVBoxLayout;

namespace pacted {

class MacShellAppState;
class MacShellSidebarPresentation;

enum class MacShellColumnGround { paper, document };
// `document` is the document surface composited over the canvas.
QColor groundColor(MacShellColumnGround ground, const QWidget *widget);

// The header line: titles sit on a baseline 78 below the top of the header
// band, which ends at 94.
inline constexpr double headerBaseline = 78;
inline constexpr double headerBottom = 94;

// The surface names of the toolbar title.
QString surfaceTitle(MacSurface surface);
// The sidebar identifier of a surface with "sidebar" turned into "surface".
QString surfaceAccessibilityID(MacSurface surface);

struct MacShellColumnIdentity {
    QString title;
    std::optional<QString> context;
    double titleSize = 22;
    bool wrapsTitle = false;
    friend bool operator==(const MacShellColumnIdentity &, const MacShellColumnIdentity &) = default;
};

// The title and, when it fits whole, the context of the current surface.
class MacShellSurfaceTitle : public QWidget
{
    Q_OBJECT
public:
    explicit MacShellSurfaceTitle(QWidget *parent = nullptr);
    void set(MacSurface surface, const std::optional<QString> &context,
             const std::optional<MacShellColumnIdentity> &identity = std::nullopt);
    QString title() const { return m_title; }
    std::optional<QString> context() const { return m_context; }
    // Whether the context fits the width now and is drawn.
    bool showsContext() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont contextFont() const;
    MacSurface m_surface = MacSurface::today;
    QString m_title;
    std::optional<QString> m_context;
    double m_titleSize = 22;
};

// The toolbar bar of the workspace: 94 tall, the title on the header line,
// 16 leading and 32 trailing.
class MacNavigableShellToolbarBar : public QWidget
{
    Q_OBJECT
public:
    explicit MacNavigableShellToolbarBar(QWidget *parent = nullptr);
    MacShellSurfaceTitle *title() const { return m_title; }
    // The context a surface publishes: none for Today and Tasks.
    static std::optional<QString> contextFor(MacSurface surface, const std::optional<QString> &published);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    MacShellSurfaceTitle *m_title;
    QWidget *m_marker;
};

// Paints the ground of a column band, and a one-pixel rule under the band
// while the column under it is scrolled from its top.
class MacShellHeaderLane : public QWidget
{
    Q_OBJECT
public:
    explicit MacShellHeaderLane(MacShellColumnGround ground, QWidget *parent = nullptr);
    void setGround(MacShellColumnGround ground);
    void setScrolled(bool scrolled);
    bool isScrolled() const { return m_scrolled; }
    // Shows the rule while `area` (taller than 120) is scrolled from its top.
    void follow(QAbstractScrollArea *area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MacShellColumnGround m_ground;
    bool m_scrolled = false;
};

// Whether the header lane carries the sync status: not on Today or Notes, and
// not while the sidebar (which shows it) stands open as a split column.
bool laneShowsSyncStatus(MacSurface surface, const MacShellSidebarPresentation *presentation);

class SurfaceDetail : public QWidget
{
    Q_OBJECT
public:
    SurfaceDetail(MacShellAppState &appState, MacShellSidebarPresentation *presentation, QWidget *parent = nullptr);

    MacSurface surface() const { return m_surface; }
    MacShellHeaderLane *lane() const { return m_lane; }
    MacNavigableShellToolbarBar *toolbar() const { return m_toolbar; }
    // Where the sync status host goes in the lane; shown by laneShowsSyncStatus().
    QWidget *syncSlot() const { return m_syncSlot; }
    // Surfaces built elsewhere register their view here; a surface without
    // one shows its column's ground only.
    using SurfaceFactory = std::function<QWidget *(MacSurface)>;
    void setSurfaceFactory(SurfaceFactory factory);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void showSurface(MacSurface surface);

    MacShellAppState &m_appState;
    QPointer<MacShellSidebarPresentation> m_presentation;
    MacSurface m_surface = MacSurface::today;
    bool m_built = false;
    MacShellHeaderLane *m_lane;
    MacNavigableShellToolbarBar *m_toolbar;
    QWidget *m_syncSlot;
    QWidget *m_body;
    QPointer<QWidget> m_content;
    SurfaceFactory m_factory;
};

} // namespace pacted
