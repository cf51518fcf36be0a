#include "PactedKit/Support/SingleInstance.h"

#include "PactedKit/Support/Paths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLockFile>

namespace pacted {

QString SingleInstanceError::description() const
{
    switch (kind) {
    case Kind::AlreadyRunning:
        if (ownerPid > 0)
            return QStringLiteral("Pacted is already running (process %1).").arg(ownerPid);
        return QStringLiteral("Pacted is already running.");
    case Kind::Unavailable:
        break;
    }
    return QStringLiteral("Pacted could not lock its data folder (%1).").arg(lockPath);
}

SingleInstanceGuard::SingleInstanceGuard(QString lockPath) : m_path(std::move(lockPath))
{
    if (m_path.isEmpty())
        m_path = Paths::applicationSupport() + QLatin1String("/Pacted.lock");
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

tl::expected<void, SingleInstanceError> SingleInstanceGuard::acquire()
{
    if (isHeld())
        return {};
    auto lock = std::make_unique<QLockFile>(m_path);
    // Never expire a live holder's lock by age; a dead holder is detected by pid.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return {};
    }
    SingleInstanceError error;
    error.lockPath = m_path;
    switch (lock->error()) {
    case QLockFile::LockFailedError: {
        error.kind = SingleInstanceError::Kind::AlreadyRunning;
        QString app;
        lock->getLockInfo(&error.ownerPid, &error.ownerHost, &app);
        break;
    }
    case QLockFile::NoError:
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        error.kind = SingleInstanceError::Kind::Unavailable;
        break;
    }
    return tl::unexpected(error);
}

bool SingleInstanceGuard::isHeld() const
{
    return m_lock && m_lock->isLocked();
}

void SingleInstanceGuard::release()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

} // namespace pacted
