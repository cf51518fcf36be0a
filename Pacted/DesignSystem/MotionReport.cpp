#include "Pacted/DesignSystem/MotionReport.h"

#include <QtCore/QStringList>

#include <cmath>

namespace pacted::ds {

namespace {
struct Pos
{
    double t, x, y;
};
double dist(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }
} // namespace

MotionReport MotionReport::make(const QString &name, const std::vector<MotionSample> &samples, double M, double B)
{
    MotionReport r;
    r.name = name;
    r.budgetMs = 1000 * B;
    if (samples.empty())
        return r;
    r.startMs = 1000 * samples.front().t;

    std::vector<double> intervals;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].t <= M + 0.000000001)
            intervals.push_back(1000 * (samples[i].t - samples[i - 1].t));
    r.frames = int(intervals.size()) + 1;
    double longest = 0;
    for (double v : intervals)
        longest = std::max(longest, v);
    r.longestMs = longest > 0 ? longest : 0;
    double hitch = 0;
    for (double v : intervals)
        if (v >= 1.5 * r.budgetMs)
            hitch += v - r.budgetMs;
    r.hitchMsPerS = M > 0 ? hitch / M : 0;

    std::vector<Pos> pos;
    for (const MotionSample &s : samples)
        if (s.x && s.y)
            pos.push_back({s.t, *s.x, *s.y});
    r.samples = int(pos.size());

    if (!pos.empty()) {
        for (const Pos &p : pos)
            if (dist(p.x - pos[0].x, p.y - pos[0].y) > 0.01) {
                r.firstMoveMs = 1000 * p.t;
                break;
            }
    }

    const Pos *prevSettled = nullptr;
    for (const Pos &p : pos) {
        if (p.t < M)
            continue;
        if (prevSettled)
            r.settleJumpPt = std::max(r.settleJumpPt, dist(p.x - prevSettled->x, p.y - prevSettled->y));
        prevSettled = &p;
    }

    if (pos.size() >= 3)
        for (size_t i = 1; i + 1 < pos.size(); ++i) {
            const double a = dist(pos[i].x - pos[i - 1].x, pos[i].y - pos[i - 1].y);
            const double b = dist(pos[i + 1].x - pos[i].x, pos[i + 1].y - pos[i].y);
            if (a > 0.5 && b > 3 * a + 6)
                ++r.spikes;
        }

    if (pos.size() >= 2) {
        std::optional<std::pair<double, double>> previous;
        for (size_t i = 1; i < pos.size(); ++i) {
            const double dx = pos[i].x - pos[i - 1].x;
            const double dy = pos[i].y - pos[i - 1].y;
            const double len = dist(dx, dy);
            if (previous) {
                const double dot = dx * previous->first + dy * previous->second;
                const double prevLen = dist(previous->first, previous->second);
                if (len > 1 && dot < 0 && len > prevLen + 1)
                    ++r.reversals;
            }
            if (len > 0.05)
                previous = std::make_pair(dx, dy);
        }
    }
    r.moveMs = 1000 * M;
    return r;
}

bool MotionReport::isSmooth() const
{
    // Every comparison with a value that is not a number fails.
    return frames > 0 && samples > 0 && startMs <= 2 * budgetMs + 1 && longestMs < 1.5 * budgetMs
        && hitchMsPerS <= 5 && settleJumpPt < 0.5 && spikes == 0 && reversals == 0;
}

QString MotionReport::line() const
{
    const auto f1 = [](double v) { return QString::asprintf("%.1f", v); };
    QStringList tokens = {
        QStringLiteral("pacted.motion/1"),
        QStringLiteral("name=") + name,
        QStringLiteral("start_ms=") + f1(startMs),
        QStringLiteral("frames=%1").arg(frames),
        QStringLiteral("longest_ms=") + f1(longestMs),
        QStringLiteral("hitch_ms_per_s=") + f1(hitchMsPerS),
        QStringLiteral("settle_jump_pt=") + QString::asprintf("%.2f", settleJumpPt),
        QStringLiteral("spikes=%1").arg(spikes),
        QStringLiteral("reversals=%1").arg(reversals),
        QStringLiteral("verdict=") + (isSmooth() ? QStringLiteral("smooth") : QStringLiteral("rough")),
        QStringLiteral("budget_ms=") + f1(budgetMs),
        QStringLiteral("move_ms=") + f1(moveMs),
    };
    if (firstMoveMs)
        tokens << QStringLiteral("first_move_ms=") + f1(*firstMoveMs);
    tokens << QStringLiteral("samples=%1").arg(samples);
    return tokens.join(QLatin1Char(' '));
}

} // namespace pacted::ds
