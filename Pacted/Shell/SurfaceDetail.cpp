#include "Pacted/Shell/SurfaceDetail.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Shell/ShellAppState.h"
#include "Pacted/Shell/ShellGeometry.h"
#include "Pacted/Shell/Sidebar.h"
#include "Pacted/Shell/SidebarPresentation.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace pacted {

using ds::Token;

QColor groundColor(MacShellColumnGround ground, const QWidget *widget)
{
    const QColor canvas = ds::color(Token::canvas, widget);
    if (ground == MacShellColumnGround::paper)
        return canvas;
    const QColor surface = ds::color(Token::documentSurface, widget);
    const double a = surface.alphaF();
    return QColor::fromRgbF(surface.redF() * a + canvas.redF() * (1 - a), surface.greenF() * a + canvas.greenF() * (1 - a),
                            surface.blueF() * a + canvas.blueF() * (1 - a), 1);
}

QString surfaceTitle(MacSurface surface) { return MacSurfaces::title(surface); }

QString surfaceAccessibilityID(MacSurface surface)
{
    return Sidebar::surfaceRow(surface).identifier.replace(QStringLiteral("sidebar"), QStringLiteral("surface"));
}

// ---------------------------------------------------------------- surface title

MacShellSurfaceTitle::MacShellSurfaceTitle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mac.shell.toolbar.breadcrumb"));
    setProperty("accessibilityHeader", true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MacShellSurfaceTitle::set(MacSurface surface, const std::optional<QString> &context,
                               const std::optional<MacShellColumnIdentity> &identity)
{
    m_surface = surface;
    m_title = identity ? identity->title : surfaceTitle(surface);
    m_titleSize = identity ? identity->titleSize : 22;
    std::optional<QString> c = identity && identity->context ? identity->context : context;
    if (c && c->isEmpty())
        c.reset();
    m_context = c;
    setAccessibleName(m_context && showsContext() ? m_title + QStringLiteral(", ") + *m_context : m_title);
    updateGeometry();
    update();
}

QFont MacShellSurfaceTitle::titleFont() const
{
    QFont f = ds::title(m_titleSize, ds::DisplayWeight::light);
    ds::applyDisplayTracking(f, m_titleSize);
    return f;
}

QFont MacShellSurfaceTitle::contextFont() const
{
    return m_surface == MacSurface::plan ? ds::sans(22) : ds::monospacedDigits(13, QFont::Medium);
}

bool MacShellSurfaceTitle::showsContext() const
{
    if (!m_context)
        return false;
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(m_title);
    double contextWidth = QFontMetricsF(contextFont()).horizontalAdvance(*m_context);
    if (m_surface == MacSurface::plan)
        contextWidth *= 0.82; // the calendar's context may shrink to 0.82 of its size
    return titleWidth + 12 + contextWidth <= width();
}

QSize MacShellSurfaceTitle::sizeHint() const
{
    const QFontMetricsF fm(titleFont());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_title))), int(std::ceil(fm.height())));
}

void MacShellSurfaceTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont tf = titleFont();
    const QFontMetricsF tm(tf);
    // The widget's top is placed so the title's baseline is at ascent.
    const double baseline = tm.ascent();
    p.setFont(tf);
    p.setPen(ds::color(Token::ink, this));
    p.drawText(QPointF(0, baseline), m_title);
    if (!showsContext())
        return;
    double x = tm.horizontalAdvance(m_title) + 12;
    QFont cf = contextFont();
    if (m_surface == MacSurface::plan) {
        const double natural = QFontMetricsF(cf).horizontalAdvance(*m_context);
        const double room = width() - x;
        if (natural > room)
            cf.setPointSizeF(cf.pointSizeF() * std::max(0.82, room / natural));
    }
    p.setFont(cf);
    p.setPen(ds::color(m_surface == MacSurface::plan ? Token::ink : Token::textMuted, this));
    p.drawText(QPointF(x, baseline), *m_context);
}

// ---------------------------------------------------------------- toolbar bar

MacNavigableShellToolbarBar::MacNavigableShellToolbarBar(QWidget *parent)
    : QWidget(parent)
    , m_title(new MacShellSurfaceTitle(this))
    , m_marker(new QWidget(this))
{
    setObjectName(QStringLiteral("mac.shell.toolbar.bar"));
    setFixedHeight(int(headerBottom));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The one element that stands for the whole toolbar.
    m_marker->setObjectName(QStringLiteral("mac.shell.toolbar"));
    m_marker->setAccessibleName(QStringLiteral("Window toolbar"));
    m_marker->setGeometry(0, 0, 1, 1);
}

std::optional<QString> MacNavigableShellToolbarBar::contextFor(MacSurface surface,
                                                               const std::optional<QString> &published)
{
    if (surface == MacSurface::today || surface == MacSurface::focus)
        return std::nullopt;
    return published;
}

