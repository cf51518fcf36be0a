#include "Pacted/DesignSystem/Pill.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QFontMetricsF>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOption>

#include <cmath>

namespace pacted::ds {

namespace {
constexpr double symbolGap = 6;
} // namespace

PillButton::PillButton(const QString &text, Tone tone, Size size, QWidget *parent)
    : QAbstractButton(parent)
    , m_tone(tone)
    , m_size(size)
{
    setText(text);
    setAccessibleName(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(semibold(insets(tone, size).fontPx));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_wash, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

PillButton::Insets PillButton::insets(Tone tone, Size size)
{
    Insets i = size == Size::regular ? Insets{12.5, 14, 8} : Insets{12, 12, 6};
    if (tone == Tone::quiet)
        i.horizontal = 8;
    return i;
}

void PillButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

int PillButton::labelHeight(int textWidth) const
{
    const QFontMetricsF fm(font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1, textWidth), 1e6), Qt::TextWordWrap, text());
    return int(std::ceil(std::max(r.height(), fm.height())));
}

QSize PillButton::sizeHint() const
{
    const Insets i = insets(m_tone, m_size);
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        w += fm.height() + symbolGap;
    return QSize(int(std::ceil(w + 2 * i.horizontal)), int(std::ceil(fm.height() + 2 * i.vertical)));
}

QSize PillButton::minimumSizeHint() const
{
    const Insets i = insets(m_tone, m_size);
    return QSize(int(2 * i.horizontal + QFontMetricsF(font()).height()), sizeHint().height());
}

int PillButton::heightForWidth(int width) const
{
    const Insets i = insets(m_tone, m_size);
    const QFontMetricsF fm(font());
    int textWidth = int(width - 2 * i.horizontal);
    if (!m_symbol.isEmpty())
        textWidth -= int(fm.height() + symbolGap);
    return int(std::ceil(labelHeight(textWidth) + 2 * i.vertical));
}

void PillButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const double target = hovering ? 0.13 : 0.08;
    if (reduceMotion())
        m_wash.setImmediately(target);
    else
        m_wash.animateTo(target, Timing{Curve::easeOut(), 0.12});
}

void PillButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF r = QRectF(rect());
    const QPainterPath shape = capsule(r);
    p.save();
    p.setClipPath(shape);
    switch (m_tone) {
    case Tone::tone:
        p.fillPath(shape, color(Token::cardSurface, a));
        p.fillPath(shape, color(Token::ink, a, washOpacity()));
        break;
    case Tone::outline:
        p.fillPath(shape, color(Token::cardSurface, a));
        break;
    case Tone::quiet:
        break;
    }
    p.restore();
    if (m_tone == Tone::tone)
        strokeInside(p, r, 999, color(Token::ink, a, 0.16), 1);
    else if (m_tone == Tone::outline)
        strokeInside(p, r, 999, color(Token::hairlineOverlay, a), 1);
    if (hasFocus())
        strokeInside(p, r.adjusted(-0.5, -0.5, 0.5, 0.5), 999, color(Token::controlFocus, a), 1.5);

    const QColor label = m_tone == Tone::quiet ? color(Token::textMuted, a) : color(Token::ink, a);
    const Insets i = insets(m_tone, m_size);
    QRectF content = r.adjusted(i.horizontal, i.vertical, -i.horizontal, -i.vertical);
    if (!m_symbol.isEmpty()) {
        const double s = QFontMetricsF(font()).height();
        Symbols::paint(p, QRectF(content.left(), content.center().y() - s / 2, s, s), m_symbol, label,
                       Symbols::Weight::bold);
        content.setLeft(content.left() + s + symbolGap);
    }
    p.setFont(font());
    p.setPen(label);
    p.drawText(content, Qt::AlignCenter | Qt::TextWordWrap, text());
}

SwitchToggle::SwitchToggle(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setFont(sans(13));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&m_knob, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (reduceMotion())
            m_knob.setImmediately(on ? 1 : 0);
        else
            m_knob.animateTo(on ? 1 : 0, Timing{Curve::glide(), 0.2});
    });
}

