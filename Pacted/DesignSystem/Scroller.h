#pragma once

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <optional>

class QAbstractScrollArea;
class QSettings;

namespace pacted::ds {

// The application's scroll bar: no track, only a slim capsule knob whose
// thickness and opacity follow what the person does (resting, scrolling,
// hovering, dragging). Every scroll area of the app gets it through
// installScroller().
namespace ScrollbarPolicy {
enum class Phase { rest, scrolling, hover, drag };
QString rawValue(Phase phase);
std::optional<Phase> phaseFromRaw(const QString &raw);
// drag > hover > scrolling > rest
Phase phaseOf(bool dragging, bool hovering, bool scrolling);
double thickness(Phase phase, bool increaseContrast);
double opacity(Phase phase, bool increaseContrast);
// The knob inside its slot: full length, at most `thickness` across,
// centred; empty when nothing can be drawn.
QRectF knobRect(const QRectF &slot, bool vertical, double thickness);
// #5E626B in dark without increased contrast; else the muted text colour.
QColor knobBaseColor(Appearance appearance, bool increaseContrast);
// The drawn colour: opaque with contrast; blended over the background with
// reduced transparency; otherwise the base at the phase's opacity.
QColor knobColor(Appearance appearance, Phase phase, bool increaseContrast, bool reduceTransparency,
                 const QColor &background);
inline constexpr double scrollingLinger = 0.56; // seconds after the last change
} // namespace ScrollbarPolicy

class Scroller : public QScrollBar
{
    Q_OBJECT
public:
    explicit Scroller(Qt::Orientation orientation, QWidget *parent = nullptr);

    struct Accessibility
    {
        bool increaseContrast = false;
        bool reduceTransparency = false;
        bool reduceMotion = false;
    };
    // Replaces the process-wide flags (tests); nothing in the app sets it.
    void setAccessibilityOverride(std::optional<Accessibility> flags);

    ScrollbarPolicy::Phase phase() const { return m_phase; }
    double paintedWidth() const { return m_width.value(); }
    QColor currentKnobColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    Accessibility flags() const;
    void updatePhase(bool animated);
    QRectF slotRect() const;

    std::optional<Accessibility> m_override;
    ScrollbarPolicy::Phase m_phase = ScrollbarPolicy::Phase::rest;
    bool m_hovering = false;
    bool m_dragging = false;
    bool m_scrolling = false;
    int m_lastValue = 0;
    QTimer m_scrollingEnds;
    AnimatedValue m_width{6};
};

// Puts the application's scrollers into a scroll area (idempotent).
void installScroller(QAbstractScrollArea *area);

} // namespace pacted::ds
