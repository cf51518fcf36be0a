#include "PactedKit/Tasks/LibraryTagPromotion.h"

#include "PactedKit/Records/TextScalars.h"

#include <map>

namespace pacted::LibraryTagPromotion {

namespace {

using text::graphemeCount;

// Keys compare by the code points of their canonical (NFC) form.
struct CodePointLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        const auto ua = a.normalized(QString::NormalizationForm_C).toUcs4();
        const auto ub = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    }
};

struct Merged
{
    QString display;
    qint64 count = 0;
};

std::map<QString, Merged, CodePointLess> merge(const std::vector<TagInput> &userTags,
                                               const std::vector<EntityInput> &entities)
{
    std::map<QString, Merged, CodePointLess> merged;
    auto add = [&](const QString &canonical, qint64 count) {
        auto [it, inserted] = merged.try_emplace(canonical.toLower(), Merged{canonical, 0});
        it->second.count = std::max(it->second.count, count);
    };
    for (const auto &tag : userTags) {
        const QString canonical = canonicalName(tag.name);
        if (!canonical.isEmpty())
            add(canonical, tag.count);
    }
    for (const auto &entity : entities) {
        if (shouldPromoteEntity(entity))
            add(canonicalName(entity.name), entity.mentionCount);
    }
    return merged;
}

} // namespace

const QSet<QString> &promotableKinds()
{
    static const QSet<QString> kinds{QStringLiteral("person"), QStringLiteral("org"), QStringLiteral("project"),
                                     QStringLiteral("topic")};
    return kinds;
}

QString canonicalName(const QString &name)
{
    return name.trimmed();
}

bool isFilenameJunk(const QString &name)
{
    const QString canonical = canonicalName(name);
    const qsizetype dot = canonical.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString before = canonical.left(dot);
    const QString after = canonical.mid(dot + 1);
    const qsizetype length = graphemeCount(after);
    if (before.isEmpty() || length < 2 || length > 5)
        return false;
    for (char32_t c : after.toUcs4()) {
        if (!QChar::isLetterOrNumber(c))
            return false;
    }
    return true;
}

bool shouldPromoteEntity(const QString &name, const QString &kind, qint64 mentionCount)
{
    return mentionCount > 2 && promotableKinds().contains(kind) && !canonicalName(name).isEmpty()
           && !isFilenameJunk(name);
}

std::vector<DisplayTag> visibleTags(const std::vector<TagInput> &userTags, const std::vector<EntityInput> &entities,
                                    bool showAll)
{
    const qint64 threshold = showAll ? 1 : 2;
    std::vector<DisplayTag> out;
    for (const auto &[key, value] : merge(userTags, entities)) {
        if (value.count >= threshold)
            out.push_back({value.display, value.count});
    }
    return out;
}

bool hasHiddenSingletons(const std::vector<TagInput> &userTags, const std::vector<EntityInput> &entities)
{
    return visibleTags(userTags, entities, true).size() > visibleTags(userTags, entities, false).size();
}

TagMembershipIndex membership(const TagMembershipProjection &wire, const std::optional<QSet<QUuid>> &visibleNoteIDs)
{
    return TagMembershipIndex::fromProjection(wire, visibleNoteIDs);
}

TagMembershipIndex membership(const std::vector<Note> &notes,
                              const std::vector<TagMembershipIndex::EntityInput> &entities,
                              const std::optional<QSet<QUuid>> &visibleNoteIDs)
{
    return TagMembershipIndex::fromNotes(notes, entities, visibleNoteIDs);
}

std::vector<DisplayTag> displayTags(const TagMembershipIndex &index, bool showAll)
{
    std::vector<DisplayTag> out;
    for (const auto &tag : index.tags()) {
        if (!showAll && out.size() >= size_t(stripLimit))
            break;
        out.push_back({tag.name, qint64(tag.noteIDs.size())});
    }
    return out;
}

bool hasMoreThanStrip(const TagMembershipIndex &index)
{
    return index.tags().size() > size_t(stripLimit);
}

} // namespace pacted::LibraryTagPromotion
