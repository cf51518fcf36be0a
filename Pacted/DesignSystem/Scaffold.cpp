#include "Pacted/DesignSystem/Scaffold.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Scroller.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace pacted::ds {

namespace {
constexpr double titlePx = 34;
constexpr double subtitlePx = 13.5;
constexpr int sideMargin = 32;
} // namespace

SurfaceTitleBlock::SurfaceTitleBlock(const QString &title, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle && !subtitle->isEmpty() ? subtitle : std::nullopt)
    , m_titleFont(ds::title(titlePx, DisplayWeight::light))
    , m_subtitleFont(sans(subtitlePx))
{
    applyDisplayTracking(m_titleFont, titlePx);
    setObjectName(QStringLiteral("pacted.surface.title"));
    setAccessibleName(m_subtitle ? m_title + QStringLiteral(", ") + *m_subtitle : m_title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool SurfaceTitleBlock::fitsBeside(double titleWidth, double subtitleWidth, double available)
{
    return titleWidth + 12 + subtitleWidth <= available;
}

double SurfaceTitleBlock::titleWidth() const { return QFontMetricsF(m_titleFont).horizontalAdvance(m_title); }
double SurfaceTitleBlock::subtitleWidth() const
{
    return m_subtitle ? QFontMetricsF(m_subtitleFont).horizontalAdvance(*m_subtitle) : 0;
}

QSize SurfaceTitleBlock::sizeHint() const
{
    const double w = m_subtitle ? titleWidth() + 12 + subtitleWidth() : titleWidth();
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

QSize SurfaceTitleBlock::minimumSizeHint() const
{
    return QSize(0, heightForWidth(0));
}

int SurfaceTitleBlock::heightForWidth(int width) const
{
    const double t = QFontMetricsF(m_titleFont).height();
    if (!m_subtitle || fitsBeside(titleWidth(), subtitleWidth(), width))
        return int(std::ceil(t));
    return int(std::ceil(t + 2 + QFontMetricsF(m_subtitleFont).height()));
}

void SurfaceTitleBlock::resizeEvent(QResizeEvent *)
{
    m_stacked = m_subtitle && !fitsBeside(titleWidth(), subtitleWidth(), width());
}

void SurfaceTitleBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF tm(m_titleFont);
    p.setFont(m_titleFont);
    p.setPen(color(Token::ink, this));
    p.drawText(QPointF(0, tm.ascent()), m_title);
    if (!m_subtitle)
        return;
    const QFontMetricsF sm(m_subtitleFont);
    p.setFont(m_subtitleFont);
    p.setPen(color(Token::textMuted, this));
    if (m_stacked)
        p.drawText(QPointF(0, tm.height() + 2 + sm.ascent()), *m_subtitle);
    else
        p.drawText(QPointF(titleWidth() + 12, tm.ascent()), *m_subtitle); // last baselines aligned
}

SurfaceScaffold::SurfaceScaffold(const Options &options, QWidget *parent)
    : QScrollArea(parent)
    , m_options(options)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    installScroller(this);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    m_page = new QWidget;
    m_page->setBackgroundRole(QPalette::Window);
    auto *pageLayout = new QVBoxLayout(m_page);
    const bool titled = m_options.title.has_value();
    pageLayout->setContentsMargins(sideMargin, titled ? 24 : int(m_options.firstCardClearance), sideMargin, titled ? 24 : 16);
    m_column = new QWidget(m_page);
    m_column->setObjectName(QStringLiteral("pacted.surface.column"));
    m_column->setMaximumWidth(int(m_options.maxWidth));
    m_content = new QVBoxLayout(m_column);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(24);
    if (titled) {
        m_titleBlock = new SurfaceTitleBlock(*m_options.title, m_options.subtitle, m_column);
        m_content->addWidget(m_titleBlock);
    }
    pageLayout->addWidget(m_column, 0, Qt::AlignLeft | Qt::AlignTop);
    pageLayout->addStretch(1);
    setWidget(m_page);

    if (m_options.revealsKeyboardFocus)
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now && m_page->isAncestorOf(now))
                ensureWidgetVisible(now, 24, 24);
        });
}

void SurfaceScaffold::layoutColumn()
{
    const int available = viewport()->width() - 2 * sideMargin;
    m_column->setFixedWidth(std::max(0, std::min(int(m_options.maxWidth), available)));
}

void SurfaceScaffold::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutColumn();
}

void SurfaceScaffold::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    layoutColumn();
    if (m_target)
        scrollToTarget();
}

void SurfaceScaffold::setScrollTarget(const std::optional<QString> &id)
{
    // Only a new value scrolls; clearing leaves the position where it is.
    if (id == m_target)
        return;
    m_target = id;
    if (id && isVisible())
        scrollToTarget();
}

void SurfaceScaffold::scrollToTarget()
{
    if (!m_target)
        return;
    QWidget *target = m_column->findChild<QWidget *>(*m_target);
    if (!target)
        return;
    m_page->adjustSize();
    const QPoint inPage = target->mapTo(m_page, QPoint(0, 0));
    const int centre = inPage.y() + target->height() / 2 - viewport()->height() / 2;
    verticalScrollBar()->setValue(std::clamp(centre, verticalScrollBar()->minimum(), verticalScrollBar()->maximum()));
}

SurfaceGlowBackground::SurfaceGlowBackground(QWidget *parent)
    : QWidget(parent)
{
}

void SurfaceGlowBackground::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Appearance a = appearanceOf(this);
    p.fillRect(rect(), color(Token::canvas, a));
    const Adaptive glow{{0x173362, 0.02}, {0xFFFFFF, 0.045}, {}};
    QRadialGradient g(QPointF(width(), 0), 560);
    g.setColorAt(0, glow.resolve(a));
    g.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), g);
}

} // namespace pacted::ds
