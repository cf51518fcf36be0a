#include "PactedKit/Sync/LiveRowRequests.h"

#include "PactedKit/Sync/TableRead.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Sync/RefusedWriteInspection.h"
#include "PactedKit/Sync/TaskPersonIntentRepository.h"
#include "PactedKit/Sync/TimedRequest.h"
#include "PactedKit/WriteQueue/WriteTransport.h"

#include <QtCore/QRegularExpression>

namespace pacted {

std::function<QCoro::Task<NoteHierarchyVerdict>()> NoteHierarchyCapability::currentVerdict;

namespace {

using backend::BackendClient;
using backend::Returning;

const QString kNotes = QStringLiteral("notes");
const QString kConsent = QStringLiteral("cloud_ai_consent_mutations");
const char *const kParent = "parent_note_id";

QString text(const nlohmann::json &v) { return wire::fromUtf8(v.get_ref<const std::string &>()); }

std::optional<QUuid> uuidMember(const nlohmann::json &row, const char *key)
{
    if (!row.is_object())
        return std::nullopt;
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return wire::parseUuid(text(*it));
}

std::optional<QDateTime> internetDate(const QString &value)
{
    auto date = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(value, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool isPostgrestCode(const backend::BackendError &error, const char *code)
{
    const auto *pg = error.as<backend::PostgrestError>();
    return pg && pg->code == QLatin1String(code);
}

template <class Builder> void matchFilters(Builder &builder, const WriteMatch &match)
{
    for (const auto &[column, value] : match)
        builder.eq(column, value);
}

WriteSendResult accepted() { return {}; }

QCoro::Task<WriteSendResult> insertRows(QString table, nlohmann::json body)
{
    TimedRequest timer(QStringLiteral("POST"), tableRoute(table));
    auto answer = co_await Supa::client().from(table).insert(body).execute();
    if (!answer)
        co_return sendFailure(timer.failed(answer.error()));
    co_return accepted();
}

QCoro::Task<WriteSendResult> sendUpdate(PendingWrite write)
{
    if (!write.match || write.match->empty())
        co_return accepted();
    const bool conditional = write.expectedMatch && write.expectedMatch->is_object() && !write.expectedMatch->empty();
    auto request = Supa::client().from(write.table).update(normalizedPayload(write.payload, write.table),
                                                           Returning::Representation);
    matchFilters(request, *write.match);
    if (conditional) {
        for (auto it = write.expectedMatch->begin(); it != write.expectedMatch->end(); ++it) {
            const QString column = wire::fromUtf8(it.key());
            if (it->is_string())
                request.eq(column, text(*it));
            else if (it->is_null())
                request.isNull(column);
            else
                co_return sendFailure(ConditionalWriteConflictError{});
        }
        request.select(QStringLiteral("id"));
    }
    TimedRequest timer(QStringLiteral("PATCH"), tableRoute(write.table));
    auto answer = co_await request.execute();
    if (!answer)
        co_return sendFailure(timer.failed(answer.error()));
    if (!conditional)
        co_return accepted();
    const auto rows = wire::parseBounded(answer->body);
    if (rows.is_discarded())
        co_return sendFailure(backend::BackendError(backend::DecodingError{QStringLiteral("the answer is not JSON")}));
    if (!rows.is_array() || rows.empty())
        co_return sendFailure(ConditionalWriteConflictError{});
    for (const auto &row : rows)
        if (!row.is_object())
            co_return sendFailure(ConditionalWriteConflictError{});
    co_return accepted();
}

QCoro::Task<WriteSendResult> sendUpsert(PendingWrite write)
{
    TimedRequest timer(QStringLiteral("POST"), tableRoute(write.table));
    auto answer = co_await Supa::client()
                      .from(write.table)
                      .upsert(normalizedPayload(write.payload, write.table), write.onConflict.value_or(QString()),
                              Returning::Representation)
                      .execute();
    if (!answer)
        co_return sendFailure(timer.failed(answer.error()));
    co_return accepted();
}

QCoro::Task<WriteSendResult> sendDelete(PendingWrite write)
{
    if (!write.match || write.match->empty())
        co_return accepted();
    auto request = Supa::client().from(write.table).remove(Returning::Representation);
    matchFilters(request, *write.match);
    TimedRequest timer(QStringLiteral("DELETE"), tableRoute(write.table));
    auto answer = co_await request.execute();
    if (!answer)
        co_return sendFailure(timer.failed(answer.error()));
    co_return accepted();
}

QCoro::Task<WriteSendResult> sendDailyNote(PendingWrite write)
{
    const auto args = write.payload && write.payload->is_object() ? *write.payload : nlohmann::json::object();
    TimedRequest timer(QStringLiteral("POST"), functionRoute(QStringLiteral("upsert_daily_note_draft")));
    auto answer = co_await Supa::client().rpc(QStringLiteral("upsert_daily_note_draft"), args).execute();
    if (!answer)
        co_return sendFailure(timer.failed(answer.error()));
    co_return accepted();
}

std::vector<nlohmann::json> rowsOf(const PlannedOp &op)
{
    std::vector<nlohmann::json> rows;
    rows.push_back(op.write.payload && op.write.payload->is_object() ? *op.write.payload : nlohmann::json::object());
    if (op.batchedPayloads)
        rows.insert(rows.end(), op.batchedPayloads->begin(), op.batchedPayloads->end());
    return rows;
}

QCoro::Task<WriteSendResult> sendInsert(PlannedOp op)
{
    const PendingWrite &write = op.write;
    const auto rows = rowsOf(op);
    if (write.table == kConsent) {
        for (const auto &row : rows) {
            auto sent = co_await consentInsert(row, write);
            if (!sent)
                co_return sent;
        }
        co_return accepted();
    }
    if (write.table == kNotes) {
        std::optional<QDateTime> receipt;
        if (!write.replaysReceipt.value_or(false))
            receipt = write.queuedAt;
        for (const auto &row : rows) {
            const auto normalized = normalizedPayload(row, kNotes);
            auto sent = co_await noteInsert(normalized, receipt);
            if (!sent)
                co_return sent;
        }
        co_return accepted();
    }
    if (!op.batchedPayloads || op.batchedPayloads->empty())
    {
        const auto normalized = normalizedPayload(write.payload, write.table);
        co_return co_await insertRows(write.table, normalized);
    }
    nlohmann::json body = nlohmann::json::array();
    for (const auto &row : rows)
        body.push_back(normalizedPayload(row, write.table));
    co_return co_await insertRows(write.table, std::move(body));
}

bool holdsParentLink(const PlannedOp &op)
{
    const auto has = [](const std::optional<nlohmann::json> &row) {
        return row && row->is_object() && row->contains(kParent);
    };
    if (has(op.write.payload) || has(op.write.expectedMatch))
        return true;
    if (op.batchedPayloads)
        for (const auto &row : *op.batchedPayloads)
            if (row.is_object() && row.contains(kParent))
                return true;
    return false;
}

void stripParentLink(PlannedOp &op)
{
    if (op.write.payload && op.write.payload->is_object())
        op.write.payload->erase(kParent);
    if (op.write.expectedMatch && op.write.expectedMatch->is_object()) {
        op.write.expectedMatch->erase(kParent);
        if (op.write.expectedMatch->empty())
            op.write.expectedMatch.reset();
    }
    if (op.batchedPayloads)
        for (auto &row : *op.batchedPayloads)
            if (row.is_object())
                row.erase(kParent);
}


// Inserts one row. On a unique violation of a row with a UUID "id" and "user_id", the
// stored row is read back (by both ids) so the caller can judge the refusal.
struct DuplicateInsert
{
    std::optional<WriteSendResult> settled; // accepted, or a refusal to pass on as it is
    backend::BackendError refusal;
    Rows stored;
    QUuid id;
    QUuid userID;
};

QCoro::Task<DuplicateInsert> insertReadingBackDuplicate(QString table, nlohmann::json row, QString columns,
                                                        std::optional<qint64> limit)
{
    DuplicateInsert out;
    TimedRequest timer(QStringLiteral("POST"), tableRoute(table));
    auto answer = co_await Supa::client().from(table).insert(row).execute();
    if (answer) {
        out.settled = accepted();
        co_return out;
    }
    out.refusal = timer.failed(answer.error());
    const auto id = uuidMember(row, "id");
    const auto userID = uuidMember(row, "user_id");
    if (!isPostgrestCode(out.refusal, "23505") || !id || !userID) {
        out.settled = sendFailure(out.refusal);
        co_return out;
    }
    out.id = *id;
    out.userID = *userID;
    auto read = Supa::client()
                    .from(table)
                    .select(columns)
                    .eq(QStringLiteral("id"), wire::uuidText(*id))
                    .eq(QStringLiteral("user_id"), wire::uuidText(*userID));
    if (limit)
        read.limit(*limit);
    TimedRequest readTimer(QStringLiteral("GET"), tableRoute(table));
    auto stored = co_await read.executeRows();
    if (!stored) {
        out.settled = sendFailure(readTimer.failed(stored.error()));
        co_return out;
    }
    for (auto &r : *stored)
        out.stored.push_back(std::move(r));
    co_return out;
}

} // namespace

bool liveWritesFenced()
{
    if (!qEnvironmentVariableIsSet("XCTestConfigurationFilePath"))
        return false;
    return qgetenv("PACTED_TEST_ALLOW_LIVE_WRITES") != "1";
}

nlohmann::json normalizedPayload(const std::optional<nlohmann::json> &payload, const QString &table)
{
    return preparePayload(payload, table);
}

QCoro::Task<WriteSendResult> liveSend(PlannedOp op)
{
    if (liveWritesFenced()) {
        writeQueueLog().fault(QStringLiteral("TEST PROCESS LIVE WRITE FENCED · table=%1 op=%2 · no request was created")
                                  .arg(op.write.table, writeOpRawValue(op.write.op)));
        co_return sendFailure(TestProcessLiveWriteBlockedError{});
    }
    if (op.write.table == kNotes && holdsParentLink(op)) {
        auto verdict = NoteHierarchyVerdict::available;
        if (NoteHierarchyCapability::currentVerdict)
            verdict = co_await NoteHierarchyCapability::currentVerdict();
        if (verdict == NoteHierarchyVerdict::unknown)
            co_return sendFailure(NoteHierarchyCapabilityPendingError{});
        if (verdict == NoteHierarchyVerdict::missing) {
            stripParentLink(op);
            if (op.write.op == WriteOp::update && (!op.write.payload || op.write.payload->empty()))
                co_return accepted();
        }
    }
    switch (op.write.op) {
    case WriteOp::taskDeleteHold:
        co_return sendFailure(HeldTaskDeletionMustNotTransportError{});
    case WriteOp::taskPersonIntent: {
        auto answer = co_await TaskPersonIntentRepository::send(op.write);
        if (!answer)
            co_return sendFailure(answer.error());
        co_return accepted();
    }
    case WriteOp::dailyNoteUpsert:
        co_return co_await sendDailyNote(op.write);
    case WriteOp::insert:
        co_return co_await sendInsert(op);
    case WriteOp::update:
        co_return co_await sendUpdate(op.write);
    case WriteOp::upsert:
        co_return co_await sendUpsert(op.write);
    case WriteOp::remove:
        co_return co_await sendDelete(op.write);
    }
    co_return accepted();
}

QCoro::Task<WriteSendResult> noteInsert(nlohmann::json row, std::optional<QDateTime> receiptTime)
{
    const QString everyColumn = QStringLiteral("*");
    const std::optional<qint64> noLimit;
    auto insert = co_await insertReadingBackDuplicate(kNotes, row, everyColumn, noLimit);
    if (insert.settled)
        co_return *insert.settled;
    const backend::BackendError &refusal = insert.refusal;
    const QUuid id = insert.id, userID = insert.userID;
    if (insert.stored.size() != 1)
        co_return sendFailure(refusal);
    const nlohmann::json &storedRow = insert.stored[0];
    static const QSet<QString> ignored = {
        QStringLiteral("id"),      QStringLiteral("user_id"), QStringLiteral("created_at"),
        QStringLiteral("updated_at"), QStringLiteral("excerpt"), QStringLiteral("fts"),
        QStringLiteral("structural_content_empty"), QStringLiteral("parent_note_id")};
    static const QSet<QString> uuidColumns = {QStringLiteral("folder_id"), QStringLiteral("goal_id"),
                                              QStringLiteral("created_by_id")};
    const auto changed = changedFields(row, ignored, uuidColumns, storedRow);
    if (changed.empty())
        co_return accepted();

    // Only the system's own recent insert (its stamps equal, created at most 120 s before
    // the write was queued) is brought up to date; anything else is someone else's row.
    bool ownRecentInsert = false;
    if (receiptTime && storedRow.is_object()) {
        const auto created = storedRow.find("created_at");
        const auto updated = storedRow.find("updated_at");
        if (created != storedRow.end() && updated != storedRow.end() && created->is_string() && updated->is_string()
            && *created == *updated) {
            const auto createdAt = internetDate(text(*created));
            ownRecentInsert = createdAt && *createdAt >= receiptTime->addSecs(-120);
        }
    }
    if (!ownRecentInsert)
        co_return sendFailure(refusal);
    TimedRequest updateTimer(QStringLiteral("PATCH"), tableRoute(kNotes));
    auto updated = co_await Supa::client()
                       .from(kNotes)
                       .update(changed, Returning::Representation)
                       .eq(QStringLiteral("id"), wire::uuidText(id))
                       .eq(QStringLiteral("user_id"), wire::uuidText(userID))
                       .execute();
    if (!updated)
        co_return sendFailure(updateTimer.failed(updated.error()));
    co_return accepted();
}

QCoro::Task<WriteSendResult> consentInsert(nlohmann::json row, PendingWrite write)
{
    const QString columns =
        QStringLiteral("id,user_id,intent,expected_revision,requested_at,consent_version,applied,processed_at");
    const std::optional<qint64> twoRows = 2;
    auto insert = co_await insertReadingBackDuplicate(write.table, row, columns, twoRows);
    if (insert.settled)
        co_return *insert.settled;
    if (insert.stored.size() == 1 && recordsSameConsentMutation(row, insert.stored[0]))
        co_return accepted();
    co_return sendFailure(insert.refusal);
}

std::optional<QString> requestedAtMomentKey(const QString &value)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))?(Z|[+-]\\d{2}:\\d{2})$"));
    const auto m = pattern.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const auto moment = internetDate(m.captured(1) + m.captured(3));
    if (!moment)
        return std::nullopt;
    QString fraction = m.captured(2);
    while (fraction.size() < 9)
        fraction.append(QLatin1Char('0'));
    return QString::number(moment->toSecsSinceEpoch()) + QLatin1Char(':') + fraction;
}

