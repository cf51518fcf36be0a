#include "PactedKit/WriteQueue/WriteTransport.h"

#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted {

namespace {

const QString kTasks = QStringLiteral("tasks");
const QString kGoals = QStringLiteral("goals");

const QSet<QString> &transientCodes()
{
    static const QSet<QString> codes = {
        QStringLiteral("40001"), QStringLiteral("40P01"), QStringLiteral("53000"), QStringLiteral("53100"),
        QStringLiteral("53200"), QStringLiteral("53300"), QStringLiteral("53400"), QStringLiteral("57014"),
        QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03"), QStringLiteral("58000"),
        QStringLiteral("58030"), QStringLiteral("08000"), QStringLiteral("08003"), QStringLiteral("08006"),
        QStringLiteral("08001"), QStringLiteral("08004"), QStringLiteral("PGRST301"), QStringLiteral("PGRST303")};
    return codes;
}

const QSet<QString> &schemaCodes()
{
    static const QSet<QString> codes = {QStringLiteral("PGRST204"), QStringLiteral("PGRST205"),
                                        QStringLiteral("PGRST202"), QStringLiteral("PGRST200"),
                                        QStringLiteral("PGRST106"), QStringLiteral("42703"),
                                        QStringLiteral("42P01"),    QStringLiteral("42883")};
    return codes;
}

void mergeOutcome(WriteTransport::Outcome &into, const WriteTransport::Outcome &from)
{
    into.completed.unite(from.completed);
    into.paused.unite(from.paused);
    for (const auto &[id, text] : from.dropped)
        into.dropped[id] = text;
    into.conflicted.unite(from.conflicted);
    into.conflictTables.unite(from.conflictTables);
    into.failed = into.failed || from.failed;
    into.requiresAuthRefresh = into.requiresAuthRefresh || from.requiresAuthRefresh;
    into.schemaDeferredTables.unite(from.schemaDeferredTables);
    into.failedTables.unite(from.failedTables);
    into.foreignKeyRefused.insert(into.foreignKeyRefused.end(), from.foreignKeyRefused.begin(),
                                  from.foreignKeyRefused.end());
    into.foreignKeyWaiting.unite(from.foreignKeyWaiting);
    into.permanentFailures.insert(into.permanentFailures.end(), from.permanentFailures.begin(),
                                  from.permanentFailures.end());
}

} // namespace

QSet<QUuid> StuckWriteEscalation::record(const QSet<QUuid> &permanentlyRefused, const QSet<QUuid> &notAttempted)
{
    for (auto it = streaks.begin(); it != streaks.end();) {
        if (permanentlyRefused.contains(it.key()) || notAttempted.contains(it.key()))
            ++it;
        else
            it = streaks.erase(it);
    }
    for (const auto &id : permanentlyRefused)
        streaks[id] += 1;
    QSet<QUuid> stuck;
    for (auto it = streaks.cbegin(); it != streaks.cend(); ++it)
        if (it.value() > 4)
            stuck.insert(it.key());
    return stuck;
}

WriteTransport::~WriteTransport() = default;

