#include "PactedKit/Storage/NoteCustodyRecord.h"

#include <QtCore/QDateTime>

#include <array>
#include <cmath>
#include <limits>

namespace pacted {

namespace {

constexpr std::array<std::pair<NoteCustodyRecord::KnownKind, const char *>, 6> kKindTexts{{
    {NoteCustodyRecord::KnownKind::commit, "commit"},
    {NoteCustodyRecord::KnownKind::handOffIntent, "handOffIntent"},
    {NoteCustodyRecord::KnownKind::handedOff, "handedOff"},
    {NoteCustodyRecord::KnownKind::acknowledged, "acknowledged"},
    {NoteCustodyRecord::KnownKind::held, "held"},
    {NoteCustodyRecord::KnownKind::dropped, "dropped"},
}};

const char *const kKnownKeys[] = {"schema", "entryID", "ownerID", "noteID", "localRevision",
                                  "dailyKey", "content", "routeAtCommit", "committedAt", "kind",
                                  "writeID", "reason", "rekeyedFrom", "rekeyedThrough"};

bool isKnownKey(const std::string &key)
{
    for (const char *k : kKnownKeys) {
        if (key == k)
            return true;
    }
    return false;
}

bool isMissing(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

Decoded<QUuid> requiredUuid(const nlohmann::json &object, const char *key)
{
    if (isMissing(object, key))
        return decodingFailure(QStringLiteral("missing"), QString::fromLatin1(key));
    const auto &v = object.at(key);
    if (!v.is_string())
        return decodingFailure(QStringLiteral("expected a UUID string"), QString::fromLatin1(key));
    const auto id = wire::parseUuid(wire::fromUtf8(v.get<std::string>()));
    if (!id)
        return decodingFailure(QStringLiteral("not a UUID"), QString::fromLatin1(key));
    return *id;
}

Decoded<std::optional<QUuid>> optionalUuid(const nlohmann::json &object, const char *key)
{
    if (isMissing(object, key))
        return std::optional<QUuid>();
    auto id = requiredUuid(object, key);
    if (!id)
        return tl::unexpected(id.error());
    return std::optional<QUuid>(*id);
}

Decoded<std::optional<QString>> optionalString(const nlohmann::json &object, const char *key)
{
    if (isMissing(object, key))
        return std::optional<QString>();
    const auto &v = object.at(key);
    if (!v.is_string())
        return decodingFailure(QStringLiteral("expected a string"), QString::fromLatin1(key));
    return std::optional<QString>(wire::fromUtf8(v.get<std::string>()));
}

Decoded<std::optional<qint64>> optionalInteger(const nlohmann::json &object, const char *key)
{
    if (isMissing(object, key))
        return std::optional<qint64>();
    const auto n = wire::readInteger(object.at(key));
    if (!n)
        return decodingFailure(QStringLiteral("expected an integer"), QString::fromLatin1(key));
    return std::optional<qint64>(*n);
}

} // namespace

QString NoteCustodyRecord::Kind::text() const
{
    if (!known)
        return unrecognizedText;
    for (const auto &[k, t] : kKindTexts) {
        if (k == *known)
            return QString::fromLatin1(t);
    }
    return {};
}

NoteCustodyRecord::Kind NoteCustodyRecord::Kind::fromText(const QString &text)
{
    for (const auto &[k, t] : kKindTexts) {
        if (text == QLatin1String(t))
            return Kind(k);
    }
    return Kind::unrecognized(text);
}

nlohmann::json NoteCustodyRecord::RouteAtCommit::toJson() const
{
    switch (kase) {
    case Case::shared:
        // The base revision travels as a double-precision number, written without a fraction.
        return {{"kind", "shared"}, {"baseRevision", wire::encodeDouble(double(baseRevision))}};
    case Case::privateRow:
        return {{"kind", "privateRow"}};
    case Case::unknown:
        return {{"kind", "unknown"}};
    case Case::unrecognized:
        break;
    }
    return unrecognizedObject;
}

NoteCustodyRecord::RouteAtCommit NoteCustodyRecord::RouteAtCommit::fromJson(const nlohmann::json &object)
{
    RouteAtCommit unrecognized{Case::unrecognized, 0, object};
    const auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string())
        return unrecognized;
    const std::string &text = kind->get_ref<const std::string &>();
    if (text == "privateRow")
        return privateRow();
    if (text == "unknown")
        return unknown();
    if (text == "shared") {
        const auto base = object.find("baseRevision");
        if (base == object.end() || !base->is_number())
            return unrecognized;
        const double value = base->get<double>();
        // Integral and inside the signed 64-bit range (2^63 itself is outside).
        if (!std::isfinite(value) || std::trunc(value) != value || value < -9223372036854775808.0
            || value >= 9223372036854775808.0)
            return unrecognized;
        if (base->is_number_integer())
            return shared(base->get<qint64>());
        return shared(qint64(value));
    }
    return unrecognized;
}

bool NoteCustodyRecord::RouteAtCommit::operator==(const RouteAtCommit &o) const
{
    if (kase != o.kase)
        return false;
    if (kase == Case::shared)
        return baseRevision == o.baseRevision;
    if (kase == Case::unrecognized)
        return unrecognizedObject == o.unrecognizedObject;
    return true;
}

nlohmann::json NoteCustodyRecord::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    // Unknown members first, so a known field always wins over an extra of the same name.
    for (const auto &[key, value] : extra) {
        const std::string k = wire::toUtf8(key);
        if (!isKnownKey(k))
            j[k] = value;
    }
    j["schema"] = wire::toUtf8(schema);
    j["entryID"] = wire::toUtf8(wire::uuidText(entryID));
    j["ownerID"] = wire::toUtf8(wire::uuidText(ownerID));
    j["noteID"] = wire::toUtf8(wire::uuidText(noteID));
    j["localRevision"] = localRevision;
    if (dailyKey)
        j["dailyKey"] = wire::toUtf8(*dailyKey);
    j["content"] = content.toJson();
    j["routeAtCommit"] = routeAtCommit.toJson();
    j["committedAt"] = wire::encodeDouble(committedAt);
    j["kind"] = wire::toUtf8(kind.text());
    if (writeID)
        j["writeID"] = wire::toUtf8(wire::uuidText(*writeID));
    if (reason)
        j["reason"] = wire::toUtf8(*reason);
    if (rekeyedFrom)
        j["rekeyedFrom"] = wire::toUtf8(wire::uuidText(*rekeyedFrom));
    if (rekeyedThrough)
        j["rekeyedThrough"] = *rekeyedThrough;
    return j;
}

