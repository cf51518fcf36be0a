#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"

#include "PactedKit/Support/Clock.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/SerialExecutor.h"
#include "PactedKit/Telemetry/JournalLines.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <QCoro/QCoroFuture>

#include <mutex>

namespace pacted {

namespace {

constexpr const char *kStages[] = {"shown", "opened", "proposal_rendered"};
constexpr const char *kDoorways[] = {"plan", "deepLink", "commandPalette", "appMenu"};
constexpr const char *kOutcomes[] = {"delivered", "queued_for_retry", "persistence_failed", "retention_dropped",
                                     "owner_invalidated"};

template <class E, std::size_t N>
std::optional<E> fromNames(const char *const (&names)[N], const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (value.get<std::string>() == names[i])
            return E(i);
    return std::nullopt;
}

std::optional<QUuid> uuidAt(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return wire::parseUuid(wire::fromUtf8(it->get<std::string>()));
}

nlohmann::json envelopeJson(const HabitBuilderStageEnvelope &e)
{
    return {{"id", wire::toUtf8(wire::uuidText(e.id))},
            {"ownerUserID", wire::toUtf8(wire::uuidText(e.ownerUserID))},
            {"journey", e.journey.toJson()},
            {"stage", kStages[int(e.stage)]},
            {"recordedAt", wire::encodeDouble(wire::secondsSinceReferenceDate(e.recordedAt))}};
}

std::optional<HabitBuilderStageEnvelope> envelopeFrom(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = uuidAt(json, "id");
    const auto owner = uuidAt(json, "ownerUserID");
    const auto journeyIt = json.find("journey");
    const auto stageIt = json.find("stage");
    const auto atIt = json.find("recordedAt");
    if (!id || !owner || journeyIt == json.end() || stageIt == json.end() || atIt == json.end())
        return std::nullopt;
    const auto journey = HabitBuilderJourney::fromJson(*journeyIt);
    const auto stage = fromNames<HabitBuilderClientStage>(kStages, *stageIt);
    const auto seconds = wire::readDouble(*atIt);
    if (!journey || !stage || !seconds)
        return std::nullopt;
    return HabitBuilderStageEnvelope{*id, *owner, *journey, *stage, wire::dateFromSecondsSinceReferenceDate(*seconds)};
}

struct Observer {
    std::mutex lock;
    std::function<void(HabitBuilderClientStage, HabitBuilderStageDeliveryDiagnostics::Outcome)> fn;
};
Observer &observer()
{
    static Observer *o = new Observer;
    return *o;
}

using Diagnostics = HabitBuilderStageDeliveryDiagnostics::Outcome;
void logOutcome(HabitBuilderClientStage stage, Diagnostics outcome)
{
    HabitBuilderStageDeliveryDiagnostics::recordOutcome(stage, outcome);
}

} // namespace

QString rawValue(HabitBuilderClientStage stage) { return QString::fromLatin1(kStages[int(stage)]); }
QString rawValue(HabitBuilderDoorway doorway) { return QString::fromLatin1(kDoorways[int(doorway)]); }

nlohmann::json HabitBuilderJourney::toJson() const
{
    nlohmann::json json = {{"id", wire::toUtf8(wire::uuidText(id))}, {"doorway", kDoorways[int(doorway)]}};
    if (goalId)
        json["goalId"] = wire::toUtf8(wire::uuidText(*goalId));
    return json;
}

std::optional<HabitBuilderJourney> HabitBuilderJourney::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = uuidAt(json, "id");
    const auto doorwayIt = json.find("doorway");
    const auto doorway = doorwayIt == json.end() ? std::nullopt : fromNames<HabitBuilderDoorway>(kDoorways, *doorwayIt);
    if (!id || !doorway)
        return std::nullopt;
    HabitBuilderJourney journey{*id, *doorway, std::nullopt};
    if (const auto goal = json.find("goalId"); goal != json.end() && !goal->is_null()) {
        journey.goalId = uuidAt(json, "goalId");
        if (!journey.goalId)
            return std::nullopt;
    }
    return journey;
}

QByteArray HabitBuilderStageJournalEntry::encoded() const
{
    if (const auto *e = std::get_if<HabitBuilderStageEnvelope>(&value))
        return wire::dump({{"add", {{"_0", envelopeJson(*e)}}}});
    const auto &ack = std::get<Acknowledge>(value);
    nlohmann::json ids = nlohmann::json::array();
    for (const QUuid &id : ack.ids)
        ids.push_back(wire::toUtf8(wire::uuidText(id)));
    return wire::dump({{"acknowledge", {{"ownerUserID", wire::toUtf8(wire::uuidText(ack.ownerUserID))}, {"ids", ids}}}});
}

