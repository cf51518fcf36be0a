// Todo blocks linked to tasks of the central store: which links the store
// owns, applying the store's view without overriding the person's own edits,
// and keeping undo and redo from losing or resurrecting store links.

#include "PactedKit/Document/DocModel.h"

#include "PactedKit/Document/DocModelPrivate.h"

namespace pacted {

namespace {

const QString kTaskID = QStringLiteral("taskID");
const QString kTaskIDSnake = QStringLiteral("task_id");
const QString kSuppressed = QStringLiteral("taskLinkSuppressed");

bool isTodo(const PactedDocBlock &block)
{
    return block.type == QLatin1String("todo");
}

// The attribute keys that a type change resets together with the link.
const QStringList &shapeKeys()
{
    static const QStringList keys{QStringLiteral("level"),     QStringLiteral("checked"), QStringLiteral("ordered"),
                                  QStringLiteral("listStyle"), QStringLiteral("collapsed"), QStringLiteral("kind"),
                                  QStringLiteral("language")};
    return keys;
}

// Replaces every block with `blockID` in a nested value, children kept.
void reconcileInSubtree(PactedDocBlock &root, const QString &blockID, const std::optional<QUuid> &oldID,
                        const std::optional<QUuid> &newID)
{
    std::vector<PactedDocBlock *> stack{&root};
    while (!stack.empty()) {
        PactedDocBlock *b = stack.back();
        stack.pop_back();
        if (b->id == blockID) {
            auto children = std::move(b->children);
            *b = DocModel::reconcilingTodoLink(doc::shallowCopy(*b), newID, oldID);
            b->children = std::move(children);
        }
        if (b->children) {
            for (auto &child : *b->children)
                stack.push_back(&child);
        }
    }
}

} // namespace

void DocModel::rebuildStoreOwnedTodoTaskIDs()
{
    m_storeOwnedTodoTaskIDs.clear();
    for (auto it = m_nodes.constBegin(); it != m_nodes.constEnd(); ++it) {
        if (auto task = linkedTaskID(*it))
            m_storeOwnedTodoTaskIDs.insert(it.key(), *task);
    }
}

void DocModel::setStoreOwnedTodoLinkGeneration(quint64 generation)
{
    if (generation == m_storeOwnedTodoLinkGeneration)
        return;
    m_storeOwnedTodoLinkGeneration = generation;
    rebuildStoreOwnedTodoTaskIDs();
}

DocModel::StoreOwnedTodoLinkContext DocModel::storeOwnedTodoLinkContext() const
{
    StoreOwnedTodoLinkContext context;
    context.modelID = m_todoLinkModelID;
    context.generation = m_storeOwnedTodoLinkGeneration;
    for (auto it = m_nodes.constBegin(); it != m_nodes.constEnd(); ++it) {
        if (isTodo(*it))
            context.blocks.insert(it.key(), {m_todoLinkRevisions.value(it.key(), 0), linkedTaskID(*it)});
    }
    return context;
}

bool DocModel::isTodoLinkUnchanged(const PactedDocBlock &block,
                                   const std::optional<StoreOwnedTodoLinkContext> &context) const
{
    if (!context)
        return !m_explicitlyEditedTodoLinks.contains(block.id);
    auto entry = context->blocks.constFind(block.id);
    if (entry == context->blocks.constEnd())
        return false;
    if (entry->revision != m_todoLinkRevisions.value(block.id, 0))
        return false;
    return entry->taskID == linkedTaskID(block);
}

QSet<QString> DocModel::explicitTodoLinkEdits(const std::vector<DocCommand> &commands)
{
    QSet<QString> turned;
    for (const auto &command : commands) {
        if (const auto *turn = std::get_if<DocCommands::TurnInto>(&command))
            turned.insert(turn->id);
    }
    QSet<QString> edits;
    for (const auto &command : commands) {
        const auto *set = std::get_if<DocCommands::SetAttrs>(&command);
        if (!set)
            continue;
        const auto camel = set->patch.find(kTaskID);
        const auto snake = set->patch.find(kTaskIDSnake);
        if (camel == set->patch.end() && snake == set->patch.end())
            continue;
        auto setsValue = [&](auto it) { return it != set->patch.end() && it->second && !it->second->isNull(); };
        if (setsValue(camel) || setsValue(snake)) {
            edits.insert(set->id);
            continue;
        }
        bool resetsShape = turned.contains(set->id);
        for (const QString &key : shapeKeys()) {
            if (set->patch.count(key) == 0)
                resetsShape = false;
        }
        if (!resetsShape)
            edits.insert(set->id);
    }
    return edits;
}

DocCommand DocModel::markExplicitTodoLinkEdit(const DocCommand &command, const QSet<QString> &explicitEdits,
                                              const QSet<QString> &turnIntoIDs) const
{
    const auto *set = std::get_if<DocCommands::SetAttrs>(&command);
    if (!set || !explicitEdits.contains(set->id) || turnIntoIDs.contains(set->id))
        return command;
    const PactedDocBlock *block = nodePointer(set->id);
    if (!block || !isTodo(*block))
        return command;
    auto stringOf = [&](const QString &key) -> std::optional<QString> {
        auto it = set->patch.find(key);
        if (it == set->patch.end() || !it->second)
            return std::nullopt;
        return it->second->asString();
    };
    std::optional<QString> text = stringOf(kTaskID);
    if (!text)
        text = stringOf(kTaskIDSnake);
    const std::optional<QUuid> link = text ? parseTaskUUID(*text) : std::nullopt;
    DocCommands::SetAttrs marked = *set;
    if (link)
        marked.patch.insert_or_assign(kSuppressed, std::nullopt);
    else
        marked.patch.insert_or_assign(kSuppressed, JSONValue(true));
    return marked;
}

void DocModel::recordTodoLinkChanges(const std::vector<DocCommand> &commands,
                                     const std::vector<OperationDraft> &operations)
{
    const QSet<QString> ids = explicitTodoLinkEdits(commands);
    QSet<QString> touched = ids;
    for (const QString &id : ids) {
        m_explicitlyEditedTodoLinks.insert(id);
        m_storeOwnedTodoTaskIDs.remove(id);
    }
    for (const auto &operation : operations) {
        if (operation.kind == DocOperationKind::insertBlock || operation.kind == DocOperationKind::deleteBlock)
            touched.insert(operation.blockID);
    }
    for (const QString &id : touched)
        ++m_todoLinkRevisions[id];
}

PactedDocBlock DocModel::settingTodoLink(const PactedDocBlock &block, const std::optional<QUuid> &taskID)
{
    if (!isTodo(block))
        return block;
    PactedDocBlock out = block;
    JSONObject attrs = block.attrs.value_or(JSONObject());
    attrs.erase(kTaskIDSnake);
    if (taskID)
        attrs.insert_or_assign(kTaskID, JSONValue(taskID->toString(QUuid::WithoutBraces).toUpper()));
    else
        attrs.erase(kTaskID);
    out.attrs = attrs.empty() ? std::nullopt : std::optional<JSONObject>(std::move(attrs));
    return out;
}

PactedDocBlock DocModel::reconcilingTodoLink(const PactedDocBlock &block, const std::optional<QUuid> &newTaskID,
                                             const std::optional<QUuid> &expected)
{
    if (!isTodo(block))
        return block;
    const std::optional<QUuid> current = linkedTaskID(block);
    if (newTaskID) {
        if (!current || current == expected || current == newTaskID)
            return settingTodoLink(block, newTaskID);
        return block;
    }
    if (current == expected)
        return settingTodoLink(block, std::nullopt);
    return block;
}

void DocModel::patchTodoLinkHistory(std::vector<HistoryEntry> &stack, const QString &blockID,
                                    const std::optional<QUuid> &oldID, const std::optional<QUuid> &newID)
{
    for (size_t i = stack.size(); i-- > 0;) {
        HistoryEntry &entry = stack[i];
        if (explicitTodoLinkEdits(entry.forward).contains(blockID))
            return;
        for (auto &command : entry.forward) {
            if (auto *insert = std::get_if<DocCommands::InsertBlock>(&command))
                reconcileInSubtree(insert->block, blockID, oldID, newID);
            else if (auto *row = std::get_if<DocCommands::InsertTableRow>(&command))
                reconcileInSubtree(row->row, blockID, oldID, newID);
        }
        for (auto &patch : entry.inverse) {
            if (auto *restore = std::get_if<UndoPatches::RestoreNode>(&patch)) {
                if (restore->id == blockID)
                    restore->block = reconcilingTodoLink(restore->block, newID, oldID);
            } else if (auto *insert = std::get_if<UndoPatches::InsertSubtree>(&patch)) {
                reconcileInSubtree(insert->block, blockID, oldID, newID);
            }
        }
    }
}

void DocModel::writeStoreLink(const QString &id, const std::optional<QUuid> &taskID, const std::optional<QUuid> &oldID)
{
    writeNode(id, settingTodoLink(m_nodes.value(id), taskID));
    patchTodoLinkHistory(m_undoStack, id, oldID, taskID);
    patchTodoLinkHistory(m_redoStack, id, oldID, taskID);
}

QStringList DocModel::applyStoreOwnedTodoLinks(const QHash<QString, QUuid> &linked, const QSet<QString> &unlinked,
                                               std::optional<quint64> generation,
                                               const std::optional<StoreOwnedTodoLinkContext> &context)
{
    if (generation && *generation != m_storeOwnedTodoLinkGeneration)
        return {};
    if (context && (context->modelID != m_todoLinkModelID || context->generation != m_storeOwnedTodoLinkGeneration))
        return {};
    QSet<QString> remaining = unlinked;
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it)
        remaining.remove(it.key());
    if (linked.isEmpty() && remaining.isEmpty())
        return {};