QCoro::Task<WriteTransport::Outcome> WriteTransport::sendPass(WritePlan plan, QSet<QString> deferred,
                                                              QSet<QUuid> held)
{
    Outcome outcome;
    QSet<QUuid> notAttempted;

    const auto hasGroup = [&plan](const QString &table) {
        const auto it = plan.find(table);
        return it != plan.end() && !it->second.empty();
    };
    if (deferred.contains(kTasks) && hasGroup(kTasks))
        deferred.unite(taskDependentTables());
    for (const auto &[table, ops] : plan) {
        if (!deferred.contains(table))
            continue;
        outcome.schemaDeferredTables.insert(table);
        for (const auto &op : ops)
            notAttempted.insert(op.write.id);
    }

    WritePlan firstWave, secondWave;
    for (auto &[table, ops] : plan) {
        if (deferred.contains(table))
            continue;
        if (taskDependentTables().contains(table))
            secondWave[table] = ops;
        else
            firstWave[table] = ops;
    }

    // Sends one wave, then resends row by row every packed insert that was refused for
    // good as a whole, so one bad row never drops the rows sent beside it.
    const auto sendWave = [this, &held](WritePlan groups, Outcome *into) -> QCoro::Task<bool> {
        Outcome waveOutcome;
        const bool tasksFailed = co_await sendGroups(groups, &waveOutcome, held);
        WritePlan retry;
        for (const auto &[table, ops] : groups) {
            for (const auto &op : ops) {
                if (!op.batchedPayloads || op.batchedPayloads->empty())
                    continue;
                const bool allDropped = std::all_of(op.covers.begin(), op.covers.end(), [&](const QUuid &id) {
                    return waveOutcome.dropped.count(id) > 0;
                });
                if (!allDropped)
                    continue;
                const QSet<QUuid> covered(op.covers.begin(), op.covers.end());
                for (const auto &id : op.covers)
                    waveOutcome.dropped.erase(id);
                std::erase_if(waveOutcome.permanentFailures,
                              [&covered](const PermanentPactedFailure &f) { return covered.contains(f.id); });
                for (auto &row : op.splitRows())
                    retry[table].push_back(std::move(row));
            }
        }
        bool retriedTasksFailed = false;
        if (!retry.empty())
            retriedTasksFailed = co_await sendGroups(retry, &waveOutcome, held);
        mergeOutcome(*into, waveOutcome);
        co_return tasksFailed || retriedTasksFailed;
    };

    bool tasksFailed = false;
    if (firstWave.count(kGoals) && hasGroup(kTasks) && firstWave.count(kTasks)) {
        WritePlan goalsOnly;
        goalsOnly[kGoals] = firstWave[kGoals];
        firstWave.erase(kGoals);
        (void)co_await sendWave(goalsOnly, &outcome);
        tasksFailed = co_await sendWave(firstWave, &outcome);
    } else if (!firstWave.empty()) {
        tasksFailed = co_await sendWave(firstWave, &outcome);
    }

    if (!secondWave.empty()) {
        if (tasksFailed) {
            for (const auto &[table, ops] : secondWave) {
                for (const auto &op : ops)
                    notAttempted.insert(op.write.id);
                outcome.failedTables.insert(table);
                if (outcome.schemaDeferredTables.contains(kTasks))
                    outcome.schemaDeferredTables.insert(table);
            }
            outcome.failed = true;
        } else {
            (void)co_await sendWave(secondWave, &outcome);
        }
    }

    notAttempted.unite(outcome.foreignKeyWaiting);
    QSet<QUuid> permanent;
    for (const auto &f : outcome.permanentFailures)
        permanent.insert(f.id);
    outcome.stuck = stuckEscalation.record(permanent, notAttempted);
    for (const auto &f : outcome.permanentFailures) {
        if (stuckEscalation.streaks.value(f.id) == 5)
            writeQueueLog().error(QStringLiteral("STUCK (pacted, not dropped) · table=%1 op=%2 attempts=%3 · %4")
                                      .arg(f.table, f.op)
                                      .arg(5)
                                      .arg(f.description));
    }
    co_return outcome;
}

// ---------------------------------------------------------------- classification

QString writeErrorSummary(const backend::BackendError &error)
{
    if (const auto *pg = error.as<backend::PostgrestError>()) {
        QString code;
        for (const QChar c : pg->code) {
            const ushort u = c.unicode();
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
                code.append(c);
            if (code.size() == 32)
                break;
        }
        return code.isEmpty() ? QStringLiteral("PostgrestError") : QStringLiteral("PostgrestError · code=") + code;
    }
    if (const auto *http = error.as<backend::HttpError>())
        return QStringLiteral("HTTP %1").arg(http->status);
    if (const auto *t = error.as<backend::TransportError>())
        return QStringLiteral("URLError %1").arg(t->code);
    if (error.is<backend::DecodingError>())
        return QStringLiteral("Error · type=pacted::backend::DecodingError");
    if (error.is<backend::AuthError>())
        return QStringLiteral("Error · type=pacted::backend::AuthError");
    return QStringLiteral("Error · type=pacted::backend::RealtimeError");
}

nlohmann::json preparePayload(const std::optional<nlohmann::json> &payload, const QString &table)
{
    nlohmann::json out = payload && payload->is_object() ? *payload : nlohmann::json::object();
    if (table == QLatin1String("notes")) {
        out.erase("excerpt");
        out.erase("fts");
        out.erase("structural_content_empty");
    } else if (table == QLatin1String("weight_logs") && !out.empty() && out.contains("source")) {
        const auto &source = out["source"];
        bool healthkit = false;
        if (source.is_string())
            healthkit = wire::fromUtf8(source.get_ref<const std::string &>()).trimmed().toLower()
                == QLatin1String("healthkit");
        out["source"] = healthkit ? "healthkit" : "manual";
    }
    return out;
}

