#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace pacted::ds {

// Named durations, in seconds.
namespace Dur {
inline constexpr double instant = 0.13;
inline constexpr double quick = 0.24;
inline constexpr double standard = 0.42;
inline constexpr double slow = 0.56;
inline constexpr double medium = 0.36;
inline constexpr double brisk = 0.28;
inline constexpr double relaxed = 0.45;
inline constexpr double steady = 0.38;
inline constexpr double snap = 0.2;
inline constexpr double short_ = 0.26;
inline constexpr double long_ = 0.9;
} // namespace Dur

// A cubic timing curve through (0,0), (x1,y1), (x2,y2), (1,1).
struct Curve
{
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

    // The curve's value at a time fraction in 0...1 (y may pass 1).
    double valueAt(double fraction) const;
    friend bool operator==(const Curve &, const Curve &) = default;

    static constexpr Curve linear() { return {0, 0, 1, 1}; }
    static constexpr Curve easeInOut() { return {0.42, 0, 0.58, 1}; }
    static constexpr Curve easeOut() { return {0, 0, 0.58, 1}; }
    static constexpr Curve easeIn() { return {0.42, 0, 1, 1}; }
    static constexpr Curve glide() { return {0.22, 1, 0.36, 1}; }
    static constexpr Curve drift() { return {0.2, 0.9, 0.25, 1}; }
    static constexpr Curve standard() { return {0.32, 0.72, 0, 1}; }
    static constexpr Curve overshoot() { return {0.16, 1.1, 0.3, 1}; }
    static constexpr Curve soft() { return {0.3, 0.7, 0.2, 1}; }
};

// A curve over a duration, after a delay.
struct Timing
{
    Curve curve;
    double duration = 0;
    double delay = 0;

    double total() const { return delay + duration; }
    // Progress (on the curve) at t seconds from the start.
    double valueAt(double seconds) const;
    friend bool operator==(const Timing &, const Timing &) = default;
};

// A damped spring (mass, stiffness, damping) moving from 0 to 1, with an
// initial velocity in target lengths per second.
struct Spring
{
    double mass = 1;
    double stiffness = 0;
    double damping = 0;
    double initialVelocity = 0;

    // The spring of a response (period of the undamped motion, s) and a
    // damping fraction (1 = critical).
    static Spring fromResponse(double response, double dampingFraction);
    // Velocity-matched release after a drag: mass 1, stiffness 385.5,
    // damping 32.2, velocity / |distance| (distance under 1 is not a divisor),
    // clamped to -3.2...3.2 (3.2 when not a number).
    static Spring release(double velocity, double distance);
    static Spring dragRelease(double velocity, double distance) { return release(velocity, distance); }

    double valueAt(double seconds) const;
    // When the motion stays within 0.1% of the target.
    double settlingTime() const;
    friend bool operator==(const Spring &, const Spring &) = default;
};

namespace Springs {
inline const Spring standard = Spring::fromResponse(0.42, 0.82);
inline const Spring quick = Spring::fromResponse(0.24, 0.86);
inline const Spring gentle = Spring::fromResponse(0.3, 0.88);
inline const Spring settle = Spring::fromResponse(0.32, 0.82);
inline const Spring bouncy = Spring::fromResponse(0.28, 0.68);
inline const Spring calm = Spring::fromResponse(0.44, 0.88);
// Presses: response 0.13, damping 0.85.
inline const Spring press = Spring::fromResponse(0.13, 0.85);
} // namespace Springs

// Any of the motions, or none (applied at once).
using Motion = std::variant<std::monostate, Timing, Spring>;
double durationOf(const Motion &motion);
double valueAt(const Motion &motion, double seconds);

// The shared timing tokens.
namespace Motions {
inline Timing glide(double d) { return {Curve::glide(), d}; }
inline Timing drift(double d) { return {Curve::drift(), d}; }
inline Timing standard(double d) { return {Curve::standard(), d}; }
inline Timing overshoot(double d) { return {Curve::overshoot(), d}; }
inline const Timing standardSlow{Curve::standard(), 0.42};
inline const Timing standardQuick{Curve::standard(), 0.24};
inline const Timing fadeOutQuick{Curve::easeOut(), 0.18};
inline const Timing soft{Curve::soft(), 0.28};
inline const Timing standardRelaxed{Curve::standard(), 0.45};
inline const Timing standardSteady{Curve::standard(), 0.38};
inline const Timing overshootQuick{Curve::overshoot(), 0.22};
inline const Timing standardEase{Curve::easeInOut(), 0.2};
} // namespace Motions

// A QVariantAnimation that follows a Motion (curve with delay, or spring).
// Driven by Qt's animation timer, so a test's manual animation driver steps it.
class MotionAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit MotionAnimation(QObject *parent = nullptr);
    void setMotion(const Motion &motion);
    const Motion &motion() const { return m_motion; }

protected:
    QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;

private:
    Motion m_motion;
};

// Animates a double from its current value to `to` with `motion`; a
// monostate motion sets it at once. Returns the running animation (owned by
// `owner`) or nullptr. A previous animation of the same slot is stopped.
class AnimatedValue : public QObject
{
    Q_OBJECT
public:
    explicit AnimatedValue(double initial = 0, QObject *parent = nullptr);
    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double to, const Motion &motion);
    void setImmediately(double to);
    bool isAnimating() const;

signals:
    void valueChanged(double value);
    // An animation reached its target (not emitted for immediate changes).
    void finished();

private:
    double m_value;
    double m_target;
    MotionAnimation *m_animation = nullptr;
};

// Applies a pose at once, then runs the body on the first frame drawn after
// the pose. Frames come from a ticker (a 60 Hz timer in the app; tests tick
// by hand).
class PendingPlay : public QObject
{
    Q_OBJECT
public:
    bool isPending() const { return bool(m_play); }
    void cancel();
    // A frame at `timestamp` (seconds, monotonic): fires the body once the
    // frame is strictly after the pose.
    void tick(double timestamp);
    double poseTime() const { return m_poseTime; }

    static bool isFrameAfterPose(double timestamp, double poseTime) { return timestamp > poseTime; }

    // `ticks` false: no timer is started (a test ticks by hand).
    static std::shared_ptr<PendingPlay> play(std::function<void()> pose, std::function<void()> body,
                                             bool ticks = true);
    // Monotonic seconds of the frame clock.
    static double now();

private:
    PendingPlay() = default;
    std::function<void()> m_play;
    double m_poseTime = 0;
    QTimer *m_link = nullptr;
};

} // namespace pacted::ds
