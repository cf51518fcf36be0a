#include "Pacted/DesignSystem/Components.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Palettes.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace pacted::ds {

namespace {
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
} // namespace

// ---- RingProgress

RingProgress::RingProgress(double progress, double size, double lineWidth, Token tint, Token track, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_lineWidth(lineWidth)
    , m_tint(tint)
    , m_track(track)
    , m_drawn(progress)
{
    setFixedSize(sizeHint());
    connect(&m_drawn, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize RingProgress::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void RingProgress::setProgress(double progress)
{
    if (reduceMotion())
        m_drawn.setImmediately(progress);
    else
        m_drawn.animateTo(progress, Motions::overshoot(0.24));
}

QColor RingProgress::trackColor() const
{
    return increaseContrast() ? color(Token::ink, this, 0.25) : color(m_track, this);
}

void RingProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = m_lineWidth / 2;
    const QRectF circle(h, h, m_size - m_lineWidth, m_size - m_lineWidth);
    QPen track(trackColor(), m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(track);
    p.drawEllipse(circle);
    const double k = clamp01(m_drawn.value());
    if (k <= 0)
        return;
    QPen arc(color(m_tint, this), m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    p.setPen(arc);
    // Qt angles: 1/16 degree, counter-clockwise from three o'clock.
    p.drawArc(circle, 90 * 16, -int(std::round(k * 360 * 16)));
}

// ---- ProgressTrack

ProgressTrack::ProgressTrack(double progress, double height, Token tint, Token track, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_height(height)
    , m_tint(tint)
    , m_track(track)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(height)));
}

void ProgressTrack::setProgress(double progress)
{
    m_progress = progress;
    update();
}

double ProgressTrack::fillWidth(double width, double progress) { return width * clamp01(progress); }

QSize ProgressTrack::sizeHint() const { return QSize(120, int(std::ceil(m_height))); }

void ProgressTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width(), m_height);
    p.fillPath(capsule(r), color(m_track, this));
    const double w = fillWidth(width(), m_progress);
    if (w > 0)
        p.fillPath(capsule(QRectF(0, 0, w, m_height)), color(m_tint, this));
}

// ---- AreaDot

AreaDot::AreaDot(const std::optional<QString> &area, double size, QWidget *parent)
    : QWidget(parent)
    , m_area(area)
    , m_size(size)
{
    setFixedSize(sizeHint());
}

QColor AreaDot::dotColor() const { return areaTint(m_area, appearanceOf(this)); }
QSize AreaDot::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void AreaDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor());
    p.drawEllipse(QRectF(0, 0, m_size, m_size));
}

// ---- Chip

Chip::Chip(const QString &text, const QColor &c, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(c)
{
    setFont(semibold(11.5));
    setAccessibleName(text);
    setFixedSize(sizeHint());
}

QSize Chip::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 16)), int(std::ceil(fm.height() + 6)));
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor wash = m_color;
    wash.setAlphaF(float(m_color.alphaF() * 0.12));
    p.fillPath(capsule(QRectF(rect())), wash);
    p.setFont(font());
    p.setPen(m_color);
    p.drawText(QRectF(rect()).adjusted(8, 3, -8, -3), Qt::AlignCenter, m_text);
}

// ---- FilterPill

FilterPill::FilterPill(const QString &title, const std::optional<QString> &symbol, bool iconOnly,
                       bool showsSelectionMark, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_iconOnly(iconOnly)
    , m_showsMark(showsSelectionMark)
    , m_selected(selected)
{
    setText(title);
    setFont(semibold(13));
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);
    setChecked(selected);
    Pressable::attach(this, 0.97);
    if (drawsIconOnly())
        setToolTip(title);
    updateAccessibility();
    // The owner decides the selection; a click only reports.
    connect(this, &QAbstractButton::toggled, this, [this](bool) { setChecked(m_selected); });
}

void FilterPill::setSelected(bool selected)
{
    m_selected = selected;
    setChecked(selected);
    updateAccessibility();
    updateGeometry();
    update();
}

void FilterPill::updateAccessibility()
{
    setAccessibleName(text());
    setAccessibleDescription(m_selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
}

QSize FilterPill::sizeHint() const
{
    const QFontMetricsF fm(font());
    if (drawsIconOnly())
        return QSize(12 + 18, int(std::ceil(std::max(12.0, fm.height()) + 12)));
    double w = fm.horizontalAdvance(text());
    if (drawsSelectionMark())
        w += 12 + 4;
    return QSize(int(std::ceil(w + 24)), int(std::ceil(fm.height() + 12)));
}

void FilterPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Pressable::apply(p, this);
    if (!isEnabled())
        p.setOpacity(p.opacity() * 0.4);
    const Appearance a = appearanceOf(this);
    const QRectF r(rect());
    p.fillPath(capsule(r), m_selected ? color(Token::ink, a, 0.1) : color(Token::softFill, a));
    if (m_selected)
        strokeInside(p, r, 999, color(Token::hairlineOverlay, a), 0.5);
    if (hasFocus())
        strokeInside(p, r, 999, color(Token::controlFocus, a), 1.5);
    const QColor ink = color(Token::ink, a);
    if (drawsIconOnly()) {
        Symbols::paint(p, QRectF(r.center().x() - 6, r.center().y() - 6, 12, 12), *m_symbol, ink, Symbols::Weight::bold);
        return;
    }
    QRectF content = r.adjusted(12, 6, -12, -6);
    if (drawsSelectionMark()) {
        Symbols::paint(p, QRectF(content.left(), content.center().y() - 6, 12, 12), sym("checkmark"), ink,
                       Symbols::Weight::bold);
        content.setLeft(content.left() + 16);
    }
    p.setFont(font());
    p.setPen(ink);
    p.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- EmptyHint

EmptyHint::EmptyHint(const QString &symbol, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
{
    setFont(sans(13));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EmptyHint::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(14 + 8 + fm.horizontalAdvance(m_text))), int(std::ceil(std::max(14.0, fm.height()) + 16)));
}

