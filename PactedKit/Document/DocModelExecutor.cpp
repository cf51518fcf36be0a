// The structure rules and the command executor of the document model: the
// only code that changes the block tree in answer to a command.

#include "PactedKit/Document/DocModel.h"

#include "PactedKit/Document/DocModelPrivate.h"
#include "PactedKit/Records/DocRichText.h"

#include <cmath>

namespace pacted {

namespace {

using doc::number;
using doc::string;

JSONObject moveOperationDetails(const std::optional<QString> &parentID, int index)
{
    JSONObject details{{QStringLiteral("index"), number(index)}};
    if (parentID)
        details.insert_or_assign(QStringLiteral("parent_id"), string(*parentID));
    return details;
}

bool containsFold(const PactedDocBlock &block)
{
    std::vector<const PactedDocBlock *> stack{&block};
    while (!stack.empty()) {
        const PactedDocBlock *b = stack.back();
        stack.pop_back();
        if (DocModel::isFold(*b))
            return true;
        if (b->children) {
            for (const auto &child : *b->children)
                stack.push_back(&child);
        }
    }
    return false;
}

// Provenance: a scaffold block becomes authored once its words change.
void markAuthored(PactedDocBlock &block)
{
    if (!block.attrs)
        return;
    auto prov = block.attrs->find(QStringLiteral("prov"));
    if (prov == block.attrs->end() || !prov->second.isObject())
        return;
    if (prov->second[QStringLiteral("kind")].asString() != QStringLiteral("scaffold"))
        return;
    JSONObject value = prov->second.object();
    value.insert_or_assign(QStringLiteral("kind"), string(QStringLiteral("authored")));
    prov->second = JSONValue(std::move(value));
}

JSONArray rowCells(const PactedDocBlock &row)
{
    const JSONValue cells = row.attr(QStringLiteral("cells"));
    if (!cells.isArray())
        throw DocModelError::invalidStructure(QStringLiteral("table_row attrs.cells must be an array"));
    return cells.array();
}

int tableColumnCount(const PactedDocBlock &table)
{
    const JSONValue width = table.attr(QStringLiteral("width"));
    if (auto value = width.asNumber()) {
        if (std::isfinite(*value) && std::floor(*value) == *value && *value >= double(INT_MIN)
            && *value <= double(INT_MAX))
            return int(*value);
    }
    return 1;
}

DocModelError rangeError(const QString &id, const DocTextRange &range)
{
    return DocModelError::invalidTextRange(id, range);
}

void checkRange(const QString &id, const DocTextRange &range, qsizetype textLength)
{
    if (range.location < 0 || range.length < 0 || range.length > std::numeric_limits<qint64>::max() - range.location
        || range.location + range.length > textLength)
        throw rangeError(id, range);
}

// Levels of a nested value: 1 for a block without children.
int heightOf(const PactedDocBlock &block)
{
    int height = 0;
    std::vector<std::pair<const PactedDocBlock *, int>> stack{{&block, 1}};
    while (!stack.empty()) {
        auto [b, level] = stack.back();
        stack.pop_back();
        height = std::max(height, level);
        if (b->children) {
            for (const auto &child : *b->children)
                stack.push_back({&child, level + 1});
        }
    }
    return height;
}

std::vector<DocModel::OperationDraft> draftsFor(const QStringList &ids, DocOperationKind kind,
                                                const JSONObject &details = {})
{
    std::vector<DocModel::OperationDraft> out;
    out.reserve(size_t(ids.size()));
    for (const QString &id : ids)
        out.push_back({id, kind, details});
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Structure rules

QString DocModel::parentKey(const std::optional<QString> &parentID) const
{
    if (!parentID)
        return doc::kRootKey;
    if (!m_nodes.contains(*parentID))
        throw DocModelError::blockNotFound(*parentID);
    return *parentID;
}

void DocModel::checkPlacement(const PactedDocBlock &block, const std::optional<QString> &parentID,
                              bool insideFold) const
{
    if (m_placementValidationSuspended)
        return;
    std::optional<QString> parentType;
    if (parentID) {
        if (const PactedDocBlock *parent = nodePointer(*parentID))
            parentType = parent->type;
    }
    struct Item
    {
        const PactedDocBlock *block;
        std::optional<QString> parentType;
        bool insideFold;
        bool foldChecked; // an ancestor inside the fold already held no fold
    };
    std::vector<Item> stack{{&block, parentType, insideFold, false}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const PactedDocBlock &b = *item.block;
        if (item.insideFold && !item.foldChecked && containsFold(b))
            throw DocModelError::invalidStructure(QStringLiteral("toggle nesting is capped at one level"));
        if (b.type == QLatin1String("table_row")) {
            if (item.parentType != QStringLiteral("table"))
                throw DocModelError::invalidStructure(QStringLiteral("table_row must be a direct table child"));
        } else if (item.parentType == QStringLiteral("table")) {
            throw DocModelError::invalidStructure(QStringLiteral("table children must be table_row blocks"));
        }
        if (b.type == QLatin1String("columns") && item.parentType == QStringLiteral("columns"))
            throw DocModelError::invalidStructure(QStringLiteral("columns cannot nest inside columns"));
        if (!b.children)
            continue;
        const bool childInside = item.insideFold || isFold(b);
        const bool childChecked = item.insideFold; // this block's whole subtree held no fold
        for (auto it = b.children->rbegin(); it != b.children->rend(); ++it)
            stack.push_back({&*it, b.type, childInside, childChecked});
    }
}

tl::expected<void, DocModelError> DocModel::validatePlacement(const PactedDocBlock &block,
                                                              const std::optional<QString> &parentID,
                                                              bool insideFold) const
{
    try {
        checkPlacement(block, parentID, insideFold);
    } catch (const DocModelError &error) {
        return tl::make_unexpected(error);
    }
    return {};
}

bool DocModel::isInsideFold(const std::optional<QString> &parentID) const
{
    std::optional<QString> current = parentID;
    while (current) {
        if (const PactedDocBlock *b = nodePointer(*current); b && isFold(*b))
            return true;
        auto parent = m_parents.constFind(*current);
        if (parent == m_parents.constEnd())
            return false;
        current = doc::parentIDOfKey(*parent);
    }
    return false;
}

bool DocModel::isDescendant(const QString &candidate, const QString &ancestor) const
{
    QString current = candidate;
    while (true) {
        auto parent = m_parents.constFind(current);
        if (parent == m_parents.constEnd() || parent->isEmpty())
            return false;
        if (*parent == ancestor)
            return true;
        current = *parent;
    }
}

void DocModel::collectSubtreeIDs(const PactedDocBlock &block, QSet<QString> &ids)
{
    std::vector<const PactedDocBlock *> stack{&block};
    while (!stack.empty()) {
        const PactedDocBlock *b = stack.back();
        stack.pop_back();
        if (b->id.isEmpty())
            throw DocModelError::invalidStructure(QStringLiteral("block id cannot be empty"));
        if (ids.contains(b->id))
            throw DocModelError::duplicateBlockID(b->id);
        ids.insert(b->id);
        if (b->children) {
            for (auto it = b->children->rbegin(); it != b->children->rend(); ++it)
                stack.push_back(&*it);
        }
    }
}

QStringList DocModel::subtreeIDs(const PactedDocBlock &block)
{
    QStringList ids;
    std::vector<const PactedDocBlock *> stack{&block};
    while (!stack.empty()) {
        const PactedDocBlock *b = stack.back();
        stack.pop_back();
        ids.append(b->id);
        if (b->children) {
            for (auto it = b->children->rbegin(); it != b->children->rend(); ++it)
                stack.push_back(&*it);
        }
    }
    return ids;
}

void DocModel::registerSubtree(const PactedDocBlock &block, const QString &key)
{
    std::vector<std::pair<const PactedDocBlock *, QString>> stack{{&block, key}};
    while (!stack.empty()) {
        auto [b, parent] = stack.back();
        stack.pop_back();
        writeNode(b->id, doc::shallowCopy(*b));
        writeParent(b->id, parent);
        if (!b->children) {
            writeChildList(b->id, QStringList());
            continue;
        }
        setExplicit(b->id, true);
        QStringList ids;
        ids.reserve(qsizetype(b->children->size()));
        for (const auto &child : *b->children)
            ids.append(child.id);
        writeChildList(b->id, ids);
        for (int i = 0; i < int(b->children->size()); ++i) {
            writeIndex((*b->children)[size_t(i)].id, i);
            stack.push_back({&(*b->children)[size_t(i)], b->id});
        }
    }
}

void DocModel::unregisterSubtree(const QString &id)
{
    QStringList ids{id};
    for (qsizetype i = 0; i < ids.size(); ++i)
        ids.append(m_childIDs.value(ids[i]));
    for (const QString &each : ids) {
        eraseNode(each);
        eraseChildList(each);
        eraseParent(each);
        eraseIndex(each);
        setExplicit(each, false);
    }
}

std::pair<PactedDocBlock, DocBlockPosition> DocModel::detachSubtree(const QString &id)
{
    auto block = materializedBlock(id);
    auto pos = position(id);
    auto parent = m_parents.constFind(id);
    if (!block || !pos || parent == m_parents.constEnd())
        throw DocModelError::blockNotFound(id);
    const QString key = *parent;
    QStringList &siblings = mutableChildList(key);
    if (pos->index < siblings.size() && siblings[pos->index] == id)
        siblings.removeAt(pos->index);
    else
        siblings.removeAll(id);
    unregisterSubtree(id);
    renumberChildren(key, pos->index);
    return {std::move(*block), *pos};
}

DocBlockPosition DocModel::relocateBlock(const QString &id, const std::optional<QString> &parentID, int index)
{
    flushIndexes();
    auto oldParent = m_parents.constFind(id);
    if (oldParent == m_parents.constEnd() || !m_siblingIndexes.contains(id))
        throw DocModelError::blockNotFound(id);
    const QString targetKey = parentKey(parentID);
    if (parentID && (*parentID == id || isDescendant(*parentID, id)))
        throw DocModelError::invalidStructure(QStringLiteral("a block cannot move into its own subtree"));
    const QString oldKey = *oldParent;
    const int count = int(m_childIDs.value(targetKey).size());
    const int maximum = oldKey == targetKey ? count - 1 : count;
    if (index < 0 || index > maximum)
        throw DocModelError::invalidPosition({parentID, index});
    auto block = materializedBlock(id);
    if (!block)
        throw DocModelError::blockNotFound(id);
    checkPlacement(*block, parentID, isInsideFold(parentID));

    const DocBlockPosition old{doc::parentIDOfKey(oldKey), m_siblingIndexes.value(id)};
    mutableChildList(oldKey).removeAt(old.index);
    if (oldKey == targetKey) {
        mutableChildList(oldKey).insert(index, id);
        renumberChildren(oldKey, std::min(old.index, index));
    } else {
        mutableChildList(targetKey).insert(index, id);
        writeParent(id, targetKey);
        renumberChildren(oldKey, old.index);
        renumberChildren(targetKey, index);
    }
    if (parentID)
        setExplicit(*parentID, true);
    return old;
}

void DocModel::validateReplacement(const QString &id, const PactedDocBlock &block) const
{
    auto parent = m_parents.constFind(id);
    if (parent == m_parents.constEnd())
        throw DocModelError::blockNotFound(id);
    PactedDocBlock value = block;
    const QStringList kids = m_childIDs.value(id);
    if (!kids.isEmpty() || m_explicitChildren.contains(id)) {
        std::vector<PactedDocBlock> children;
        for (const QString &kid : kids) {
            if (auto child = materializedBlock(kid))
                children.push_back(std::move(*child));
        }
        value.children = std::move(children);
    }
    const auto parentID = doc::parentIDOfKey(*parent);
    checkPlacement(value, parentID, isInsideFold(parentID));
}

PactedDocBlock DocModel::remapForDuplicate(const PactedDocBlock &block, std::map<QString, QString> &mapping)
{
    QSet<QString> reserved;
    for (const auto &[from, to] : mapping)
        reserved.insert(to);
    PactedDocBlock copy = block;
    std::vector<PactedDocBlock *> stack{&copy};
    while (!stack.empty()) {
        PactedDocBlock *b = stack.back();
        stack.pop_back();
        QString newID;
        auto known = mapping.find(b->id);
        if (known != mapping.end()) {
            newID = known->second;
        } else {
            newID = makeUniqueIDOrThrow(reserved);
            mapping.emplace(b->id, newID);
            reserved.insert(newID);
        }
        if (m_nodes.contains(newID))
            throw DocModelError::duplicateBlockID(newID);
        b->id = newID;
        b->attrs = copiedBlockAttrs(b->attrs, b->type);
        if (b->children) {
            for (auto it = b->children->rbegin(); it != b->children->rend(); ++it)
                stack.push_back(&*it);
        }
    }
    return copy;
}

void DocModel::requireDirectChild(const QString &childID, const QString &parentID, const QString &parentType,
                                  const QString &childType) const
{
    const PactedDocBlock &parent = requireNode(parentID);
    if (parent.type != parentType)
        throw DocModelError::invalidBlockType(parentType, parent.type);
    const PactedDocBlock &child = requireNode(childID);
    if (child.type != childType)
        throw DocModelError::invalidBlockType(childType, child.type);
    if (m_parents.value(childID) != parentID)
        throw DocModelError::invalidStructure(childID + QStringLiteral(" is not a direct child of ") + parentID);
}

void DocModel::setRowCells(const QString &rowID, JSONArray cells)
{
    auto row = node(rowID);
    if (!row)
        return;
    if (!row->attrs)
        row->attrs = JSONObject();
    row->attrs->insert_or_assign(QStringLiteral("cells"), JSONValue(std::move(cells)));
    writeNode(rowID, std::move(*row));
}

void DocModel::setTableWidth(const QString &tableID, double width)
{
    auto table = node(tableID);
    if (!table)
        return;
    if (!table->attrs)
        table->attrs = JSONObject();
    table->attrs->insert_or_assign(QStringLiteral("width"), JSONValue(width));
    writeNode(tableID, std::move(*table));
}

const PactedDocBlock &DocModel::requireNode(const QString &id) const
{
    auto it = m_nodes.constFind(id);
    if (it == m_nodes.constEnd())
        throw DocModelError::blockNotFound(id);
    return *it;
}

void DocModel::attachSubtree(const PactedDocBlock &block, const std::optional<QString> &parentID, int index)
{
    const QString key = parentKey(parentID);
    auto list = m_childIDs.constFind(key);
    if (index < 0 || (list != m_childIDs.constEnd() ? index > list->size() : index != 0))
        throw DocModelError::invalidPosition({parentID, index});
    QSet<QString> ids;
    collectSubtreeIDs(block, ids);
    for (const QString &id : subtreeIDs(block)) {
        if (m_nodes.contains(id))
            throw DocModelError::duplicateBlockID(id);
    }
    checkPlacement(block, parentID, isInsideFold(parentID));
    registerSubtree(block, key);
    mutableChildList(key).insert(index, block.id);
    renumberChildren(key, index);
    if (parentID)
        setExplicit(*parentID, true);
}

UndoPatch DocModel::restorePatch(const QString &id) const
{
    return UndoPatches::RestoreNode{id, m_nodes.value(id), m_explicitChildren.contains(id)};
}

int DocModel::levelOf(const std::optional<QString> &parentID) const
{
    int level = 0;
    std::optional<QString> current = parentID;
    while (current) {
        ++level;
        auto parent = m_parents.constFind(*current);
        if (parent == m_parents.constEnd())
            break;
        current = doc::parentIDOfKey(*parent);
    }
    return level;
}

void DocModel::checkNestingLimit(const PactedDocBlock &block, const std::optional<QString> &parentID) const
{
    // A stored document nested deeper than this cannot be read back; a
    // command never makes one.
    if (levelOf(parentID) + heightOf(block) > kMaxDecodedBlockDepth)
        throw DocModelError::invalidStructure(QStringLiteral("document is nested deeper than 512 levels"));
}

// ---------------------------------------------------------------------------
// Executor

DocModel::ExecutionResult DocModel::execute(const DocCommand &command)
{
    using namespace DocCommands;
    ExecutionResult result{command, {}, {}};
    auto requireTable = [this](const QString &id) -> const PactedDocBlock & {
        const PactedDocBlock &table = requireNode(id);
        if (table.type != QLatin1String("table"))
            throw DocModelError::invalidBlockType(QStringLiteral("table"), table.type);
        return table;
    };
    // Writes every row's changed cells; the patches restore the rows, last first.
    auto rewriteRows = [this, &result](const QStringList &rows, std::vector<JSONArray> &values,
                                       const std::function<void(JSONArray &, qsizetype)> &change) {
        std::vector<UndoPatch> patches;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            patches.push_back(restorePatch(rows[i]));
            change(values[size_t(i)], i);
            setRowCells(rows[i], std::move(values[size_t(i)]));
        }
        return patches;
    };
    auto addRowPatches = [&result](const std::vector<UndoPatch> &patches) {
        result.inverses.insert(result.inverses.end(), patches.rbegin(), patches.rend());
    };

    if (const auto *c = std::get_if<InsertBlock>(&command)) {
        checkNestingLimit(c->block, c->at.parentID);
        attachSubtree(c->block, c->at.parentID, c->at.index);
        result.operations = draftsFor(subtreeIDs(c->block), DocOperationKind::insertBlock);
        result.inverses.push_back(UndoPatches::DeleteSubtree{c->block.id});
    } else if (const auto *c = std::get_if<DeleteBlock>(&command)) {
        auto [removed, old] = detachSubtree(c->id);
        result.operations = draftsFor(subtreeIDs(removed), DocOperationKind::deleteBlock);
        result.inverses.push_back(UndoPatches::InsertSubtree{std::move(removed), old});
    } else if (const auto *c = std::get_if<MoveBlock>(&command)) {
        if (auto moving = materializedBlock(c->id))
            checkNestingLimit(*moving, c->to.parentID);
        const DocBlockPosition old = relocateBlock(c->id, c->to.parentID, c->to.index);
        result.operations.push_back({c->id, DocOperationKind::moveBlock, moveOperationDetails(c->to.parentID, c->to.index)});
        result.inverses.push_back(UndoPatches::Move{c->id, old});
    } else if (const auto *c = std::get_if<DuplicateBlock>(&command)) {
        auto original = materializedBlock(c->id);
        if (!original)
            throw DocModelError::blockNotFound(c->id);
        std::map<QString, QString> mapping = c->remappedIDs.value_or(std::map<QString, QString>());
        PactedDocBlock copy = remapForDuplicate(*original, mapping);
        checkNestingLimit(copy, c->at.parentID);
        attachSubtree(copy, c->at.parentID, c->at.index);
        result.operations = draftsFor(subtreeIDs(copy), DocOperationKind::duplicateBlock,
                                      {{QStringLiteral("source_id"), string(c->id)}});
        result.inverses.push_back(UndoPatches::DeleteSubtree{copy.id});
        result.normalized = DuplicateBlock{c->id, c->at, mapping};
    } else if (const auto *c = std::get_if<TurnInto>(&command)) {
        if (c->type.isEmpty())
            throw DocModelError::invalidStructure(QStringLiteral("block type cannot be empty"));
        PactedDocBlock changed = requireNode(c->id);
        changed.type = c->type;
        validateReplacement(c->id, changed);
        result.inverses.push_back(restorePatch(c->id));
        writeNode(c->id, std::move(changed));
        result.operations.push_back({c->id, DocOperationKind::turnInto, {{QStringLiteral("type"), string(c->type)}}});
    } else if (const auto *c = std::get_if<SplitBlock>(&command)) {
        const PactedDocBlock old = requireNode(c->id);
        const PactedDocTextRuns runs = old.text.value_or(PactedDocTextRuns());
        auto parts = DocTextRuns::split(runs, c->atUTF16Offset);
        if (!parts)
            throw rangeError(c->id, {c->atUTF16Offset, 0});
        auto pos = position(c->id);
        if (!pos)
            throw DocModelError::blockNotFound(c->id);
        const QString newID = c->newBlockID ? *c->newBlockID : makeUniqueIDOrThrow({});
        if (m_nodes.contains(newID))
            throw DocModelError::duplicateBlockID(newID);
        const UndoPatch restoreFirst = restorePatch(c->id);
        PactedDocBlock first = old;
        if (old.text || !parts->first.empty())
            first.text = parts->first;
        refreshDerivedText(first);
        writeNode(c->id, std::move(first));
        PactedDocBlock second = old;
        second.id = newID;
        if (old.text || !parts->second.empty())
            second.text = parts->second;
        second.children.reset();
        refreshDerivedText(second);
        try {
            attachSubtree(second, pos->parentID, pos->index + 1);
        } catch (...) {
            writeNode(c->id, old);
            throw;
        }
        result.operations.push_back({c->id, DocOperationKind::splitBlock,
                                     {{QStringLiteral("offset"), number(double(c->atUTF16Offset))}}});
        result.operations.push_back({newID, DocOperationKind::insertBlock, {{QStringLiteral("split_from"), string(c->id)}}});
        result.inverses.push_back(UndoPatches::DeleteSubtree{newID});
        result.inverses.push_back(restoreFirst);
        result.normalized = SplitBlock{c->id, c->atUTF16Offset, newID};
    } else if (const auto *c = std::get_if<MergeBlocks>(&command)) {
        auto firstPos = position(c->firstID);
        if (!firstPos)
            throw DocModelError::blockNotFound(c->firstID);
        auto secondPos = position(c->secondID);
        if (!secondPos)
            throw DocModelError::blockNotFound(c->secondID);
        if (firstPos->parentID != secondPos->parentID || secondPos->index != firstPos->index + 1)
            throw DocModelError::invalidMerge(c->firstID, c->secondID);
        if (!m_childIDs.value(c->firstID).isEmpty() || !m_childIDs.value(c->secondID).isEmpty())
            throw DocModelError::invalidMerge(c->firstID, c->secondID);
        const PactedDocBlock first = requireNode(c->firstID);
        auto second = materializedBlock(c->secondID);
        if (!second)
            throw DocModelError::blockNotFound(c->secondID);
        PactedDocTextRuns runs = first.text.value_or(PactedDocTextRuns());
        const PactedDocTextRuns secondRuns = second->text.value_or(PactedDocTextRuns());
        runs.insert(runs.end(), secondRuns.begin(), secondRuns.end());
        runs = DocTextRuns::normalize(runs);
        PactedDocBlock merged = first;
        if (first.text || !runs.empty())
            merged.text = runs;
        QStringList hrefs = first.attr(QStringLiteral("authored_link_hrefs")).stringArray().value_or(QStringList());
        hrefs += second->attr(QStringLiteral("authored_link_hrefs")).stringArray().value_or(QStringList());
        if (!hrefs.isEmpty()) {
            hrefs.removeDuplicates();
            hrefs.sort();
            JSONArray values;
            for (const QString &href : hrefs)
                values.emplace_back(href);
            if (!merged.attrs)
                merged.attrs = JSONObject();
            merged.attrs->insert_or_assign(QStringLiteral("authored_link_hrefs"), JSONValue(std::move(values)));
        }
        refreshDerivedText(merged);
        if (!isTextBearingType(first.type) && DocTextRuns::utf16Length(runs) > 0)
            throw DocModelError::invalidMerge(c->firstID, c->secondID);
        result.inverses.push_back(restorePatch(c->firstID));
        writeNode(c->firstID, std::move(merged));
        detachSubtree(c->secondID);
        result.operations.push_back({c->firstID, DocOperationKind::mergeBlocks,
                                     {{QStringLiteral("merged_id"), string(c->secondID)}}});
        result.operations.push_back({c->secondID, DocOperationKind::deleteBlock, {}});
        result.inverses.push_back(UndoPatches::InsertSubtree{std::move(*second), *secondPos});
    } else if (const auto *c = std::get_if<ApplyMark>(&command)) {
        if (c->mark.isEmpty())
            throw DocModelError::invalidMark();
        PactedDocBlock changed = requireNode(c->id);
        const PactedDocTextRuns runs = changed.text.value_or(PactedDocTextRuns());
        checkRange(c->id, c->range, DocTextRuns::utf16Length(runs));
        auto marked = DocTextRuns::applyingMark(runs, c->range.location, c->range.length, c->mark, c->mode);
        if (!marked)
            throw rangeError(c->id, c->range);
        changed.text = *marked;
        refreshDerivedText(changed);
        result.inverses.push_back(restorePatch(c->id));
        writeNode(c->id, std::move(changed));
        result.operations.push_back({c->id, DocOperationKind::applyMark,
                                     {{QStringLiteral("location"), number(double(c->range.location))},
                                      {QStringLiteral("length"), number(double(c->range.length))},
                                      {QStringLiteral("mark"), string(c->mark)},
                                      {QStringLiteral("mode"), string(DocMarkModes::rawValue(c->mode))}}});
    } else if (const auto *c = std::get_if<SetAttrs>(&command)) {
        PactedDocBlock changed = requireNode(c->id);
        JSONObject attrs = changed.attrs.value_or(JSONObject());
        JSONArray keys;
        for (const auto &[key, value] : c->patch) {
            if (value)
                attrs.insert_or_assign(key, *value);
            else
                attrs.erase(key);
            keys.emplace_back(key); // the patch map is already in ascending key order
        }
        changed.attrs = attrs.empty() ? std::nullopt : std::optional<JSONObject>(std::move(attrs));
        result.inverses.push_back(restorePatch(c->id));
        writeNode(c->id, std::move(changed));
        result.operations.push_back({c->id, DocOperationKind::setAttrs, {{QStringLiteral("keys"), JSONValue(std::move(keys))}}});
    } else if (const auto *c = std::get_if<SpliceText>(&command)) {
        PactedDocBlock changed = requireNode(c->id);
        const PactedDocTextRuns runs = changed.text.value_or(PactedDocTextRuns());
        checkRange(c->id, c->range, DocTextRuns::utf16Length(runs));
        auto replaced = DocTextRuns::replacing(runs, c->range.location, c->range.length, c->replacement);
        if (!replaced)
            throw rangeError(c->id, c->range);
        const bool changedWords = *replaced != runs;
        changed.text = *replaced;
        refreshDerivedText(changed);
        if (changedWords)
            markAuthored(changed);
        result.inverses.push_back(restorePatch(c->id));
        writeNode(c->id, std::move(changed));
        result.operations.push_back(
            {c->id, DocOperationKind::spliceText,
             {{QStringLiteral("location"), number(double(c->range.location))},
              {QStringLiteral("delete_length"), number(double(c->range.length))},
              {QStringLiteral("insert_length"), number(double(DocTextRuns::utf16Length(c->replacement)))}}});
    } else if (const auto *c = std::get_if<InsertTableRow>(&command)) {
        requireTable(c->tableID);
        if (c->row.type != QLatin1String("table_row"))
            throw DocModelError::invalidBlockType(QStringLiteral("table_row"), c->row.type);
        if ((c->row.children && !c->row.children->empty()) || !c->row.attr(QStringLiteral("cells")).isArray())
            throw DocModelError::invalidStructure(QStringLiteral("authored table_row cells must live in attrs.cells"));
        checkNestingLimit(c->row, c->tableID);
        attachSubtree(c->row, c->tableID, c->index);
        result.operations = draftsFor(subtreeIDs(c->row), DocOperationKind::insertTableRow);
        result.inverses.push_back(UndoPatches::DeleteSubtree{c->row.id});
    } else if (const auto *c = std::get_if<DeleteTableRow>(&command)) {
        requireDirectChild(c->rowID, c->tableID, QStringLiteral("table"), QStringLiteral("table_row"));
        if (m_childIDs.value(c->tableID).size() < 2)
            throw DocModelError::invalidStructure(QStringLiteral("a table must keep at least one row"));
        auto [removed, old] = detachSubtree(c->rowID);
        result.operations = draftsFor(subtreeIDs(removed), DocOperationKind::deleteTableRow);
        result.inverses.push_back(UndoPatches::InsertSubtree{std::move(removed), old});
    } else if (const auto *c = std::get_if<MoveTableRow>(&command)) {
        requireDirectChild(c->rowID, c->tableID, QStringLiteral("table"), QStringLiteral("table_row"));
        const DocBlockPosition old = relocateBlock(c->rowID, c->tableID, c->toIndex);
        result.operations.push_back({c->rowID, DocOperationKind::moveTableRow, {{QStringLiteral("index"), number(c->toIndex)}}});
        result.inverses.push_back(UndoPatches::Move{c->rowID, old});
    } else if (const auto *c = std::get_if<UpdateTableCell>(&command)) {
        const PactedDocBlock &row = requireNode(c->rowID);
        if (row.type != QLatin1String("table_row"))
            throw DocModelError::invalidBlockType(QStringLiteral("table_row"), row.type);
        JSONArray cells = rowCells(row);
        if (c->column < 0 || size_t(c->column) >= cells.size())
            throw DocModelError::invalidStructure(QStringLiteral("table cell column is out of bounds"));
        cells[size_t(c->column)] = DocRichText::jsonArray(c->runs);
        result.inverses.push_back(restorePatch(c->rowID));
        setRowCells(c->rowID, std::move(cells));
        result.operations.push_back({c->rowID, DocOperationKind::updateTableCell, {{QStringLiteral("column"), number(c->column)}}});
    } else if (const auto *c = std::get_if<InsertTableColumn>(&command)) {
        const PactedDocBlock table = requireTable(c->tableID);
        const QStringList rows = m_childIDs.value(c->tableID);
        if (!c->cells.empty() && c->cells.size() != size_t(rows.size()))
            throw DocModelError::invalidStructure(QStringLiteral("table column must provide one cell per row"));
        std::vector<JSONArray> rowValues;
        for (const QString &rowID : rows) {
            const PactedDocBlock &row = requireNode(rowID);
            if (row.type != QLatin1String("table_row"))
                throw DocModelError::invalidBlockType(QStringLiteral("table_row"), row.type);
            JSONArray cells = rowCells(row);
            if (c->index < 0 || size_t(c->index) > cells.size())
                throw DocModelError::invalidStructure(QStringLiteral("table column insertion is out of bounds"));
            rowValues.push_back(std::move(cells));
        }
        const int base = rows.isEmpty() ? tableColumnCount(table) : int(rowValues.front().size());
        const auto rowPatches = rewriteRows(rows, rowValues, [c](JSONArray &cells, qsizetype i) {
            const JSONValue cell = c->cells.empty() ? JSONValue(JSONArray()) : DocRichText::jsonArray(c->cells[size_t(i)]);
            cells.insert(cells.begin() + c->index, cell);
        });
        result.inverses.push_back(restorePatch(c->tableID));
        setTableWidth(c->tableID, std::max(1, base + 1));
        addRowPatches(rowPatches);
        result.operations.push_back({c->tableID, DocOperationKind::insertTableColumn, {{QStringLiteral("index"), number(c->index)}}});
    } else if (const auto *c = std::get_if<DeleteTableColumn>(&command)) {
        const PactedDocBlock table = requireTable(c->tableID);
        const QStringList rows = m_childIDs.value(c->tableID);
        std::vector<JSONArray> rowValues;
        for (const QString &rowID : rows) {
            const PactedDocBlock &row = requireNode(rowID);
            JSONArray cells = rowCells(row);
            if (cells.size() < 2 || c->index < 0 || size_t(c->index) >= cells.size())
                throw DocModelError::invalidStructure(QStringLiteral("a table must keep at least one column"));
            rowValues.push_back(std::move(cells));
        }
        const int base = rows.isEmpty() ? tableColumnCount(table) : int(rowValues.front().size());
        const auto rowPatches = rewriteRows(rows, rowValues, [c](JSONArray &cells, qsizetype) {
            cells.erase(cells.begin() + c->index);
        });
        result.inverses.push_back(restorePatch(c->tableID));
        setTableWidth(c->tableID, std::max(1, base - 1));
        addRowPatches(rowPatches);
        result.operations.push_back({c->tableID, DocOperationKind::deleteTableColumn, {{QStringLiteral("index"), number(c->index)}}});
    } else if (const auto *c = std::get_if<MoveTableColumn>(&command)) {
        requireTable(c->tableID);
        const QStringList rows = m_childIDs.value(c->tableID);
        std::vector<JSONArray> rowValues;
        for (const QString &rowID : rows) {
            JSONArray cells = rowCells(requireNode(rowID));
            const auto size = qint64(cells.size());
            if (c->fromIndex < 0 || c->toIndex < 0 || c->fromIndex >= size || c->toIndex >= size)
                throw DocModelError::invalidStructure(QStringLiteral("table column move is out of bounds"));
            rowValues.push_back(std::move(cells));
        }
        addRowPatches(rewriteRows(rows, rowValues, [c](JSONArray &cells, qsizetype) {
            JSONValue moved = cells[size_t(c->fromIndex)];
            cells.erase(cells.begin() + c->fromIndex);
            cells.insert(cells.begin() + c->toIndex, moved);
        }));
        result.operations.push_back({c->tableID, DocOperationKind::moveTableColumn,
                                     {{QStringLiteral("from"), number(c->fromIndex)}, {QStringLiteral("to"), number(c->toIndex)}}});
    }
    return result;
}

std::vector<DocModel::OperationDraft> DocModel::applyUndoPatches(const std::vector<UndoPatch> &patches)
{
    std::vector<OperationDraft> drafts;
    for (const auto &patch : patches) {
        if (const auto *p = std::get_if<UndoPatches::RestoreNode>(&patch)) {
            requireNode(p->id);
            writeNode(p->id, p->block);
            if (p->wasExplicit)
                setExplicit(p->id, true);
            else if (m_childIDs.value(p->id).isEmpty())
                setExplicit(p->id, false);
            drafts.push_back({p->id, DocOperationKind::restore, {}});
        } else if (const auto *p = std::get_if<UndoPatches::InsertSubtree>(&patch)) {
            attachSubtree(p->block, p->position.parentID, p->position.index);
            for (const QString &id : subtreeIDs(p->block))
                drafts.push_back({id, DocOperationKind::restore, {}});
        } else if (const auto *p = std::get_if<UndoPatches::DeleteSubtree>(&patch)) {
            auto [removed, old] = detachSubtree(p->id);
            for (const QString &id : subtreeIDs(removed))
                drafts.push_back({id, DocOperationKind::restore, {}});
        } else if (const auto *p = std::get_if<UndoPatches::Move>(&patch)) {
            relocateBlock(p->id, p->position.parentID, p->position.index);
            drafts.push_back({p->id, DocOperationKind::restore, moveOperationDetails(p->position.parentID, p->position.index)});
        }
    }
    return drafts;
}

} // namespace pacted
