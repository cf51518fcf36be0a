#include "Pacted/DesignSystem/Brand.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <cmath>

namespace pacted::ds {

namespace Brand {

QString sealAsset(SealStyle style, double size)
{
    const bool dimensional = style == SealStyle::dimensional || (style == SealStyle::automatic && size >= 36);
    return dimensional ? QStringLiteral("PactedSeal3D") : QStringLiteral("PactedSealFlat");
}

QString wordmarkAsset(WordmarkTone tone, bool dark)
{
    switch (tone) {
    case WordmarkTone::ink: return QStringLiteral("PactedWordmarkInk");
    case WordmarkTone::navy: return QStringLiteral("PactedWordmarkNavy");
    case WordmarkTone::white: return QStringLiteral("PactedWordmarkWhite");
    case WordmarkTone::automatic: return dark ? QStringLiteral("PactedWordmarkWhite") : QStringLiteral("PactedWordmarkInk");
    }
    return QStringLiteral("PactedWordmarkInk");
}

QString lockupAsset(bool reversed) { return reversed ? QStringLiteral("PactedLockupWhite") : QStringLiteral("PactedLockupInk"); }

double wordmarkBaselineRatio(const QString &asset)
{
    return asset == QLatin1String("PactedWordmarkWhite") ? 0.7227384615384616 : 0.7316;
}

double wordmarkAspect() { return 3.6; }
double lockupAspect() { return 4.9; }

namespace {

// The seal: a rounded square with the product's pact mark, two strokes that
// meet in a tick, closing a loop.
QPainterPath markPath(const QRectF &r)
{
    QPainterPath p;
    const double w = r.width();
    p.moveTo(r.left() + 0.26 * w, r.top() + 0.52 * w);
    p.lineTo(r.left() + 0.43 * w, r.top() + 0.68 * w);
    p.lineTo(r.left() + 0.74 * w, r.top() + 0.33 * w);
    return p;
}

QPainterPath wordPath(const QRectF &rect)
{
    QFont f = title(100, DisplayWeight::emphasis);
    QPainterPath text;
    text.addText(0, 0, f, QStringLiteral("Pacted"));
    const QRectF b = text.boundingRect();
    // Fit the word's box into the artwork, baseline at 73 % of the height.
    const double scale = std::min(rect.width() / b.width(), rect.height() * 0.7316 / -b.top());
    QTransform t;
    t.translate(rect.left() - b.left() * scale, rect.top() + rect.height() * 0.7316);
    t.scale(scale, scale);
    return t.map(text);
}

} // namespace

void paintSeal(QPainter &p, const QRectF &rect, bool dimensional)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QRectF r(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QPainterPath body = continuousRect(r, side * 0.28);
    const QColor navy(0x17, 0x33, 0x62);
    if (dimensional) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0x2A, 0x4E, 0x8A));
        g.setColorAt(1, QColor(0x10, 0x25, 0x4A));
        p.fillPath(body, g);
        QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.center().y()));
        sheen.setColorAt(0, QColor(255, 255, 255, 60));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(continuousRect(r.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.5), side * 0.24), sheen);
        p.setPen(QPen(QColor(255, 255, 255, 40), std::max(1.0, side * 0.02)));
        p.drawPath(continuousRect(r.adjusted(side * 0.01, side * 0.01, -side * 0.01, -side * 0.01), side * 0.27));
    } else {
        p.fillPath(body, navy);
    }
    QPen tick(QColor(0xFA, 0xFB, 0xF6), side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPath(markPath(r));
    p.restore();
}

void paintWordmark(QPainter &p, const QRectF &rect, const QColor &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(wordPath(rect), c);
    p.restore();
}

void paintLockup(QPainter &p, const QRectF &rect, bool reversed)
{
    const double h = rect.height();
    paintSeal(p, QRectF(rect.left(), rect.top(), h, h), true);
    const QColor word = reversed ? QColor(0xFA, 0xFB, 0xF6) : QColor(0x17, 0x33, 0x62);
    const double gap = h * 0.28;
    paintWordmark(p, QRectF(rect.left() + h + gap, rect.top() + h * 0.12, rect.width() - h - gap, h * 0.76), word);
}

} // namespace Brand

BrandMark::BrandMark(double size, Brand::SealStyle style, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_style(style)
{
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(QString()); // decorative
}

void BrandMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Brand::paintSeal(p, QRectF(rect()), asset() == QLatin1String("PactedSeal3D"));
}

BrandWordmark::BrandWordmark(double width, Brand::WordmarkTone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(width / Brand::wordmarkAspect())));
}

QString BrandWordmark::asset() const { return Brand::wordmarkAsset(m_tone, appearanceOf(this) == Appearance::Dark); }

double BrandWordmark::baseline() const { return height() * Brand::wordmarkBaselineRatio(asset()); }

void BrandWordmark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QString a = asset();
    const QColor c = a == QLatin1String("PactedWordmarkWhite") ? QColor(0xFA, 0xFB, 0xF6)
                     : a == QLatin1String("PactedWordmarkNavy") ? QColor(0x1E, 0x3F, 0x73)
                                                                : QColor(0x17, 0x33, 0x62);
    Brand::paintWordmark(p, QRectF(rect()), c);
}

BrandLockup::BrandLockup(double width, bool reversed, QWidget *parent)
    : QWidget(parent)
    , m_reversed(reversed)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(width / Brand::lockupAspect())));
    setAccessibleName(QStringLiteral("Pacted"));
}

void BrandLockup::setReversed(bool reversed)
{
    m_reversed = reversed;
    update();
}

void BrandLockup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Brand::paintLockup(p, QRectF(rect()), m_reversed);
}

BrandReveal::BrandReveal(double width, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(width / Brand::lockupAspect())));
    setAccessibleName(QStringLiteral("Pacted"));
    connect(&m_progress, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

double BrandReveal::drawnScale() const
{
    if (m_reducedAtReveal)
        return 1;
    return 0.96 + 0.04 * m_progress.value();
}

void BrandReveal::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_visible)
        return;
    m_visible = true;
    m_reducedAtReveal = reduceMotion();
    if (m_reducedAtReveal)
        m_progress.setImmediately(1);
    else
        m_progress.animateTo(1, Spring::fromResponse(0.56, 1.0));
}

void BrandReveal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setOpacity(std::clamp(m_progress.value(), 0.0, 1.0));
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(drawnScale(), drawnScale());
    p.translate(-c);
    Brand::paintLockup(p, QRectF(rect()), appearanceOf(this) == Appearance::Dark);
}

} // namespace pacted::ds