std::optional<HabitBuilderStageJournalEntry> HabitBuilderStageJournalEntry::decode(QByteArrayView line)
{
    const auto object = singleKeyLine(line);
    if (!object)
        return std::nullopt;
    const auto &[key, content] = *object;
    if (key == "add" && content.is_object() && content.size() == 1 && content.contains("_0")) {
        if (auto e = envelopeFrom(content["_0"]))
            return HabitBuilderStageJournalEntry{*e};
        return std::nullopt;
    }
    if (key == "acknowledge" && content.is_object()) {
        const auto owner = uuidAt(content, "ownerUserID");
        const auto ids = content.find("ids");
        if (!owner || ids == content.end() || !ids->is_array())
            return std::nullopt;
        Acknowledge ack{*owner, {}};
        for (const auto &item : *ids) {
            const auto text = wire::readString(item);
            const auto id = text ? wire::parseUuid(*text) : std::nullopt;
            if (!id)
                return std::nullopt;
            ack.ids.append(*id);
        }
        return HabitBuilderStageJournalEntry{ack};
    }
    return std::nullopt;
}

QString HabitBuilderStageDeliveryDiagnostics::rawValue(Outcome outcome) { return QString::fromLatin1(kOutcomes[int(outcome)]); }

void HabitBuilderStageDeliveryDiagnostics::recordOutcome(HabitBuilderClientStage stage, Outcome outcome)
{
    static const Logger log("app.pacted.assistant", "habit-builder-stage-delivery");
    log.info(QStringLiteral("Habit Builder stage delivery stage=%1 outcome=%2")
                 .arg(pacted::rawValue(stage), HabitBuilderStageDeliveryDiagnostics::rawValue(outcome)));
    std::function<void(HabitBuilderClientStage, Outcome)> fn;
    {
        std::lock_guard guard(observer().lock);
        fn = observer().fn;
    }
    if (fn)
        fn(stage, outcome);
}

void HabitBuilderStageDeliveryDiagnostics::setObserver(std::function<void(HabitBuilderClientStage, Outcome)> fn)
{
    std::lock_guard guard(observer().lock);
    observer().fn = std::move(fn);
}

HabitBuilderStageSpool::HabitBuilderStageSpool(QString journalPath, Transport transport, Clock &clock, QObject *parent)
    : QObject(parent), m_path(std::move(journalPath)), m_transport(std::move(transport)), m_clock(clock),
      m_journalQueue(std::make_unique<SerialExecutor>(QStringLiteral("app.pacted.habit-builder-stage-spool")))
{
}

HabitBuilderStageSpool::~HabitBuilderStageSpool() = default;

namespace {
HabitBuilderStageSpool *g_sharedStageSpool = nullptr;
} // namespace

HabitBuilderStageSpool *HabitBuilderStageSpool::shared() { return g_sharedStageSpool; }

HabitBuilderStageSpool &HabitBuilderStageSpool::installShared(Transport transport)
{
    if (!g_sharedStageSpool) // leaked on purpose: its journal queue's thread lives until exit
        g_sharedStageSpool = new HabitBuilderStageSpool(
            QDir(Paths::applicationSupport()).filePath(QStringLiteral("habit-builder-stages.journal")),
            std::move(transport), Clock::system());
    return *g_sharedStageSpool;
}

QCoro::Task<void> HabitBuilderStageSpool::flushPending(std::optional<HabitBuilderStageLease> lease)
{
    if (!lease)
        co_return;
    QPointer<HabitBuilderStageSpool> self(this);
    auto loading = loadIfNeeded();
    co_await std::move(loading);
    if (!self || m_loadFailed)
        co_return;
    auto flushing = flush(*lease);
    co_await std::move(flushing);
}

QList<HabitBuilderStageEnvelope> HabitBuilderStageSpool::rebuildQueue(QByteArrayView journal)
{
    QList<QUuid> order;
    QHash<QUuid, HabitBuilderStageEnvelope> byId;
    forEachLine(journal, [&](QByteArrayView line) {
        const auto entry = HabitBuilderStageJournalEntry::decode(line);
        if (!entry)
            return;
        if (const auto *e = std::get_if<HabitBuilderStageEnvelope>(&entry->value)) {
            if (!byId.contains(e->id))
                order.append(e->id);
            byId.insert(e->id, *e);
        } else {
            const auto &ack = std::get<HabitBuilderStageJournalEntry::Acknowledge>(entry->value);
            for (const QUuid &id : ack.ids) {
                const auto it = byId.constFind(id);
                if (it != byId.constEnd() && it->ownerUserID == ack.ownerUserID)
                    byId.remove(id);
            }
        }
    });
    QList<HabitBuilderStageEnvelope> queue;
    for (const QUuid &id : order)
        if (const auto it = byId.constFind(id); it != byId.constEnd())
            queue.append(*it);
    return queue;
}

