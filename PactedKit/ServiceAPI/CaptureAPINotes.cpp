#include "PactedKit/ServiceAPI/CaptureAPINotes.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/WireReading.h"
#include "PactedKit/Support/JsonText.h"

#include <cmath>

namespace pacted {

namespace {

using nlohmann::json;
using N = CaptureAPINotes;
const QChar kMiddleDot(0x00B7);
const QString kChip = QStringLiteral("/api/notes/chip");
const QString kChips = QStringLiteral("/api/notes/chips");
const QString kDecisions = QStringLiteral("/api/notes/decisions");
const QString kEntities = QStringLiteral("/api/notes/entities");
const QString kRelated = QStringLiteral("/api/notes/related");
const QString kSearch = QStringLiteral("/api/notes/search");
const QString kTemplates = QStringLiteral("/api/notes/templates");
const QString kThread = QStringLiteral("/api/notes/thread");

std::string u8(const QString &s) { return wire::toUtf8(s); }

void put(json &o, const char *key, const std::optional<QString> &v)
{
    if (v)
        o[key] = u8(*v);
}

template <typename T>
Decoded<T> finish(const ObjectReader &r, T value)
{
    if (r.failure())
        return tl::unexpected(*r.failure());
    return value;
}

template <typename T>
auto decoderOf()
{
    return [](const json &e) { return T::fromJson(e); };
}

// The reply decoded as T; an unreadable one gives the decoder's own error.
template <typename T>
tl::expected<T, ServiceFailure> decodeReply(const QByteArray &body)
{
    const auto parsed = wire::parseBounded(body);
    if (parsed.is_discarded())
        return tl::unexpected(ServiceFailure(JSONDecodingError{QStringLiteral("dataCorrupted")}));
    auto value = T::fromJson(parsed);
    if (!value)
        return tl::unexpected(ServiceFailure(JSONDecodingError{value.error().description()}));
    return *value;
}

// A reply with "ok" and one required list member.
template <typename E>
struct ListReply {
    std::vector<E> items;
    static const char *key;
    static Decoded<ListReply> fromJson(const json &o)
    {
        ObjectReader r(o);
        r.boolean("ok");
        auto items = r.list<E>(key, decoderOf<E>());
        return finish(r, ListReply{items.value_or(std::vector<E>())});
    }
};
template <> const char *ListReply<N::NoteFragment>::key = "related";
template <> const char *ListReply<N::NoteSearchHit>::key = "results";
template <> const char *ListReply<N::NoteDecision>::key = "decisions";
template <> const char *ListReply<N::EntityLens>::key = "entities";
template <> const char *ListReply<N::NoteChip>::key = "chips";

struct DecisionsReply {
    std::vector<N::NoteDecision> items;
    static Decoded<DecisionsReply> fromJson(const json &o)
    {
        ObjectReader r(o);
        r.optionalBoolean("found");
        auto list = ListReply<N::NoteDecision>::fromJson(o);
        if (!list)
            return tl::unexpected(list.error());
        return finish(r, DecisionsReply{list->items});
    }
};

struct SaveReply {
    std::optional<QString> id;
    static Decoded<SaveReply> fromJson(const json &o)
    {
        ObjectReader r(o);
        r.boolean("ok");
        auto id = r.optionalText("id");
        return finish(r, SaveReply{id});
    }
};

QCoro::Task<tl::expected<QByteArray, ServiceFailure>> postBody(QString path, json body,
                                                                std::optional<CaptureAPIRequestLease> lease = std::nullopt)
{
    const std::optional<double> defaultTimeout;
    auto sending = CaptureAPI::post(path, body, defaultTimeout, lease);
    auto answer = co_await std::move(sending);
    co_return answer;
}

template <typename Reply>
QCoro::Task<tl::expected<Reply, ServiceFailure>> postAndDecode(QString path, json body)
{
    const std::optional<CaptureAPIRequestLease> noLease;
    auto posting = postBody(path, body, noLease);
    auto answer = co_await std::move(posting);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return decodeReply<Reply>(*answer);
}

} // namespace

// ---- records ----------------------------------------------------------------

QString N::NoteFragment::id() const { return wire::uuidText(noteId) + kMiddleDot + blockId.value_or(QString()); }
QString N::NoteSearchHit::id() const { return wire::uuidText(noteId) + kMiddleDot + blockId.value_or(QString()); }
QString N::NoteDecision::id() const { return when.value_or(QString()) + kMiddleDot + why; }

Decoded<N::NoteFragment> N::NoteFragment::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteFragment f{r.uuid("noteId"), r.optionalText("blockId"), r.text("text"), r.optionalText("headingPath"),
                   r.optionalText("predicate"), r.optionalText("when")};
    return finish(r, f);
}