Decoded<NoteCustodyRecord> NoteCustodyRecord::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    NoteCustodyRecord r;
    if (!isMissing(json, "schema")) {
        if (!json["schema"].is_string())
            return decodingFailure(QStringLiteral("expected a string"), QStringLiteral("schema"));
        r.schema = wire::fromUtf8(json["schema"].get<std::string>());
    }
    auto entry = requiredUuid(json, "entryID");
    auto owner = requiredUuid(json, "ownerID");
    auto note = requiredUuid(json, "noteID");
    if (!entry)
        return tl::unexpected(entry.error());
    if (!owner)
        return tl::unexpected(owner.error());
    if (!note)
        return tl::unexpected(note.error());
    r.entryID = *entry;
    r.ownerID = *owner;
    r.noteID = *note;

    if (isMissing(json, "localRevision"))
        return decodingFailure(QStringLiteral("missing"), QStringLiteral("localRevision"));
    const auto revision = wire::readInteger(json["localRevision"]);
    if (!revision)
        return decodingFailure(QStringLiteral("expected an integer"), QStringLiteral("localRevision"));
    r.localRevision = *revision;

    auto daily = optionalString(json, "dailyKey");
    if (!daily)
        return tl::unexpected(daily.error());
    r.dailyKey = *daily;

    if (isMissing(json, "content"))
        return decodingFailure(QStringLiteral("missing"), QStringLiteral("content"));
    auto content = PactedDocContent::fromJson(json["content"]);
    if (!content)
        return decodingFailure(QStringLiteral("not a block document"), QStringLiteral("content"));
    r.content = std::move(*content);

    if (isMissing(json, "routeAtCommit"))
        return decodingFailure(QStringLiteral("missing"), QStringLiteral("routeAtCommit"));
    if (!json["routeAtCommit"].is_object())
        return decodingFailure(QStringLiteral("expected an object"), QStringLiteral("routeAtCommit"));
    r.routeAtCommit = RouteAtCommit::fromJson(json["routeAtCommit"]);

    if (isMissing(json, "committedAt") || !json["committedAt"].is_number())
        return decodingFailure(QStringLiteral("expected a number"), QStringLiteral("committedAt"));
    r.committedAt = json["committedAt"].get<double>();

    if (!isMissing(json, "kind")) {
        if (!json["kind"].is_string())
            return decodingFailure(QStringLiteral("expected a string"), QStringLiteral("kind"));
        r.kind = Kind::fromText(wire::fromUtf8(json["kind"].get<std::string>()));
    }

    auto write = optionalUuid(json, "writeID");
    auto reason = optionalString(json, "reason");
    auto from = optionalUuid(json, "rekeyedFrom");
    auto through = optionalInteger(json, "rekeyedThrough");
    if (!write)
        return tl::unexpected(write.error());
    if (!reason)
        return tl::unexpected(reason.error());
    if (!from)
        return tl::unexpected(from.error());
    if (!through)
        return tl::unexpected(through.error());
    r.writeID = *write;
    r.reason = *reason;
    r.rekeyedFrom = *from;
    r.rekeyedThrough = *through;

    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!isKnownKey(it.key()))
            r.extra.emplace(wire::fromUtf8(it.key()), it.value());
    }
    return r;
}

double NoteCustodyRecord::now()
{
    return wire::secondsSinceReferenceDate(QDateTime::currentDateTimeUtc());
}

PactedDocContent NoteCustodyRecord::emptyDocument()
{
    return PactedDocContent::fromBlocks({});
}

const NoteCustodyCommitOutcome &NoteCustodyCommitOutcome::empty()
{
    static const NoteCustodyCommitOutcome outcome;
    return outcome;
}

} // namespace pacted
