#include "PactedKit/Telemetry/CrashLedger.h"
#include "PactedKit/Support/JsonText.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"

#include <cmath>

namespace pacted {

QString rawValue(CrashSightingKind kind)
{
    switch (kind) {
    case CrashSightingKind::signal:
        return QStringLiteral("signal");
    case CrashSightingKind::uncaughtException:
        return QStringLiteral("uncaughtException");
    case CrashSightingKind::osReport:
        return QStringLiteral("osReport");
    }
    return {};
}

std::optional<CrashSightingKind> crashSightingKindFromRaw(const QString &raw)
{
    for (auto kind : {CrashSightingKind::signal, CrashSightingKind::uncaughtException, CrashSightingKind::osReport})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace {

bool within(const QDateTime &at, const QDateTime &begin, const QDateTime &end)
{
    const qint64 t = at.toMSecsSinceEpoch();
    return begin.toMSecsSinceEpoch() - CrashLedger::pairingSlackMs <= t
        && t <= end.toMSecsSinceEpoch() + CrashLedger::pairingSlackMs;
}

CrashLedger::Entry entryFrom(const CrashSighting &s, const QDateTime &seenAt, bool logged,
                             std::optional<QUuid> pairedWith)
{
    CrashLedger::Entry e;
    e.id = s.id;
    e.kind = s.kind;
    e.name = s.name;
    e.build = s.build;
    e.processID = s.processID;
    e.occurredAt = s.occurredAt;
    if (s.window) {
        e.windowBegin = s.window->first;
        e.windowEnd = s.window->second;
    }
    e.seenAt = seenAt;
    e.logged = logged;
    e.pairedWith = pairedWith;
    e.signature = s.signature;
    return e;
}

nlohmann::json dateJson(const QDateTime &at) { return wire::secondsSinceReferenceDate(at); }

} // namespace

bool CrashLedger::pairs(const Entry &entry, qint32 processID, const CrashSighting &sighting)
{
    if (!entry.logged || entry.pairedWith || entry.processID != processID || entry.build != sighting.build)
        return false;
    const bool entryIsReport = entry.kind == CrashSightingKind::osReport;
    const bool sightingIsReport = sighting.kind == CrashSightingKind::osReport;
    if (entryIsReport == sightingIsReport)
        return false;
    if (sightingIsReport)
        return sighting.window && within(entry.occurredAt, sighting.window->first, sighting.window->second);
    if (!entry.windowBegin || !entry.windowEnd)
        return false;
    const QDateTime end = std::max(*entry.windowBegin, *entry.windowEnd);
    return within(sighting.occurredAt, *entry.windowBegin, end);
}

CrashLedger::Verdict CrashLedger::record(const CrashSighting &sighting, const QDateTime &seenAt)
{
    for (const Entry &e : std::as_const(entries))
        if (e.id == sighting.id)
            return Verdict::replay();
    if (sighting.kind == CrashSightingKind::osReport && sighting.processID && sighting.signature) {
        for (const Entry &e : std::as_const(entries))
            if (e.kind == CrashSightingKind::osReport && e.processID == sighting.processID
                && e.build == sighting.build && e.signature == sighting.signature)
                return Verdict::replay();
    }
    if (sighting.processID) {
        for (Entry &e : entries) {
            if (!pairs(e, *sighting.processID, sighting))
                continue;
            e.pairedWith = sighting.id;
            const QUuid into = e.id;
            entries.append(entryFrom(sighting, seenAt, false, into));
            return Verdict::collapsed(into);
        }
    }
    entries.append(entryFrom(sighting, seenAt, true, std::nullopt));
    return Verdict::fresh();
}

bool CrashLedger::prune(const QDateTime &now)
{
    const qsizetype before = entries.size();
    const QDateTime cutoff = now.addSecs(-maxAgeSeconds);
    entries.removeIf([&](const Entry &e) { return e.seenAt < cutoff; });
    if (entries.size() > maxEntries)
        entries.remove(0, entries.size() - maxEntries);
    return entries.size() != before;
}

nlohmann::json CrashLedger::toJson() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const Entry &e : entries) {
        nlohmann::json j = nlohmann::json::object();
        j["id"] = wire::toUtf8(wire::uuidText(e.id));
        j["kind"] = wire::toUtf8(rawValue(e.kind));
        j["name"] = wire::toUtf8(e.name);
        j["build"] = wire::toUtf8(e.build);
        if (e.processID)
            j["processID"] = *e.processID;
        j["occurredAt"] = dateJson(e.occurredAt);
        if (e.windowBegin)
            j["windowBegin"] = dateJson(*e.windowBegin);
        if (e.windowEnd)
            j["windowEnd"] = dateJson(*e.windowEnd);
        j["seenAt"] = dateJson(e.seenAt);
        j["logged"] = e.logged;
        if (e.pairedWith)
            j["pairedWith"] = wire::toUtf8(wire::uuidText(*e.pairedWith));
        if (e.signature)
            j["signature"] = wire::toUtf8(*e.signature);
        list.push_back(std::move(j));
    }
    return {{"schema", wire::toUtf8(schema)}, {"entries", std::move(list)}};
}