json N::NoteFragment::toJson() const
{
    json o = {{"noteId", u8(wire::uuidText(noteId))}, {"text", u8(text)}};
    put(o, "blockId", blockId);
    put(o, "headingPath", headingPath);
    put(o, "predicate", predicate);
    put(o, "when", when);
    return o;
}

Decoded<N::NoteSearchHit> N::NoteSearchHit::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteSearchHit h{r.uuid("noteId"), r.optionalText("blockId"), r.text("text"), r.optionalText("headingPath"),
                    r.number("score")};
    return finish(r, h);
}

json N::NoteSearchHit::toJson() const
{
    json o = {{"noteId", u8(wire::uuidText(noteId))}, {"text", u8(text)}, {"score", wire::encodeDouble(score)}};
    put(o, "blockId", blockId);
    put(o, "headingPath", headingPath);
    return o;
}

Decoded<N::NoteEntityRef> N::NoteEntityRef::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteEntityRef e{r.text("name"), r.text("kind")};
    return finish(r, e);
}

json N::NoteEntityRef::toJson() const { return {{"name", u8(name)}, {"kind", u8(kind)}}; }

Decoded<N::NoteDossier> N::NoteDossier::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteDossier d;
    d.ok = r.boolean("ok");
    d.found = r.boolean("found");
    if (!r.failure() && o.contains("entity") && !o["entity"].is_null()) {
        auto entity = NoteEntityRef::fromJson(o["entity"]);
        if (!entity)
            return tl::unexpected(entity.error().prefixed(QStringLiteral("entity")));
        d.entity = *entity;
    }
    d.fragments = r.list<NoteFragment>("fragments", decoderOf<NoteFragment>()).value_or(std::vector<NoteFragment>());
    return finish(r, d);
}

json N::NoteDossier::toJson() const
{
    json list = json::array();
    for (const auto &f : fragments)
        list.push_back(f.toJson());
    json o = {{"ok", ok}, {"found", found}, {"fragments", list}};
    if (entity)
        o["entity"] = entity->toJson();
    return o;
}

Decoded<N::TemplateLibrary> N::TemplateLibrary::fromJson(const json &o)
{
    ObjectReader r(o);
    TemplateLibrary l;
    l.ok = r.boolean("ok");
    l.seeds = r.list<NoteTemplate>("seeds", decoderOf<NoteTemplate>()).value_or(std::vector<NoteTemplate>());
    l.yours = r.list<NoteTemplate>("yours", decoderOf<NoteTemplate>()).value_or(std::vector<NoteTemplate>());
    l.global = r.list<NoteTemplate>("global", decoderOf<NoteTemplate>(), false);
    return finish(r, l);
}

Decoded<N::NoteDecision> N::NoteDecision::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteDecision d{r.optionalText("when"), r.text("why"), r.optionalText("where")};
    return finish(r, d);
}

json N::NoteDecision::toJson() const
{
    json o = {{"why", u8(why)}};
    put(o, "when", when);
    put(o, "where", headingPath);
    return o;
}

Decoded<N::EntityLens> N::EntityLens::fromJson(const json &o)
{
    ObjectReader r(o);
    EntityLens e{r.text("id"), r.text("kind"), r.text("name"), r.number("salience"), r.integer("mentionCount")};
    return finish(r, e);
}

json N::EntityLens::toJson() const
{
    return {{"id", u8(id)}, {"kind", u8(kind)}, {"name", u8(name)}, {"salience", wire::encodeDouble(salience)},
            {"mentionCount", mentionCount}};
}

Decoded<N::NoteChip> N::NoteChip::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteChip c{r.text("entityId"), r.text("name"), r.text("kind"), r.number("confidence"), r.optionalNumber("quality"),
               r.text("source")};
    return finish(r, c);
}

json N::NoteChip::toJson() const
{
    json o = {{"entityId", u8(entityId)}, {"name", u8(name)}, {"kind", u8(kind)},
              {"confidence", wire::encodeDouble(confidence)}, {"source", u8(source)}};
    if (quality)
        o["quality"] = wire::encodeDouble(*quality);
    return o;
}

QString rawValue(N::NoteTagOrigin origin)
{
    return origin == N::NoteTagOrigin::user ? QStringLiteral("user") : QStringLiteral("auto");
}

