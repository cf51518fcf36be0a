#include "PactedKit/ServiceAPI/NoteStructurePing.h"

#include "PactedKit/Config/FeatureFlag.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Support/JsonText.h"

#include <QtCore/QPointer>

namespace pacted {

NoteStructurePing::NoteStructurePing(Sender send, std::function<bool()> completionEnabled, Clock &clock,
                                     qint64 windowMs, double minimumInterval, QObject *parent)
    : QObject(parent), m_send(std::move(send)), m_completionEnabled(std::move(completionEnabled)), m_clock(clock),
      m_windowMs(windowMs), m_minimumInterval(minimumInterval)
{
}

NoteStructurePing::NoteStructurePing(PlainSender send, Clock &clock, qint64 windowMs, double minimumInterval,
                                     QObject *parent)
    : NoteStructurePing(
          [send]() -> QCoro::Task<std::optional<QUuid>> {
              co_await send();
              co_return std::nullopt;
          },
          [] { return false; }, clock, windowMs, minimumInterval, parent)
{
}

NoteStructurePing &NoteStructurePing::shared()
{
    static NoteStructurePing *instance =
        new NoteStructurePing(&NoteStructurePing::defaultSend, &NoteStructurePing::notesOrganizationEnabled,
                              Clock::system());
    return *instance;
}

void NoteStructurePing::schedule()
{
    if (m_scheduled.isActive())
        return;
    QPointer<NoteStructurePing> self(this);
    m_scheduled = m_clock.schedule(m_windowMs, this, [self] {
        if (self)
            self->fire(); // runs on its own; reset() silences its notice through the epoch
    });
}

QCoro::Task<void> NoteStructurePing::fire()
{
    m_scheduled = TimerHandle();
    const qint64 now = m_clock.monotonic();
    if (m_lastSentMonotonic && double(now - *m_lastSentMonotonic) < m_minimumInterval * 1000.0)
        co_return;
    m_lastSentMonotonic = now;
    const qint64 epoch = m_completionEpoch;
    QPointer<NoteStructurePing> self(this);
    const Sender send = m_send;
    const std::optional<QUuid> result = co_await send();
    if (!self || epoch != self->m_completionEpoch || !self->m_completionEnabled() || !result)
        co_return;
    emit self->didSettle(*result);
}

void NoteStructurePing::reset()
{
    ++m_completionEpoch;
    m_scheduled.cancel();
    m_scheduled = TimerHandle();
    m_lastSentMonotonic.reset();
}

bool NoteStructurePing::notesOrganizationEnabled()
{
    return isEffectivelyEnabled(FeatureFlag::notesOrganizationV1);
}

QCoro::Task<std::optional<QUuid>> NoteStructurePing::defaultSend()
{
    if (!notesOrganizationEnabled()) {
        const std::optional<CaptureAPIRequestLease> noLease;
        auto pinging = structurePing(noLease);
        (void)co_await std::move(pinging);
        co_return std::nullopt;
    }
    auto lease = CaptureAPIRequestLease::current();
    if (!lease)
        co_return std::nullopt;
    const std::optional<CaptureAPIRequestLease> held = *lease;
    auto pinging = structurePing(held);
    auto structuring = co_await std::move(pinging);
    if (!structuring || !*structuring)
        co_return std::nullopt;
    if (!(co_await lease->validate()))
        co_return std::nullopt;
    co_return lease->expectedUserID;
}

QCoro::Task<tl::expected<bool, ServiceFailure>> structurePing(std::optional<CaptureAPIRequestLease> lease)
{
    const QByteArray method("POST");
    const QString path = QStringLiteral("/api/notes/structure-ping");
    const nlohmann::json empty = nlohmann::json::object();
    auto sending = CaptureAPI::sendJSON(method, path, empty, 10.0, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return tl::unexpected(answer.error());
    const auto parsed = wire::parseBounded(*answer);
    if (!parsed.is_object())
        co_return false;
    const auto ok = parsed.find("ok");
    const auto structuring = parsed.find("structuring");
    if (ok == parsed.end() || !ok->is_boolean())
        co_return false;
    if (structuring == parsed.end() || structuring->is_null())
        co_return false;
    if (!structuring->is_boolean())
        co_return false; // a wrong type fails the answer's decoding
    co_return structuring->get<bool>();
}

} // namespace pacted
