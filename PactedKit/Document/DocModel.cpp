#include "PactedKit/Document/DocModel.h"

#include "PactedKit/Document/DocModelPrivate.h"

#include <QtCore/QUuid>

namespace pacted {

// ---------------------------------------------------------------------------
// Construction and loading

DocModel::DocModel(IDGenerator idGenerator, int historyLimit, int journalLimit)
    : m_idGenerator(std::move(idGenerator)), m_historyLimit(std::max(1, historyLimit)),
      m_journalLimit(std::max(1, journalLimit)), m_editInstanceID(QUuid::createUuid()),
      m_todoLinkModelID(QUuid::createUuid())
{
    if (!m_idGenerator)
        m_idGenerator = newBlockID;
}

DocModel::~DocModel() = default;

tl::expected<std::unique_ptr<DocModel>, DocModelError>
DocModel::make(const PactedDocContent &content, IDGenerator idGenerator, int historyLimit, int journalLimit)
{
    std::unique_ptr<DocModel> model(new DocModel(std::move(idGenerator), historyLimit, journalLimit));
    model->m_documentShell = content;
    model->m_documentShell.doc.blocks.clear();
    try {
        model->loadTopLevel(content.doc.blocks);
    } catch (const DocModelError &error) {
        return tl::make_unexpected(error);
    }
    model->rebuildStoreOwnedTodoTaskIDs();
    return model;
}

QString DocModel::resolveLoadedID(const QString &id)
{
    if (!id.isEmpty() && !m_nodes.contains(id))
        return id;
    // A repeated (or empty) id in stored content is replaced, not refused.
    for (int attempt = 0; attempt < doc::kUniqueIDAttempts; ++attempt) {
        const QString candidate = m_idGenerator();
        if (!candidate.isEmpty() && !m_nodes.contains(candidate))
            return candidate;
    }
    throw DocModelError::invalidStructure(QStringLiteral("id generator could not produce a unique id"));
}

void DocModel::loadTopLevel(const PactedDocBlocks &blocks)
{
    // Checking each top-level subtree covers every nested placement: a child's
    // parent type and fold flag are the ones the subtree walk already used.
    for (const auto &block : blocks)
        checkPlacement(block, std::nullopt, false);

    struct Item
    {
        const PactedDocBlock *block;
        QString parentKey;
        int index;
    };
    m_childIDs.insert(doc::kRootKey, QStringList());
    std::vector<Item> stack;
    for (int i = int(blocks.size()) - 1; i >= 0; --i)
        stack.push_back({&blocks[size_t(i)], doc::kRootKey, i});
    // Depth-first in document order, so a repeated id is replaced where it
    // occurs second.
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const QString id = resolveLoadedID(item.block->id);
        m_childIDs[item.parentKey].append(id);
        PactedDocBlock stored = doc::shallowCopy(*item.block);
        stored.id = id;
        m_nodes.insert(id, std::move(stored));
        m_parents.insert(id, item.parentKey);
        m_siblingIndexes.insert(id, item.index);
        m_childIDs.insert(id, QStringList());
        if (item.block->children) {
            m_explicitChildren.insert(id);
            const auto &children = *item.block->children;
            for (int i = int(children.size()) - 1; i >= 0; --i)
                stack.push_back({&children[size_t(i)], id, i});
        }
    }
}

tl::expected<void, DocFailure> DocModel::transaction(const PactedDocContent &content,
                                                     bool suspendingPlacementValidation)
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    flushIndexes();
    const bool previousSuspension = m_placementValidationSuspended;
    m_placementValidationSuspended = suspendingPlacementValidation;
    // The maps share their data with these copies until written.
    const PactedDocContent shell = m_documentShell;
    const auto nodes = m_nodes;
    const auto childIDs = m_childIDs;
    const auto parents = m_parents;
    const auto indexes = m_siblingIndexes;
    const auto explicitChildren = m_explicitChildren;
    m_nodes.clear();
    m_childIDs.clear();
    m_parents.clear();
    m_siblingIndexes.clear();
    m_explicitChildren.clear();
    m_documentShell = content;
    m_documentShell.doc.blocks.clear();
    try {
        loadTopLevel(content.doc.blocks);
    } catch (const DocModelError &error) {
        m_documentShell = shell;
        m_nodes = nodes;
        m_childIDs = childIDs;
        m_parents = parents;
        m_siblingIndexes = indexes;
        m_explicitChildren = explicitChildren;
        m_placementValidationSuspended = previousSuspension;
        return tl::make_unexpected(DocFailure(error));
    }
    m_undoStack.clear();
    m_redoStack.clear();
    ++m_editRevision;
    m_placementValidationSuspended = previousSuspension;
    return {};
}

