#include "PactedKit/Tasks/TagMembershipIndex.h"

#include "PactedKit/Tasks/LibraryTagPromotion.h"
#include "PactedKit/Records/Note.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/TagText.h"

#include <QtCore/QCollator>

#include <algorithm>
#include <map>

namespace pacted {

namespace {

using Tally = QHash<QString, int>;

std::optional<QString> preferredDisplayName(const Tally &tally)
{
    std::optional<QString> best;
    int bestCount = 0;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        if (!best || it.value() > bestCount
            || (it.value() == bestCount && TagText::plainLess(it.key(), *best))) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

QStringList sortedPlain(const QSet<QString> &ids)
{
    QStringList out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end(), TagText::plainLess);
    return out;
}

void sortTags(std::vector<TagMembershipIndex::Tag> &tags)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(tags.begin(), tags.end(), [&](const auto &a, const auto &b) {
        if (a.noteIDs.size() != b.noteIDs.size())
            return a.noteIDs.size() > b.noteIDs.size();
        const int byName = collator.compare(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        return TagText::plainLess(a.id, b.id);
    });
}

struct Working
{
    QSet<QUuid> notes;
    QSet<QString> entities;
    std::optional<QString> entityName;
    Tally names;
    Tally entityNames;
};

// Every tag id with notes becomes a tag, named by its entity, else by the
// display name seen most often (entity-backed ones first), else by its id.
std::vector<TagMembershipIndex::Tag> collectTags(const QHash<QString, Working> &working)
{
    std::vector<TagMembershipIndex::Tag> tags;
    for (auto it = working.cbegin(); it != working.cend(); ++it) {
        const Working &w = it.value();
        if (w.notes.isEmpty())
            continue;
        auto name = w.entityName;
        if (!name)
            name = preferredDisplayName(w.entityNames);
        if (!name)
            name = preferredDisplayName(w.names);
        tags.push_back({it.key(), name.value_or(it.key()), w.notes, sortedPlain(w.entities)});
    }
    return tags;
}

} // namespace

std::optional<QString> TagMembershipIndex::tagKey(const QString &text)
{
    return TagText::tagKey(text);
}

QString TagMembershipIndex::displayForm(const QString &text)
{
    return TagText::displayForm(text);
}

QStringList TagMembershipIndex::hashtags(const QString &text)
{
    return TagText::hashtags(text);
}

TagMembershipIndex::TagMembershipIndex(const std::vector<NoteInput> &noteInputs,
                                       const std::vector<EntityInput> &entities,
                                       const std::optional<QSet<QUuid>> &visibleNoteIDs)
{
    QSet<QUuid> allowed;
    for (const auto &note : noteInputs) {
        if (!visibleNoteIDs || visibleNoteIDs->contains(note.id))
            allowed.insert(note.id);
    }

    std::vector<const EntityInput *> admitted;
    for (const auto &entity : entities) {
        if (entity.dismissed || !LibraryTagPromotion::promotableKinds().contains(entity.kind)
            || !tagKey(entity.name) || LibraryTagPromotion::isFilenameJunk(entity.name))
            continue;
        if (std::none_of(entity.noteIDs.begin(), entity.noteIDs.end(),
                         [&](const QUuid &id) { return allowed.contains(id); }))
            continue;
        admitted.push_back(&entity);
    }
    std::stable_sort(admitted.begin(), admitted.end(), [](const EntityInput *a, const EntityInput *b) {
        return TagText::plainLess(a->id, b->id);
    });

    QHash<QString, QString> aliasToID;
    QHash<QString, Working> working;
    for (const EntityInput *entity : admitted) {
        const QString key = *tagKey(entity->name);
        const QString tagID = aliasToID.value(key, key);
        QStringList names{entity->name};
        names += entity->aliases;
        for (const QString &name : names) {
            if (auto aliasKey = tagKey(name); aliasKey && !aliasToID.contains(*aliasKey))
                aliasToID.insert(*aliasKey, tagID);
        }
        Working &w = working[tagID];
        if (!w.entityName)
            w.entityName = entity->name.trimmed();
        w.entities.insert(entity->id);
        for (const QUuid &id : entity->noteIDs) {
            if (allowed.contains(id))
                w.notes.insert(id);
        }
    }

    // Notes repeat the same tag texts; each text is keyed once.
    QHash<QString, std::optional<QString>> keys;
    auto cachedKey = [&keys](const QString &text) -> const std::optional<QString> & {
        auto it = keys.find(text);
        if (it == keys.end())
            it = keys.insert(text, tagKey(text));
        return *it;
    };
    QHash<QString, QString> displayForms;
    for (const auto &note : noteInputs) {
        if (!allowed.contains(note.id))
            continue;
        QSet<QString> counted;
        for (const QStringList *list : {&note.explicitTags, &note.hashtags}) {
            for (const QString &text : *list) {
                const auto &key = cachedKey(text);
                if (!key)
                    continue;
                const QString tagID = aliasToID.value(*key, *key);
                if (counted.contains(tagID))
                    continue;
                counted.insert(tagID);
                Working &w = working[tagID];
                w.notes.insert(note.id);
                if (w.entities.isEmpty()) {
                    auto form = displayForms.find(text);
                    if (form == displayForms.end())
                        form = displayForms.insert(text, displayForm(text).trimmed());
                    w.names[*form] += 1;
                }
            }
        }
    }

    finish(collectTags(working), std::move(aliasToID));
}

TagMembershipIndex::NoteInput TagMembershipIndex::NoteInput::fromNote(const Note &note)
{
    QString text;
    if (note.docContent)
        text = note.docContent->plainText();
    else if (note.content)
        text = PactedDocContent::fromLegacy(*note.content).plainText();
    return NoteInput{note.id, note.tags.value_or(QStringList()),
                     TagText::hashtags(note.title.value_or(QString()) + QLatin1Char('\n') + text)};
}

bool TagMembershipIndex::isEmptyDailyNote(const Note &note)
{
    if (!note.dailyKey)
        return false;
    if (note.title && !note.title->trimmed().isEmpty())
        return false;
    if (note.docContent) {
        for (const auto &block : note.docContent->doc.blocks) {
            if (block.type != QLatin1String("paragraph") || (block.children && !block.children->empty()))
                return false;
            QString text;
            if (block.text) {
                for (const auto &run : *block.text)
                    text += run.t;
            } else if (block.raw) {
                text = *block.raw;
            }
            if (!text.trimmed().isEmpty())
                return false;
        }
    }
    if (note.structuralContentEmpty)
        return *note.structuralContentEmpty;
    return note.docContent.has_value();
}

TagMembershipIndex TagMembershipIndex::fromNotes(const std::vector<Note> &notes,
                                                 const std::vector<EntityInput> &entities,
                                                 const std::optional<QSet<QUuid>> &visibleNoteIDs)
{
    std::vector<NoteInput> inputs;
    inputs.reserve(notes.size());
    for (const auto &note : notes) {
        if (!isEmptyDailyNote(note))
            inputs.push_back(NoteInput::fromNote(note));
    }
    return TagMembershipIndex(inputs, entities, visibleNoteIDs);
}

TagMembershipIndex TagMembershipIndex::fromProjection(const TagMembershipProjection &projection,
                                                      const std::optional<QSet<QUuid>> &visibleNoteIDs)
{
    QHash<QString, QString> aliasToID;
    QHash<QString, Working> working;
    for (const auto &row : projection.memberships) {
        for (const QString &text : {row.displayName, row.canonicalKey}) {
            if (auto key = tagKey(text); key && !aliasToID.contains(*key))
                aliasToID.insert(*key, row.canonicalKey);
        }
        if (visibleNoteIDs && !visibleNoteIDs->contains(row.noteId))
            continue;
        Working &w = working[row.canonicalKey];
        w.notes.insert(row.noteId);
        if (row.entityId) {
            w.entities.insert(wire::uuidText(*row.entityId).toLower());
            w.entityNames[row.displayName] += 1;
        } else {
            w.names[row.displayName] += 1;
        }
    }
    TagMembershipIndex index;
    index.finish(collectTags(working), std::move(aliasToID));
    return index;
}

void TagMembershipIndex::finish(std::vector<Tag> tags, QHash<QString, QString> aliasToID)
{
    sortTags(tags);
    m_tags = std::move(tags);
    m_aliasToID = std::move(aliasToID);
    m_byID.clear();
    for (int i = 0; i < int(m_tags.size()); ++i)
        m_byID.insert(m_tags[size_t(i)].id, i);
}

std::optional<TagMembershipIndex::Tag> TagMembershipIndex::tag(const QString &id) const
{
    auto it = m_byID.constFind(id);
    if (it == m_byID.constEnd())
        return std::nullopt;
    return m_tags[size_t(*it)];
}

std::vector<TagMembershipIndex::Tag> TagMembershipIndex::tagsWithin(const QSet<QUuid> &noteIDs) const
{
    std::vector<Tag> out;
    for (const auto &tag : m_tags) {
        Tag narrowed = tag;
        narrowed.noteIDs.intersect(noteIDs);
        if (!narrowed.noteIDs.isEmpty())
            out.push_back(std::move(narrowed));
    }
    sortTags(out);
    return out;
}

QSet<QUuid> TagMembershipIndex::noteIDs(const QSet<QString> &matchingAll,
                                        const std::optional<QSet<QUuid>> &within) const
{
    if (matchingAll.isEmpty()) {
        if (within)
            return *within;
        QSet<QUuid> all;
        for (const auto &tag : m_tags)
            all.unite(tag.noteIDs);
        return all;
    }
    QStringList ids(matchingAll.begin(), matchingAll.end());
    std::sort(ids.begin(), ids.end(), TagText::plainLess);
    std::optional<QSet<QUuid>> running = within;
    for (const QString &id : ids) {
        const auto found = tag(id);
        const QSet<QUuid> notes = found ? found->noteIDs : QSet<QUuid>();
        if (!running)
            running = notes;
        else
            running->intersect(notes);
    }
    return running.value_or(QSet<QUuid>());
}

std::vector<TagMembershipIndex::Tag> TagMembershipIndex::tagsMatching(const QString &query) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return m_tags;
    const QString needle = TagText::folded(trimmed);
    std::vector<Tag> out;
    for (const auto &tag : m_tags) {
        if (TagText::folded(tag.name).contains(needle))
            out.push_back(tag);
    }
    return out;
}

std::vector<TagMembershipIndex::Tag> TagMembershipIndex::topTags(int limit) const
{
    if (limit <= 0)
        return {};
    const size_t n = std::min(size_t(limit), m_tags.size());
    return std::vector<Tag>(m_tags.begin(), m_tags.begin() + qsizetype(n));
}

std::optional<QString> TagMembershipIndex::resolvedTagID(const QString &text) const
{
    const auto key = tagKey(text);
    if (!key)
        return std::nullopt;
    return m_aliasToID.value(*key, *key);
}

} // namespace pacted
