#include "Pacted/DesignSystem/TwoDetent.h"

#include <algorithm>
#include <cmath>

namespace pacted::ds {

QString rawValue(TwoDetent detent) { return detent == TwoDetent::first ? QStringLiteral("first") : QStringLiteral("second"); }

std::optional<TwoDetent> twoDetentFromRaw(const QString &raw)
{
    if (raw == QLatin1String("first"))
        return TwoDetent::first;
    if (raw == QLatin1String("second"))
        return TwoDetent::second;
    return std::nullopt;
}

double TwoDetentGeometry::height(TwoDetent detent) const
{
    return (detent == TwoDetent::first ? firstFraction : secondFraction) * screenHeight;
}

double TwoDetentGeometry::progress(double h) const
{
    const double F = height(TwoDetent::first), S = height(TwoDetent::second);
    if (!(S - F > 0))
        return 0;
    return std::clamp((h - F) / (S - F), 0.0, 1.0);
}

double TwoDetentGeometry::heightAt(double p) const
{
    const double F = height(TwoDetent::first), S = height(TwoDetent::second);
    return F + std::clamp(p, 0.0, 1.0) * (S - F);
}

double TwoDetentGeometry::doubledProgress(double p) { return std::clamp(2 * p, 0.0, 1.0); }
double TwoDetentGeometry::pinnedProgress(bool pinned, double p) { return pinned ? 1 : std::clamp(p, 0.0, 1.0); }

double TwoDetentGeometry::rubberBand(double overshoot)
{
    const double sign = overshoot > 0 ? 1 : overshoot < 0 ? -1 : 0;
    return sign * rubberBandGain * std::log10(std::abs(overshoot) / rubberBandScale + 1);
}

double TwoDetentGeometry::constrainedHeight(double h) const
{
    const double S = height(TwoDetent::second);
    if (h > S)
        return S + rubberBand(h - S);
    return std::max(h, floorFraction * height(TwoDetent::first));
}

TwoDetentRelease TwoDetentGeometry::release(double h, double velocity) const
{
    const double F = height(TwoDetent::first), S = height(TwoDetent::second);
    if (h < dismissFraction * F && velocity <= 0)
        return TwoDetentRelease::dismiss();
    if (std::abs(velocity) <= flingVelocity)
        return TwoDetentRelease::settle(h >= F + (S - F) * midpoint ? TwoDetent::second : TwoDetent::first);
    if (velocity > flingVelocity)
        return TwoDetentRelease::settle(TwoDetent::second);
    return h <= dismissTolerance * F ? TwoDetentRelease::dismiss() : TwoDetentRelease::settle(TwoDetent::first);
}

std::optional<TwoDetentCue> TwoDetentCueTracker::noteLift(double translation)
{
    if (liftAnnounced || !(translation >= liftThreshold))
        return std::nullopt;
    liftAnnounced = true;
    return TwoDetentCue::lift;
}

std::optional<TwoDetentCue> TwoDetentCueTracker::noteDetent(TwoDetent detent)
{
    if (announced && *announced == detent)
        return std::nullopt;
    announced = detent;
    return TwoDetentCue::boundary;
}

void TwoDetentCueTracker::reset()
{
    liftAnnounced = false;
    announced.reset();
}

TwoDetentScrollHandoff::Owner TwoDetentScrollHandoff::resolve(bool atSecond, bool contentAtTop, double translation)
{
    if (owner)
        return *owner;
    owner = (!atSecond || (contentAtTop && translation > 0)) ? Owner::sheet : Owner::content;
    latchTranslation = translation;
    return *owner;
}

} // namespace pacted::ds
