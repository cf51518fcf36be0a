#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

namespace pacted::ds {

// One stage at a time in one place: on a change the old content fades out
// completely, is replaced while invisible, and the new one fades in. A change
// that arrives during a fade never flashes content nor lets a stale timer act:
// every fade raises a generation that its completion must still match.
template<typename Stage>
struct StageTransition
{
    enum class Phase { settled, leaving, entering };
    enum class Effect { none, fadeOut, fadeIn };

    struct Status
    {
        Stage displayed;
        Stage target;
        bool settled = true;
        friend bool operator==(const Status &, const Status &) = default;
    };

    Stage displayed;
    Stage target;
    Phase phase = Phase::settled;
    qint64 generation = 0;

    explicit StageTransition(Stage stage) : displayed(stage), target(stage) {}

    bool isSettled() const { return phase == Phase::settled && displayed == target; }
    Status status() const { return Status{displayed, target, isSettled()}; }

    Effect request(const Stage &stage, bool reduceMotion)
    {
        target = stage;
        if (reduceMotion) {
            if (displayed != stage || phase != Phase::settled)
                ++generation;
            displayed = stage;
            phase = Phase::settled;
            return Effect::none;
        }
        if (phase == Phase::leaving) {
            if (stage == displayed) {
                phase = Phase::entering;
                ++generation;
                return Effect::fadeIn;
            }
            return Effect::none;
        }
        if (stage == displayed)
            return Effect::none;
        phase = Phase::leaving;
        ++generation;
        return Effect::fadeOut;
    }

    Effect leaveFinished(qint64 g)
    {
        if (g != generation || phase != Phase::leaving)
            return Effect::none;
        displayed = target;
        phase = Phase::entering;
        generation = g + 1;
        return Effect::fadeIn;
    }

    void enterFinished(qint64 g)
    {
        if (g == generation && phase == Phase::entering)
            phase = Phase::settled;
    }

    friend bool operator==(const StageTransition &, const StageTransition &) = default;
};

namespace LayerHandoff {
inline constexpr double leaveDuration = 0.13;
inline constexpr double enterDuration = 0.24;
inline constexpr double totalDuration = leaveDuration + enterDuration;
inline Motion leaveAnimation(bool reduceMotion)
{
    return reduceMotion ? Motion{} : Motion{Motions::glide(leaveDuration)};
}
inline Motion enterAnimation(bool reduceMotion)
{
    return reduceMotion ? Motion{} : Motion{Motions::glide(enterDuration)};
}
} // namespace LayerHandoff

// A cue armed once and fired once, 0.13 s after fire() (the leave duration).
class HandOffCue
{
public:
    void arm(std::function<void()> cue) { m_cue = std::move(cue); }
    bool isArmed() const { return bool(m_cue); }
    void fire();

private:
    std::function<void()> m_cue;
};

// The performance interval of one stage change, logged under
// "app.pacted.perf.onboarding": "stage" begins with "isAnimation=YES" and
// ends once; a second begin while open and an end while closed do nothing.
class OnboardingStageSignpost
{
public:
    void begin();
    void end();
    bool isOpen() const { return m_open.has_value(); }
    // Intervals begun and ended (tests).
    int begun() const { return m_begun; }
    int ended() const { return m_ended; }

private:
    std::optional<quint64> m_open;
    int m_begun = 0;
    int m_ended = 0;
};

// The container that drives the machine for stages named by text. The
// content for a stage comes from a factory; it takes no clicks while a
// different stage is on its way in. Completion timers run on the given
// clock's time base through Qt timers (the animation driver in tests).
class StagedReveal : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(const QString &stage)>;
    StagedReveal(const QString &stage, Factory factory, QWidget *parent = nullptr);

    void setStage(const QString &stage);
    const StageTransition<QString> &machine() const { return m_machine; }
    const OnboardingStageSignpost &signpost() const { return m_signpost; }
    QWidget *content() const { return m_content; }
    double contentOpacity() const { return m_opacity.value(); }

signals:
    void statusChanged(const QString &displayed, const QString &target, bool settled);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void apply(StageTransition<QString>::Effect effect);
    void report();
    void showDisplayed();

    Factory m_factory;
    OnboardingStageSignpost m_signpost;
    StageTransition<QString> m_machine;
    QWidget *m_content = nullptr;
    QGraphicsOpacityEffect *m_effect = nullptr;
    AnimatedValue m_opacity{1.0};
    bool m_reduceMotion = false;
};

} // namespace pacted::ds