namespace {
constexpr QSizeF switchSize(36, 20);
constexpr double switchRowMinimum = 44; // the switch's row is at least 44 tall
} // namespace

void SwitchToggle::setStacked(bool stacked)
{
    if (stacked == m_stacked)
        return;
    m_stacked = stacked;
    updateGeometry();
    update();
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetricsF fm(font());
    const double textWidth = fm.horizontalAdvance(text());
    if (m_stacked)
        return QSize(int(std::max(textWidth, switchSize.width())), int(fm.height() + 8 + switchRowMinimum));
    return QSize(int(std::ceil(textWidth + 12 + switchSize.width())), int(switchRowMinimum));
}

int SwitchToggle::heightForWidth(int width) const
{
    const QFontMetricsF fm(font());
    if (m_stacked) {
        const QRectF r = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text());
        return int(std::ceil(r.height() + 8 + switchRowMinimum));
    }
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, width - 12 - switchSize.width()), 1e6),
                                     Qt::TextWordWrap, text());
    return int(std::ceil(std::max(r.height(), switchRowMinimum)));
}

QRectF SwitchToggle::switchRect() const
{
    if (m_stacked) {
        const double top = height() - switchRowMinimum + (switchRowMinimum - switchSize.height()) / 2;
        return QRectF(QPointF(0, top), switchSize);
    }
    return QRectF(QPointF(width() - switchSize.width(), (height() - switchSize.height()) / 2), switchSize);
}

void SwitchToggle::checkStateSet() { m_knob.setImmediately(isChecked() ? 1 : 0); }

void SwitchToggle::nextCheckState() { setChecked(!isChecked()); }

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    if (!isEnabled())
        p.setOpacity(0.4);
    const QRectF sw = switchRect();
    const QRectF labelArea = m_stacked ? QRectF(0, 0, width(), sw.top() - 8 - (switchRowMinimum - sw.height()) / 2)
                                       : QRectF(0, 0, sw.left() - 12, height());
    p.setFont(font());
    p.setPen(color(Token::slateInk, a));
    p.drawText(labelArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());

    const double k = m_knob.value();
    p.fillPath(capsule(sw), mix(color(Token::stone, a), color(Token::inkAccent, a), k));
    const double d = sw.height() - 4;
    const QRectF knob(sw.left() + 2 + k * (sw.width() - 4 - d), sw.top() + 2, d, d);
    paintShadow(p, capsule(knob), QColor(0, 0, 0, 50), 2, QPointF(0, 1));
    p.fillPath(capsule(knob), Qt::white);
    if (hasFocus())
        strokeInside(p, sw.adjusted(-2, -2, 2, 2), 999, color(Token::controlFocus, a), 1.5);
}

void paintGlass(QPainter &p, const QPainterPath &shape, GlassStyle style, Appearance a, bool hovered, bool pressed)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shape, color(Token::glassFill, a));
    if (style == GlassStyle::interactive && (hovered || pressed))
        p.fillPath(shape, color(Token::hoverFill, a, pressed ? 1.5 : 1.0));
    QPen edge(color(Token::glassHighlight, a), 1);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

GlassSurface::GlassSurface(GlassStyle style, double radius, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_radius(radius)
{
    setAttribute(Qt::WA_Hover, style == GlassStyle::interactive);
}

void GlassSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlass(p, continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius), m_style,
               appearanceOf(this), m_hovered, m_pressed);
}

bool GlassSurface::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::HoverEnter: m_hovered = true; update(); break;
    case QEvent::HoverLeave: m_hovered = false; update(); break;
    case QEvent::MouseButtonPress: m_pressed = m_style == GlassStyle::interactive; update(); break;
    case QEvent::MouseButtonRelease: m_pressed = false; update(); break;
    default: break;
    }
    return QWidget::event(e);
}

} // namespace pacted::ds
