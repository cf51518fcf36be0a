#include "Pacted/DesignSystem/StagedReveal.h"

#include "Pacted/DesignSystem/MotionProbe.h"

#include <QtCore/QLoggingCategory>

#include <atomic>
#include "Pacted/DesignSystem/Theme.h"

#include <QtCore/QTimer>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace pacted::ds {

void HandOffCue::fire()
{
    if (!m_cue)
        return;
    auto cue = std::move(m_cue);
    m_cue = nullptr;
    QTimer::singleShot(int(LayerHandoff::leaveDuration * 1000), [cue = std::move(cue)] { cue(); });
}

StagedReveal::StagedReveal(const QString &stage, Factory factory, QWidget *parent)
    : QWidget(parent)
    , m_factory(std::move(factory))
    , m_machine(stage)
{
    showDisplayed();
    connect(&m_opacity, &AnimatedValue::valueChanged, this, [this](double v) {
        if (m_effect)
            m_effect->setOpacity(v);
    });
}

void StagedReveal::showDisplayed()
{
    delete m_content;
    m_content = m_factory ? m_factory(m_machine.displayed) : nullptr;
    if (!m_content)
        return;
    m_content->setParent(this);
    m_content->setGeometry(rect());
    m_effect = new QGraphicsOpacityEffect(m_content);
    m_effect->setOpacity(m_opacity.value());
    m_content->setGraphicsEffect(m_effect);
    m_content->show();
}

void StagedReveal::resizeEvent(QResizeEvent *)
{
    if (m_content)
        m_content->setGeometry(rect());
}

void StagedReveal::report()
{
    if (m_content)
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents, m_machine.displayed != m_machine.target);
    emit statusChanged(m_machine.displayed, m_machine.target, m_machine.isSettled());
}

Q_LOGGING_CATEGORY(lcPerfOnboarding, "app.pacted.perf.onboarding")

void OnboardingStageSignpost::begin()
{
    if (m_open)
        return;
    static std::atomic<quint64> next{1};
    m_open = next++;
    ++m_begun;
    qCDebug(lcPerfOnboarding) << "begin stage" << *m_open << "isAnimation=YES";
}

void OnboardingStageSignpost::end()
{
    if (!m_open)
        return;
    qCDebug(lcPerfOnboarding) << "end stage" << *m_open;
    m_open.reset();
    ++m_ended;
}

void StagedReveal::setStage(const QString &stage)
{
    m_reduceMotion = reduceMotion();
    const QString before = m_machine.displayed;
    const auto effect = m_machine.request(stage, m_reduceMotion);
    if (m_reduceMotion) {
        m_opacity.setImmediately(1);
        if (m_machine.displayed != before)
            showDisplayed();
        MotionProbe::end(QStringLiteral("onboarding.stage"), QString::number(quintptr(this)));
        m_signpost.end();
    }
    apply(effect);
    report();
}

void StagedReveal::apply(StageTransition<QString>::Effect effect)
{
    using E = StageTransition<QString>::Effect;
    const qint64 g = m_machine.generation;
    if (effect == E::fadeOut) {
        MotionProbe::begin(QStringLiteral("onboarding.stage"), QString::number(quintptr(this)));
        m_signpost.begin();
        m_opacity.animateTo(0, Motions::glide(LayerHandoff::leaveDuration));
        QTimer::singleShot(int(LayerHandoff::leaveDuration * 1000), this, [this, g] {
            const QString before = m_machine.displayed;
            const auto next = m_machine.leaveFinished(g);
            if (m_machine.displayed != before)
                showDisplayed();
            report();
            apply(next);
        });
    } else if (effect == E::fadeIn) {
        m_opacity.animateTo(1, Motions::glide(LayerHandoff::enterDuration));
        QTimer::singleShot(int(LayerHandoff::enterDuration * 1000), this, [this, g] {
            m_machine.enterFinished(g);
            if (m_machine.isSettled()) {
                MotionProbe::end(QStringLiteral("onboarding.stage"), QString::number(quintptr(this)));
                m_signpost.end();
            }
            report();
        });
    }
}

} // namespace pacted::ds
