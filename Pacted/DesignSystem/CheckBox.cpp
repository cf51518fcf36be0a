#include "Pacted/DesignSystem/CheckBox.h"

#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include <cmath>
#include <numbers>

namespace pacted::ds {

CheckBoxMetrics CheckBoxMetrics::withHitArea(double width, double height) const
{
    CheckBoxMetrics m = *this;
    m.hitWidth = width;
    m.hitHeight = height;
    return m;
}

CheckBoxMetrics CheckBoxMetrics::withDashed(bool value) const
{
    CheckBoxMetrics m = *this;
    m.dashed = value;
    return m;
}

CheckBoxMetrics CheckBoxMetrics::withStroke(double value) const
{
    CheckBoxMetrics m = *this;
    m.stroke = value;
    return m;
}

namespace {
constexpr double squircle = 0.2360828548;
using Tone = CheckBoxMetrics::StrokeTone;
const Tone faint{Tone::textFaint, 1};
const Tone ink40 = Tone::inkAt(0.4);
} // namespace

// side, corner, stroke, tone, tick, dashed, hit w, hit h, hover
const CheckBoxMetrics &CheckBoxMetrics::inspectorTitle()
{
    static const CheckBoxMetrics m{15, 15 * squircle, 1.4, faint, 1.9, false, 44, 41, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::step()
{
    static const CheckBoxMetrics m{13, 13 * squircle, 1.4, faint, 1.9, false, 44, 44, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::standard()
{
    static const CheckBoxMetrics m{14, 14 * squircle, 1.4, faint, 1.9, false, 28, 28, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::rowRegular()
{
    static const CheckBoxMetrics m{17, 4.5, 1.25, ink40, 1.5, false, 44, 44, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::rowCompact()
{
    static const CheckBoxMetrics m{16, 4, 1.0, ink40, 1.5, false, 28, 28, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::replanSheet()
{
    static const CheckBoxMetrics m{18, 5, 1.25, ink40, 1.5, false, 44, 44, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::cardStage()
{
    static const CheckBoxMetrics m{18, 5, 1.0, ink40, 1.5, false, 28, 28, false};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::openedCard()
{
    static const CheckBoxMetrics m{26, 7, 1.75, ink40, 2.125, false, 46, 46, true};
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::rowRegularDashed()
{
    static const CheckBoxMetrics m = rowRegular().withDashed(true);
    return m;
}
const CheckBoxMetrics &CheckBoxMetrics::rowCompactDashed()
{
    static const CheckBoxMetrics m = rowCompact().withDashed(true);
    return m;
}

CheckBoxTapPlan CheckBoxTapPlan::resolve(bool isDone, bool reduceMotion, CheckBoxFeedback feedback)
{
    return CheckBoxTapPlan{!isDone && !reduceMotion, !isDone && feedback == CheckBoxFeedback::box};
}

namespace CheckBoxMotion {

QList<Point> keyframePoints(CheckBoxCompletion completion)
{
    if (completion == CheckBoxCompletion::squish)
        return {{0.80, 0.84, 0.28}, {1.12, 1.12, 0.62}, {1.0, 1.0, 1.0}};
    return {{1.15, 1.15, 0.5}, {1.0, 1.0, 1.0}};
}

double duration(CheckBoxCompletion completion) { return completion == CheckBoxCompletion::squish ? 0.38 : 0.22; }

Curve curve(CheckBoxCompletion completion)
{
    return completion == CheckBoxCompletion::squish ? Curve::drift() : Curve::overshoot();
}

BoxScale scaleAt(CheckBoxCompletion completion, double seconds)
{
    const double total = duration(completion);
    const auto points = keyframePoints(completion);
    BoxScale from{1, 1};
    double start = 0;
    for (const Point &p : points) {
        const double end = p.t * total;
        if (seconds < end) {
            const double span = end - start;
            const double k = span > 0 ? curve(completion).valueAt((seconds - start) / span) : 1;
            return BoxScale{from.x + (p.x - from.x) * k, from.y + (p.y - from.y) * k};
        }
        from = BoxScale{p.x, p.y};
        start = end;
    }
    return from;
}

Timing fillTiming(bool becomingDone, CheckBoxCompletion completion, bool reduceMotion)
{
    if (reduceMotion)
        return Motions::standardEase;
    if (becomingDone && completion == CheckBoxCompletion::pop)
        return Timing{Curve::glide(), 0.13};
    return Timing{Curve::drift(), 0.2};
}

Timing tickTiming(bool becomingDone, CheckBoxCompletion completion, bool reduceMotion)
{
    if (reduceMotion)
        return Motions::standardEase;
    if (!becomingDone)
        return Timing{Curve::easeOut(), 0.12};
    if (completion == CheckBoxCompletion::squish)
        return Timing{Curve::drift(), 0.18, 0.07};
    return Timing{Curve::glide(), 0.18, 0.04};
}

} // namespace CheckBoxMotion

std::pair<double, double> checkBoxDashPattern(const CheckBoxMetrics &m, double w)
{
    double r = m.corner - w / 2;
    if (!(r > 0))
        r = 0;
    const double p = 2 * std::numbers::pi * r + 4 * (m.side - w - 2 * r);
    const double n = std::max(4.0, std::round(p / 4.4));
    const double segment = p / n;
    return {0.56 * segment, 0.44 * segment};
}

QPainterPath checkBoxTick(const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left() + 0.27 * r.width(), r.top() + 0.53 * r.height());
    path.lineTo(r.left() + 0.44 * r.width(), r.top() + 0.69 * r.height());
    path.lineTo(r.left() + 0.74 * r.width(), r.top() + 0.34 * r.height());
    return path;
}

double checkBoxBorderWidth(const CheckBoxMetrics &m, bool increaseContrast)
{
    return increaseContrast ? std::max(m.stroke, 1.6) : m.stroke;
}

QColor checkBoxBorderColor(const CheckBoxMetrics &m, bool isDone, bool increaseContrast, bool hovering,
                           const std::optional<QColor> &strokeColor, Appearance appearance)
{
    if (isDone)
        return color(Token::deepGreen, appearance);
    if (increaseContrast || hovering)
        return color(Token::ink, appearance);
    if (strokeColor)
        return *strokeColor;
    if (m.strokeTone.kind == CheckBoxMetrics::StrokeTone::ink) {
        QColor c = color(Token::ink, appearance);
        c.setAlphaF(float(m.strokeTone.opacity));
        return c;
    }
    return color(Token::textSubtle, appearance);
}

namespace {

// The part of a polyline from its start to `fraction` of its length.
QPainterPath trimmed(const QPainterPath &path, double fraction)
{
    QPainterPath out;
    if (fraction <= 0 || path.elementCount() < 2)
        return out;
    double total = 0;
    for (int i = 1; i < path.elementCount(); ++i)
        total += QLineF(path.elementAt(i - 1), path.elementAt(i)).length();
    double left = total * std::min(1.0, fraction);
    out.moveTo(path.elementAt(0));
    for (int i = 1; i < path.elementCount() && left > 0; ++i) {
        const QLineF seg(path.elementAt(i - 1), path.elementAt(i));
        if (seg.length() <= left) {
            out.lineTo(seg.p2());
            left -= seg.length();
        } else {
            out.lineTo(seg.pointAt(left / seg.length()));
            left = 0;
        }
    }
    return out;
}

} // namespace

CheckBoxGlyph::CheckBoxGlyph(const CheckBoxMetrics &metrics, QWidget *parent)
    : QWidget(parent)
    , m_metrics(metrics)
{
    setAttribute(Qt::WA_Hover, metrics.hoverEmphasis);
    const auto repaint = [this] { update(); };
    connect(&m_fill, &AnimatedValue::valueChanged, this, repaint);
    connect(&m_tick, &AnimatedValue::valueChanged, this, repaint);
    connect(&m_border, &AnimatedValue::valueChanged, this, repaint);
    connect(&m_keyframes, &AnimatedValue::valueChanged, this, repaint);
    m_border.setImmediately(1);
    m_keyframes.setImmediately(CheckBoxMotion::duration(m_completion));
}

QSize CheckBoxGlyph::sizeHint() const
{
    const int s = int(std::ceil(m_metrics.side));
    return {s, s};
}

void CheckBoxGlyph::setDone(bool done)
{
    if (done == m_done)
        return;
    const bool reduce = reduceMotion();
    const Appearance a = appearanceOf(this);
    m_borderFrom = checkBoxBorderColor(m_metrics, m_done, increaseContrast(), m_hovering, m_strokeColor, a);
    m_done = done;
    m_reduceAtChange = reduce;
    m_borderTo = checkBoxBorderColor(m_metrics, m_done, increaseContrast(), m_hovering, m_strokeColor, a);
    m_border.setImmediately(0);
    m_border.animateTo(1, CheckBoxMotion::borderTiming());
    m_fill.animateTo(done ? 1 : 0, CheckBoxMotion::fillTiming(done, m_completion, reduce));
    m_tick.animateTo(done ? 1 : 0, CheckBoxMotion::tickTiming(done, m_completion, reduce));
    update();
}

void CheckBoxGlyph::setStrokeColor(std::optional<QColor> c)
{
    m_strokeColor = std::move(c);
    update();
}

void CheckBoxGlyph::setRestingFill(std::optional<QColor> fill)
{
    m_restingFill = std::move(fill);
    update();
}

void CheckBoxGlyph::setHovering(bool hovering)
{
    if (!m_metrics.hoverEmphasis || hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

void CheckBoxGlyph::playCompletion()
{
    const double total = CheckBoxMotion::duration(m_completion);
    m_keyframes.setImmediately(0);
    m_keyframes.animateTo(total, Timing{Curve::linear(), total});
}

BoxScale CheckBoxGlyph::boxScale() const { return CheckBoxMotion::scaleAt(m_completion, m_keyframes.value()); }

double CheckBoxGlyph::fillScale() const
{
    if (m_reduceAtChange)
        return 1;
    return std::max(0.001, m_fill.value());
}

double CheckBoxGlyph::fillOpacity() const { return m_reduceAtChange ? m_fill.value() : 1.0; }

double CheckBoxGlyph::tickEnd() const { return m_reduceAtChange ? 1.0 : m_tick.value(); }

void CheckBoxGlyph::paintGlyph(QPainter &p, const QRectF &area) const
{
    const Appearance a = appearanceOf(this);
    const bool contrast = increaseContrast();
    const double side = m_metrics.side;
    const QRectF box(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    const double r = m_metrics.corner;

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const BoxScale s = boxScale();
    p.translate(box.center());
    p.scale(s.x, s.y);
    p.translate(-box.center());

    // 1. resting fill, 2. hover wash
    if (m_restingFill && !m_done)
        p.fillPath(continuousRect(box, r), *m_restingFill);
    if (m_hovering && !m_done)
        p.fillPath(continuousRect(box, r), color(Token::ink, a, 0.05));

    // 3. border
    const double w = checkBoxBorderWidth(m_metrics, contrast);
    const QColor target = checkBoxBorderColor(m_metrics, m_done, contrast, m_hovering, m_strokeColor, a);
    const QColor border = m_border.value() >= 1 || !m_borderFrom.isValid() ? target : mix(m_borderFrom, target, m_border.value());
    {
        QPen pen(border, w);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        if (m_metrics.dashed && !m_done) {
            const auto [dash, gap] = checkBoxDashPattern(m_metrics, w);
            pen.setDashPattern({dash / w, gap / w});
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double h = w / 2;
        p.drawPath(continuousRect(box.adjusted(h, h, -h, -h), std::max(0.0, r - h)));
    }

    // 4. done fill
    const double fo = fillOpacity();
    const double fs = fillScale();
    if (fo > 0 && fs > 0.001) {
        p.save();
        p.setOpacity(fo);
        p.translate(box.center());
        p.scale(fs, fs);
        p.translate(-box.center());
        p.fillPath(continuousRect(box, r), color(Token::deepGreen, a));
        p.restore();
    }

    // 5. tick
    const double e = tickEnd();
    const double to = m_reduceAtChange ? m_tick.value() : 1.0;
    if (e > 0 && to > 0) {
        QPen pen(color(Token::inverseInk, a), m_metrics.tick);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setOpacity(to);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(trimmed(checkBoxTick(box), e));
    }
    p.restore();
}

void CheckBoxGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintGlyph(p, QRectF(rect()));
}

void CheckBoxGlyph::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void CheckBoxGlyph::leaveEvent(QEvent *event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

// The click target laid over the box, drawing the glyph so the completion
// motion is never clipped by the box's own small rectangle.
class CheckBox::HitArea : public QAbstractButton
{
public:
    HitArea(CheckBox *owner, QWidget *parent)
        : QAbstractButton(parent)
        , m_owner(owner)
    {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        // Checked carries the selected state to assistive technology; only
        // the caller's action changes it.
        setCheckable(true);
        m_glyph = new CheckBoxGlyph(owner->m_metrics, this);
        m_glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    CheckBoxGlyph *glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent *) override {}
    void resizeEvent(QResizeEvent *) override { m_glyph->setGeometry(rect()); }
    void enterEvent(QEnterEvent *e) override
    {
        m_glyph->setHovering(true);
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        m_glyph->setHovering(false);
        QAbstractButton::leaveEvent(e);
    }
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override {}

private:
    CheckBox *m_owner;
    CheckBoxGlyph *m_glyph;
};

CheckBox::CheckBox(const CheckBoxMetrics &metrics, CheckBoxCompletion completion, CheckBoxFeedback feedback,
                   QWidget *parent)
    : QWidget(parent)
    , m_metrics(metrics)
    , m_feedback(feedback)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    m_hit = new HitArea(this, parent ? parent : this);
    m_hit->glyph()->setCompletion(completion);
    connect(m_hit, &QAbstractButton::clicked, this, &CheckBox::onClicked);
    placeHitArea();
}

CheckBox::~CheckBox()
{
    if (m_hit && m_hit->parent() != this)
        delete m_hit.data();
}

QSize CheckBox::sizeHint() const
{
    const int s = int(std::ceil(m_metrics.side));
    return {s, s};
}

bool CheckBox::isDone() const { return m_hit->glyph()->isDone(); }

void CheckBox::setDone(bool done)
{
    m_hit->glyph()->setDone(done);
    m_hit->setChecked(done);
}

void CheckBox::setStrokeColor(std::optional<QColor> c) { m_hit->glyph()->setStrokeColor(std::move(c)); }
void CheckBox::setRestingFill(std::optional<QColor> fill) { m_hit->glyph()->setRestingFill(std::move(fill)); }

void CheckBox::setAccessibilityLabel(const QString &label)
{
    setAccessibleName(label);
    m_hit->setAccessibleName(label);
}

void CheckBox::setAccessibilityTitle(const std::optional<QString> &title)
{
    setAccessibleDescription(title.value_or(QString()));
    m_hit->setAccessibleDescription(title.value_or(QString()));
}

CheckBoxGlyph *CheckBox::glyph() const { return m_hit->glyph(); }
QAbstractButton *CheckBox::hitArea() const { return m_hit; }

void CheckBox::onClicked()
{
    const CheckBoxTapPlan plan = CheckBoxTapPlan::resolve(isDone(), reduceMotion(), m_feedback);
    if (plan.playsMotion) {
        ++m_motion;
        m_hit->glyph()->playCompletion();
    }
    if (plan.firesBoxHaptic)
        ++m_boxFeedback;
    emit triggered();
}

void CheckBox::placeHitArea()
{
    if (!m_hit)
        return;
    const QSizeF hit(m_metrics.hitWidth, m_metrics.hitHeight);
    const QPointF centre = m_hit->parent() == this ? QPointF(rect().center()) + QPointF(0.5, 0.5)
                                                   : QPointF(geometry().topLeft()) + QPointF(width() / 2.0, height() / 2.0);
    const QRect r(QPoint(int(std::round(centre.x() - hit.width() / 2)), int(std::round(centre.y() - hit.height() / 2))),
                  QSize(int(hit.width()), int(hit.height())));
    m_hit->setGeometry(r);
    m_hit->raise();
}

bool CheckBox::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        placeHitArea();
        break;
    case QEvent::Show:
        m_hit->show();
        placeHitArea();
        break;
    case QEvent::Hide:
        m_hit->hide();
        break;
    case QEvent::EnabledChange:
        m_hit->setEnabled(isEnabled());
        break;
    case QEvent::ParentChange:
        if (parentWidget() && m_hit->parentWidget() != parentWidget()) {
            m_hit->setParent(parentWidget());
            m_hit->setVisible(isVisible());
        }
        placeHitArea();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

} // namespace pacted::ds