std::optional<QSet<QString>> targetRowIDs(const PlannedOp &op)
{
    const PendingWrite &w = op.write;
    const auto stringID = [](const nlohmann::json &payload) -> std::optional<QString> {
        if (!payload.is_object())
            return std::nullopt;
        const auto it = payload.find("id");
        if (it == payload.end() || !it->is_string())
            return std::nullopt;
        return wire::fromUtf8(it->get_ref<const std::string &>()).toLower();
    };
    switch (w.op) {
    case WriteOp::insert: {
        QSet<QString> ids;
        if (w.payload)
            if (auto id = stringID(*w.payload))
                ids.insert(*id);
        if (op.batchedPayloads)
            for (const auto &p : *op.batchedPayloads)
                if (auto id = stringID(p))
                    ids.insert(*id);
        return ids;
    }
    case WriteOp::update:
    case WriteOp::remove:
    case WriteOp::taskPersonIntent: {
        if (!w.match)
            return std::nullopt;
        const auto it = w.match->find(QStringLiteral("id"));
        if (it == w.match->end())
            return std::nullopt;
        return QSet<QString>{it->second.toLower()};
    }
    case WriteOp::upsert: {
        if (w.onConflict && *w.onConflict != QLatin1String("id"))
            return std::nullopt;
        if (!w.payload)
            return std::nullopt;
        if (auto id = stringID(*w.payload))
            return QSet<QString>{*id};
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool isSchemaCode(const QString &code) { return schemaCodes().contains(code); }

bool isForeignKeyRefusal(const backend::BackendError &error, const PendingWrite &write)
{
    if (write.op != WriteOp::insert && write.op != WriteOp::upsert)
        return false;
    if (const auto *pg = error.as<backend::PostgrestError>())
        return pg->code == QLatin1String("23503");
    if (const auto *http = error.as<backend::HttpError>()) {
        if (http->status != 409)
            return false;
        const auto body = wire::parseBounded(http->body);
        if (body.is_discarded() || !body.is_object())
            return false;
        const auto it = body.find("code");
        return it != body.end() && it->is_string() && it->get<std::string>() == "23503";
    }
    return false;
}

bool isPermanentRefusal(const backend::BackendError &error)
{
    if (const auto *pg = error.as<backend::PostgrestError>())
        return !transientCodes().contains(pg->code) && !schemaCodes().contains(pg->code);
    if (const auto *http = error.as<backend::HttpError>()) {
        const int s = http->status;
        if (s == 401 || s == 408 || s == 425 || s == 429)
            return false;
        return s >= 400 && s <= 499;
    }
    return false;
}

bool isPermanentRefusalFor(const backend::BackendError &error, const PendingWrite &write)
{
    if (write.op == WriteOp::dailyNoteUpsert || write.op == WriteOp::taskDeleteHold)
        return false;
    return isPermanentRefusal(error);
}

bool isAuthRefusal(const backend::BackendError &error)
{
    // A token PostgREST cannot verify, or one that has expired: refresh and send again.
    if (const auto *pg = error.as<backend::PostgrestError>())
        return pg->code == QLatin1String("PGRST301") || pg->code == QLatin1String("PGRST303");
    if (const auto *http = error.as<backend::HttpError>())
        return http->status == 401;
    if (const auto *t = error.as<backend::TransportError>())
        return !t->userInfo.value(QStringLiteral("PactedOwnerBearerRefusal")).isEmpty();
    return false;
}

bool isSchemaRefusal(const backend::BackendError &error)
{
    if (const auto *pg = error.as<backend::PostgrestError>())
        return schemaCodes().contains(pg->code);
    return false;
}

void logPlannedOpFailure(const PlannedOp &op, const backend::BackendError &error, PlannedOpLogLevel level)
{
    const QString args = QStringLiteral("table=%1 op=%2 rows=%3 · %4")
                             .arg(op.write.table, writeOpRawValue(op.write.op))
                             .arg(qint64(op.covers.size()))
                             .arg(writeErrorSummary(error));
    if (level == PlannedOpLogLevel::waiting)
        writeQueueLog().info(QStringLiteral("Waiting on parent · ") + args);
    else
        writeQueueLog().error(QStringLiteral("DROPPED un-syncable write · ") + args);
}

void logPlannedOpRetry(const PlannedOp &op, const backend::BackendError &error)
{
    writeQueueLog().info(QStringLiteral("Retry later · table=%1 op=%2 · %3")
                             .arg(op.write.table, writeOpRawValue(op.write.op), writeErrorSummary(error)));
}

} // namespace pacted
