#include "PactedKit/WriteQueue/WritePlanning.h"

#include "PactedKit/Support/Json.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pacted {

namespace {

const QString kNotes = QStringLiteral("notes");
const QString kConsent = QStringLiteral("cloud_ai_consent_mutations");

QString upsertValueText(const nlohmann::json &v)
{
    switch (v.type()) {
    case nlohmann::json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        // nlohmann writes integers as digits and doubles in their shortest form with a
        // fraction (2.0), so 2 and 2.0 name different rows.
        return wire::fromUtf8(v.dump());
    case nlohmann::json::value_t::string:
        return wire::fromUtf8(v.get_ref<const std::string &>());
    default:
        return QStringLiteral("\u00B7");
    }
}

std::optional<QDateTime> earlier(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a && b)
        return *a <= *b ? a : b;
    return a ? a : b;
}

std::set<std::string> keySet(const std::optional<nlohmann::json> &payload)
{
    std::set<std::string> keys;
    if (payload && payload->is_object())
        for (auto it = payload->begin(); it != payload->end(); ++it)
            keys.insert(it.key());
    return keys;
}

} // namespace

const QSet<QString> &taskDependentTables()
{
    static const QSet<QString> tables = {QStringLiteral("subtasks"), QStringLiteral("task_comments"),
                                         QStringLiteral("task_note_links"), QStringLiteral("task_person_intent")};
    return tables;
}

std::optional<QString> rowKey(const PendingWrite &w)
{
    if (w.expectedMatch && w.expectedMatch->is_object() && !w.expectedMatch->empty())
        return std::nullopt;
    switch (w.op) {
    case WriteOp::insert: {
        if (!w.payload || !w.payload->is_object())
            return std::nullopt;
        const auto it = w.payload->find("id");
        if (it == w.payload->end() || !it->is_string())
            return std::nullopt;
        return QStringLiteral("id=") + wire::fromUtf8(it->get_ref<const std::string &>());
    }
    case WriteOp::upsert: {
        if (!w.onConflict || !w.payload || !w.payload->is_object())
            return std::nullopt;
        QStringList pieces;
        for (const QString &raw : w.onConflict->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            QString column = raw;
            while (!column.isEmpty() && (column.front() == QLatin1Char(' ') || column.front() == QLatin1Char('\t')))
                column.remove(0, 1);
            while (!column.isEmpty() && (column.back() == QLatin1Char(' ') || column.back() == QLatin1Char('\t')))
                column.chop(1);
            const auto it = w.payload->find(wire::toUtf8(column));
            pieces << column + QLatin1Char('=')
                    + (it == w.payload->end() ? QStringLiteral("\u00B7") : upsertValueText(*it));
        }
        return pieces.join(QLatin1Char('&'));
    }
    case WriteOp::update:
    case WriteOp::remove:
    case WriteOp::dailyNoteUpsert: {
        if (!w.match || w.match->empty())
            return std::nullopt;
        QStringList pieces;
        for (const auto &[k, v] : *w.match) // std::map: ascending key order
            pieces << k + QLatin1Char('=') + v;
        return pieces.join(QLatin1Char('&'));
    }
    case WriteOp::taskDeleteHold:
    case WriteOp::taskPersonIntent:
        return std::nullopt;
    }
    return std::nullopt;
}

nlohmann::json mergePayload(const std::optional<nlohmann::json> &earlierPayload,
                            const std::optional<nlohmann::json> &later)
{
    nlohmann::json out = earlierPayload && earlierPayload->is_object() ? *earlierPayload : nlohmann::json::object();
    if (later && later->is_object())
        for (auto it = later->begin(); it != later->end(); ++it)
            out[it.key()] = it.value();
    return out;
}

nlohmann::json mergeInsertPayload(const std::optional<nlohmann::json> &earlierPayload,
                                  const std::optional<nlohmann::json> &later)
{
    nlohmann::json out = earlierPayload && earlierPayload->is_object() ? *earlierPayload : nlohmann::json::object();
    if (later && later->is_object())
        for (auto it = later->begin(); it != later->end(); ++it) {
            if (!it.value().is_null())
                out[it.key()] = it.value();
            else if (out.contains(it.key()))
                out[it.key()] = nullptr;
        }
    return out;
}

