#pragma once

// Notes grouped by tag, built in one pass from the notes' stored tags,
// hashtags and promotable entities, or from the service's projection of tag
// memberships; then looked up without touching the notes again. Tags merge
// by tag key; entity names and aliases lead to one tag.

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>
#include <vector>

namespace pacted {

struct Note;

enum class TagMembershipSource { explicitTag, authoredHashtag, acceptedEntity };

// One note's membership in one tag, as the service computed it.
struct TagMembership
{
    QUuid noteId;
    QString canonicalKey;
    QString displayName;
    std::vector<TagMembershipSource> sources;
    std::optional<QUuid> entityId;
    bool operator==(const TagMembership &) const = default;
};

struct TagMembershipProjection
{
    QString schema;
    QString revision;
    std::vector<TagMembership> memberships;
    bool operator==(const TagMembershipProjection &) const = default;
};

class TagMembershipIndex
{
public:
    struct NoteInput
    {
        QUuid id;
        QStringList explicitTags;
        QStringList hashtags;

        // A note's stored tags and the hashtags of its title and text.
        static NoteInput fromNote(const Note &note);
        bool operator==(const NoteInput &) const = default;
    };
    struct EntityInput
    {
        QString id;
        QString name;
        QString kind;
        QStringList aliases;
        QSet<QUuid> noteIDs;
        bool dismissed = false;
        bool operator==(const EntityInput &) const = default;
    };
    struct Tag
    {
        QString id;
        QString name;
        QSet<QUuid> noteIDs;
        QStringList entityIDs;
        qsizetype noteCount() const { return noteIDs.size(); }
        bool operator==(const Tag &) const = default;
    };

    TagMembershipIndex() = default;
    TagMembershipIndex(const std::vector<NoteInput> &noteInputs,
                       const std::vector<EntityInput> &entities,
                       const std::optional<QSet<QUuid>> &visibleNoteIDs = std::nullopt);
    // From note rows, leaving out daily notes that are empty.
    static TagMembershipIndex fromNotes(const std::vector<Note> &notes,
                                        const std::vector<EntityInput> &entities,
                                        const std::optional<QSet<QUuid>> &visibleNoteIDs = std::nullopt);
    // True for a daily note with a blank title and nothing but empty
    // paragraphs, recorded as structurally empty.
    static bool isEmptyDailyNote(const Note &note);
    static TagMembershipIndex fromProjection(const TagMembershipProjection &projection,
                                             const std::optional<QSet<QUuid>> &visibleNoteIDs = std::nullopt);

    const std::vector<Tag> &tags() const { return m_tags; }
    std::optional<Tag> tag(const QString &id) const;
    std::vector<Tag> tagsWithin(const QSet<QUuid> &noteIDs) const;
    QSet<QUuid> noteIDs(const QSet<QString> &matchingAll,
                        const std::optional<QSet<QUuid>> &within = std::nullopt) const;
    std::vector<Tag> tagsMatching(const QString &query) const;
    std::vector<Tag> topTags(int limit) const;
    std::optional<QString> resolvedTagID(const QString &text) const;

    // The text rules the index files tags by.
    static std::optional<QString> tagKey(const QString &text);
    static QString displayForm(const QString &text);
    static QStringList hashtags(const QString &text);

    // Indexes compare by their tags only.
    bool operator==(const TagMembershipIndex &other) const { return m_tags == other.m_tags; }

private:
    void finish(std::vector<Tag> tags, QHash<QString, QString> aliasToID);

    std::vector<Tag> m_tags;
    QHash<QString, int> m_byID;
    QHash<QString, QString> m_aliasToID;
};

} // namespace pacted
