#pragma once

// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the
// system bus. Where no system bus or logind answers, `isWatching()` is false and
// callers fall back to comparing wall time against monotonic time.

#include <QtCore/QObject>

namespace pacted {

class SystemWakeWatcher : public QObject {
    Q_OBJECT
public:
    explicit SystemWakeWatcher(QObject *parent = nullptr);
    bool isWatching() const { return m_watching; }

signals:
    void woke();

public slots:
    // logind's signal: true just before sleeping, false after waking.
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};

} // namespace pacted