namespace {

std::optional<QString> stringAt(const nlohmann::json &j, const char *key, bool &ok, bool required)
{
    const auto it = j.find(key);
    if (it == j.end()) {
        ok = ok && !required;
        return std::nullopt;
    }
    if (!it->is_string()) {
        ok = false;
        return std::nullopt;
    }
    return wire::fromUtf8(it->get<std::string>());
}

std::optional<QDateTime> dateAt(const nlohmann::json &j, const char *key, bool &ok, bool required)
{
    const auto it = j.find(key);
    if (it == j.end()) {
        ok = ok && !required;
        return std::nullopt;
    }
    const auto seconds = wire::readDouble(*it);
    if (!seconds) {
        ok = false;
        return std::nullopt;
    }
    return wire::dateFromSecondsSinceReferenceDate(*seconds);
}

std::optional<QUuid> uuidAt(const nlohmann::json &j, const char *key, bool &ok, bool required)
{
    const auto text = stringAt(j, key, ok, required);
    if (!text)
        return std::nullopt;
    const auto id = wire::parseUuid(*text);
    ok = ok && id.has_value();
    return id;
}

} // namespace

std::optional<CrashLedger> CrashLedger::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    bool ok = true;
    CrashLedger ledger;
    const auto schema = stringAt(json, "schema", ok, true);
    const auto list = json.find("entries");
    if (!ok || list == json.end() || !list->is_array())
        return std::nullopt;
    ledger.schema = *schema;
    for (const auto &j : *list) {
        if (!j.is_object())
            return std::nullopt;
        Entry e;
        const auto id = uuidAt(j, "id", ok, true);
        const auto kindText = stringAt(j, "kind", ok, true);
        const auto kind = kindText ? crashSightingKindFromRaw(*kindText) : std::nullopt;
        const auto name = stringAt(j, "name", ok, true);
        const auto build = stringAt(j, "build", ok, true);
        const auto occurredAt = dateAt(j, "occurredAt", ok, true);
        const auto seenAt = dateAt(j, "seenAt", ok, true);
        e.windowBegin = dateAt(j, "windowBegin", ok, false);
        e.windowEnd = dateAt(j, "windowEnd", ok, false);
        e.pairedWith = uuidAt(j, "pairedWith", ok, false);
        e.signature = stringAt(j, "signature", ok, false);
        const auto logged = j.find("logged");
        if (!ok || !kind || logged == j.end() || !logged->is_boolean())
            return std::nullopt;
        if (const auto pid = j.find("processID"); pid != j.end()) {
            const auto n = wire::readInteger(*pid);
            if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
                return std::nullopt;
            e.processID = qint32(*n);
        }
        e.id = *id;
        e.kind = *kind;
        e.name = *name;
        e.build = *build;
        e.occurredAt = *occurredAt;
        e.seenAt = *seenAt;
        e.logged = logged->get<bool>();
        ledger.entries.append(std::move(e));
    }
    return ledger;
}

namespace CrashEventID {

const QUuid &nameSpace()
{
    static const QUuid ns = QUuid::fromString(QStringLiteral("4c755d07-1d7f-4291-a8a3-2c396aca09be"));
    return ns;
}

QUuid stableUUID(const QString &name, const QUuid &space) { return QUuid::createUuidV5(space, name); }

namespace {
QString wholeSeconds(const QDateTime &at)
{
    return QString::number(qint64(std::floor(double(at.toMSecsSinceEpoch()) / 1000.0)));
}
} // namespace

QUuid inProcess(const QString &build, CrashSightingKind kind, const QString &name, const QDateTime &occurredAt,
                std::optional<qint32> processID)
{
    const QString key = QStringLiteral("inprocess/1|") + build + QLatin1Char('|') + rawValue(kind) + QLatin1Char('|')
        + name + QLatin1Char('|') + wholeSeconds(occurredAt) + QLatin1Char('|')
        + (processID ? QString::number(*processID) : QStringLiteral("-"));
    return stableUUID(key, nameSpace());
}

QUuid metricKit(const QString &build, const std::pair<QDateTime, QDateTime> &window, const QString &signature,
                int ordinal)
{
    const QString key = QStringLiteral("metrickit/1|") + build + QLatin1Char('|') + wholeSeconds(window.first)
        + QLatin1Char('|') + wholeSeconds(window.second) + QLatin1Char('|') + signature + QLatin1Char('|')
        + QString::number(ordinal);
    return stableUUID(key, nameSpace());
}

} // namespace CrashEventID

CrashIngest::CrashIngest(std::optional<QString> path, Now now) : m_path(std::move(path)), m_now(std::move(now))
{
    if (m_path) {
        if (const auto bytes = FileSystem::shared().readAll(*m_path)) {
            const auto json = wire::parseBounded(*bytes);
            if (auto ledger = CrashLedger::fromJson(json); ledger && ledger->schema == QLatin1String(CrashLedger::currentSchema))
                m_ledger = std::move(*ledger);
        }
    }
    m_dirty = m_ledger.prune(m_now());
}

CrashLedger::Verdict CrashIngest::ingest(const CrashSighting &sighting)
{
    std::lock_guard guard(m_lock);
    const auto verdict = m_ledger.record(sighting, m_now());
    if (verdict.kind != CrashLedger::Verdict::Kind::replay)
        m_dirty = true;
    return verdict;
}

void CrashIngest::flush()
{
    std::lock_guard guard(m_lock);
    if (m_ledger.prune(m_now()))
        m_dirty = true;
    if (!m_dirty || !m_path)
        return;
    if (FileSystem::shared().writeAtomically(*m_path, wire::dump(m_ledger.toJson())))
        m_dirty = false;
}

CrashLedger CrashIngest::ledger() const
{
    std::lock_guard guard(m_lock);
    return m_ledger;
}

bool CrashIngest::isDirty() const
{
    std::lock_guard guard(m_lock);
    return m_dirty;
}

} // namespace pacted
