#include "PactedKit/Today/TodayNoteEmbed.h"

#include <QtCore/QHash>

namespace pacted {

namespace TodayNoteEmbed {

QString title(Kind kind)
{
    switch (kind) {
    case Kind::top3:
        return QStringLiteral("Top 3");
    case Kind::quickWins:
        return QStringLiteral("Quick wins");
    case Kind::habits:
        return QStringLiteral("Habits");
    }
    return {};
}

const std::vector<Kind> &allKinds()
{
    static const std::vector<Kind> kinds{Kind::top3, Kind::quickWins, Kind::habits};
    return kinds;
}

namespace {

QString prefix(Kind kind)
{
    return scheme + kindRawValue(kind) + QStringLiteral("?v=") + QString::number(pointerVersion);
}

std::optional<QString> stringAttribute(const PactedDocBlock &block, const QString &key)
{
    if (!block.attrs)
        return std::nullopt;
    const auto it = block.attrs->find(key);
    if (it == block.attrs->end())
        return std::nullopt;
    return it->second.asString();
}

} // namespace

std::optional<QString> pointerURL(Kind kind, const QString &day)
{
    if (!isValidDayKey(day))
        return std::nullopt;
    return prefix(kind) + QStringLiteral("&d=") + day;
}

std::optional<Pointer> parsePointer(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (Kind kind : allKinds()) {
        const QString head = prefix(kind);
        if (!text->startsWith(head))
            continue;
        if (text->size() == head.size())
            return Pointer{kind, pointerVersion, std::nullopt};
        const QString rest = text->mid(head.size());
        if (!rest.startsWith(QStringLiteral("&d=")))
            return std::nullopt;
        const QString date = rest.mid(3);
        if (!isValidDayKey(date))
            return std::nullopt;
        return Pointer{kind, pointerVersion, date};
    }
    return std::nullopt;
}

std::optional<Pointer> pointerOfBlock(const PactedDocBlock &block)
{
    if (block.type != QStringLiteral("embed"))
        return std::nullopt;
    const auto pointer = parsePointer(stringAttribute(block, QStringLiteral("src")));
    if (!pointer)
        return std::nullopt;
    const auto kind = stringAttribute(block, QStringLiteral("kind"));
    if (!kind || *kind != kindRawValue(pointer->kind))
        return std::nullopt;
    return pointer;
}

std::optional<QString> dayOfPointer(const std::optional<QString> &pointerText,
                                    const std::optional<QString> &fallback)
{
    const auto pointer = parsePointer(pointerText);
    if (!pointer)
        return std::nullopt;
    if (pointer->date)
        return pointer->date;
    if (fallback && isValidDayKey(*fallback))
        return fallback;
    return std::nullopt;
}

PactedDocBlock makeTodayEmbedBlock(const QString &id, Kind kind, const QString &url)
{
    JSONObject attrs;
    attrs[QStringLiteral("kind")] = JSONValue(kindRawValue(kind));
    attrs[QStringLiteral("src")] = JSONValue(url);
    return PactedDocBlock(id, QStringLiteral("embed"), PactedDocTextRuns{PactedDocTextRun(title(kind))},
                          title(kind), attrs, std::nullopt, std::nullopt, JSONObject{});
}

} // namespace TodayNoteEmbed

namespace TodayNoteEmbedWriter {

using namespace TodayNoteEmbed;

QString rawValue(Refusal refusal)
{
    return refusal == Refusal::unusablePlanDate ? QStringLiteral("unusablePlanDate")
                                                : QStringLiteral("notThePlanDate");
}

const std::vector<Kind> &sectionOrder()
{
    return allKinds();
}

namespace {

bool hasChildren(const PactedDocBlock &block)
{
    return block.children && !block.children->empty();
}

// The stable identifier a Today embed block should carry, when it has a day.
std::optional<QString> canonicalID(const PactedDocBlock &block, const QUuid &owner,
                                   const std::optional<QString> &noteDay)
{
    const auto pointer = pointerOfBlock(block);
    if (!pointer)
        return std::nullopt;
    std::optional<QString> day = pointer->date;
    if (!day && noteDay && isValidDayKey(*noteDay))
        day = noteDay;
    if (!day)
        return std::nullopt;
    return todaySectionBlockID(owner, *day, pointer->kind);
}

struct Survey
{
    QSet<QString> ids;
    QHash<QString, const PactedDocBlock *> first;
    QHash<QString, const PactedDocBlock *> holder;
};

PactedDocBlocks rewrite(const PactedDocBlocks &blocks, const QUuid &owner,
                        const std::optional<QString> &noteDay, const Survey &survey,
                        const QHash<QString, PactedDocBlock> &replacements)
{
    PactedDocBlocks out;
    for (const PactedDocBlock &block : blocks) {
        std::optional<PactedDocBlock> kept;
        const auto canonical = canonicalID(block, owner, noteDay);
        if (!canonical) {
            kept = block;
        } else {
            const PactedDocBlock *first = survey.first.value(*canonical, nullptr);
            const bool hasReplacement = replacements.contains(*canonical);
            if (first && block.id == first->id) {
                kept = hasReplacement ? replacements.value(*canonical) : block;
            } else if (block.id == *canonical) {
                if (!hasReplacement)
                    kept = block;
            } else if (hasChildren(block)) {
                kept = block;
            }
        }
        if (!kept)
            continue;
        if (kept->children)
            kept->children = rewrite(*kept->children, owner, noteDay, survey, replacements);
        out.push_back(std::move(*kept));
    }
    return out;
}

PactedDocBlocks normalise(const PactedDocBlocks &blocks, const QUuid &owner,
                          const std::optional<QString> &noteDay)
{
    Survey survey;
    QStringList order;
    anyBlock(blocks, [&](const PactedDocBlock &block) {
        survey.ids.insert(block.id);
        if (const auto canonical = canonicalID(block, owner, noteDay)) {
            if (!survey.first.contains(*canonical)) {
                survey.first.insert(*canonical, &block);
                order << *canonical;
            }
            if (block.id == *canonical && !survey.holder.contains(*canonical))
                survey.holder.insert(*canonical, &block);
        }
        return false;
    });
    QHash<QString, PactedDocBlock> replacements;
    for (const QString &canonical : order) {
        const PactedDocBlock *first = survey.first.value(canonical);
        if (const PactedDocBlock *holder = survey.holder.value(canonical, nullptr)) {
            if (holder->id == first->id || hasChildren(*first) || hasChildren(*holder))
                continue;
            replacements.insert(canonical, *holder);
        } else {
            if (survey.ids.contains(canonical))
                continue;
            PactedDocBlock copy = *first;
            copy.id = canonical;
            replacements.insert(canonical, copy);
        }
    }
    return rewrite(blocks, owner, noteDay, survey, replacements);
}

} // namespace

Result write(const PactedDocBlocks &blocks, const QUuid &owner, const std::optional<QString> &noteDay,
             const QString &planDay, const QSet<Kind> &kinds)
{
    if (!isValidDayKey(planDay))
        return Result{blocks, {}, Refusal::unusablePlanDate};
    if (!noteDay || !isValidDayKey(*noteDay) || *noteDay != planDay)
        return Result{blocks, {}, Refusal::notThePlanDate};

    PactedDocBlocks normalised = normalise(blocks, owner, noteDay);
    QSet<Kind> present;
    QSet<QString> ids;
    anyBlock(normalised, [&](const PactedDocBlock &block) {
        ids.insert(block.id);
        if (const auto pointer = pointerOfBlock(block)) {
            if (pointer->date.value_or(*noteDay) == planDay)
                present.insert(pointer->kind);
        }
        return false;
    });

    Result result;
    for (Kind kind : sectionOrder()) {
        if (!kinds.contains(kind) || present.contains(kind))
            continue;
        const auto id = todaySectionBlockID(owner, planDay, kind);
        const auto url = pointerURL(kind, planDay);
        if (!id || !url || ids.contains(*id))
            continue;
        normalised.push_back(makeTodayEmbedBlock(*id, kind, *url));
        result.inserted << *id;
    }
    result.blocks = std::move(normalised);
    return result;
}

std::pair<PactedDocContent, Result> apply(const PactedDocContent &document, const QUuid &owner,
                                          const std::optional<QString> &noteDay, const QString &planDay,
                                          const QSet<Kind> &kinds)
{
    Result result = write(document.doc.blocks, owner, noteDay, planDay, kinds);
    if (result.blocks == document.doc.blocks)
        return {document, std::move(result)};
    PactedDocContent copy = document;
    copy.doc.blocks = result.blocks;
    return {std::move(copy), std::move(result)};
}

namespace {

bool isTopLevelTodayEmbed(const PactedDocBlock &block)
{
    if (block.type != QStringLiteral("embed") || !block.attrs)
        return false;
    const auto it = block.attrs->find(QStringLiteral("kind"));
    if (it == block.attrs->end())
        return false;
    const auto kind = it->second.asString();
    return kind && kindFromRawValue(*kind).has_value();
}

} // namespace

bool isEmbedOnlyChange(const PactedDocBlocks &oldBlocks, const PactedDocBlocks &newBlocks)
{
    if (oldBlocks == newBlocks)
        return false;
    PactedDocBlocks oldRest, newRest;
    QHash<QString, const PactedDocBlock *> oldEmbeds, newEmbeds;
    for (const auto &block : oldBlocks) {
        if (isTopLevelTodayEmbed(block))
            oldEmbeds.insert(block.id, &block);
        else
            oldRest.push_back(block);
    }
    for (const auto &block : newBlocks) {
        if (isTopLevelTodayEmbed(block))
            newEmbeds.insert(block.id, &block);
        else
            newRest.push_back(block);
    }
    if (oldRest != newRest)
        return false;
    for (auto it = oldEmbeds.begin(); it != oldEmbeds.end(); ++it) {
        const PactedDocBlock *other = newEmbeds.value(it.key(), nullptr);
        if (other && !(*other == *it.value()))
            return false;
    }
    return true;
}

} // namespace TodayNoteEmbedWriter

} // namespace pacted