void EmptyHint::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const double cy = height() / 2.0;
    Symbols::paint(p, QRectF(0, cy - 7, 14, 14), m_symbol, color(Token::textSubtle, a));
    p.setFont(font());
    p.setPen(color(Token::textMuted, a));
    p.drawText(QRectF(22, 8, width() - 22, height() - 16), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// ---- RowHover

namespace {

class HoverBackdrop : public QWidget
{
public:
    HoverBackdrop(QWidget *row, double radius)
        : QWidget(row)
        , m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool on = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!on)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(rect()), m_radius), color(Token::softFill, this, 0.6));
    }

private:
    double m_radius;
};

} // namespace

RowHover::RowHover(QWidget *row, bool navigates, double radius)
    : QObject(row)
    , m_row(row)
    , m_backdrop(new HoverBackdrop(row, radius))
    , m_navigates(navigates)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("pacted.rowhover"));
    row->setAttribute(Qt::WA_Hover);
    row->installEventFilter(this);
    m_backdrop->setGeometry(row->rect());
    m_backdrop->lower();
    m_backdrop->show();
}

RowHover *RowHover::attach(QWidget *row, bool navigates, double radius)
{
    if (auto *existing = row->findChild<RowHover *>(QStringLiteral("pacted.rowhover"), Qt::FindDirectChildrenOnly))
        return existing;
    return new RowHover(row, navigates, radius);
}

void RowHover::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    static_cast<HoverBackdrop *>(m_backdrop)->on = hovering;
    m_backdrop->update();
    if (m_navigates && hovering)
        m_row->setCursor(Qt::PointingHandCursor);
    else
        m_row->unsetCursor();
}

bool RowHover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::Enter: setHovering(true); break;
        case QEvent::HoverLeave:
        case QEvent::Leave: setHovering(false); break;
        case QEvent::Resize:
            m_backdrop->setGeometry(m_row->rect());
            m_backdrop->lower();
            break;
        default: break;
        }
    }
    return false;
}

// ---- ActionButton

ActionButton::ActionButton(Kind kind, const QString &title, const std::optional<QString> &symbol, bool fullWidth,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_symbol(symbol)
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setFont(semibold(kind == Kind::primary ? 15 : 14));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    Pressable::attach(this, 0.97);
}

QSize ActionButton::sizeHint() const
{
    const QFontMetricsF fm(font());
    const double hPad = m_kind == Kind::primary ? 24 : 16;
    const double vPad = m_kind == Kind::primary ? 12 : 10;
    double w = fm.horizontalAdvance(text());
    if (m_symbol)
        w += fm.height() + 8;
    return QSize(int(std::ceil(w + 2 * hPad)), int(std::ceil(fm.height() + 2 * vPad)));
}

