#pragma once

#include "PactedKit/Records/Note.h"
#include "PactedKit/Tasks/TagMembershipIndex.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <vector>

namespace pacted::LibraryTagPromotion {

// One of the person's own tags with the number of notes that carry it.
struct TagInput
{
    QString name;
    qint64 count = 0;
    bool operator==(const TagInput &) const = default;
};

// One entity recognised in the notes with its number of mentions.
struct EntityInput
{
    QString name;
    QString kind;
    qint64 mentionCount = 0;
    bool operator==(const EntityInput &) const = default;
};

// One tag to show; its identity is its name lower-cased.
struct DisplayTag
{
    QString name;
    qint64 count = 0;
    QString id() const { return name.toLower(); }
    bool operator==(const DisplayTag &) const = default;
};

inline constexpr int stripLimit = 5;

const QSet<QString> &promotableKinds();

QString canonicalName(const QString &name);
bool isFilenameJunk(const QString &name);
bool shouldPromoteEntity(const QString &name, const QString &kind, qint64 mentionCount);
inline bool shouldPromoteEntity(const EntityInput &entity)
{
    return shouldPromoteEntity(entity.name, entity.kind, entity.mentionCount);
}

// The person's tags and the promoted entities merged under one
// case-insensitive name, the first written form kept, sorted by that name;
// tags seen once are hidden unless `showAll`.
std::vector<DisplayTag> visibleTags(const std::vector<TagInput> &userTags, const std::vector<EntityInput> &entities,
                                    bool showAll);
bool hasHiddenSingletons(const std::vector<TagInput> &userTags, const std::vector<EntityInput> &entities);

TagMembershipIndex membership(const TagMembershipProjection &wire,
                              const std::optional<QSet<QUuid>> &visibleNoteIDs);
TagMembershipIndex membership(const std::vector<Note> &notes,
                              const std::vector<TagMembershipIndex::EntityInput> &entities,
                              const std::optional<QSet<QUuid>> &visibleNoteIDs);
// The index's tags in order: all, or the first five for the tag strip.
std::vector<DisplayTag> displayTags(const TagMembershipIndex &index, bool showAll);
bool hasMoreThanStrip(const TagMembershipIndex &index);

} // namespace pacted::LibraryTagPromotion
