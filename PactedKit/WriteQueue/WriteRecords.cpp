#include "PactedKit/WriteQueue/WriteRecords.h"

#include "PactedKit/Support/Json.h"

#include <utility>

namespace pacted {

const Logger &writeQueueLog()
{
    static const Logger logger("app.pacted.sync", "writequeue");
    return logger;
}

namespace {

const std::pair<WriteOp, const char *> kOpNames[] = {
    {WriteOp::insert, "insert"},
    {WriteOp::update, "update"},
    {WriteOp::upsert, "upsert"},
    {WriteOp::remove, "delete"},
    {WriteOp::dailyNoteUpsert, "daily_note_upsert"},
    {WriteOp::taskDeleteHold, "task_delete_hold"},
    {WriteOp::taskPersonIntent, "task_person_intent"},
};

std::string utf8(const QString &text) { return wire::toUtf8(text); }
QString qstr(const std::string &text) { return wire::fromUtf8(text); }

std::optional<QUuid> uuidFromJsonString(const nlohmann::json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return wire::parseUuid(qstr(value.get_ref<const std::string &>()));
}

// Optional-key readers: a missing key gives absent; a present key of the wrong kind fails.
template<class T>
bool readOptional(const nlohmann::json &obj, const char *key, std::optional<T> &out,
                  std::optional<T> (*read)(const nlohmann::json &))
{
    const auto it = obj.find(key);
    if (it == obj.end())
        return true;
    out = read(*it);
    return out.has_value();
}

std::optional<bool> readBool(const nlohmann::json &v)
{
    if (!v.is_boolean())
        return std::nullopt;
    return v.get<bool>();
}

std::optional<QString> readText(const nlohmann::json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return qstr(v.get_ref<const std::string &>());
}

std::optional<qint64> readInt(const nlohmann::json &v) { return wire::readInteger(v); }

std::optional<nlohmann::json> readObject(const nlohmann::json &v)
{
    if (!v.is_object())
        return std::nullopt;
    return v;
}

std::optional<std::set<QString>> readStringSet(const nlohmann::json &v)
{
    if (!v.is_array())
        return std::nullopt;
    std::set<QString> out;
    for (const auto &e : v) {
        if (!e.is_string())
            return std::nullopt;
        out.insert(qstr(e.get_ref<const std::string &>()));
    }
    return out;
}

std::optional<WriteMatch> readMatch(const nlohmann::json &v)
{
    if (!v.is_object())
        return std::nullopt;
    WriteMatch out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it->is_string())
            return std::nullopt;
        out[qstr(it.key())] = qstr(it->get_ref<const std::string &>());
    }
    return out;
}

nlohmann::json stringSetJson(const std::set<QString> &set)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto &s : set)
        out.push_back(utf8(s));
    return out;
}

} // namespace

QString writeOpRawValue(WriteOp op)
{
    for (const auto &[value, name] : kOpNames)
        if (value == op)
            return QString::fromLatin1(name);
    return {};
}

std::optional<WriteOp> writeOpFromRawValue(const QString &raw)
{
    for (const auto &[value, name] : kOpNames)
        if (raw == QLatin1String(name))
            return value;
    return std::nullopt;
}

nlohmann::json encodeJournalDate(const QDateTime &date)
{
    return wire::secondsSinceReferenceDate(date);
}

std::optional<QDateTime> decodeJournalDate(const nlohmann::json &value)
{
    const auto seconds = wire::readDouble(value);
    if (!seconds)
        return std::nullopt;
    return wire::dateFromSecondsSinceReferenceDate(*seconds);
}

PendingWrite PendingWrite::make(QUuid id, QString table, WriteOp op, std::optional<WriteMatch> match,
                                std::optional<nlohmann::json> expectedMatch, std::optional<QString> onConflict,
                                std::optional<nlohmann::json> payload, std::optional<QDateTime> queuedAt)
{
    PendingWrite w;
    w.id = id;
    w.table = std::move(table);
    w.op = op;
    w.match = std::move(match);
    w.expectedMatch = std::move(expectedMatch);
    w.onConflict = std::move(onConflict);
    w.payload = std::move(payload);
    w.queuedAt = std::move(queuedAt);
    return w;
}

std::optional<QUuid> matchOrPayloadUuid(const PendingWrite &write, const char *key)
{
    const QString qkey = QString::fromLatin1(key);
    if (write.match && !write.match->empty()) {
        const auto it = write.match->find(qkey);
        if (it != write.match->end())
            if (auto id = wire::parseUuid(it->second))
                return id;
    }
    if (write.payload && write.payload->is_object() && !write.payload->empty()) {
        const auto it = write.payload->find(key);
        if (it != write.payload->end())
            return uuidFromJsonString(*it);
    }
    return std::nullopt;
}

