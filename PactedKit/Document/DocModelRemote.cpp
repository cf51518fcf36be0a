// Changes that do not come from the local editor: other editors' changes, the
// collaboration rules, the Today embed splice and the store-owned todo links.

#include "PactedKit/Document/DocModel.h"

#include "PactedKit/Document/DocModelPrivate.h"

namespace pacted {

namespace {

const QString kParentPrefix = QStringLiteral("parent:");

QString scopeOfParent(const std::optional<QString> &parentID)
{
    return kParentPrefix + parentID.value_or(QString());
}

} // namespace

bool isTodayEmbedBlock(const PactedDocBlock &block)
{
    static const QSet<QString> kinds{QStringLiteral("today_top3"), QStringLiteral("today_quick_wins"),
                                     QStringLiteral("today_habits")};
    if (block.blockType() != PactedDocBlockType::embed)
        return false;
    const auto kind = block.attr(QStringLiteral("kind")).asString();
    return kind && kinds.contains(*kind);
}

namespace {
bool isTodayEmbed(const PactedDocBlock &block)
{
    return isTodayEmbedBlock(block);
}
} // namespace

// True when the lists differ only by Today embeds: equal without them, and
// every embed of the first list present and equal in the second.
bool differsOnlyInTodayEmbeds(const PactedDocBlocks &first, const PactedDocBlocks &second)
{
    if (first == second)
        return false;
    PactedDocBlocks a, b;
    QHash<QString, const PactedDocBlock *> secondEmbeds;
    for (const auto &block : first) {
        if (!isTodayEmbed(block))
            a.push_back(block);
    }
    for (const auto &block : second) {
        if (isTodayEmbed(block))
            secondEmbeds.insert(block.id, &block);
        else
            b.push_back(block);
    }
    if (a != b)
        return false;
    for (const auto &block : first) {
        if (!isTodayEmbed(block))
            continue;
        auto match = secondEmbeds.constFind(block.id);
        if (match == secondEmbeds.constEnd() || **match != block)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Collaboration rules

void DocModel::checkCollab(const DocCommand &command) const
{
    using namespace DocCommands;
    const auto &tables = DocCollabRules::readOnlyBlockTypes();
    auto isTable = [&](const QString &id) {
        const PactedDocBlock *b = nodePointer(id);
        return b && tables.contains(b->type);
    };
    auto refuse = [](const QString &code) { throw DocModelError::invalidStructure(code); };
    const QString &readOnly = DocCollabRules::tableReadOnlyCode;

    if (const auto *c = std::get_if<InsertBlock>(&command)) {
        if (holdsTable(c->block))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<DuplicateBlock>(&command)) {
        if (auto b = materializedBlock(c->id); b && holdsTable(*b))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<TurnInto>(&command)) {
        if (isTable(c->id) || tables.contains(c->type))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<SplitBlock>(&command)) {
        if (isTable(c->id))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<ApplyMark>(&command)) {
        if (isTable(c->id))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<SpliceText>(&command)) {
        if (isTable(c->id))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<MergeBlocks>(&command)) {
        if (isTable(c->firstID) || isTable(c->secondID))
            refuse(readOnly);
    } else if (const auto *c = std::get_if<SetAttrs>(&command)) {
        if (isTable(c->id))
            refuse(readOnly);
        for (const auto &[key, value] : c->patch) {
            if (DocCollabRules::replacementRefusedKeys().contains(key))
                refuse(DocCollabRules::replacementRefusedCode);
        }
    } else if (std::holds_alternative<InsertTableRow>(command) || std::holds_alternative<DeleteTableRow>(command)
               || std::holds_alternative<MoveTableRow>(command) || std::holds_alternative<UpdateTableCell>(command)
               || std::holds_alternative<InsertTableColumn>(command)
               || std::holds_alternative<DeleteTableColumn>(command)
               || std::holds_alternative<MoveTableColumn>(command)) {
        refuse(readOnly);
    }
}

tl::expected<void, DocModelError> DocModel::checkCollabRules(const DocCommand &command) const
{
    try {
        checkCollab(command);
    } catch (const DocModelError &error) {
        return tl::make_unexpected(error);
    }
    return {};
}

std::optional<QString> DocModel::parentScopeKey(const QString &id) const
{
    auto parent = m_parents.constFind(id);
    if (parent == m_parents.constEnd())
        return std::nullopt;
    return kParentPrefix + *parent;
}

QSet<QString> DocModel::structureScopes(const DocCommand &command) const
{
    using namespace DocCommands;
    QSet<QString> scopes;
    auto addParentOf = [&](const QString &id) {
        if (auto key = parentScopeKey(id))
            scopes.insert(*key);
    };
    if (const auto *c = std::get_if<InsertBlock>(&command)) {
        scopes.insert(scopeOfParent(c->at.parentID));
    } else if (const auto *c = std::get_if<DuplicateBlock>(&command)) {
        scopes.insert(scopeOfParent(c->at.parentID));
    } else if (const auto *c = std::get_if<DeleteBlock>(&command)) {
        addParentOf(c->id);
    } else if (const auto *c = std::get_if<SplitBlock>(&command)) {
        addParentOf(c->id);
    } else if (const auto *c = std::get_if<MoveBlock>(&command)) {
        addParentOf(c->id);
        scopes.insert(scopeOfParent(c->to.parentID));
    } else if (const auto *c = std::get_if<MergeBlocks>(&command)) {
        addParentOf(c->secondID);
    } else if (const auto *c = std::get_if<InsertTableRow>(&command)) {
        scopes.insert(kParentPrefix + c->tableID);
    } else if (const auto *c = std::get_if<DeleteTableRow>(&command)) {
        scopes.insert(kParentPrefix + c->tableID);
    } else if (const auto *c = std::get_if<MoveTableRow>(&command)) {
        scopes.insert(kParentPrefix + c->tableID);
    }
    return scopes;
}

QStringList DocModel::undoPatchKeys(const UndoPatch &patch)
{
    if (const auto *p = std::get_if<UndoPatches::RestoreNode>(&patch))
        return {p->id};
    if (const auto *p = std::get_if<UndoPatches::DeleteSubtree>(&patch))
        return {p->id};
    if (const auto *p = std::get_if<UndoPatches::InsertSubtree>(&patch)) {
        QStringList keys = subtreeIDs(p->block);
        keys.append(scopeOfParent(p->position.parentID));
        return keys;
    }
    const auto &move = std::get<UndoPatches::Move>(patch);
    return {move.id, scopeOfParent(move.position.parentID)};
}

void DocModel::dropConflictingHistory(const QSet<QString> &touched)
{
    auto patchesMeet = [&](const HistoryEntry &entry) {
        for (const auto &patch : entry.inverse) {
            for (const QString &key : undoPatchKeys(patch)) {
                if (touched.contains(key))
                    return true;
            }
        }
        return false;
    };
    for (size_t i = m_undoStack.size(); i-- > 0;) {
        if (patchesMeet(m_undoStack[i])) {
            m_undoStack.erase(m_undoStack.begin(), m_undoStack.begin() + qsizetype(i) + 1);
            break;
        }
    }
    for (size_t i = m_redoStack.size(); i-- > 0;) {
        bool conflicts = patchesMeet(m_redoStack[i]);
        for (const auto &command : m_redoStack[i].forward) {
            if (conflicts)
                break;
            conflicts = structureScopes(command).intersects(touched);
        }
        if (conflicts) {
            m_redoStack.erase(m_redoStack.begin(), m_redoStack.begin() + qsizetype(i) + 1);
            break;
        }
    }
}

tl::expected<void, DocFailure> DocModel::applyRemoteChanges(const std::vector<DocRemoteChange> &changes,
                                                            bool suspendingPlacementValidation)
{
    if (isMutationHeld)
        return tl::make_unexpected(DocFailure(DocMutationHoldError{}));
    if (changes.empty())
        return {};
    const bool previousSuspension = m_placementValidationSuspended;
    m_placementValidationSuspended = suspendingPlacementValidation;
    QSet<QString> touched;
    {
        WriteScope scope(*this);
        try {
            for (const auto &change : changes) {
                if (const auto *replace = std::get_if<DocRemoteChanges::ReplaceOwnFields>(&change)) {
                    requireNode(replace->block.id);
                    writeNode(replace->block.id, doc::shallowCopy(replace->block));
                    touched.insert(replace->block.id);
                    continue;
                }
                const DocCommand &command = std::get<DocRemoteChanges::Command>(change).command;
                touched.unite(structureScopes(command));
                ExecutionResult result = execute(command);
                for (const auto &operation : result.operations)
                    touched.insert(operation.blockID);
                touched.unite(structureScopes(command));
            }
        } catch (const DocModelError &error) {
            // The scope puts back every entry the earlier changes touched.
            m_placementValidationSuspended = previousSuspension;
            return tl::make_unexpected(DocFailure(error));
        }
        scope.commit();
    }
    dropConflictingHistory(touched);
    ++m_editRevision;
    m_placementValidationSuspended = previousSuspension;
    return {};
}

// ---------------------------------------------------------------------------
// Today embed splice

std::optional<DocModel::TodayEmbedSplice> DocModel::spliceTodayEmbeds(const PactedDocContent &content)
{
    if (isMutationHeld)
        return std::nullopt;
    const PactedDocBlocks current = document().doc.blocks;
    const PactedDocBlocks &incoming = content.doc.blocks;
    if (!differsOnlyInTodayEmbeds(current, incoming))
        return std::nullopt;
    const QStringList topIDs = m_childIDs.value(doc::kRootKey);
    const QSet<QString> top(topIDs.begin(), topIDs.end());
    std::vector<std::pair<int, const PactedDocBlock *>> collected;
    QSet<QString> incomingIDs;
    for (int i = 0; i < int(incoming.size()); ++i) {
        incomingIDs.insert(incoming[size_t(i)].id);
        if (isTodayEmbed(incoming[size_t(i)]) && !top.contains(incoming[size_t(i)].id))
            collected.push_back({i, &incoming[size_t(i)]});
    }
    for (const QString &id : topIDs) {
        if (!incomingIDs.contains(id))
            return std::nullopt;
    }
    if (collected.empty() || incoming.size() != collected.size() + current.size())
        return std::nullopt;
    PactedDocBlocks trial = current;
    for (const auto &[index, block] : collected) {
        if (index > int(trial.size()))
            return std::nullopt;
        trial.insert(trial.begin() + index, *block);
    }
    if (trial != incoming)
        return std::nullopt;
    TodayEmbedSplice splice;
    {
        // All or nothing: a failed insertion takes the earlier ones back.
        WriteScope scope(*this);
        try {
            for (const auto &[index, block] : collected) {
                attachSubtree(*block, std::nullopt, index);
                splice.inserted.push_back({index, block->id});
            }
        } catch (const DocModelError &) {
            return std::nullopt;
        }
        scope.commit();
    }
    ++m_editRevision;
    return splice;
}

} // namespace pacted
