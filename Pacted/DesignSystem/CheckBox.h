#pragma once

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <optional>

namespace pacted::ds {

// The small rounded-square check box of every completable row. Sizes, stroke
// and hit area come from a metrics value; ten presets, one per place of use.
struct CheckBoxMetrics
{
    struct StrokeTone
    {
        enum Kind { ink, textFaint } kind = textFaint;
        double opacity = 1; // ink only
        static StrokeTone inkAt(double opacity) { return {ink, opacity}; }
        friend bool operator==(const StrokeTone &a, const StrokeTone &b)
        {
            return a.kind == b.kind && (a.kind == textFaint || a.opacity == b.opacity);
        }
    };

    double side = 14;
    double corner = 3.305160;
    double stroke = 1.4;
    StrokeTone strokeTone;
    double tick = 1.9;
    bool dashed = false;
    double hitWidth = 28;
    double hitHeight = 28;
    bool hoverEmphasis = false;

    CheckBoxMetrics withHitArea(double width, double height) const;
    CheckBoxMetrics withDashed(bool dashed) const;
    CheckBoxMetrics withStroke(double stroke) const;
    friend bool operator==(const CheckBoxMetrics &, const CheckBoxMetrics &) = default;

    static const CheckBoxMetrics &inspectorTitle();
    static const CheckBoxMetrics &step();
    static const CheckBoxMetrics &standard();
    static const CheckBoxMetrics &rowRegular();
    static const CheckBoxMetrics &rowCompact();
    static const CheckBoxMetrics &replanSheet();
    static const CheckBoxMetrics &cardStage();
    static const CheckBoxMetrics &openedCard();
    static const CheckBoxMetrics &rowRegularDashed();
    static const CheckBoxMetrics &rowCompactDashed();
};

enum class CheckBoxCompletion { squish, pop };
enum class CheckBoxFeedback { box, caller };

// What a click does besides running the action.
struct CheckBoxTapPlan
{
    bool playsMotion = false;
    bool firesBoxHaptic = false;
    static CheckBoxTapPlan resolve(bool isDone, bool reduceMotion, CheckBoxFeedback feedback);
    friend bool operator==(const CheckBoxTapPlan &, const CheckBoxTapPlan &) = default;
};

// The completion keyframes: a scale of the whole glyph.
struct BoxScale
{
    double x = 1, y = 1;
    friend bool operator==(const BoxScale &, const BoxScale &) = default;
};

namespace CheckBoxMotion {
struct Point
{
    double x, y, t;
};
QList<Point> keyframePoints(CheckBoxCompletion completion);
double duration(CheckBoxCompletion completion);
Curve curve(CheckBoxCompletion completion);
// The scale `seconds` into the completion motion.
BoxScale scaleAt(CheckBoxCompletion completion, double seconds);

// The done-state timings (fill, tick) for a change to `done`.
Timing fillTiming(bool becomingDone, CheckBoxCompletion completion, bool reduceMotion);
Timing tickTiming(bool becomingDone, CheckBoxCompletion completion, bool reduceMotion);
inline Timing borderTiming() { return Timing{Curve::glide(), 0.2}; }
} // namespace CheckBoxMotion

// [dash, gap] for a dashed border of line width `width`.
std::pair<double, double> checkBoxDashPattern(const CheckBoxMetrics &metrics, double width);
// The tick in a rectangle.
QPainterPath checkBoxTick(const QRectF &rect);
// Border width: the stroke, at least 1.6 with increased contrast.
double checkBoxBorderWidth(const CheckBoxMetrics &metrics, bool increaseContrast);
// Border colour, first rule that applies: done, contrast or hover, caller's
// colour, tone.
QColor checkBoxBorderColor(const CheckBoxMetrics &metrics, bool isDone, bool increaseContrast, bool hovering,
                           const std::optional<QColor> &strokeColor, Appearance appearance);

// The glyph alone: shows state, takes no clicks (filters, replan list,
// proposed items). Animates its done state; hovers only with hoverEmphasis.
class CheckBoxGlyph : public QWidget
{
    Q_OBJECT
public:
    explicit CheckBoxGlyph(const CheckBoxMetrics &metrics, QWidget *parent = nullptr);

    bool isDone() const { return m_done; }
    void setDone(bool done);
    const CheckBoxMetrics &metrics() const { return m_metrics; }
    void setCompletion(CheckBoxCompletion completion) { m_completion = completion; }
    void setStrokeColor(std::optional<QColor> color);
    void setRestingFill(std::optional<QColor> fill);
    bool isHovering() const { return m_hovering; }
    void setHovering(bool hovering);
    // Plays the squish or pop keyframes (a click on an undone box).
    void playCompletion();

    // The animated state, for probes and tests.
    BoxScale boxScale() const;
    // Seconds into the completion motion (its total when at rest).
    double completionTime() const { return m_keyframes.value(); }
    double fillScale() const;
    double fillOpacity() const;
    double tickEnd() const;

    QSize sizeHint() const override;

    // Paints the glyph centred in `area` for a widget of that appearance.
    void paintGlyph(QPainter &painter, const QRectF &area) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    CheckBoxMetrics m_metrics;
    CheckBoxCompletion m_completion = CheckBoxCompletion::squish;
    std::optional<QColor> m_strokeColor;
    std::optional<QColor> m_restingFill;
    bool m_done = false;
    bool m_hovering = false;
    AnimatedValue m_fill;       // 0 undone ... 1 done (scale or opacity)
    AnimatedValue m_tick;       // trim end, or opacity under reduce motion
    AnimatedValue m_border;     // 0 old colour ... 1 new colour
    AnimatedValue m_keyframes;  // seconds into the completion motion
    QColor m_borderFrom;
    QColor m_borderTo;
    bool m_reduceAtChange = false;
};

// The interactive check box. In layout it takes exactly the box's size; its
// click target (a sibling laid over it, hitWidth x hitHeight, centred) reaches
// out around it. The caller's action changes the done state; the glyph
// animates from the new value.
class CheckBox : public QWidget
{
    Q_OBJECT
public:
    CheckBox(const CheckBoxMetrics &metrics, CheckBoxCompletion completion, CheckBoxFeedback feedback,
             QWidget *parent = nullptr);
    ~CheckBox() override;

    bool isDone() const;
    void setDone(bool done);
    void setStrokeColor(std::optional<QColor> color);
    void setRestingFill(std::optional<QColor> fill);
    // Accessibility: the label ("Mark done") and the value (the row's title).
    void setAccessibilityLabel(const QString &label);
    void setAccessibilityTitle(const std::optional<QString> &title);

    CheckBoxGlyph *glyph() const;
    // The click target.
    QAbstractButton *hitArea() const;
    // Clicks that counted a box-feedback event (no Linux haptic: a sound-free
    // count the caller may turn into a cue).
    int boxFeedbackCount() const { return m_boxFeedback; }
    int motionCount() const { return m_motion; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The caller's action.
    void triggered();

protected:
    bool event(QEvent *event) override;

private:
    void placeHitArea();
    void onClicked();

    class HitArea;
    CheckBoxMetrics m_metrics;
    CheckBoxFeedback m_feedback;
    QPointer<HitArea> m_hit;
    int m_boxFeedback = 0;
    int m_motion = 0;
};

} // namespace pacted::ds