bool recordsSameConsentMutation(const nlohmann::json &row, const nlohmann::json &stored)
{
    if (!row.is_object() || !stored.is_object())
        return false;
    static const std::set<std::string> required = {"id", "user_id", "intent", "expected_revision", "requested_at"};
    for (const auto &key : required)
        if (!row.contains(key))
            return false;
    for (auto it = row.begin(); it != row.end(); ++it)
        if (!required.count(it.key()) && it.key() != "consent_version")
            return false;
    const auto &intent = row["intent"];
    if (!intent.is_string() || (intent != "grant" && intent != "revoke"))
        return false;
    const auto &revision = row["expected_revision"];
    if (!revision.is_number_integer() || (!revision.is_number_unsigned() && revision.get<std::int64_t>() < 0))
        return false;
    const auto storedRequested = stored.find("requested_at");
    if (!row["requested_at"].is_string() || storedRequested == stored.end() || !storedRequested->is_string())
        return false;
    const auto mine = requestedAtMomentKey(text(row["requested_at"]));
    const auto theirs = requestedAtMomentKey(text(*storedRequested));
    if (!mine || !theirs || *mine != *theirs)
        return false;
    const auto applied = stored.find("applied");
    if (applied == stored.end() || !applied->is_boolean() || !applied->get<bool>())
        return false;
    const auto processed = stored.find("processed_at");
    if (processed == stored.end() || !processed->is_string() || !internetDate(text(*processed)))
        return false;
    for (const char *key : {"id", "user_id"}) {
        const auto a = uuidMember(row, key);
        const auto b = uuidMember(stored, key);
        if (!a || !b || *a != *b)
            return false;
    }
    for (const char *key : {"intent", "expected_revision"}) {
        const auto it = stored.find(key);
        if (it == stored.end() || !strictJsonEqual(*it, row[key]))
            return false;
    }
    const auto storedVersion = stored.find("consent_version");
    if (intent == "grant") {
        const auto version = row.find("consent_version");
        return version != row.end() && version->is_number_integer() && strictJsonEqual(*version, nlohmann::json(1))
            && storedVersion != stored.end() && strictJsonEqual(*storedVersion, *version);
    }
    const auto version = row.find("consent_version");
    if (version != row.end() && !version->is_null())
        return false;
    return storedVersion != stored.end() && storedVersion->is_null();
}

} // namespace pacted
