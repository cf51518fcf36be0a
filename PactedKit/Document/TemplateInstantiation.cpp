#include "PactedKit/Document/TemplateInstantiation.h"

#include <QtCore/QHash>

#include <algorithm>

namespace pacted {

namespace PactedTemplates {

namespace {
QString slotKeyOf(const NoteBlock &block)
{
    return block.attrs && block.attrs->prov ? block.attrs->prov->slotKey : QString();
}
} // namespace

NoteBlock scaffoldBlock(const TemplateSlot &slot, const IDGenerator &nextID)
{
    BlockAttrs attrs;
    if (slot.attrs) {
        attrs.level = slot.attrs->level;
        attrs.kind = slot.attrs->kind;
    }
    attrs.prov = BlockProvenance{QStringLiteral("scaffold"), slot.key};
    SlotMeta meta;
    meta.role = slot.role;
    meta.routeTo = slot.routeTo;
    meta.promoteHint = slot.promoteHint;
    meta.fillHint = slot.fillHint;
    meta.placeholder = slot.placeholder;
    meta.freeform = slot.freeform.value_or(false);
    meta.mono = slot.mono.value_or(false);
    meta.salience = roleSalience(slot.role);
    attrs.slot = meta;
    NoteBlock block;
    block.id = nextID();
    block.type = BlockTypes::fromName(slot.type).value_or(BlockType::paragraph);
    block.text = std::vector<TextRun>();
    block.raw = QString();
    block.attrs = attrs;
    return block;
}

std::vector<NoteBlock> scaffold(const NoteTemplate &noteTemplate, const IDGenerator &nextID)
{
    std::vector<NoteBlock> out;
    for (const auto &slot : noteTemplate.skeleton)
        out.push_back(scaffoldBlock(slot, nextID));
    return out;
}

ApplyResult apply(const NoteTemplate &noteTemplate, const std::vector<NoteBlock> &existing, const IDGenerator &nextID)
{
    std::vector<NoteBlock> remaining;
    for (const auto &block : existing) {
        if (isScaffold(block))
            continue;
        NoteBlock kept = block;
        if (kept.attrs)
            kept.attrs->region.reset();
        remaining.push_back(std::move(kept));
    }
    // Groups by slot key, in the order of their first block.
    QStringList keyOrder;
    QHash<QString, std::vector<NoteBlock>> groups;
    for (const auto &block : remaining) {
        const QString key = slotKeyOf(block);
        if (!groups.contains(key))
            keyOrder.append(key);
        groups[key].push_back(block);
    }
    ApplyResult result;
    QSet<QString> homedKeys;
    for (const auto &slot : noteTemplate.skeleton) {
        auto group = groups.constFind(slot.key);
        // A repeated slot key places its group at the first such slot only.
        if (group != groups.constEnd() && !group->empty() && !homedKeys.contains(slot.key)) {
            result.blocks.insert(result.blocks.end(), group->begin(), group->end());
            homedKeys.insert(slot.key);
        } else if (!homedKeys.contains(slot.key)) {
            result.blocks.push_back(scaffoldBlock(slot, nextID));
        }
    }
    for (const QString &key : keyOrder) {
        if (homedKeys.contains(key))
            continue;
        for (NoteBlock orphan : groups.value(key)) {
            if (!orphan.attrs)
                orphan.attrs = BlockAttrs();
            orphan.attrs->region = fromBeforeRegion;
            result.orphans.push_back(orphan);
            result.blocks.push_back(orphan);
        }
    }
    for (const auto &block : remaining) {
        if (homedKeys.contains(slotKeyOf(block)))
            result.homed.push_back(block);
    }
    return result;
}

ApplyResult applyCaptured(const NoteBlock &captured, const NoteTemplate &noteTemplate, const IDGenerator &nextID)
{
    QString key;
    if (noteTemplate.captureSlot) {
        key = *noteTemplate.captureSlot;
    } else {
        auto freeform = std::find_if(noteTemplate.skeleton.begin(), noteTemplate.skeleton.end(),
                                     [](const TemplateSlot &slot) { return slot.freeform == true; });
        if (freeform != noteTemplate.skeleton.end())
            key = freeform->key;
        else if (!noteTemplate.skeleton.empty())
            key = noteTemplate.skeleton.front().key;
        else
            key = QStringLiteral("body");
    }
    NoteBlock block = captured;
    if (!block.attrs)
        block.attrs = BlockAttrs();
    block.attrs->prov = BlockProvenance{QStringLiteral("authored"), key};
    return apply(noteTemplate, {block}, nextID);
}

NoteBlock markAuthored(const NoteBlock &block)
{
    if (!block.attrs || !block.attrs->prov || block.attrs->prov->kind == QLatin1String("authored"))
        return block;
    NoteBlock out = block;
    out.attrs->prov->kind = QStringLiteral("authored");
    return out;
}

bool isScaffold(const NoteBlock &block)
{
    return block.attrs && block.attrs->prov && block.attrs->prov->kind == QLatin1String("scaffold");
}

bool isNotScaffold(const NoteBlock &block)
{
    return !isScaffold(block);
}

std::optional<NoteTemplate> matchingTemplate(const QString &text, const std::vector<NoteTemplate> &templates)
{
    const QString lower = text.toLower();
    for (const auto &candidate : templates) {
        for (const QString &trigger : candidate.triggers) {
            if (!trigger.isEmpty() && lower.contains(trigger.toLower()))
                return candidate;
        }
    }
    return std::nullopt;
}

} // namespace PactedTemplates

namespace MakeRoomCatalog {

const QStringList &categoryOrder()
{
    static const QStringList order{"Work", "Build", "Engineer / PM", "Learn", "Daily", "Think", "Make"};
    return order;
}

bool matches(const NoteTemplate &t, const QString &q)
{
    return t.name.toLower().contains(q) || t.triggers.join(QLatin1Char(' ')).toLower().contains(q)
           || t.noteShape.contains(q) || t.category.value_or(QString()).toLower().contains(q)
           || t.routeTag.value_or(QString()).toLower().contains(q);
}

std::vector<NoteTemplate> filter(const QString &query, const std::vector<NoteTemplate> &templates)
{
    // Spaces and tabs are trimmed, line breaks are not.
    qsizetype start = 0;
    qsizetype end = query.size();
    auto isTrim = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && isTrim(query.at(start)))
        ++start;
    while (end > start && isTrim(query.at(end - 1)))
        --end;
    const QString q = query.mid(start, end - start).toLower();
    if (q.isEmpty())
        return templates;
    std::vector<NoteTemplate> out;
    std::copy_if(templates.begin(), templates.end(), std::back_inserter(out),
                 [&](const NoteTemplate &t) { return matches(t, q); });
    return out;
}

void sortByUse(std::vector<NoteTemplate> &templates)
{
    std::stable_sort(templates.begin(), templates.end(),
                     [](const NoteTemplate &a, const NoteTemplate &b) { return a.used.value_or(0) > b.used.value_or(0); });
}

std::vector<NoteTemplate> sortedByUse(std::vector<NoteTemplate> templates)
{
    sortByUse(templates);
    return templates;
}

std::vector<Group> grouped(const std::vector<NoteTemplate> &templates)
{
    std::vector<Group> out;
    for (const QString &category : categoryOrder()) {
        Group group{category, {}};
        for (const auto &t : templates) {
            if (t.category == category)
                group.templates.push_back(t);
        }
        if (!group.templates.empty())
            out.push_back(std::move(group));
    }
    return out;
}

} // namespace MakeRoomCatalog

} // namespace pacted
