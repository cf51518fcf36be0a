#include "Pacted/DesignSystem/Toast.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace pacted::ds {

namespace {

void applyTextStyle(QWidget *w, Appearance a)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color(Token::slateInk, a));
    pal.setColor(QPalette::Text, color(Token::slateInk, a));
    w->setPalette(pal);
}

} // namespace

ToastPlate::ToastPlate(bool stacked, QWidget *message, QWidget *action, QWidget *parent)
    : QWidget(parent)
    , m_stacked(stacked)
{
    setObjectName(QStringLiteral("pacted.toast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(sans(15));
    QBoxLayout *row = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout)
                              : static_cast<QBoxLayout *>(new QHBoxLayout);
    row->setSpacing(stacked ? 4 : 16);
    const QMargins m = shadowMargins();
    const int v = stacked ? 8 : 0;
    row->setContentsMargins(m.left() + 16, m.top() + v, m.right() + 16, m.bottom() + v);
    if (message) {
        message->setFont(font());
        message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        row->addWidget(message, 1, stacked ? Qt::AlignLeft : Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (action)
        row->addWidget(action, 0, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
    setLayout(row);
    setMaximumWidth(plateMaximumWidth + m.left() + m.right());
    setMinimumHeight(plateMinimumHeight + m.top() + m.bottom() + 2 * v);
    applyTextStyle(message, appearanceOf(this));
}

QRect ToastPlate::plateRect() const { return rect().marginsRemoved(shadowMargins()); }

double ToastPlate::cornerRadius() const
{
    const double r = m_stacked ? 22 : 999;
    return std::min(r, plateRect().height() / 2.0);
}

void ToastPlate::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        if (QLayoutItem *first = layout() ? layout()->itemAt(0) : nullptr)
            applyTextStyle(first->widget(), appearanceOf(this));
    QWidget::changeEvent(event);
}

void ToastPlate::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const QRectF plate = QRectF(plateRect());
    const double r = m_stacked ? 22 : 999;
    const QPainterPath shape = continuousRect(plate, r);
    paintShadow(p, shape, color(Token::ink, a, 0.12), 12, QPointF(0, 4));
    p.fillPath(shape, color(Token::canvas, a));
    p.fillPath(shape, color(Token::cardSurface, a));
    strokeInside(p, plate, r, color(Token::toastStroke, a), 1);
}

namespace ToastMotion {

Transition transition(bool reduceMotion)
{
    return reduceMotion ? Transition{0, false} : Transition{16, false};
}

Motion animation(bool reduceMotion)
{
    if (reduceMotion)
        return std::monostate{};
    return Spring::fromResponse(0.34, 0.73);
}

namespace {

void run(QWidget *toast, bool inserting)
{
    const bool reduce = reduceMotion();
    const Transition t = transition(reduce);
    const Motion motion = animation(reduce);
    auto *effect = new QGraphicsOpacityEffect(toast);
    toast->setGraphicsEffect(effect);
    const QPoint rest = toast->pos();
    auto *progress = new AnimatedValue(0, toast);
    QObject::connect(progress, &AnimatedValue::valueChanged, toast, [=](double k) {
        effect->setOpacity(std::clamp(inserting ? k : 1 - k, 0.0, 1.0));
        if (inserting && t.insertOffsetY > 0)
            toast->move(rest.x(), int(std::round(rest.y() + t.insertOffsetY * (1 - k))));
    });
    const auto finish = [=] {
        if (inserting)
            toast->setGraphicsEffect(nullptr);
        else
            toast->deleteLater();
    };
    if (std::holds_alternative<std::monostate>(motion)) {
        finish();
        progress->deleteLater();
        if (inserting)
            toast->show();
        return;
    }
    effect->setOpacity(inserting ? 0 : 1);
    if (inserting) {
        toast->move(rest.x(), int(rest.y() + t.insertOffsetY));
        toast->show();
    }
    QObject::connect(progress, &AnimatedValue::finished, toast, finish);
    progress->animateTo(1, motion);
}

} // namespace

void present(QWidget *toast) { run(toast, true); }
void dismiss(QWidget *toast) { run(toast, false); }

} // namespace ToastMotion

} // namespace pacted::ds
