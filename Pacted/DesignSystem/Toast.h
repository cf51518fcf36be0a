#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtWidgets/QWidget>

namespace pacted::ds {

// The plate of a toast: a wide, low surface with a soft shadow. One row
// (message, then the action 16 apart) has fully round ends; the stacked form
// puts the action under the message (4 apart) in a card with 22 px corners and
// 8 px more above and below. The plate is at most 340 wide and at least 44
// tall; the shadow lies in a margin around it (plateRect()).
class ToastPlate : public QWidget
{
    Q_OBJECT
public:
    ToastPlate(bool stacked, QWidget *message, QWidget *action, QWidget *parent = nullptr);

    bool isStacked() const { return m_stacked; }
    // The plate inside the widget (the rest is shadow).
    QRect plateRect() const;
    double cornerRadius() const;

    // Room kept around the plate for its shadow.
    static QMargins shadowMargins() { return QMargins(16, 12, 16, 20); }
    static constexpr int plateMaximumWidth = 340;
    static constexpr int plateMinimumHeight = 44;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_stacked;
};

// How a toast enters and leaves. With reduce motion: a plain fade, changes at
// once. Otherwise the insertion fades in while rising from 16 px below, the
// removal only fades, both on a spring of response 0.34 and damping 0.73.
namespace ToastMotion {
struct Transition
{
    double insertOffsetY = 0; // where an inserted toast starts, below its place
    bool removalMoves = false;
};
Transition transition(bool reduceMotion);
Motion animation(bool reduceMotion);

// Presents `toast` (a child of a host) at its current place, or removes it
// (deleting it when done). Opacity rides a graphics effect while moving.
void present(QWidget *toast);
void dismiss(QWidget *toast);
} // namespace ToastMotion

} // namespace pacted::ds