// ---------------------------------------------------------------------------
// Reading

std::optional<PactedDocBlock> DocModel::node(const QString &id) const
{
    auto it = m_nodes.constFind(id);
    if (it == m_nodes.constEnd())
        return std::nullopt;
    return *it;
}

const PactedDocBlock *DocModel::nodePointer(const QString &id) const
{
    auto it = m_nodes.constFind(id);
    return it == m_nodes.constEnd() ? nullptr : &*it;
}

std::optional<DocBlockPosition> DocModel::position(const QString &id) const
{
    flushIndexes();
    auto parent = m_parents.constFind(id);
    auto index = m_siblingIndexes.constFind(id);
    if (parent == m_parents.constEnd() || index == m_siblingIndexes.constEnd())
        return std::nullopt;
    return DocBlockPosition{doc::parentIDOfKey(*parent), *index};
}

std::optional<QString> DocModel::parentID(const QString &id) const
{
    auto parent = m_parents.constFind(id);
    if (parent == m_parents.constEnd())
        return std::nullopt;
    return doc::parentIDOfKey(*parent);
}

std::optional<QStringList> DocModel::children(const std::optional<QString> &parentID) const
{
    if (!parentID)
        return m_childIDs.value(doc::kRootKey);
    if (!m_nodes.contains(*parentID))
        return std::nullopt;
    return m_childIDs.value(*parentID);
}

std::optional<PactedDocBlock> DocModel::materializedBlock(const QString &id) const
{
    return materialize(id, false);
}

std::optional<PactedDocBlock> DocModel::materialize(const QString &id, bool forStorage) const
{
    if (!m_nodes.contains(id))
        return std::nullopt;
    // Breadth-first list of the subtree, then built bottom-up: no recursion,
    // whatever the depth.
    struct Item
    {
        QString id;
        int parent;
    };
    std::vector<Item> order{{id, -1}};
    for (size_t i = 0; i < order.size(); ++i) {
        const QStringList kids = m_childIDs.value(order[i].id);
        for (const QString &kid : kids) {
            if (m_nodes.contains(kid))
                order.push_back({kid, int(i)});
        }
    }
    std::vector<std::vector<PactedDocBlock>> built(order.size());
    std::optional<PactedDocBlock> result;
    for (int i = int(order.size()) - 1; i >= 0; --i) {
        const QString &blockID = order[size_t(i)].id;
        PactedDocBlock block = m_nodes.value(blockID);
        if (forStorage && !block.hasAttr(QStringLiteral("import")))
            refreshDerivedText(block);
        auto kids = m_childIDs.constFind(blockID);
        if (m_explicitChildren.contains(blockID) || (kids != m_childIDs.constEnd() && !kids->isEmpty())) {
            std::vector<PactedDocBlock> children = std::move(built[size_t(i)]);
            std::reverse(children.begin(), children.end());
            block.children = std::move(children);
        }
        const int parent = order[size_t(i)].parent;
        if (parent < 0)
            result = std::move(block);
        else
            built[size_t(parent)].push_back(std::move(block));
    }
    return result;
}

PactedDocContent DocModel::document() const
{
    PactedDocContent out = m_documentShell;
    const QStringList top = m_childIDs.value(doc::kRootKey);
    out.doc.blocks.reserve(size_t(top.size()));
    for (const QString &id : top) {
        if (auto block = materialize(id, false))
            out.doc.blocks.push_back(std::move(*block));
    }
    return out;
}

PactedDocContent DocModel::content() const
{
    PactedDocContent out = m_documentShell;
    out.schema = PactedDocContent::schemaTag;
    const QStringList top = m_childIDs.value(doc::kRootKey);
    out.doc.blocks.reserve(size_t(top.size()));
    for (const QString &id : top) {
        if (auto block = materialize(id, true))
            out.doc.blocks.push_back(std::move(*block));
    }
    return out;
}

QString DocModel::makeUniqueIDOrThrow(const QSet<QString> &reserved)
{
    for (int attempt = 0; attempt < doc::kUniqueIDAttempts; ++attempt) {
        const QString candidate = m_idGenerator();
        if (!candidate.isEmpty() && !m_nodes.contains(candidate) && !reserved.contains(candidate))
            return candidate;
    }
    throw DocModelError::invalidStructure(QStringLiteral("id generator could not produce a unique id"));
}

tl::expected<QString, DocModelError> DocModel::makeUniqueID(const QSet<QString> &reserved)
{
    try {
        return makeUniqueIDOrThrow(reserved);
    } catch (const DocModelError &error) {
        return tl::make_unexpected(error);
    }
}

