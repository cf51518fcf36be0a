#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <cmath>
#include <numbers>

namespace pacted::ds {

namespace {

double bezier(double a, double b, double t)
{
    // One axis of the cubic through 0, a, b, 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t)
{
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

} // namespace

double Curve::valueAt(double fraction) const
{
    if (!(fraction > 0))
        return 0;
    if (fraction >= 1)
        return 1;
    // Solve x(t) = fraction: Newton from a good start, bisection as the fallback.
    double t = fraction;
    for (int i = 0; i < 8; ++i) {
        const double x = bezier(x1, x2, t) - fraction;
        const double slope = bezierSlope(x1, x2, t);
        if (std::abs(x) < 1e-7)
            return bezier(y1, y2, t);
        if (std::abs(slope) < 1e-6)
            break;
        t -= x / slope;
    }
    double lo = 0, hi = 1;
    t = fraction;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, t);
        if (std::abs(x - fraction) < 1e-7)
            break;
        (x < fraction ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return bezier(y1, y2, t);
}

double Timing::valueAt(double seconds) const
{
    if (seconds <= delay)
        return 0;
    if (duration <= 0)
        return 1;
    return curve.valueAt((seconds - delay) / duration);
}

Spring Spring::fromResponse(double response, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / response;
    return Spring{1, omega * omega, 4 * std::numbers::pi * dampingFraction / response, 0};
}

Spring Spring::release(double velocity, double distance)
{
    const double d = std::abs(distance);
    double v = d >= 1 ? velocity / d : velocity;
    if (std::isnan(v))
        v = 3.2;
    v = std::clamp(v, -3.2, 3.2);
    return Spring{1, 385.5, 32.2, v};
}

double Spring::valueAt(double t) const
{
    if (t <= 0)
        return 0;
    const double w0 = std::sqrt(stiffness / mass);
    const double zeta = damping / (2 * std::sqrt(stiffness * mass));
    const double v0 = initialVelocity;
    double u = 0; // displacement from the target, starting at -1
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double b = (v0 - zeta * w0) / wd;
        u = std::exp(-zeta * w0 * t) * (-std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta == 1) {
        u = std::exp(-w0 * t) * (-1 + (v0 - w0) * t);
    } else {
        const double s = std::sqrt(zeta * zeta - 1);
        const double r1 = -w0 * (zeta - s);
        const double r2 = -w0 * (zeta + s);
        const double c2 = (v0 + r1) / (r2 - r1);
        const double c1 = -1 - c2;
        u = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + u;
}

double Spring::settlingTime() const
{
    constexpr double step = 1.0 / 240;
    double last = 0;
    for (double t = 0; t < 10; t += step)
        if (std::abs(valueAt(t) - 1) >= 0.001)
            last = t;
    return last + step;
}

double durationOf(const Motion &motion)
{
    if (const auto *timing = std::get_if<Timing>(&motion))
        return timing->total();
    if (const auto *spring = std::get_if<Spring>(&motion))
        return spring->settlingTime();
    return 0;
}

double valueAt(const Motion &motion, double seconds)
{
    if (const auto *timing = std::get_if<Timing>(&motion))
        return timing->valueAt(seconds);
    if (const auto *spring = std::get_if<Spring>(&motion))
        return spring->valueAt(seconds);
    return 1;
}

MotionAnimation::MotionAnimation(QObject *parent)
    : QVariantAnimation(parent)
{
}

void MotionAnimation::setMotion(const Motion &motion)
{
    m_motion = motion;
    setDuration(std::max(1, int(std::lround(durationOf(motion) * 1000))));
}

QVariant MotionAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    const double seconds = progress * duration() / 1000.0;
    const double value = progress >= 1 ? 1.0 : ds::valueAt(m_motion, seconds);
    return QVariantAnimation::interpolated(from, to, value);
}

AnimatedValue::AnimatedValue(double initial, QObject *parent)
    : QObject(parent)
    , m_value(initial)
    , m_target(initial)
{
}

void AnimatedValue::setImmediately(double to)
{
    if (m_animation)
        m_animation->stop();
    m_target = to;
    if (m_value != to) {
        m_value = to;
        emit valueChanged(m_value);
    }
}

void AnimatedValue::animateTo(double to, const Motion &motion)
{
    if (std::holds_alternative<std::monostate>(motion)) {
        setImmediately(to);
        return;
    }
    if (!m_animation) {
        m_animation = new MotionAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_value = v.toDouble();
            emit valueChanged(m_value);
        });
        connect(m_animation, &QAbstractAnimation::finished, this, &AnimatedValue::finished);
    }
    m_animation->stop();
    m_target = to;
    m_animation->setMotion(motion);
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(to);
    m_animation->start();
}

bool AnimatedValue::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

double PendingPlay::now()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e9;
}

void PendingPlay::cancel()
{
    m_play = nullptr;
    if (m_link) {
        m_link->stop();
        m_link->deleteLater();
        m_link = nullptr;
    }
}

void PendingPlay::tick(double timestamp)
{
    if (!isFrameAfterPose(timestamp, m_poseTime))
        return;
    if (m_link) {
        m_link->stop();
        m_link->deleteLater();
        m_link = nullptr;
    }
    auto work = std::move(m_play);
    m_play = nullptr;
    if (work)
        work();
}

std::shared_ptr<PendingPlay> PendingPlay::play(std::function<void()> pose, std::function<void()> body, bool ticks)
{
    if (pose)
        pose();
    std::shared_ptr<PendingPlay> pending(new PendingPlay);
    pending->m_poseTime = now();
    pending->m_play = std::move(body);
    if (ticks && QCoreApplication::instance()) {
        pending->m_link = new QTimer(pending.get());
        pending->m_link->setInterval(16);
        // The link keeps the play alive until it fires or is cancelled.
        QObject::connect(pending->m_link, &QTimer::timeout, pending.get(), [keep = pending]() {
            keep->tick(now());
        });
        pending->m_link->start();
    }
    return pending;
}

} // namespace pacted::ds