std::optional<QUuid> PendingWrite::recordID() const
{
    return matchOrPayloadUuid(*this, "id");
}

std::optional<QString> PendingWrite::displayTitle() const
{
    if (!payload || !payload->is_object())
        return std::nullopt;
    for (const char *key : {"title", "name", "label"}) {
        const auto it = payload->find(key);
        if (it == payload->end() || !it->is_string())
            continue;
        const QString trimmed = qstr(it->get_ref<const std::string &>()).trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

nlohmann::json PendingWrite::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["id"] = utf8(wire::uuidText(id));
    out["table"] = utf8(table);
    out["op"] = utf8(writeOpRawValue(op));
    if (match) {
        nlohmann::json m = nlohmann::json::object();
        for (const auto &[k, v] : *match)
            m[utf8(k)] = utf8(v);
        out["match"] = std::move(m);
    }
    if (expectedMatch)
        out["expectedMatch"] = *expectedMatch;
    if (onConflict)
        out["onConflict"] = utf8(*onConflict);
    if (payload)
        out["payload"] = *payload;
    if (queuedAt)
        out["queuedAt"] = encodeJournalDate(*queuedAt);
    if (supersededTaskFields)
        out["supersededTaskFields"] = stringSetJson(*supersededTaskFields);
    if (supersededTaskOperation)
        out["supersededTaskOperation"] = *supersededTaskOperation;
    if (foreignKeyRevivedAt)
        out["foreignKeyRevivedAt"] = encodeJournalDate(*foreignKeyRevivedAt);
    if (foreignKeyFirstRefusedAt)
        out["foreignKeyFirstRefusedAt"] = encodeJournalDate(*foreignKeyFirstRefusedAt);
    if (foreignKeyRefusals)
        out["foreignKeyRefusals"] = *foreignKeyRefusals;
    if (heldForUndo)
        out["heldForUndo"] = *heldForUndo;
    if (replaysReceipt)
        out["replaysReceipt"] = *replaysReceipt;
    return out;
}

std::optional<PendingWrite> PendingWrite::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto idIt = json.find("id");
    const auto tableIt = json.find("table");
    const auto opIt = json.find("op");
    if (idIt == json.end() || tableIt == json.end() || opIt == json.end())
        return std::nullopt;
    PendingWrite w;
    const auto id = uuidFromJsonString(*idIt);
    const auto table = readText(*tableIt);
    const auto opText = readText(*opIt);
    if (!id || !table || !opText)
        return std::nullopt;
    const auto op = writeOpFromRawValue(*opText);
    if (!op)
        return std::nullopt;
    w.id = *id;
    w.table = *table;
    w.op = *op;
    if (!readOptional(json, "match", w.match, readMatch)
        || !readOptional(json, "expectedMatch", w.expectedMatch, readObject)
        || !readOptional(json, "onConflict", w.onConflict, readText)
        || !readOptional(json, "payload", w.payload, readObject)
        || !readOptional(json, "queuedAt", w.queuedAt, decodeJournalDate)
        || !readOptional(json, "supersededTaskFields", w.supersededTaskFields, readStringSet)
        || !readOptional(json, "supersededTaskOperation", w.supersededTaskOperation, readBool)
        || !readOptional(json, "foreignKeyRevivedAt", w.foreignKeyRevivedAt, decodeJournalDate)
        || !readOptional(json, "foreignKeyFirstRefusedAt", w.foreignKeyFirstRefusedAt, decodeJournalDate)
        || !readOptional(json, "foreignKeyRefusals", w.foreignKeyRefusals, readInt)
        || !readOptional(json, "heldForUndo", w.heldForUndo, readBool)
        || !readOptional(json, "replaysReceipt", w.replaysReceipt, readBool))
        return std::nullopt;
    return w;
}

std::optional<PendingWrite> PendingWrite::fromJson(nlohmann::json &&json)
{
    if (!json.is_object())
        return std::nullopt;
    // The two objects that may be large are moved out (after the same check fromJson makes)
    // and put back into the decoded write.
    std::optional<nlohmann::json> payload, expectedMatch;
    for (auto [key, slot] : {std::pair{"payload", &payload}, std::pair{"expectedMatch", &expectedMatch}}) {
        const auto it = json.find(key);
        if (it == json.end())
            continue;
        if (!it->is_object())
            return std::nullopt;
        *slot = std::move(*it);
        json.erase(it);
    }
    auto w = fromJson(std::as_const(json));
    if (!w)
        return std::nullopt;
    w->payload = std::move(payload);
    w->expectedMatch = std::move(expectedMatch);
    return w;
}