Decoded<N::NoteTagAttribution> N::NoteTagAttribution::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteTagAttribution a;
    a.userId = r.uuid("user_id");
    a.noteId = r.uuid("note_id");
    a.normalizedTag = r.text("normalized_tag");
    a.displayTag = r.text("display_tag");
    const QString origin = r.text("origin");
    a.active = r.boolean("active");
    a.generationRevision = r.optionalInteger("generation_revision");
    a.policyVersion = r.optionalInteger("policy_version");
    a.createdAt = r.text("created_at");
    a.updatedAt = r.text("updated_at");
    a.dismissedAt = r.optionalText("dismissed_at");
    if (r.failure())
        return tl::unexpected(*r.failure());
    if (origin == QLatin1String("user"))
        a.origin = NoteTagOrigin::user;
    else if (origin == QLatin1String("auto"))
        a.origin = NoteTagOrigin::auto_;
    else
        return decodingFailure(QStringLiteral("dataCorrupted"), QStringLiteral("origin"));
    return a;
}

json N::NoteTagAttribution::toJson() const
{
    json o = {{"user_id", u8(wire::uuidText(userId))}, {"note_id", u8(wire::uuidText(noteId))},
              {"normalized_tag", u8(normalizedTag)}, {"display_tag", u8(displayTag)},
              {"origin", u8(rawValue(origin))}, {"active", active}, {"created_at", u8(createdAt)},
              {"updated_at", u8(updatedAt)}};
    if (generationRevision)
        o["generation_revision"] = *generationRevision;
    if (policyVersion)
        o["policy_version"] = *policyVersion;
    put(o, "dismissed_at", dismissedAt);
    return o;
}

Decoded<N::NoteTagState> N::NoteTagState::fromJson(const json &o)
{
    ObjectReader r(o);
    NoteTagState s{r.uuid("user_id"), r.uuid("note_id"), r.integer("revision"), r.integer("auto_generation_revision"),
                   r.text("updated_at")};
    return finish(r, s);
}

json N::NoteTagState::toJson() const
{
    return {{"user_id", u8(wire::uuidText(userId))}, {"note_id", u8(wire::uuidText(noteId))}, {"revision", revision},
            {"auto_generation_revision", autoGenerationRevision}, {"updated_at", u8(updatedAt)}};
}

// ---- admission --------------------------------------------------------------

namespace {
bool passes(double q, double c, bool later)
{
    const double minQuality = later ? NoteTagAdmissionPolicy::laterQuality : NoteTagAdmissionPolicy::firstQuality;
    const double minConfidence = later ? NoteTagAdmissionPolicy::laterConfidence : NoteTagAdmissionPolicy::firstConfidence;
    const double minScore = later ? NoteTagAdmissionPolicy::laterScore : NoteTagAdmissionPolicy::firstScore;
    if (!(q >= minQuality) || !(c >= minConfidence))
        return false;
    const double score = (q + c > 0) ? 2 * q * c / (q + c) : 0;
    return score >= minScore;
}
} // namespace

bool N::NoteChip::meetsAdmission(bool later) const
{
    if (!isAutomatic() || !quality)
        return false;
    return passes(*quality, confidence, later);
}

std::vector<N::NoteChip> NoteTagAdmissionPolicy::admittedChips(const std::vector<N::NoteChip> &chips, int limit)
{
    const int cap = limit <= 0 ? 0 : std::min(limit, maxAutomaticChips);
    std::vector<N::NoteChip> out;
    out.reserve(chips.size());
    int admitted = 0;
    for (const auto &chip : chips) {
        if (!chip.isAutomatic()) {
            out.push_back(chip);
            continue;
        }
        if (admitted >= cap)
            continue;
        const double q = chip.effectiveQuality();
        const double c = chip.confidence;
        if (q + c > 0 && passes(q, c, admitted > 0)) {
            out.push_back(chip);
            ++admitted;
        }
    }
    return out;
}

// ---- calls ------------------------------------------------------------------

json N::EntityQuestion::body() const
{
    json o = json::object();
    put(o, "name", name);
    if (entityId)
        o["entityId"] = u8(wire::uuidText(*entityId));
    put(o, "kind", kind);
    put(o, "context", context);
    if (limit)
        o["limit"] = *limit;
    return o;
}