void DocModel::refreshDerivedText(PactedDocBlock &block)
{
    if (block.attrs && block.text) {
        auto hrefs = block.attrs->find(QStringLiteral("authored_link_hrefs"));
        if (hrefs != block.attrs->end() && hrefs->second.isArray()
            && block.attrs->count(QStringLiteral("cells")) == 0) {
            const QStringList old = hrefs->second.stringArray().value_or(QStringList());
            auto merged = mergeAuthoredLinkHrefs(old, {}, *block.text);
            if (merged)
                hrefs->second = *merged;
            else
                block.attrs->erase(hrefs);
            if (block.attrs->empty())
                block.attrs.reset();
        }
    }
    if (block.raw && block.text)
        block.raw = DocTextRuns::text(*block.text);
}

bool DocModel::isTextBearingType(const QString &type)
{
    return !DocBlockCapability::nonTextTypes().contains(type);
}

bool DocModel::isFold(const PactedDocBlock &block)
{
    return block.type == QLatin1String("toggle") || block.hasAttr(QStringLiteral("collapsed"));
}

void DocModel::clearHistory()
{
    m_undoStack.clear();
    m_redoStack.clear();
}

// ---------------------------------------------------------------------------
// Primitive writes

void DocModel::writeNode(const QString &id, PactedDocBlock block)
{
    if (m_writeLog && !m_writeLog->nodes.contains(id))
        m_writeLog->nodes.insert(id, node(id));
    m_nodes.insert(id, std::move(block));
}

void DocModel::eraseNode(const QString &id)
{
    if (m_writeLog && !m_writeLog->nodes.contains(id))
        m_writeLog->nodes.insert(id, node(id));
    m_nodes.remove(id);
}

void DocModel::writeChildList(const QString &key, QStringList ids)
{
    if (m_writeLog && !m_writeLog->childLists.contains(key)) {
        auto it = m_childIDs.constFind(key);
        m_writeLog->childLists.insert(key, it == m_childIDs.constEnd() ? std::nullopt
                                                                       : std::optional<QStringList>(*it));
    }
    m_childIDs.insert(key, std::move(ids));
}

QStringList &DocModel::mutableChildList(const QString &key)
{
    if (m_writeLog && !m_writeLog->childLists.contains(key)) {
        auto it = m_childIDs.constFind(key);
        m_writeLog->childLists.insert(key, it == m_childIDs.constEnd() ? std::nullopt
                                                                       : std::optional<QStringList>(*it));
    }
    return m_childIDs[key];
}

void DocModel::renumberChildren(const QString &key, int from)
{
    auto it = m_pendingRenumber.find(key);
    if (it == m_pendingRenumber.end())
        m_pendingRenumber.insert(key, std::max(0, from));
    else
        *it = std::min(*it, std::max(0, from));
}

void DocModel::flushIndexes() const
{
    if (m_pendingRenumber.isEmpty())
        return;
    const QHash<QString, int> pending = std::move(m_pendingRenumber);
    m_pendingRenumber.clear();
    auto *self = const_cast<DocModel *>(this);
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        auto list = m_childIDs.constFind(it.key());
        if (list == m_childIDs.constEnd())
            continue;
        for (int i = it.value(); i < int(list->size()); ++i)
            self->writeIndex(list->at(i), i);
    }
}

void DocModel::eraseChildList(const QString &key)
{
    if (m_writeLog && !m_writeLog->childLists.contains(key)) {
        auto it = m_childIDs.constFind(key);
        m_writeLog->childLists.insert(key, it == m_childIDs.constEnd() ? std::nullopt
                                                                       : std::optional<QStringList>(*it));
    }
    m_childIDs.remove(key);
}

