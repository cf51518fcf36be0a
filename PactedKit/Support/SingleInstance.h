#pragma once

#include <QtCore/QString>

#include <tl/expected.hpp>

#include <memory>

class QLockFile;

namespace pacted {

// Why the guard could not be taken.
struct SingleInstanceError
{
    enum class Kind {
        AlreadyRunning, // another live process holds the lock
        Unavailable,    // the lock file could not be created (permissions, disk)
    };
    Kind kind = Kind::Unavailable;
    qint64 ownerPid = 0;   // the holder, when known
    QString ownerHost;     // the holder's host name, when known
    QString lockPath;

    // A user-facing sentence, e.g. "Pacted is already running (process 4242)."
    QString description() const;
};

// Keeps a second app process of the same user away from the same data (and
// so from the same account journals), with a QLockFile in the data folder.
//
//   SingleInstanceGuard guard;            // <applicationSupport>/Pacted.lock
//   if (auto ok = guard.acquire(); !ok) { show ok.error().description(); quit; }
//
// Guarantees:
// - At most one process holds the guard for one lock path at a time.
// - A lock left by a crashed process (its pid no longer alive) is taken over.
// - The lock is released when the guard is destroyed or the process ends.
// - acquire() never blocks (it does not wait for the other process).
class SingleInstanceGuard
{
public:
    // `lockPath` empty: "<Paths::applicationSupport()>/Pacted.lock".
    explicit SingleInstanceGuard(QString lockPath = QString());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    tl::expected<void, SingleInstanceError> acquire();
    bool isHeld() const;
    void release();
    const QString &lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace pacted