std::optional<PlannedOp> mergeIntoPlannedOp(const PlannedOp &e, const PendingWrite &w)
{
    const WriteOp E = e.write.op;
    const WriteOp W = w.op;
    enum class Result { none, incoming, incomingMerged, insertRule, existing, cancel };
    Result result = Result::none;
    switch (E) {
    case WriteOp::insert:
        if (W == WriteOp::update || W == WriteOp::upsert)
            result = Result::insertRule;
        else if (W == WriteOp::remove)
            result = Result::cancel;
        break;
    case WriteOp::update:
    case WriteOp::upsert:
        if (W == WriteOp::update || W == WriteOp::upsert)
            result = Result::incomingMerged;
        else if (W == WriteOp::remove)
            result = Result::incoming;
        break;
    case WriteOp::remove:
        if (W == WriteOp::upsert)
            result = Result::incoming;
        else if (W == WriteOp::remove)
            result = Result::existing;
        break;
    case WriteOp::dailyNoteUpsert:
        if (W == WriteOp::dailyNoteUpsert)
            result = Result::incomingMerged;
        break;
    default:
        break;
    }
    PlannedOp merged;
    switch (result) {
    case Result::none:
        return std::nullopt;
    case Result::cancel:
        return PlannedOp{e.write, {}, std::nullopt, {}};
    case Result::incoming:
    case Result::incomingMerged:
        merged.write = w;
        if (e.write.replaysReceipt.value_or(false))
            merged.write.replaysReceipt = true;
        merged.write.queuedAt = earlier(e.write.queuedAt, w.queuedAt);
        if (result == Result::incomingMerged)
            merged.write.payload = mergePayload(e.write.payload, w.payload);
        break;
    case Result::insertRule:
        merged.write = e.write;
        merged.write.payload = mergeInsertPayload(e.write.payload, w.payload);
        break;
    case Result::existing:
        merged.write = e.write;
        break;
    }
    merged.covers = e.covers;
    merged.covers.push_back(w.id);
    return merged;
}

QHash<QString, int> rowKeyIndex(const std::vector<PlannedOp> &operations)
{
    QHash<QString, int> index;
    for (int i = 0; i < int(operations.size()); ++i)
        if (const auto key = rowKey(operations[size_t(i)].write))
            index[*key] = i;
    return index;
}

CoalescedWrites coalesceWrites(const std::vector<PendingWrite> &writes)
{
    CoalescedWrites out;
    QHash<QString, int> index;
    for (const auto &w : writes) {
        const auto key = rowKey(w);
        if (!key) {
            out.operations.push_back(PlannedOp::single(w));
            continue;
        }
        const auto found = index.constFind(*key);
        if (found == index.constEnd()) {
            out.operations.push_back(PlannedOp::single(w));
            index[*key] = int(out.operations.size()) - 1;
            continue;
        }
        const int at = found.value();
        auto merged = mergeIntoPlannedOp(out.operations[size_t(at)], w);
        if (!merged) {
            out.operations.push_back(PlannedOp::single(w));
            index[*key] = int(out.operations.size()) - 1;
        } else if (!merged->covers.empty()) {
            out.operations[size_t(at)] = std::move(*merged);
        } else {
            for (const auto &id : out.operations[size_t(at)].covers)
                out.covered.insert(id);
            out.covered.insert(w.id);
            out.operations.erase(out.operations.begin() + at);
            index = rowKeyIndex(out.operations);
        }
    }
    return out;
}

std::vector<PlannedOp> reorderParentNoteUpdates(std::vector<PlannedOp> ops)
{
    for (size_t i = 0; i < ops.size(); ++i) {
        const PendingWrite &child = ops[i].write;
        if (child.op != WriteOp::insert || !child.payload || !child.payload->is_object())
            continue;
        const auto parentIt = child.payload->find("parent_note_id");
        if (parentIt == child.payload->end() || !parentIt->is_string())
            continue;
        const QString parent = wire::fromUtf8(parentIt->get_ref<const std::string &>()).toLower();
        for (size_t j = 0; j < i; ++j) {
            const PendingWrite &u = ops[j].write;
            if (u.op != WriteOp::update)
                continue;
            if (u.expectedMatch && u.expectedMatch->is_object() && !u.expectedMatch->empty())
                continue;
            if (!u.match || u.match->size() != 1 || u.match->begin()->first != QLatin1String("id")
                || u.match->begin()->second.toLower() != parent)
                continue;
            PlannedOp moved = std::move(ops[j]);
            ops.erase(ops.begin() + qsizetype(j));
            // The child now sits at i - 1; the update goes right after it, and the walk
            // goes on with the operation that follows the moved update.
            ops.insert(ops.begin() + qsizetype(i), std::move(moved));
            break;
        }
    }
    return ops;
}