void DocModel::writeParent(const QString &id, const QString &key)
{
    if (m_writeLog && !m_writeLog->parents.contains(id)) {
        auto it = m_parents.constFind(id);
        m_writeLog->parents.insert(id, it == m_parents.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    m_parents.insert(id, key);
}

void DocModel::eraseParent(const QString &id)
{
    if (m_writeLog && !m_writeLog->parents.contains(id)) {
        auto it = m_parents.constFind(id);
        m_writeLog->parents.insert(id, it == m_parents.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    m_parents.remove(id);
}

void DocModel::writeIndex(const QString &id, int index)
{
    auto it = m_siblingIndexes.find(id);
    if (it != m_siblingIndexes.end()) {
        // An existing entry is recomputed from its restored list on roll-back.
        *it = index;
        return;
    }
    if (m_writeLog && !m_writeLog->indexes.contains(id))
        m_writeLog->indexes.insert(id, std::nullopt);
    m_siblingIndexes.insert(id, index);
}

void DocModel::eraseIndex(const QString &id)
{
    auto it = m_siblingIndexes.find(id);
    if (it == m_siblingIndexes.end())
        return;
    if (m_writeLog && !m_writeLog->indexes.contains(id))
        m_writeLog->indexes.insert(id, *it);
    m_siblingIndexes.erase(it);
}

void DocModel::setExplicit(const QString &id, bool member)
{
    const bool was = m_explicitChildren.contains(id);
    if (was == member)
        return;
    if (m_writeLog && !m_writeLog->explicitMembers.contains(id))
        m_writeLog->explicitMembers.insert(id, was);
    if (member)
        m_explicitChildren.insert(id);
    else
        m_explicitChildren.remove(id);
}

// ---------------------------------------------------------------------------
// Commit pipeline and history

void DocModel::throwIfHeld() const
{
    if (isMutationHeld)
        throw DocMutationHoldError{};
}

void DocModel::pushHistory(const QString &label, std::vector<DocCommand> forward, std::vector<UndoPatch> inverse,
                           std::vector<HistoryEntry> &stack)
{
    stack.push_back(HistoryEntry{label, std::move(forward), std::move(inverse)});
    if (stack.size() > size_t(m_historyLimit))
        stack.erase(stack.begin(), stack.begin() + (stack.size() - size_t(m_historyLimit)));
}

DocTransactionRecord DocModel::recordTransaction(const QString &label, DocTransactionOrigin origin,
                                                 const std::vector<OperationDraft> &operations,
                                                 std::vector<DocCommand> commands)
{
    DocTransactionRecord record;
    record.id = QStringLiteral("txn_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    record.label = label;
    record.origin = origin;
    record.operations.reserve(operations.size());
    for (size_t i = 0; i < operations.size(); ++i) {
        record.operations.push_back(DocOperation{record.id, int(i), operations[i].blockID, operations[i].kind,
                                                 operations[i].details});
    }
    ++m_editRevision;
    m_journal.push_back(record);
    if (m_journal.size() > size_t(m_journalLimit))
        m_journal.erase(m_journal.begin(), m_journal.begin() + (m_journal.size() - size_t(m_journalLimit)));
    if (onTransaction)
        onTransaction(record);
    if (onCommandsCommitted)
        onCommandsCommitted(DocCommittedTransaction{origin, std::move(commands), record});
    return record;
}

namespace {
// Runs executions and keeps the three running lists of a transaction.
struct RunningLists
{
    std::vector<DocCommand> commands;
    std::vector<std::vector<UndoPatch>> patchGroups;
    std::vector<DocModel::OperationDraft> operations;

    // The last command's patches come first.
    std::vector<UndoPatch> inverse() const
    {
        std::vector<UndoPatch> out;
        for (auto it = patchGroups.rbegin(); it != patchGroups.rend(); ++it)
            out.insert(out.end(), it->begin(), it->end());
        return out;
    }
};

const QStringList &splitClearedKeys()
{
    static const QStringList keys{QStringLiteral("checked"), QStringLiteral("collapsed"), QStringLiteral("taskID"),
                                  QStringLiteral("task_id"), QStringLiteral("taskLinkSuppressed")};
    return keys;
}
} // namespace

tl::expected<DocTransactionRecord, DocFailure> DocModel::applyTransaction(const QString &label,
                                                                          const std::vector<DocCommand> &commands)
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    if (commands.empty())
        return tl::make_unexpected(
            DocFailure(DocModelError::invalidStructure(QStringLiteral("a transaction needs at least one command"))));
    try {
        if (isCollaborative) {
            for (const auto &command : commands)
                checkCollab(command);
        }
        QSet<QString> turnIntoIDs;
        for (const auto &command : commands) {
            if (const auto *turn = std::get_if<DocCommands::TurnInto>(&command))
                turnIntoIDs.insert(turn->id);
        }
        const QSet<QString> explicitEdits = explicitTodoLinkEdits(commands);
        std::vector<DocCommand> rewritten;
        rewritten.reserve(commands.size());
        for (const auto &command : commands)
            rewritten.push_back(markExplicitTodoLinkEdit(command, explicitEdits, turnIntoIDs));

        RunningLists lists;
        WriteScope scope(*this);
        auto run = [&](const DocCommand &command) {
            ExecutionResult result = execute(command);
            lists.commands.push_back(result.normalized);
            lists.patchGroups.push_back(std::move(result.inverses));
            lists.operations.insert(lists.operations.end(), result.operations.begin(), result.operations.end());
            return result.normalized;
        };
        for (const auto &command : rewritten) {
            const DocCommand normalized = run(command);
            const auto *split = std::get_if<DocCommands::SplitBlock>(&normalized);
            if (!split || !split->newBlockID)
                continue;
            const PactedDocBlock *created = nodePointer(*split->newBlockID);
            DocCommands::AttrPatch clear;
            for (const QString &key : splitClearedKeys()) {
                if (created && created->hasAttr(key))
                    clear.emplace(key, std::nullopt);
            }
            if (!clear.empty())
                run(DocCommands::SetAttrs{*split->newBlockID, clear});
        }
        scope.commit();

        pushHistory(label, lists.commands, lists.inverse(), m_undoStack);
        m_redoStack.clear();
        recordTodoLinkChanges(lists.commands, lists.operations);
        return recordTransaction(label, DocTransactionOrigin::user, lists.operations, lists.commands);
    } catch (const DocModelError &error) {
        return tl::make_unexpected(DocFailure(error));
    }
}

tl::expected<DocTransactionRecord, DocFailure> DocModel::apply(const DocCommand &command, const QString &label)
{
    return applyTransaction(label, {command});
}

tl::expected<std::optional<DocTransactionRecord>, DocFailure> DocModel::undo()
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    if (m_undoStack.empty())
        return std::optional<DocTransactionRecord>();
    HistoryEntry entry = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    std::vector<OperationDraft> operations;
    {
        WriteScope scope(*this);
        try {
            operations = applyUndoPatches(entry.inverse);
        } catch (const DocModelError &error) {
            // Every patch that applied before the failing one is taken back
            // by the scope; the entry goes back on top.
            m_undoStack.push_back(std::move(entry));
            return tl::make_unexpected(DocFailure(error));
        }
        scope.commit();
    }
    const QString label = entry.label;
    const std::vector<DocCommand> forward = entry.forward;
    pushHistory(entry.label, std::move(entry.forward), std::move(entry.inverse), m_redoStack);
    recordTodoLinkChanges(forward, operations);
    restoreStoreOwnedTodoLinks();
    return std::optional<DocTransactionRecord>(recordTransaction(label, DocTransactionOrigin::undo, operations, {}));
}

tl::expected<std::optional<DocTransactionRecord>, DocFailure> DocModel::redo()
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    if (m_redoStack.empty())
        return std::optional<DocTransactionRecord>();
    HistoryEntry entry = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    RunningLists lists;
    {
        WriteScope scope(*this);
        try {
            for (const auto &command : entry.forward) {
                ExecutionResult result = execute(command);
                lists.commands.push_back(result.normalized);
                lists.patchGroups.push_back(std::move(result.inverses));
                lists.operations.insert(lists.operations.end(), result.operations.begin(), result.operations.end());
            }
        } catch (const DocModelError &error) {
            m_redoStack.push_back(std::move(entry));
            return tl::make_unexpected(DocFailure(error));
        }
        scope.commit();
    }
    pushHistory(entry.label, lists.commands, lists.inverse(), m_undoStack);
    recordTodoLinkChanges(lists.commands, lists.operations);
    restoreStoreOwnedTodoLinks();
    return std::optional<DocTransactionRecord>(
        recordTransaction(entry.label, DocTransactionOrigin::redo, lists.operations, lists.commands));
}

bool DocModel::mergeLastUndoEntries()
{
    if (m_undoStack.size() < 2)
        return false;
    HistoryEntry newer = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    HistoryEntry older = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    std::vector<DocCommand> forward = std::move(older.forward);
    forward.insert(forward.end(), newer.forward.begin(), newer.forward.end());
    std::vector<UndoPatch> inverse = std::move(newer.inverse);
    inverse.insert(inverse.end(), older.inverse.begin(), older.inverse.end());
    pushHistory(newer.label, std::move(forward), std::move(inverse), m_undoStack);
    return true;
}

std::optional<HistoryEntry> DocModel::popLastHistoryEntry()
{
    if (m_undoStack.empty())
        return std::nullopt;
    HistoryEntry entry = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    return entry;
}

tl::expected<DocTransactionRecord, DocFailure> DocModel::recordUnchangedRecoveryChoice(const PactedDocBlocks &expected)
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    if (content().doc.blocks != expected)
        return tl::make_unexpected(DocFailure(DocModelError::invalidStructure(
            QStringLiteral("an unchanged recovery choice requires the current note"))));
    const QString label = QStringLiteral("Resolve recovered writing");
    pushHistory(label, {}, {}, m_undoStack);
    m_redoStack.clear();
    return recordTransaction(label, DocTransactionOrigin::user, {}, {});
}

} // namespace pacted