QList<HabitBuilderStageEnvelope> HabitBuilderStageSpool::prune(QList<HabitBuilderStageEnvelope> &queue,
                                                               const QDateTime &now)
{
    const QList<HabitBuilderStageEnvelope> before = queue;
    const QDateTime cutoff = now.addSecs(-retentionSeconds);
    queue.removeIf([&](const HabitBuilderStageEnvelope &e) { return e.recordedAt < cutoff; });
    if (queue.size() > maxQueued)
        queue.remove(0, queue.size() - maxQueued);
    QSet<QUuid> kept;
    for (const auto &e : std::as_const(queue))
        kept.insert(e.id);
    QList<HabitBuilderStageEnvelope> dropped;
    for (const auto &e : before)
        if (!kept.contains(e.id))
            dropped.append(e);
    return dropped;
}

QCoro::Task<bool> HabitBuilderStageSpool::appendLine(QByteArray line)
{
    const QString path = m_path;
    QFuture<bool> appending = m_journalQueue->submit([path, line] {
        FileSystem &fs = FileSystem::shared();
        (void)fs.ensureDirectory(QFileInfo(path).absolutePath());
        // A last line left without its line feed is ended first.
        if (const auto bytes = fs.readAll(path); bytes && !bytes->isEmpty() && !bytes->endsWith('\n'))
            if (!fs.appendDurably(path, "\n"))
                return false;
        return bool(fs.appendDurably(path, line + '\n'));
    });
    co_return co_await appending;
}

QCoro::Task<bool> HabitBuilderStageSpool::rewrite()
{
    QByteArray block;
    for (const auto &e : std::as_const(m_queue))
        block += HabitBuilderStageJournalEntry{e}.encoded() + '\n';
    const QString path = m_path;
    QFuture<bool> writing = m_journalQueue->submit([path, block] {
        FileSystem &fs = FileSystem::shared();
        (void)fs.ensureDirectory(QFileInfo(path).absolutePath());
        return bool(fs.writeAtomically(path, block));
    });
    co_return co_await writing;
}

QCoro::Task<void> HabitBuilderStageSpool::loadIfNeeded()
{
    if (m_loaded)
        co_return;
    m_loaded = true;
    const QString path = m_path;
    QFuture<std::optional<QByteArray>> reading = m_journalQueue->submit([path]() -> std::optional<QByteArray> {
        const auto bytes = FileSystem::shared().readAll(path);
        if (bytes)
            return *bytes;
        if (bytes.error().kind == FileError::Kind::NotFound)
            return QByteArray();
        return std::nullopt;
    });
    const auto bytes = co_await reading;
    if (!bytes) {
        m_loadFailed = true;
        co_return;
    }
    m_queue = rebuildQueue(*bytes);
    for (const auto &e : prune(m_queue, m_clock.now()))
        logOutcome(e.stage, Diagnostics::retentionDropped);
    auto rewriting = rewrite();
    if (!co_await std::move(rewriting))
        m_loadFailed = true;
}