bool PendingWrite::operator==(const PendingWrite &o) const
{
    // Payload values compare by JSON kind and value, so 2 and 2.0 differ.
    return id == o.id && table == o.table && op == o.op && match == o.match && expectedMatch == o.expectedMatch
        && onConflict == o.onConflict && payload == o.payload && queuedAt == o.queuedAt
        && supersededTaskFields == o.supersededTaskFields && supersededTaskOperation == o.supersededTaskOperation
        && foreignKeyRevivedAt == o.foreignKeyRevivedAt && foreignKeyFirstRefusedAt == o.foreignKeyFirstRefusedAt
        && foreignKeyRefusals == o.foreignKeyRefusals && heldForUndo == o.heldForUndo
        && replaysReceipt == o.replaysReceipt;
}

RejectedWrite RejectedWrite::make(const PendingWrite &write, const QString &reason, const QDateTime &droppedAt)
{
    RejectedWrite r;
    r.write = write;
    r.reason = reason;
    r.droppedAt = droppedAt;
    r.supersededFields = write.supersededTaskFields;
    r.supersededOperation = write.supersededTaskOperation;
    return r;
}

std::optional<QString> RejectedWrite::failureCode() const
{
    if (recordedFailureCode)
        return recordedFailureCode;
    const qsizetype at = reason.indexOf(QLatin1String("code="));
    if (at < 0)
        return std::nullopt;
    QString code;
    for (qsizetype i = at + 5; i < reason.size(); ++i) {
        const QChar c = reason.at(i);
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            break;
        code.append(c);
    }
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

bool RejectedWrite::isParentRaceRejection() const
{
    return failureCode() == QStringLiteral("23503")
        && (write.op == WriteOp::insert || write.op == WriteOp::upsert) && !write.foreignKeyRevivedAt;
}

nlohmann::json RejectedWrite::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["write"] = write.toJson();
    out["reason"] = utf8(reason);
    out["droppedAt"] = encodeJournalDate(droppedAt);
    if (supersededFields)
        out["supersededFields"] = stringSetJson(*supersededFields);
    if (supersededOperation)
        out["supersededOperation"] = *supersededOperation;
    if (recordedFailureCode)
        out["recordedFailureCode"] = utf8(*recordedFailureCode);
    if (retryWriteID)
        out["retryWriteID"] = utf8(wire::uuidText(*retryWriteID));
    return out;
}

std::optional<RejectedWrite> RejectedWrite::fromJson(const nlohmann::json &json)
{
    return fromJson(nlohmann::json(json));
}

std::optional<RejectedWrite> RejectedWrite::fromJson(nlohmann::json &&json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto writeIt = json.find("write");
    const auto reasonIt = json.find("reason");
    const auto droppedIt = json.find("droppedAt");
    if (writeIt == json.end() || reasonIt == json.end() || droppedIt == json.end())
        return std::nullopt;
    auto write = PendingWrite::fromJson(std::move(*writeIt));
    auto reason = readText(*reasonIt);
    auto dropped = decodeJournalDate(*droppedIt);
    if (!write || !reason || !dropped)
        return std::nullopt;
    RejectedWrite r;
    r.write = std::move(*write);
    r.reason = *reason;
    r.droppedAt = *dropped;
    if (!readOptional(json, "supersededFields", r.supersededFields, readStringSet)
        || !readOptional(json, "supersededOperation", r.supersededOperation, readBool)
        || !readOptional(json, "recordedFailureCode", r.recordedFailureCode, readText)
        || !readOptional(json, "retryWriteID", r.retryWriteID, uuidFromJsonString))
        return std::nullopt;
    return r;
}

std::vector<PlannedOp> PlannedOp::splitRows() const
{
    if (!batchedPayloads || batchedPayloads->empty() || batchedCovers.size() != batchedPayloads->size())
        return {*this};
    std::vector<PlannedOp> rows;
    size_t batchedCount = 0;
    for (const auto &c : batchedCovers)
        batchedCount += c.size();
    PlannedOp leader;
    leader.write = write;
    leader.covers.assign(covers.begin(), covers.end() - qsizetype(batchedCount));
    rows.push_back(std::move(leader));
    for (size_t i = 0; i < batchedPayloads->size(); ++i) {
        PlannedOp row;
        row.write = write;
        row.write.id = batchedCovers[i].front();
        row.write.payload = (*batchedPayloads)[i];
        row.covers = batchedCovers[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

bool isUnsafeLegacyConsentWrite(const PendingWrite &write)
{
    if (write.table != QLatin1String("profiles"))
        return false;
    if (write.op != WriteOp::update && write.op != WriteOp::upsert)
        return false;
    if (!write.payload || !write.payload->is_object() || write.payload->empty())
        return false;
    for (const char *key : {"on_device_only", "cloud_ai_consent_version", "cloud_ai_consented_at",
                            "cloud_ai_consent_revoked_at", "cloud_ai_consent_revision",
                            "cloud_ai_consent_last_mutation_id"})
        if (write.payload->contains(key))
            return true;
    return false;
}

} // namespace pacted
