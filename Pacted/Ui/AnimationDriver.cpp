#include "Pacted/Ui/AnimationDriver.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace pacted::ui {

ManualAnimationDriver::ManualAnimationDriver(QObject *parent)
    : QAnimationDriver(parent)
{
    install();
}

ManualAnimationDriver::~ManualAnimationDriver() { uninstall(); }

void ManualAnimationDriver::advance(qint64 ms)
{
    // Animations started since the last step register through posted
    // events; deliver them before time moves.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    m_elapsed += ms;
    QAnimationDriver::advance();
}

void ManualAnimationDriver::advanceInFrames(qint64 ms, qint64 frameMs)
{
    for (qint64 done = 0; done < ms;) {
        const qint64 step = std::min(frameMs, ms - done);
        advance(step);
        done += step;
    }
}

} // namespace pacted::ui
