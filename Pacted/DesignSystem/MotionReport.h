#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pacted::ds {

// Judges a move from the positions an element took, frame by frame.
struct MotionSample
{
    double t = 0; // seconds since the measurement started
    std::optional<double> x;
    std::optional<double> y;
    friend bool operator==(const MotionSample &, const MotionSample &) = default;
};

struct MotionReport
{
    QString name;
    double startMs = 0;
    std::optional<double> firstMoveMs;
    int frames = 0;
    double longestMs = 0;
    double hitchMsPerS = 0;
    double settleJumpPt = 0;
    int spikes = 0;
    int reversals = 0;
    double budgetMs = 0;
    double moveMs = 0;
    int samples = 0;

    // moveDuration and frameBudget in seconds.
    static MotionReport make(const QString &name, const std::vector<MotionSample> &samples, double moveDuration,
                             double frameBudget);
    bool isSmooth() const;
    // "pacted.motion/1 name=... start_ms=... ..." on one line.
    QString line() const;
    friend bool operator==(const MotionReport &, const MotionReport &) = default;
};

} // namespace pacted::ds