std::vector<PlannedOp> batchConsecutiveInserts(const std::vector<PlannedOp> &ops, const QSet<QUuid> &held)
{
    std::vector<PlannedOp> result;
    qsizetype leaderBytes = 0;
    const auto anyHeld = [&held](const std::vector<QUuid> &covers) {
        if (held.isEmpty())
            return false;
        return std::any_of(covers.begin(), covers.end(), [&held](const QUuid &id) { return held.contains(id); });
    };
    const auto payloadBytes = [](const std::optional<nlohmann::json> &p) -> qsizetype {
        return p ? qsizetype(p->dump().size()) : 2;
    };
    for (const auto &op : ops) {
        bool merged = false;
        if (!result.empty()) {
            PlannedOp &leader = result.back();
            const int rows = 1 + int(leader.batchedPayloads ? leader.batchedPayloads->size() : 0);
            if (op.write.op == WriteOp::insert && leader.write.op == WriteOp::insert && !anyHeld(op.covers)
                && !anyHeld(leader.covers) && op.write.payload && keySet(op.write.payload) == keySet(leader.write.payload)
                && rows < kMaxBatchedInsertRows) {
                const qsizetype bytes = payloadBytes(op.write.payload);
                if (leaderBytes + bytes <= kMaxBatchedInsertBytes) {
                    if (!leader.batchedPayloads)
                        leader.batchedPayloads = std::vector<nlohmann::json>{};
                    leader.batchedPayloads->push_back(*op.write.payload);
                    leader.covers.insert(leader.covers.end(), op.covers.begin(), op.covers.end());
                    leader.batchedCovers.push_back(op.covers);
                    leaderBytes += bytes;
                    merged = true;
                }
            }
        }
        if (!merged) {
            result.push_back(op);
            leaderBytes = op.write.op == WriteOp::insert ? payloadBytes(op.write.payload) : 0;
        }
    }
    return result;
}

SendPlan planSendPass(const std::vector<PendingWrite> &writes, const QSet<QUuid> &held)
{
    SendPlan out;
    std::map<QString, std::vector<PendingWrite>> groups;
    std::vector<QString> order;
    for (const auto &w : writes)
        groups[w.table].push_back(w);
    for (auto &[table, group] : groups) {
        std::vector<PendingWrite> others;
        QSet<QUuid> holdIDs;
        for (auto &w : group) {
            if (w.op == WriteOp::taskDeleteHold)
                holdIDs.insert(w.id);
            else
                others.push_back(std::move(w));
        }
        if (others.empty())
            continue;
        auto folded = coalesceWrites(others);
        for (const auto &id : std::as_const(folded.covered))
            if (!holdIDs.contains(id))
                out.covered.insert(id);
        if (table == kNotes)
            out.plan[table] = reorderParentNoteUpdates(std::move(folded.operations));
        else if (table == kConsent)
            out.plan[table] = std::move(folded.operations);
        else
            out.plan[table] = batchConsecutiveInserts(folded.operations, held);
    }
    return out;
}

// ---------------------------------------------------------------- ledgers

double SchemaDeferralLadder::advance(const QSet<QString> &tables)
{
    double result = 900.0;
    for (const auto &table : tables) {
        const auto it = rungs.find(table);
        const double value = it == rungs.end() ? 30.0 : it->second.current;
        rungs[table].current = std::min(value * 2.0, 900.0);
        result = std::min(result, value);
    }
    return result;
}

bool ForeignKeyRaceRetry::registerRefusal(const std::vector<QUuid> &covers, const QDateTime &now)
{
    qint64 m = 0;
    std::optional<QDateTime> first;
    for (const auto &id : covers) {
        const auto it = holds.find(id);
        if (it == holds.end())
            continue;
        m = std::max(m, it->second.refusals);
        if (!first || it->second.firstRefusedAt < *first)
            first = it->second.firstRefusedAt;
    }
    const qint64 n = m + 1;
    if (qint64(delays.size()) < n) {
        for (const auto &id : covers)
            holds.erase(id);
        return true;
    }
    Hold hold;
    hold.refusals = n;
    hold.nextAttemptAt = now.addMSecs(qint64(delays[size_t(n - 1)] * 1000.0));
    hold.firstRefusedAt = first.value_or(now);
    for (const auto &id : covers)
        holds[id] = hold;
    return false;
}

std::optional<QDateTime> ForeignKeyRaceRetry::earliestAttempt(const QDateTime &after) const
{
    std::optional<QDateTime> best;
    for (const auto &[id, hold] : holds)
        if (hold.nextAttemptAt > after && (!best || hold.nextAttemptAt < *best))
            best = hold.nextAttemptAt;
    return best;
}

double ForeignKeyRaceRetry::totalDelay() const
{
    double sum = 0;
    for (double d : delays)
        sum += d;
    return sum;
}

bool isSchemaOnlyFailure(const QSet<QString> &failedTables, const QSet<QString> &deferredTables)
{
    if (deferredTables.isEmpty())
        return false;
    for (const auto &t : failedTables)
        if (!deferredTables.contains(t))
            return false;
    return true;
}

} // namespace pacted
