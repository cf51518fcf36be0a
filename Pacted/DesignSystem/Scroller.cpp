#include "Pacted/DesignSystem/Scroller.h"

#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QStyleOptionSlider>

namespace pacted::ds {

namespace ScrollbarPolicy {

QString rawValue(Phase phase)
{
    switch (phase) {
    case Phase::rest: return QStringLiteral("rest");
    case Phase::scrolling: return QStringLiteral("scrolling");
    case Phase::hover: return QStringLiteral("hover");
    case Phase::drag: return QStringLiteral("drag");
    }
    return QString();
}

std::optional<Phase> phaseFromRaw(const QString &raw)
{
    for (Phase p : {Phase::rest, Phase::scrolling, Phase::hover, Phase::drag})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

Phase phaseOf(bool dragging, bool hovering, bool scrolling)
{
    if (dragging)
        return Phase::drag;
    if (hovering)
        return Phase::hover;
    if (scrolling)
        return Phase::scrolling;
    return Phase::rest;
}

double thickness(Phase phase, bool contrast)
{
    switch (phase) {
    case Phase::rest:
    case Phase::scrolling: return contrast ? 8 : 6;
    case Phase::hover: return contrast ? 10 : 8;
    case Phase::drag: return contrast ? 10 : 9;
    }
    return 6;
}

double opacity(Phase phase, bool contrast)
{
    if (contrast)
        return 1.0;
    switch (phase) {
    case Phase::rest: return 0.55;
    case Phase::scrolling: return 0.8;
    case Phase::hover: return 0.95;
    case Phase::drag: return 1.0;
    }
    return 1.0;
}

QRectF knobRect(const QRectF &slot, bool vertical, double t)
{
    if (!(slot.width() > 0) || !(slot.height() > 0) || !(t > 0))
        return QRectF();
    if (vertical) {
        const double w = std::min(slot.width(), t);
        return QRectF(slot.center().x() - w / 2, slot.top(), w, slot.height());
    }
    const double h = std::min(slot.height(), t);
    return QRectF(slot.left(), slot.center().y() - h / 2, slot.width(), h);
}

QColor knobBaseColor(Appearance a, bool contrast)
{
    if (a == Appearance::Dark && !contrast)
        return QColor(0x5E, 0x62, 0x6B);
    return color(Token::textMuted, a);
}

QColor knobColor(Appearance a, Phase phase, bool contrast, bool reduceTransparency, const QColor &background)
{
    QColor base = knobBaseColor(a, contrast);
    const double o = opacity(phase, contrast);
    if (contrast) {
        base.setAlpha(255);
        return base;
    }
    if (reduceTransparency) {
        QColor ground = background;
        ground.setAlpha(255);
        base.setAlpha(255);
        return mix(ground, base, o);
    }
    base.setAlphaF(float(o));
    return base;
}

} // namespace ScrollbarPolicy

Scroller::Scroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    setObjectName(QStringLiteral("pacted.scroller"));
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_width.setImmediately(ScrollbarPolicy::thickness(ScrollbarPolicy::Phase::rest, flags().increaseContrast));
    connect(&m_width, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    m_scrollingEnds.setSingleShot(true);
    m_scrollingEnds.setInterval(int(ScrollbarPolicy::scrollingLinger * 1000));
    connect(&m_scrollingEnds, &QTimer::timeout, this, [this] {
        m_scrolling = false;
        updatePhase(true);
    });
    m_lastValue = value();
}

void Scroller::setAccessibilityOverride(std::optional<Accessibility> f)
{
    m_override = f;
    updatePhase(false);
}

Scroller::Accessibility Scroller::flags() const
{
    if (m_override)
        return *m_override;
    const auto a = ds::accessibility();
    return Accessibility{a.increaseContrast, false, a.reduceMotion};
}

void Scroller::updatePhase(bool animated)
{
    const Accessibility f = flags();
    m_phase = ScrollbarPolicy::phaseOf(m_dragging, m_hovering, m_scrolling);
    const double target = ScrollbarPolicy::thickness(m_phase, f.increaseContrast);
    update();
    if (std::abs(target - m_width.target()) <= 0.001 && !m_width.isAnimating() && std::abs(target - m_width.value()) <= 0.001)
        return;
    if (animated && !f.reduceMotion && isVisible())
        m_width.animateTo(target, Timing{Curve::glide(), 0.13});
    else
        m_width.setImmediately(target);
}

void Scroller::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    if (change != SliderValueChange)
        return;
    const int now = value();
    if (now == m_lastValue)
        return;
    m_lastValue = now;
    m_scrollingEnds.start();
    if (!m_scrolling) {
        m_scrolling = true;
        updatePhase(true);
    }
}

void Scroller::enterEvent(QEnterEvent *event)
{
    QScrollBar::enterEvent(event);
    if (!m_hovering) {
        m_hovering = true;
        updatePhase(true);
    }
}

void Scroller::leaveEvent(QEvent *event)
{
    QScrollBar::leaveEvent(event);
    if (m_hovering) {
        m_hovering = false;
        updatePhase(true);
    }
}

void Scroller::mousePressEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        m_dragging = true;
        updatePhase(true);
    }
    QScrollBar::mousePressEvent(event);
}

void Scroller::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    m_dragging = false;
    updatePhase(true);
}

QRectF Scroller::slotRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this));
}

QColor Scroller::currentKnobColor() const
{
    const Accessibility f = flags();
    const QWidget *area = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    QColor background = color(Token::canvas, this);
    if (const auto *scroll = qobject_cast<const QAbstractScrollArea *>(area); scroll && scroll->viewport()
        && scroll->viewport()->autoFillBackground())
        background = scroll->viewport()->palette().color(scroll->viewport()->backgroundRole());
    return ScrollbarPolicy::knobColor(appearanceOf(this), m_phase, f.increaseContrast, f.reduceTransparency, background);
}

void Scroller::paintEvent(QPaintEvent *)
{
    if (maximum() <= minimum())
        return;
    const QRectF knob = ScrollbarPolicy::knobRect(slotRect(), orientation() == Qt::Vertical, m_width.value());
    if (knob.width() <= 0.5 || knob.height() <= 0.5)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(capsule(knob), currentKnobColor());
}

void installScroller(QAbstractScrollArea *area)
{
    if (!area)
        return;
    if (!qobject_cast<Scroller *>(area->verticalScrollBar()))
        area->setVerticalScrollBar(new Scroller(Qt::Vertical, area));
    if (!qobject_cast<Scroller *>(area->horizontalScrollBar()))
        area->setHorizontalScrollBar(new Scroller(Qt::Horizontal, area));
}

} // namespace pacted::ds
