#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Support/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <functional>
#include <optional>

namespace pacted {

// Asks the service to structure the person's notes after they changed: a burst
// of changes becomes one ping after a quiet window, at most one ping leaves per
// minimum interval, and when the service says it is structuring, didSettle is
// emitted with the signed-in user's id. Lives on the GUI thread; its state is
// touched only there, and the request runs without holding it.
class NoteStructurePing : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<QCoro::Task<std::optional<QUuid>>()>;
    using PlainSender = std::function<QCoro::Task<void>()>;

    NoteStructurePing(Sender send, std::function<bool()> completionEnabled, Clock &clock, qint64 windowMs = 3000,
                      double minimumInterval = 20.0, QObject *parent = nullptr);
    // A pinger whose sender has no result: it never emits didSettle.
    NoteStructurePing(PlainSender send, Clock &clock, qint64 windowMs = 3000, double minimumInterval = 20.0,
                      QObject *parent = nullptr);

    // The process-wide pinger (default sender, 3 s window, 20 s interval, system clock).
    static NoteStructurePing &shared();
    // The in-process notice's name, for observers that key on names.
    static QString didSettleName() { return QStringLiteral("pacted.noteStructurePing.didSettle"); }

    // Starts a ping after the window unless one is pending (which absorbs the call).
    void schedule();
    // One ping now, unless the last one started less than the minimum interval ago.
    QCoro::Task<void> fire();
    // Drops the pending ping and any in-flight ping's notice; forgets the last send time.
    void reset();

    bool isPending() const { return m_scheduled.isActive(); }

    static QCoro::Task<std::optional<QUuid>> defaultSend();
    // The local flag "notesOrganizationV1".
    static bool notesOrganizationEnabled();

signals:
    void didSettle(const QUuid &userId);

private:
    Sender m_send;
    std::function<bool()> m_completionEnabled;
    Clock &m_clock;
    qint64 m_windowMs;
    double m_minimumInterval;
    TimerHandle m_scheduled;
    std::optional<qint64> m_lastSentMonotonic;
    qint64 m_completionEpoch = 0;
};

// POST "/api/notes/structure-ping" with "{}" (10 s): true when the service says
// it is structuring; an unreadable answer counts as not structuring.
QCoro::Task<tl::expected<bool, ServiceFailure>> structurePing(std::optional<CaptureAPIRequestLease> lease);

} // namespace pacted
