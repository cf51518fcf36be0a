#pragma once

#include <QtCore/QString>

#include <optional>

namespace pacted::ds {

// A bottom sheet resting at one of two heights, dragged between them or
// dismissed: the pure model. The host feeds heights, velocities (growth of
// the sheet's height, points per second) and translations.
enum class TwoDetent { first, second };
QString rawValue(TwoDetent detent);
std::optional<TwoDetent> twoDetentFromRaw(const QString &raw);

struct TwoDetentRelease
{
    enum class Kind { settle, dismiss } kind = Kind::dismiss;
    TwoDetent detent = TwoDetent::first;
    static TwoDetentRelease settle(TwoDetent d) { return {Kind::settle, d}; }
    static TwoDetentRelease dismiss() { return {Kind::dismiss, TwoDetent::first}; }
    friend bool operator==(const TwoDetentRelease &a, const TwoDetentRelease &b)
    {
        return a.kind == b.kind && (a.kind == Kind::dismiss || a.detent == b.detent);
    }
};

struct TwoDetentGeometry
{
    static constexpr double firstFraction = 0.52;
    static constexpr double secondFraction = 0.94;
    static constexpr double dismissFraction = 0.8;
    static constexpr double flingVelocity = 450;
    static constexpr double floorFraction = 0.55;
    static constexpr double dismissTolerance = 1.02;
    static constexpr double midpoint = 0.5;
    static constexpr double rubberBandScale = 24;
    static constexpr double rubberBandGain = 18;

    double screenHeight = 1;
    explicit TwoDetentGeometry(double height) : screenHeight(std::max(height, 1.0)) {}

    double height(TwoDetent detent) const;
    double progress(double height) const;
    double heightAt(double progress) const;
    static double doubledProgress(double progress);
    static double pinnedProgress(bool pinned, double progress);
    static double rubberBand(double overshoot);
    double constrainedHeight(double height) const;
    TwoDetentRelease release(double height, double velocity) const;
    friend bool operator==(const TwoDetentGeometry &, const TwoDetentGeometry &) = default;
};

enum class TwoDetentCue { lift, boundary };

struct TwoDetentCueTracker
{
    static constexpr double liftThreshold = 4;
    bool liftAnnounced = false;
    std::optional<TwoDetent> announced;

    explicit TwoDetentCueTracker(std::optional<TwoDetent> resting = std::nullopt) : announced(resting) {}
    std::optional<TwoDetentCue> noteLift(double translation);
    std::optional<TwoDetentCue> noteDetent(TwoDetent detent);
    void reset();
    friend bool operator==(const TwoDetentCueTracker &, const TwoDetentCueTracker &) = default;
};

struct TwoDetentScrollHandoff
{
    enum class Owner { sheet, content };
    std::optional<Owner> owner;
    double latchTranslation = 0;

    Owner resolve(bool atSecond, bool contentAtTop, double translation);
    double translationSinceLatch(double translation) const { return translation - latchTranslation; }
    friend bool operator==(const TwoDetentScrollHandoff &, const TwoDetentScrollHandoff &) = default;
};

} // namespace pacted::ds