QCoro::Task<tl::expected<HabitBuilderStageDeliveryStatus, HabitBuilderStageDeliveryError>>
HabitBuilderStageSpool::record(HabitBuilderClientStage stage, HabitBuilderJourney journey, HabitBuilderStageLease lease)
{
    using Result = tl::expected<HabitBuilderStageDeliveryStatus, HabitBuilderStageDeliveryError>;
    QPointer<HabitBuilderStageSpool> self(this);
    auto checking = lease.isCurrent();
    if (!co_await std::move(checking))
        co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::leaseInvalid));
    auto loading = loadIfNeeded();
    co_await std::move(loading);
    if (!self)
        co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::persistenceFailed));
    if (m_loadFailed) {
        logOutcome(stage, Diagnostics::persistenceFailed);
        co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::persistenceFailed));
    }
    const QUuid owner = lease.expectedUserID;
    if (m_invalidatedOwners.contains(owner)) {
        logOutcome(stage, Diagnostics::ownerInvalidated);
        co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::accountChanged));
    }
    QUuid deliverID;
    for (const auto &e : std::as_const(m_queue))
        if (e.ownerUserID == owner && e.journey == journey && e.stage == stage) {
            deliverID = e.id;
            break;
        }
    if (deliverID.isNull()) {
        const HabitBuilderStageEnvelope envelope{QUuid::createUuid(), owner, journey, stage, m_clock.now()};
        auto appending = appendLine(HabitBuilderStageJournalEntry{envelope}.encoded());
        const bool appended = co_await std::move(appending);
        if (!self || !appended) {
            logOutcome(stage, Diagnostics::persistenceFailed);
            co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::persistenceFailed));
        }
        deliverID = envelope.id;
        m_queue.append(envelope);
        const auto dropped = prune(m_queue, m_clock.now());
        for (const auto &e : dropped)
            logOutcome(e.stage, Diagnostics::retentionDropped);
        if (!dropped.isEmpty()) {
            auto rewriting = rewrite();
            if (!co_await std::move(rewriting)) {
                logOutcome(stage, Diagnostics::persistenceFailed);
                co_return Result(tl::unexpected(HabitBuilderStageDeliveryError::persistenceFailed));
            }
        }
    }
    auto flushing = flush(lease);
    co_await std::move(flushing);
    if (!self)
        co_return Result(HabitBuilderStageDeliveryStatus::queuedForRetry);
    for (const auto &e : std::as_const(m_queue))
        if (e.id == deliverID) {
            logOutcome(stage, Diagnostics::queuedForRetry);
            co_return Result(HabitBuilderStageDeliveryStatus::queuedForRetry);
        }
    co_return Result(HabitBuilderStageDeliveryStatus::delivered);
}

QCoro::Task<void> HabitBuilderStageSpool::flush(HabitBuilderStageLease lease)
{
    QPointer<HabitBuilderStageSpool> self(this);
    // The journal is read before anything is sent or rewritten.
    auto loading = loadIfNeeded();
    co_await std::move(loading);
    if (!self || m_loadFailed)
        co_return;
    if (m_flushing) {
        m_flushAgain = true;
        co_return;
    }
    m_flushing = true;
    m_flushAgain = false;
    const QUuid owner = lease.expectedUserID;
    for (;;) {
        std::optional<HabitBuilderStageEnvelope> next;
        for (const auto &e : std::as_const(m_queue))
            if (e.ownerUserID == owner) {
                next = e;
                break;
            }
        if (!next) {
            if (m_flushAgain) {
                m_flushAgain = false;
                continue;
            }
            if (m_queue.isEmpty()) {
                auto emptying = rewrite();
                co_await std::move(emptying);
            }
            break;
        }
        if (m_invalidatedOwners.contains(owner))
            break;
        const quint64 generation = m_invalidationGeneration;
        auto before = lease.isCurrent();
        if (!co_await std::move(before) || !self)
            break;
        auto sending = m_transport(next->stage, next->journey, lease);
        const bool accepted = co_await std::move(sending);
        if (!self)
            co_return;
        if (!accepted)
            break;
        auto after = lease.isCurrent();
        if (!co_await std::move(after) || !self)
            break;
        if (m_invalidationGeneration != generation || m_invalidatedOwners.contains(owner))
            break;
        const bool stillQueued = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                             [&](const HabitBuilderStageEnvelope &e) { return e.id == next->id; });
        if (!stillQueued)
            break;
        auto acknowledging = appendLine(
            HabitBuilderStageJournalEntry{HabitBuilderStageJournalEntry::Acknowledge{owner, {next->id}}}.encoded());
        const bool acknowledged = co_await std::move(acknowledging);
        if (!self)
            co_return;
        if (!acknowledged) {
            logOutcome(next->stage, Diagnostics::persistenceFailed);
            break;
        }
        m_queue.removeIf([&](const HabitBuilderStageEnvelope &e) { return e.id == next->id && e.ownerUserID == owner; });
        logOutcome(next->stage, Diagnostics::delivered);
    }
    if (self)
        m_flushing = false;
}

QCoro::Task<bool> HabitBuilderStageSpool::invalidateOwner(QUuid owner)
{
    QPointer<HabitBuilderStageSpool> self(this);
    auto loading = loadIfNeeded();
    co_await std::move(loading);
    if (!self)
        co_return false;
    m_invalidatedOwners.insert(owner);
    ++m_invalidationGeneration;
    m_queue.removeIf([&](const HabitBuilderStageEnvelope &e) { return e.ownerUserID == owner; });
    if (m_loadFailed)
        co_return false;
    auto rewriting = rewrite();
    co_return co_await std::move(rewriting);
}

} // namespace pacted
