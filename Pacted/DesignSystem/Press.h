#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QObject>

class QAbstractButton;
class QPainter;
class QWidget;

namespace pacted::ds {

// The press feedback of every custom button, in one place: while pressed
// the label shrinks to `scale` about its centre (not under reduce motion) and
// dims to 0.92; changes ride a spring of response 0.13 s and damping 0.85
// (none under reduce motion). Attach once; the button's paint applies it.
class Pressable : public QObject
{
    Q_OBJECT
public:
    static Pressable *attach(QAbstractButton *button, double scale);
    static Pressable *of(const QWidget *widget);

    double scale() const { return m_scale; }
    bool isPressed() const { return m_pressed; }
    // The current drawn scale and opacity.
    double currentScale() const { return m_current.value(); }
    double currentOpacity() const { return m_pressed ? 0.92 : 1.0; }

    // Scales the painter about the widget's centre and sets the opacity.
    static void apply(QPainter &painter, const QWidget *widget);

    // The pressed-state target scale.
    static double targetScale(bool pressed, bool reduceMotion, double scale)
    {
        return pressed && !reduceMotion ? scale : 1.0;
    }

private:
    Pressable(QAbstractButton *button, double scale);
    void setPressed(bool pressed);

    QAbstractButton *m_button;
    double m_scale;
    bool m_pressed = false;
    AnimatedValue m_current{1.0};
};

} // namespace pacted::ds