    QStringList changed;
    for (auto it = linked.constBegin(); it != linked.constEnd(); ++it) {
        const PactedDocBlock *block = nodePointer(it.key());
        if (!block || !isTodo(*block))
            continue;
        const std::optional<QUuid> current = linkedTaskID(*block);
        if (current == it.value()) {
            if (!context || isTodoLinkUnchanged(*block, context))
                m_storeOwnedTodoTaskIDs.insert(it.key(), it.value());
        } else if (isTodoLinkUnchanged(*block, context) && !current) {
            writeStoreLink(it.key(), it.value(), std::nullopt);
            m_storeOwnedTodoTaskIDs.insert(it.key(), it.value());
            changed.append(it.key());
        }
    }
    for (const QString &id : remaining) {
        const PactedDocBlock *block = nodePointer(id);
        if (!block || !isTodo(*block))
            continue;
        if (context && !isTodoLinkUnchanged(*block, context))
            continue;
        const std::optional<QUuid> current = linkedTaskID(*block);
        if (!current) {
            m_storeOwnedTodoTaskIDs.remove(id);
            continue;
        }
        const bool owned = m_storeOwnedTodoTaskIDs.contains(id) && m_storeOwnedTodoTaskIDs.value(id) == *current;
        if (context || owned) {
            writeStoreLink(id, std::nullopt, current);
            m_storeOwnedTodoTaskIDs.remove(id);
            changed.append(id);
        }
    }
    if (!changed.isEmpty())
        ++m_editRevision;
    return changed;
}

QStringList DocModel::reconcileTodoLinkRequests(const QHash<QString, QUuid> &links, const QSet<QString> &excluding,
                                                quint64 revision, bool force,
                                                const std::optional<StoreOwnedTodoLinkContext> &context)
{
    if (context && context->modelID != m_todoLinkModelID)
        return {};
    if (!force && revision != m_storeOwnedTodoLinkGeneration)
        return {};
    QHash<QString, QUuid> considered = links;
    for (const QString &id : excluding)
        considered.remove(id);
    return applyStoreOwnedTodoLinks(considered, {}, force ? std::nullopt : std::optional<quint64>(revision), context);
}

void DocModel::restoreStoreOwnedTodoLinks()
{
    const QHash<QString, QUuid> owned = m_storeOwnedTodoTaskIDs;
    for (auto it = owned.constBegin(); it != owned.constEnd(); ++it) {
        const PactedDocBlock *block = nodePointer(it.key());
        if (!block || !isTodo(*block) || linkedTaskID(*block))
            continue;
        writeStoreLink(it.key(), it.value(), std::nullopt);
    }
}

} // namespace pacted
