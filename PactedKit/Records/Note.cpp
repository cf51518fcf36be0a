#include "PactedKit/Records/Note.h"

#include "PactedKit/Records/PactedFilingPresentation.h"
#include "PactedKit/Records/DocContentHash.h"

namespace pacted {

namespace {

// Keys written for every encoder, in wire order.
const auto &sharedFields()
{
    using T = Note;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("title", &T::title, Rule::Optional),
        field("body", &T::body, Rule::Optional),
        field("excerpt", &T::excerpt, Rule::Optional),
        field("structural_content_empty", &T::structuralContentEmpty, Rule::Optional),
        field("folder_area", &T::folderArea, Rule::Optional),
        field("tags", &T::tags, Rule::Optional),
        field("daily_key", &T::dailyKey, Rule::Optional),
        field("source", &T::source, Rule::Required),
        field("goal_id", &T::goalId, Rule::Optional),
        field("folder_id", &T::folderId, Rule::Optional),
        field("content", &T::docContent, Rule::Optional),
        field("context", &T::context, Rule::Optional),
        field("import_source_kind", &T::importSourceKind, Rule::Optional),
        field("import_source_ref", &T::importSourceRef, Rule::Optional),
        field("created_at", &T::createdAt, Rule::Optional),
        field("updated_at", &T::updatedAt, Rule::Optional),
        field("created_by_kind", &T::createdByKind, Rule::Optional),
        field("created_by_id", &T::createdById, Rule::Optional),
        field("created_by_role", &T::createdByRole, Rule::Optional),
    };
    return table;
}

// Keys always read, but written only into local caches.
const auto &localCacheFields()
{
    using T = Note;
    static const auto table = std::tuple{
        field("parent_note_id", &T::parentNoteId, Rule::Optional),
        field("starred_at", &T::starredAt, Rule::Optional),
    };
    return table;
}

bool wantsLocalCacheKeys(const JSONObject &userInfo)
{
    auto it = userInfo.find(Note::localCacheUserInfoKey());
    return it != userInfo.end() && it->second.isBool() && it->second.boolValue();
}

// The document written under "content": the block document, else the one
// derived from the older form, else none.
template <class J>
J encodeNote(const Note &note, bool localCache)
{
    if (!note.docContent && note.content) {
        Note withDocument = note;
        withDocument.docContent = PactedDocContent::fromLegacy(*note.content);
        return encodeNote<J>(withDocument, localCache);
    }
    J out = encodeRecord<J>(sharedFields(), note);
    if (localCache) {
        J local = encodeRecord<J>(localCacheFields(), note);
        for (auto it = local.begin(); it != local.end(); ++it)
            out[it.key()] = it.value();
    }
    return out;
}

bool hasFilingAttribute(const PactedDocBlocks &blocks)
{
    for (const auto &block : blocks) {
        if (block.attrs && !block.attrs->empty() && block.attrs->count(QStringLiteral("pacted_filing")))
            return true;
        if (block.children && hasFilingAttribute(*block.children))
            return true;
    }
    return false;
}

} // namespace

const QString &Note::localCacheUserInfoKey()
{
    static const QString key = QStringLiteral("pacted.note.localCache");
    return key;
}

Decoded<Note> Note::fromJson(const nlohmann::json &json)
{
    auto note = decodeRecord<Note>(sharedFields(), json);
    if (!note)
        return note;
    note = decodeRecord<Note>(localCacheFields(), json, std::move(*note));
    if (note && note->docContent)
        note->content = NoteContent::fromDocument(*note->docContent);
    return note;
}

Note Note::make(QUuid id, QUuid userId, std::optional<QString> title, std::optional<QString> body,
                std::optional<QString> excerpt, std::optional<QString> folderArea, std::optional<QStringList> tags,
                std::optional<QString> dailyKey, QString source, std::optional<QUuid> goalId,
                std::optional<QUuid> folderId, std::optional<NoteContent> content, std::optional<QString> context,
                std::optional<QString> importSourceKind, std::optional<QString> importSourceRef,
                std::optional<QString> createdAt, std::optional<QString> updatedAt, std::optional<QString> starredAt,
                std::optional<QString> createdByKind, std::optional<QUuid> createdById,
                std::optional<QString> createdByRole, std::optional<bool> structuralContentEmpty,
                std::optional<QUuid> parentNoteId)
{
    Note note;
    note.id = id;
    note.userId = userId;
    note.title = std::move(title);
    note.body = std::move(body);
    note.excerpt = std::move(excerpt);
    note.structuralContentEmpty = structuralContentEmpty;
    note.folderArea = std::move(folderArea);
    note.tags = std::move(tags);
    note.dailyKey = std::move(dailyKey);
    note.source = std::move(source);
    note.goalId = goalId;
    note.folderId = folderId;
    if (content)
        note.docContent = PactedDocContent::fromLegacy(*content);
    note.content = std::move(content);
    note.context = std::move(context);
    note.importSourceKind = std::move(importSourceKind);
    note.importSourceRef = std::move(importSourceRef);
    note.createdAt = std::move(createdAt);
    note.updatedAt = std::move(updatedAt);
    note.starredAt = std::move(starredAt);
    note.createdByKind = std::move(createdByKind);
    note.createdById = createdById;
    note.createdByRole = std::move(createdByRole);
    note.parentNoteId = parentNoteId;
    return note;
}

nlohmann::json Note::toJson() const
{
    return encodeNote<nlohmann::json>(*this, false);
}

nlohmann::ordered_json Note::toOrderedJson() const
{
    return encodeNote<nlohmann::ordered_json>(*this, false);
}

nlohmann::json Note::toJson(const JSONObject &userInfo) const
{
    return encodeNote<nlohmann::json>(*this, wantsLocalCacheKeys(userInfo));
}

nlohmann::ordered_json Note::toOrderedJson(const JSONObject &userInfo) const
{
    return encodeNote<nlohmann::ordered_json>(*this, wantsLocalCacheKeys(userInfo));
}

QString Note::previewSource() const
{
    const QString text = body ? *body : excerpt ? *excerpt : QString();
    if (!docContent)
        return PactedFilingPresentation::strippingFiledOvernightBanner(text);
    if (hasFilingAttribute(docContent->doc.blocks))
        return docContent->plainText();
    return text;
}

size_t qHash(const Note &value, size_t seed) noexcept
{
    seed = hashValue(value.content, seed);
    seed = hashRecord(sharedFields(), value, seed);
    return hashRecord(localCacheFields(), value, seed);
}

} // namespace pacted