bool ActionButton::hitButton(const QPoint &pos) const
{
    if (m_kind == Kind::secondary)
        return continuousRect(QRectF(rect()), 14).contains(QPointF(pos));
    return rect().contains(pos);
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Pressable::apply(p, this);
    const Appearance a = appearanceOf(this);
    const bool primary = m_kind == Kind::primary;
    const double radius = primary ? 18 : 14;
    const QRectF r(rect());
    if (!isEnabled())
        p.setOpacity(p.opacity() * 0.4);
    p.fillPath(continuousRect(r, radius), primary ? color(Token::ink, a) : color(Token::softFill, a));
    if (hasFocus())
        strokeInside(p, r.adjusted(-1, -1, 1, 1), radius + 1, color(Token::controlFocus, a), 1.5);
    const QColor fg = primary ? color(Token::ground, a) : color(Token::ink, a);
    const QFontMetricsF fm(font());
    double contentWidth = fm.horizontalAdvance(text()) + (m_symbol ? fm.height() + 8 : 0);
    double x = r.center().x() - contentWidth / 2;
    if (m_symbol) {
        const double s = fm.height();
        Symbols::paint(p, QRectF(x, r.center().y() - s / 2, s, s), *m_symbol, fg, Symbols::Weight::bold);
        x += s + 8;
    }
    p.setFont(font());
    p.setPen(fg);
    p.drawText(QRectF(x, 0, r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- ShadowUnderlay

ShadowUnderlay::ShadowUnderlay(QWidget *target, double cornerRadius, Layers layers)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_radius(cornerRadius)
    , m_layers(std::move(layers))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    follow();
}

void ShadowUnderlay::setCornerRadius(double radius)
{
    m_radius = radius;
    update();
}

// The shadow lives in the nearest ancestor with room for it (not above a
// scroll area's content), under the ancestor's child that holds the target,
// and follows the target and every widget in between.
void ShadowUnderlay::follow()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    if (!m_target)
        return;
    m_target->installEventFilter(this);
    m_watched.append(m_target);
    QWidget *child = m_target;
    QWidget *host = m_target->parentWidget();
    QRect need;
    while (host) {
        need = QRect(m_target->mapTo(host, QPoint(0, 0)), m_target->size()).adjusted(-m_reach, -m_reach, m_reach, m_reach);
        const bool scrollContent = host->parentWidget() && qobject_cast<QAbstractScrollArea *>(host->parentWidget()->parentWidget());
        if (host->rect().contains(need) || host->isWindow() || scrollContent || !host->parentWidget())
            break;
        host->installEventFilter(this);
        m_watched.append(host);
        child = host;
        host = host->parentWidget();
    }
    if (!host) {
        hide();
        return;
    }
    if (parentWidget() != host)
        setParent(host);
    setGeometry(need);
    stackUnder(child);
    setVisible(m_target->isVisible());
}

bool ShadowUnderlay::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // Deferred: the geometry of the chain settles first.
        if (!m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, [this] {
                m_pending = false;
                follow();
            }, Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    return false;
}

void ShadowUnderlay::paintEvent(QPaintEvent *)
{
    if (!m_target || !m_layers)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRect(QRectF(m_reach, m_reach, m_target->width(), m_target->height()), m_radius);
    for (const Layer &l : m_layers(appearanceOf(this)))
        paintShadow(p, shape, l.color, l.radius, QPointF(0, l.y));
}

// ---- Card

Card::Card(double padding, double radius, bool raised, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_raised(raised)
{
    setContentsMargins(int(padding), int(padding), int(padding), int(padding));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The shadows lie outside the card, on an underlay that follows it.
    m_shadow = new ShadowUnderlay(this, cornerRadius(), [raised](Appearance a) {
        const Shadow c = contactShadow(a, raised);
        const Shadow w = ambientShadow(a, raised);
        return QList<ShadowUnderlay::Layer>{{c.color, c.radius, c.y}, {w.color, w.radius, w.y}};
    });
    m_shadow->setObjectName(QStringLiteral("pacted.card.shadow"));
}

Card::~Card() { delete m_shadow.data(); }

Card::Shadow Card::contactShadow(Appearance a, bool raised)
{
    if (a == Appearance::Dark)
        return raised ? Shadow{QColor(0, 0, 0, int(0.30 * 255)), 6, 2} : Shadow{QColor(0, 0, 0, int(0.22 * 255)), 4, 1};
    QColor navy(0x17, 0x33, 0x62);
    navy.setAlphaF(raised ? 0.08f : 0.06f);
    return raised ? Shadow{navy, 6, 2} : Shadow{navy, 4, 1};
}

Card::Shadow Card::ambientShadow(Appearance a, bool raised)
{
    QColor navy(0x17, 0x33, 0x62);
    if (a == Appearance::Dark) {
        navy.setAlphaF(raised ? 0.06f : 0.04f);
        return raised ? Shadow{navy, 22, 10} : Shadow{navy, 16, 7};
    }
    navy.setAlphaF(raised ? 0.15f : 0.10f);
    return raised ? Shadow{navy, 38, 24} : Shadow{navy, 28, 18};
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const QRectF r(rect());
    const double radius = cornerRadius();
    p.fillPath(continuousRect(r, radius), color(Token::cardSurface, a));
    if (increaseContrast())
        strokeInside(p, r, radius, color(Token::ink, a, 0.55), 1);
    else
        strokeInside(p, r, radius, color(Token::hairlineOverlay, a), 0.5);
}

// ---- SectionHeader

namespace {

class HeaderAction : public QAbstractButton
{
public:
    explicit HeaderAction(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setFont(semibold(13));
        setFixedHeight(28);
        RowHover::attach(this, false, 11);
    }
    QSize sizeHint() const override
    {
        return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 16)), 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(color(Token::ink, this));
        p.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignCenter, text());
    }
    bool hitButton(const QPoint &pos) const override { return continuousRect(QRectF(rect()), 11).contains(QPointF(pos)); }
};

} // namespace

SectionHeader::SectionHeader(const QString &title, const std::optional<QString> &actionTitle,
                             std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new TokenLabel(title, eyebrow(10.5), Token::textMuted, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label);
    row->addStretch(1);
    if (actionTitle && action) {
        m_action = new HeaderAction(*actionTitle, this);
        connect(m_action, &QAbstractButton::clicked, this, [action] { action(); });
        row->addWidget(m_action);
    }
}

} // namespace pacted::ds