json N::templateBody(const NoteTemplate &t)
{
    json skeleton = json::array();
    for (const auto &slot : t.skeleton)
        skeleton.push_back(slot.toJson());
    json triggers = json::array();
    for (const auto &trigger : t.triggers)
        triggers.push_back(u8(trigger));
    json o = {{"name", u8(t.name)}, {"noteShape", u8(t.noteShape)}, {"triggers", triggers}, {"skeleton", skeleton}};
    put(o, "context", t.context);
    put(o, "category", t.category);
    put(o, "captureSlot", t.captureSlot);
    put(o, "icon", t.icon);
    return o;
}

QCoro::Task<N::Result<N::NoteDossier>> N::noteThread(EntityQuestion question)
{
    const json body = question.body();
    auto posting = postAndDecode<NoteDossier>(kThread, body);
    auto reply = co_await std::move(posting);
    co_return reply;
}

QCoro::Task<N::Result<std::vector<N::NoteFragment>>> N::relatedNotes(QUuid noteId, std::optional<qint64> limit)
{
    json body = {{"noteId", u8(wire::uuidText(noteId))}};
    if (limit)
        body["limit"] = *limit;
    auto posting = postAndDecode<ListReply<NoteFragment>>(kRelated, body);
    auto reply = co_await std::move(posting);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->items;
}

QCoro::Task<N::Result<std::vector<N::NoteSearchHit>>> N::searchNotes(QString query, std::optional<QString> context,
                                                                     std::optional<qint64> limit,
                                                                     std::optional<CaptureAPIRequestLease> lease)
{
    json body = {{"query", u8(query)}};
    put(body, "context", context);
    if (limit)
        body["limit"] = *limit;
    auto posting = postBody(kSearch, body, lease);
    auto answer = co_await std::move(posting);
    if (!answer)
        co_return tl::unexpected(answer.error());
    if (auto ok = co_await validateLease(lease); !ok)
        co_return tl::unexpected(ok.error());
    auto reply = decodeReply<ListReply<NoteSearchHit>>(*answer);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->items;
}

QCoro::Task<N::Result<N::TemplateLibrary>> N::noteTemplates()
{
    const QueryItems noQuery;
    auto reading = CaptureAPI::get(kTemplates, noQuery, std::nullopt);
    auto answer = co_await std::move(reading);
    if (!answer)
        co_return tl::unexpected(answer.error());
    co_return decodeReply<TemplateLibrary>(*answer);
}

QCoro::Task<N::Result<std::optional<QString>>> N::saveNoteTemplate(NoteTemplate noteTemplate)
{
    const json body = templateBody(noteTemplate);
    auto posting = postAndDecode<SaveReply>(kTemplates, body);
    auto reply = co_await std::move(posting);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->id;
}

QCoro::Task<N::Result<std::vector<N::NoteDecision>>> N::noteDecisions(EntityQuestion question)
{
    const json body = question.body();
    auto posting = postAndDecode<DecisionsReply>(kDecisions, body);
    auto reply = co_await std::move(posting);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->items;
}

QCoro::Task<N::Result<std::vector<N::EntityLens>>> N::entityLenses(std::optional<QString> kind,
                                                                   std::optional<QString> context,
                                                                   std::optional<qint64> limit)
{
    json body = json::object();
    put(body, "kind", kind);
    put(body, "context", context);
    if (limit)
        body["limit"] = *limit;
    auto posting = postAndDecode<ListReply<EntityLens>>(kEntities, body);
    auto reply = co_await std::move(posting);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->items;
}

QCoro::Task<N::Result<std::vector<N::NoteChip>>> N::noteChips(QUuid noteId)
{
    const json body = {{"noteId", u8(wire::uuidText(noteId))}};
    auto posting = postAndDecode<ListReply<NoteChip>>(kChips, body);
    auto reply = co_await std::move(posting);
    if (!reply)
        co_return tl::unexpected(reply.error());
    co_return reply->items;
}

QCoro::Task<N::Result<bool>> N::actOnNoteChip(QUuid noteId, QString entityId, QString action)
{
    const json body = {{"noteId", u8(wire::uuidText(noteId))}, {"entityId", u8(entityId)}, {"action", u8(action)}};
    const std::optional<CaptureAPIRequestLease> noLease;
    auto posting = postBody(kChip, body, noLease);
    auto answer = co_await std::move(posting);
    if (!answer)
        co_return tl::unexpected(answer.error());
    const auto parsed = wire::parseBounded(*answer);
    if (!parsed.is_object() || !parsed.contains("ok") || !parsed["ok"].is_boolean())
        co_return false;
    co_return parsed["ok"].get<bool>();
}

} // namespace pacted
