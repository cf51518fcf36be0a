#include "Pacted/DesignSystem/Press.h"

#include "Pacted/DesignSystem/Theme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>

namespace pacted::ds {

Pressable::Pressable(QAbstractButton *button, double scale)
    : QObject(button)
    , m_button(button)
    , m_scale(scale)
{
    setObjectName(QStringLiteral("pacted.pressable"));
    connect(button, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(button, &QAbstractButton::released, this, [this] { setPressed(false); });
    connect(&m_current, &AnimatedValue::valueChanged, button, qOverload<>(&QWidget::update));
}

Pressable *Pressable::attach(QAbstractButton *button, double scale)
{
    if (Pressable *existing = of(button)) {
        existing->m_scale = scale;
        return existing;
    }
    return new Pressable(button, scale);
}

Pressable *Pressable::of(const QWidget *widget)
{
    return widget ? widget->findChild<Pressable *>(QStringLiteral("pacted.pressable"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void Pressable::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    const bool reduce = reduceMotion();
    const double target = targetScale(pressed, reduce, m_scale);
    if (reduce)
        m_current.setImmediately(target);
    else
        m_current.animateTo(target, Springs::press);
    m_button->update();
}

void Pressable::apply(QPainter &painter, const QWidget *widget)
{
    const Pressable *p = of(widget);
    if (!p)
        return;
    const QPointF c = QRectF(widget->rect()).center();
    painter.translate(c);
    painter.scale(p->currentScale(), p->currentScale());
    painter.translate(-c);
    painter.setOpacity(painter.opacity() * p->currentOpacity());
}

} // namespace pacted::ds
