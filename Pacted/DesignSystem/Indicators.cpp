#include "Pacted/DesignSystem/Indicators.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace pacted::ds {

namespace {
constexpr double symbolPx = 13;
constexpr double gap = 7;
constexpr double sweepSeconds = 1.45;
} // namespace

ThinkingIndicator::ThinkingIndicator(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setFont(sans(12.5, QFont::Medium));
    setAccessibleName(label);
    connect(&m_sweep, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_crossfade, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&m_sweep, &AnimatedValue::finished, this, [this] {
        // Repeats forever without reversing: back to the start each time.
        if (m_sweeping)
            startSweep();
    });
}

std::pair<double, double> ThinkingIndicator::band(double labelWidth, double phase)
{
    const double w = std::max(1.0, labelWidth);
    const double width = 0.55 * w;
    return {-width + phase * (w + width), width};
}

bool ThinkingIndicator::isSweeping() const { return m_sweeping; }

void ThinkingIndicator::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_previous = m_label;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    if (reduceMotion()) {
        m_crossfade.setImmediately(1);
    } else {
        m_crossfade.setImmediately(0);
        m_crossfade.animateTo(1, Motions::glide(0.24));
    }
}

void ThinkingIndicator::startSweep()
{
    if (reduceMotion()) {
        m_sweeping = false;
        return;
    }
    m_sweeping = true;
    m_sweep.setImmediately(0);
    m_sweep.animateTo(1, Timing{Curve::linear(), sweepSeconds});
}

void ThinkingIndicator::showEvent(QShowEvent *event)
{
    startSweep();
    QWidget::showEvent(event);
}

void ThinkingIndicator::hideEvent(QHideEvent *event)
{
    m_sweeping = false;
    m_sweep.setImmediately(0);
    QWidget::hideEvent(event);
}

QSize ThinkingIndicator::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(symbolPx + gap + fm.horizontalAdvance(m_label))), int(std::ceil(std::max(fm.height(), symbolPx))));
}

QRectF ThinkingIndicator::labelRect() const
{
    return QRectF(symbolPx + gap, 0, width() - symbolPx - gap, height());
}

void ThinkingIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    Symbols::paint(p, QRectF(0, (height() - symbolPx) / 2, symbolPx, symbolPx), sym("sparkles"),
                   color(Token::ink, a, 0.9), Symbols::Weight::bold);
    const QRectF lr = labelRect();
    p.setFont(font());
    const double k = m_crossfade.value();
    if (k < 1 && !m_previous.isEmpty()) {
        p.setOpacity(1 - k);
        p.setPen(color(Token::textMuted, a));
        p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, m_previous);
    }
    p.setOpacity(k);
    p.setPen(color(Token::textMuted, a));
    p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, m_label);
    p.setOpacity(1);

    if (!m_sweeping || reduceMotion())
        return;
    // The sweep, masked by the label's letters.
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(m_label);
    const auto [left, bandWidth] = band(textWidth, m_sweep.value());
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setFont(font());
        lp.setPen(Qt::black);
        lp.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, m_label);
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient g(lr.left() + left, 0, lr.left() + left + bandWidth, 0);
        g.setColorAt(0, Qt::transparent);
        g.setColorAt(0.5, color(Token::ink, a, 0.55));
        g.setColorAt(1, Qt::transparent);
        lp.fillRect(layer.rect(), QBrush(g));
    }
    p.drawImage(0, 0, layer);
}

TipPopover::TipPopover(QWidget *content, QWidget *anchor)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_anchor(anchor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, int(arrowHeight));
    layout->addWidget(content);
    if (anchor)
        anchor->installEventFilter(this);
}

void TipPopover::present()
{
    adjustSize();
    if (m_anchor) {
        const QPoint top = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, 0));
        move(top.x() - width() / 2, top.y() - height());
    }
    show();
}

void TipPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -arrowHeight);
    QPainterPath shape = continuousRect(body, 12);
    QPainterPath arrow;
    const double cx = width() / 2.0;
    arrow.moveTo(cx - arrowHeight, body.bottom() - 1);
    arrow.lineTo(cx, body.bottom() + arrowHeight - 1);
    arrow.lineTo(cx + arrowHeight, body.bottom() - 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    p.fillPath(shape, color(Token::cardSurface, a));
    p.setPen(QPen(color(Token::hairlineStrong, a), 0.5));
    p.drawPath(shape);
}

void TipPopover::hideEvent(QHideEvent *event)
{
    emit dismissed();
    QWidget::hideEvent(event);
}

bool TipPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy))
        close();
    return QWidget::eventFilter(watched, event);
}

SlotCrossfade::SlotCrossfade(const QString &key, Factory factory, Motion animation, QWidget *parent)
    : QWidget(parent)
    , m_key(key)
    , m_factory(std::move(factory))
    , m_animation(std::move(animation))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_current = m_factory ? m_factory(key) : nullptr;
    if (m_current)
        m_current->setParent(this);
    connect(&m_mix, &AnimatedValue::valueChanged, this, [this](double k) {
        if (auto *in = m_current ? qobject_cast<QGraphicsOpacityEffect *>(m_current->graphicsEffect()) : nullptr)
            in->setOpacity(k);
        if (auto *out = m_outgoing ? qobject_cast<QGraphicsOpacityEffect *>(m_outgoing->graphicsEffect()) : nullptr)
            out->setOpacity(1 - k);
        update();
    });
    connect(&m_mix, &AnimatedValue::finished, this, [this] {
        delete m_outgoing;
        m_outgoing = nullptr;
        if (m_current)
            m_current->setGraphicsEffect(nullptr);
    });
}

double SlotCrossfade::heightFor(const std::vector<std::pair<QString, double>> &layers, const QString &current)
{
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (it->first == current)
            return it->second;
    return 0;
}

void SlotCrossfade::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    delete m_outgoing;
    m_outgoing = m_current;
    m_current = m_factory ? m_factory(key) : nullptr;
    if (m_current) {
        m_current->setParent(this);
        m_current->show();
    }
    if (std::holds_alternative<std::monostate>(m_animation)) {
        delete m_outgoing;
        m_outgoing = nullptr;
    } else {
        if (m_current)
            m_current->setGraphicsEffect(new QGraphicsOpacityEffect(m_current));
        if (m_outgoing)
            m_outgoing->setGraphicsEffect(new QGraphicsOpacityEffect(m_outgoing));
        m_mix.setImmediately(0);
        m_mix.animateTo(1, m_animation);
    }
    place();
    updateGeometry();
}

QSize SlotCrossfade::sizeHint() const
{
    int w = 0;
    for (QWidget *c : {m_current, m_outgoing})
        if (c)
            w = std::max(w, c->sizeHint().width());
    return QSize(w, heightForWidth(w));
}

int SlotCrossfade::heightForWidth(int width) const
{
    std::vector<std::pair<QString, double>> layers;
    const auto heightOf = [width](QWidget *c) {
        return double(c->hasHeightForWidth() ? c->heightForWidth(width) : c->sizeHint().height());
    };
    if (m_outgoing)
        layers.emplace_back(QString(), heightOf(m_outgoing));
    if (m_current)
        layers.emplace_back(m_key, heightOf(m_current));
    return int(std::ceil(heightFor(layers, m_key)));
}

void SlotCrossfade::place()
{
    for (QWidget *c : {m_outgoing, m_current})
        if (c) {
            const int h = c->hasHeightForWidth() ? c->heightForWidth(width()) : c->sizeHint().height();
            c->setGeometry(0, 0, width(), h);
        }
}

void SlotCrossfade::resizeEvent(QResizeEvent *) { place(); }

void SlotCrossfade::paintEvent(QPaintEvent *) {}

void paintShadowLayers(QPainter &painter, const QPainterPath &path, const std::vector<ShadowLayer> &layers,
                       Appearance appearance)
{
    for (size_t i = 0; i < std::min<size_t>(3, layers.size()); ++i) {
        const ShadowLayer &l = layers[i];
        paintShadow(painter, path, l.color.resolve(appearance), l.radius(), QPointF(l.x, l.y));
    }
}

} // namespace pacted::ds