void MacNavigableShellToolbarBar::resizeEvent(QResizeEvent *)
{
    // The title's baseline (its ascent below its top) on the header line.
    const double ascent = QFontMetricsF(ds::title(22, ds::DisplayWeight::light)).ascent();
    const double top = MacShellHeaderSeat::contentY(0, MacShellHeaderSeat::baselineInside(headerBaseline, 0), ascent,
                                                    devicePixelRatioF());
    const int leading = 16, trailing = 32;
    m_title->setGeometry(leading, int(std::lround(top)), std::max(0, width() - leading - trailing),
                         int(std::ceil(headerBottom - top)));
}

// ---------------------------------------------------------------- header lane

MacShellHeaderLane::MacShellHeaderLane(MacShellColumnGround ground, QWidget *parent)
    : QWidget(parent)
    , m_ground(ground)
{
    setObjectName(QStringLiteral("mac.shell.headerLane"));
}

void MacShellHeaderLane::setGround(MacShellColumnGround ground)
{
    if (m_ground == ground)
        return;
    m_ground = ground;
    update();
}

void MacShellHeaderLane::setScrolled(bool scrolled)
{
    if (m_scrolled == scrolled)
        return;
    m_scrolled = scrolled;
    update();
}

void MacShellHeaderLane::follow(QAbstractScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    const auto update = [this, area, bar] { setScrolled(area->isVisible() && area->height() > 120 && bar->value() > 0); };
    connect(bar, &QScrollBar::valueChanged, this, update);
    update();
}

void MacShellHeaderLane::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), groundColor(m_ground, this));
    if (m_scrolled) {
        const double px = 1.0 / std::max(1.0, devicePixelRatioF());
        const QColor rule = ds::increaseContrast() ? ds::color(Token::textMuted, this) : ds::color(Token::separator, this);
        p.fillRect(QRectF(0, height() - px, width(), px), rule);
    }
}

// ---------------------------------------------------------------- surface detail

bool laneShowsSyncStatus(MacSurface surface, const MacShellSidebarPresentation *presentation)
{
    if (!presentation || surface == MacSurface::today || surface == MacSurface::notes)
        return false;
    return presentation->mode() == MacShellSidebarPresentationMode::overlay || !presentation->isCommittedOpen();
}

SurfaceDetail::SurfaceDetail(MacShellAppState &appState, MacShellSidebarPresentation *presentation, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_presentation(presentation)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_lane = new MacShellHeaderLane(MacShellColumnGround::paper, this);
    auto *laneLayout = new QVBoxLayout(m_lane);
    laneLayout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new MacNavigableShellToolbarBar(m_lane);
    laneLayout->addWidget(m_toolbar);
    m_syncSlot = new QWidget(m_lane);
    m_syncSlot->setObjectName(QStringLiteral("mac.shell.headerLane.sync"));
    auto *syncLayout = new QVBoxLayout(m_syncSlot);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    laneLayout->addWidget(m_syncSlot);
    layout->addWidget(m_lane);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mac.shell.surface.body"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    connect(&appState, &MacShellAppState::changed, this, [this] { refresh(); });
    if (presentation)
        connect(presentation, &MacShellSidebarPresentation::changed, this,
                [this] { m_syncSlot->setVisible(laneShowsSyncStatus(m_surface, m_presentation)); });
    refresh();
}

void SurfaceDetail::setSurfaceFactory(SurfaceFactory factory)
{
    m_factory = std::move(factory);
    showSurface(m_surface);
}

void SurfaceDetail::refresh()
{
    const MacSurface surface = m_appState.surface();
    if (!m_built || surface != m_surface) {
        m_built = true;
        m_surface = surface;
        setObjectName(surfaceAccessibilityID(surface));
        m_lane->setVisible(surface != MacSurface::today);
        m_lane->setGround(surface == MacSurface::notes ? MacShellColumnGround::document : MacShellColumnGround::paper);
        m_lane->setScrolled(false);
        showSurface(surface);
        update();
    }
    m_toolbar->title()->set(surface,
                            MacNavigableShellToolbarBar::contextFor(surface, m_appState.toolbarContext(surface)));
    m_syncSlot->setVisible(laneShowsSyncStatus(surface, m_presentation));
    // Today has no header lane, so it reports nothing.
    if (m_presentation && m_surface != MacSurface::today)
        m_presentation->updateHeaderObstructionHeight(m_lane->sizeHint().height());
}

void SurfaceDetail::showSurface(MacSurface surface)
{
    if (m_content)
        delete m_content;
    QWidget *view = m_factory ? m_factory(surface) : nullptr;
    if (!view)
        return;
    view->setParent(m_body);
    m_body->layout()->addWidget(view);
    m_content = view;
    view->show();
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        m_lane->follow(area);
}

void SurfaceDetail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), groundColor(m_surface == MacSurface::notes ? MacShellColumnGround::document
                                                                  : MacShellColumnGround::paper,
                                   this));
}

void SurfaceDetail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_toolbar->title()->set(m_surface,
                            MacNavigableShellToolbarBar::contextFor(m_surface, m_appState.toolbarContext(m_surface)));
}

} // namespace pacted
