#pragma once

#include "PactedKit/Records/NoteContent.h"
#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

// One row of the service's notes table. The block document travels under
// "content"; `content` keeps the same content in the older note form,
// derived from the document when a row is read (absent when the older form
// cannot express it). "starred_at" and "parent_note_id" are always read, but
// written only into the account's local caches (see localCacheUserInfoKey).
struct Note
{
    QUuid id;
    QUuid userId;
    std::optional<QString> title;
    std::optional<QString> body;
    std::optional<QString> excerpt;
    std::optional<bool> structuralContentEmpty;
    std::optional<QString> folderArea;
    std::optional<QStringList> tags;
    std::optional<QString> dailyKey;
    QString source;
    std::optional<QUuid> goalId;
    std::optional<QUuid> folderId;
    std::optional<NoteContent> content;
    std::optional<PactedDocContent> docContent;
    std::optional<QString> context;
    std::optional<QString> importSourceKind;
    std::optional<QString> importSourceRef;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QString> starredAt;
    std::optional<QString> createdByKind;
    std::optional<QUuid> createdById;
    std::optional<QString> createdByRole;
    std::optional<QUuid> parentNoteId;

    // The initialiser: every field but the document, which is derived from
    // `content` when it is given.
    static Note make(QUuid id, QUuid userId, std::optional<QString> title, std::optional<QString> body,
                     std::optional<QString> excerpt, std::optional<QString> folderArea,
                     std::optional<QStringList> tags, std::optional<QString> dailyKey, QString source,
                     std::optional<QUuid> goalId, std::optional<QUuid> folderId, std::optional<NoteContent> content,
                     std::optional<QString> context = std::nullopt,
                     std::optional<QString> importSourceKind = std::nullopt,
                     std::optional<QString> importSourceRef = std::nullopt,
                     std::optional<QString> createdAt = std::nullopt, std::optional<QString> updatedAt = std::nullopt,
                     std::optional<QString> starredAt = std::nullopt,
                     std::optional<QString> createdByKind = std::nullopt,
                     std::optional<QUuid> createdById = std::nullopt,
                     std::optional<QString> createdByRole = std::nullopt,
                     std::optional<bool> structuralContentEmpty = std::nullopt,
                     std::optional<QUuid> parentNoteId = std::nullopt);

    // The user-information key that local cache encoders set to true.
    static const QString &localCacheUserInfoKey();

    // The text the note's preview is made from.
    QString previewSource() const;
    bool hasBody() const { return body.has_value(); }

    static Decoded<Note> fromJson(const nlohmann::json &json);
    // For the service: never carries "starred_at" or "parent_note_id".
    nlohmann::json toJson() const;
    nlohmann::ordered_json toOrderedJson() const;
    // With user information: the local-cache keys are written only when
    // `localCacheUserInfoKey` holds the boolean true.
    nlohmann::json toJson(const JSONObject &userInfo) const;
    nlohmann::ordered_json toOrderedJson(const JSONObject &userInfo) const;

    bool operator==(const Note &) const = default;
};
PACTED_RECORD_HASH(Note)

} // namespace pacted
