#pragma once

#include <QtCore/QAbstractAnimation>

namespace pacted::ui {

// Steps every Qt animation by hand: while installed, animation time moves
// only through advance(). Tests step motion with it; the gallery uses it to
// render settled states.
class ManualAnimationDriver : public QAnimationDriver
{
    Q_OBJECT
public:
    explicit ManualAnimationDriver(QObject *parent = nullptr);
    ~ManualAnimationDriver() override;

    void advance(qint64 ms);
    // Advances in frames of `frameMs` up to `ms`.
    void advanceInFrames(qint64 ms, qint64 frameMs = 16);
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

} // namespace pacted::ui
