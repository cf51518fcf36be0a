#include "Pacted/DesignSystem/PillText.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <cmath>

namespace pacted::ds {

namespace {

struct Laid
{
    int lines = 0;
    double lineHeight = 0;
};

Laid layOut(const QString &text, const QFont &font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return Laid{std::max(lines, text.isEmpty() ? 0 : 1), QFontMetricsF(font).height()};
}

QFont scaled(QFont font, double scale)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

} // namespace

PillTextPolicy::Fit PillTextPolicy::fit(const QString &text, const QFont &font, double width)
{
    Fit out;
    for (double scale = 1.0; scale >= minimumScaleFactor - 1e-9; scale -= 0.05) {
        const Laid laid = layOut(text, scaled(font, scale), width);
        out = Fit{scale, laid.lines, false, laid.lines * laid.lineHeight};
        if (laid.lines <= lineLimit)
            return out;
    }
    const QFont smallest = scaled(font, minimumScaleFactor);
    out = Fit{minimumScaleFactor, lineLimit, true, lineLimit * QFontMetricsF(smallest).height()};
    return out;
}

PillText::PillText(const QString &text, const QFont &font, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_alignment(alignment)
{
    setFont(font);
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PillText::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PillText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize PillText::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height())));
}

int PillText::heightForWidth(int width) const
{
    return int(std::ceil(PillTextPolicy::fit(m_text, font(), width).height));
}

void PillText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const PillTextPolicy::Fit f = currentFit();
    const QFont drawn = scaled(font(), f.scale);
    p.setFont(drawn);
    p.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    QTextLayout layout(m_text, drawn);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    const double lineHeight = QFontMetricsF(drawn).height();
    int n = 0;
    int lastStart = 0;
    while (n < PillTextPolicy::lineLimit) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        lastStart = line.textStart();
        y += lineHeight;
        ++n;
    }
    layout.endLayout();
    if (!f.truncated) {
        layout.draw(&p, QPointF(0, 0));
        return;
    }
    // Every line but the last as laid; the last elided.
    for (int i = 0; i < layout.lineCount() - 1; ++i)
        layout.lineAt(i).draw(&p, QPointF(0, 0));
    const QString rest = m_text.mid(lastStart).simplified();
    const QString elided = QFontMetricsF(drawn).elidedText(rest, Qt::ElideRight, width());
    p.drawText(QRectF(0, (n - 1) * lineHeight, width(), lineHeight), int(m_alignment) | Qt::AlignVCenter, elided);
}

WhisperEnvelope::State WhisperEnvelope::at(double t)
{
    State s;
    // y: one cubic (ease in-out) to -11 over the whole duration.
    s.y = rise * Curve::easeInOut().valueAt(std::clamp(t / duration, 0.0, 1.0));
    // opacity: 0 over 0.001 s, up to 0.55 over 0.27 s, down to 0 over 0.63 s.
    if (t <= 0.001)
        s.opacity = 0;
    else if (t <= 0.001 + fadeInDuration)
        s.opacity = peakOpacity * Curve::easeInOut().valueAt((t - 0.001) / fadeInDuration);
    else if (t <= 0.001 + duration)
        s.opacity = peakOpacity * (1 - Curve::easeInOut().valueAt((t - 0.001 - fadeInDuration) / fadeOutDuration));
    else
        s.opacity = 0;
    return s;
}

PlusOneWhisper::PlusOneWhisper(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(monospacedDigits(10, QFont::DemiBold));
    connect(&m_time, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void PlusOneWhisper::setFire(int fire)
{
    if (fire == m_fire)
        return;
    m_fire = fire;
    if (reduceMotion())
        return;
    m_time.setImmediately(0);
    m_time.animateTo(WhisperEnvelope::duration + 0.001, Timing{Curve::linear(), WhisperEnvelope::duration + 0.001});
}

WhisperEnvelope::State PlusOneWhisper::state() const
{
    if (reduceMotion())
        return {0, 0};
    return WhisperEnvelope::at(m_time.value());
}

QSize PlusOneWhisper::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(QStringLiteral("+1")))), int(std::ceil(fm.height())));
}

void PlusOneWhisper::paintEvent(QPaintEvent *)
{
    const WhisperEnvelope::State s = state();
    if (s.opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(s.opacity);
    p.setFont(font());
    p.setPen(color(Token::textSubtle, this));
    p.drawText(QRectF(rect()).translated(0, s.y), Qt::AlignCenter, QStringLiteral("+1"));
}

} // namespace pacted::ds
