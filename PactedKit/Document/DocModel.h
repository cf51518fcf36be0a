#pragma once

#include "PactedKit/Records/DocModelTypes.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

// The text-input layer's offer to restore a replaced shorthand; the model only
// holds it for that layer.
struct DocShorthandRestoreOffer
{
    QString blockID;
    QString text;
    JSONObject details;
    friend bool operator==(const DocShorthandRestoreOffer &, const DocShorthandRestoreOffer &) = default;
};

// The in-memory form of one open block document: flat maps keyed by block id,
// changed only by commands run in all-or-nothing transactions, with undo and
// redo, a journal of transaction records and an edit revision. Used from one
// thread at a time; callbacks run inside the mutating call.
class DocModel
{
public:
    using IDGenerator = std::function<QString()>;

    struct EditVersion
    {
        QUuid instanceID;
        quint64 revision = 0;
        friend bool operator==(const EditVersion &, const EditVersion &) = default;
    };

    struct TodayEmbedSplice
    {
        struct Insertion
        {
            int index = 0;
            QString id;
            friend bool operator==(const Insertion &, const Insertion &) = default;
        };
        std::vector<Insertion> inserted;
        friend bool operator==(const TodayEmbedSplice &, const TodayEmbedSplice &) = default;
    };

    struct StoreOwnedTodoLinkContext
    {
        struct LinkState
        {
            quint64 revision = 0;
            std::optional<QUuid> taskID;
            friend bool operator==(const LinkState &, const LinkState &) = default;
        };
        QUuid modelID;
        quint64 generation = 0;
        QHash<QString, LinkState> blocks;
        friend bool operator==(const StoreOwnedTodoLinkContext &, const StoreOwnedTodoLinkContext &) = default;
    };

    // Builds a model from stored content; fails with the structure error of the
    // first block that breaks the placement rules. Limits below 1 become 1.
    static tl::expected<std::unique_ptr<DocModel>, DocModelError>
    make(const PactedDocContent &content, IDGenerator idGenerator = newBlockID, int historyLimit = 100,
         int journalLimit = 100);
    ~DocModel();
    DocModel(const DocModel &) = delete;
    DocModel &operator=(const DocModel &) = delete;

    // ---- Reading
    std::optional<PactedDocBlock> node(const QString &id) const;
    const PactedDocBlock *nodePointer(const QString &id) const;
    std::optional<DocBlockPosition> position(const QString &id) const;
    // No parent: the top-level ids. An id the model does not hold: absent.
    std::optional<QStringList> children(const std::optional<QString> &parentID) const;
    std::optional<PactedDocBlock> materializedBlock(const QString &id) const;
    std::optional<PactedDocBlock> block(const QString &id) const { return materializedBlock(id); }
    // The parent of a block: absent at the top level and for unknown ids.
    std::optional<QString> parentID(const QString &id) const;
    bool contains(const QString &id) const { return m_nodes.contains(id); }
    int blockCount() const { return int(m_nodes.size()); }
    QStringList allBlockIDs() const { return m_nodes.keys(); }
    // The shell with the nested blocks; the schema stays as loaded.
    PactedDocContent document() const;
    // The content to store: schema "pacted.doc/1", derived text refreshed.
    PactedDocContent content() const;
    EditVersion editVersion() const { return {m_editInstanceID, m_editRevision}; }
    quint64 editRevision() const { return m_editRevision; }

    tl::expected<QString, DocModelError> makeUniqueID(const QSet<QString> &reserved = {});

    static void refreshDerivedText(PactedDocBlock &block);
    static bool isTextBearing(const PactedDocBlock &block) { return isTextBearingType(block.type); }
    static bool isTextBearingType(const QString &type);
    // A fold is a "toggle" or a block whose attributes hold "collapsed".
    static bool isFold(const PactedDocBlock &block);

    // ---- History and callbacks
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    void clearHistory();
    const std::vector<HistoryEntry> &undoStack() const { return m_undoStack; }
    const std::vector<HistoryEntry> &redoStack() const { return m_redoStack; }
    const std::vector<DocTransactionRecord> &journal() const { return m_journal; }
    int historyLimit() const { return m_historyLimit; }
    int journalLimit() const { return m_journalLimit; }

    std::function<void(const DocTransactionRecord &)> onTransaction;
    std::function<void(const DocCommittedTransaction &)> onCommandsCommitted;

    bool isMutationHeld = false;
    bool isCollaborative = false;
    std::optional<DocShorthandRestoreOffer> shorthandRestoreOffer;

    // ---- Changing
    // Replaces the whole content in one step; empties both history stacks.
    tl::expected<void, DocFailure> transaction(const PactedDocContent &content,
                                               bool suspendingPlacementValidation = false);
    tl::expected<DocTransactionRecord, DocFailure> applyTransaction(const QString &label,
                                                                    const std::vector<DocCommand> &commands);
    tl::expected<DocTransactionRecord, DocFailure> apply(const DocCommand &command, const QString &label);
    tl::expected<std::optional<DocTransactionRecord>, DocFailure> undo();
    tl::expected<std::optional<DocTransactionRecord>, DocFailure> redo();
    bool mergeLastUndoEntries();
    std::optional<HistoryEntry> popLastHistoryEntry();
    // Records a recovery choice that left the document as it is.
    tl::expected<DocTransactionRecord, DocFailure> recordUnchangedRecoveryChoice(const PactedDocBlocks &expected);

    // ---- Changes of other editors
    tl::expected<void, DocFailure> applyRemoteChanges(const std::vector<DocRemoteChange> &changes,
                                                      bool suspendingPlacementValidation = false);
    tl::expected<void, DocModelError> checkCollabRules(const DocCommand &command) const;
    QSet<QString> structureScopes(const DocCommand &command) const;
    std::optional<QString> parentScopeKey(const QString &id) const;
    static QStringList undoPatchKeys(const UndoPatch &patch);
    void dropConflictingHistory(const QSet<QString> &touched);

    // New top-level Today embeds of fresh content, inserted in place without
    // history; absent when the content differs in any other way.
    std::optional<TodayEmbedSplice> spliceTodayEmbeds(const PactedDocContent &content);

    // ---- Store-owned todo links
    quint64 storeOwnedTodoLinkGeneration() const { return m_storeOwnedTodoLinkGeneration; }
    void setStoreOwnedTodoLinkGeneration(quint64 generation);
    StoreOwnedTodoLinkContext storeOwnedTodoLinkContext() const;
    QStringList applyStoreOwnedTodoLinks(const QHash<QString, QUuid> &linked, const QSet<QString> &unlinked,
                                         std::optional<quint64> generation = std::nullopt,
                                         const std::optional<StoreOwnedTodoLinkContext> &context = std::nullopt);
    // Reconciles the given links against the model: refused (empty) unless
    // forced or the revision equals the link generation, and unless a given
    // context belongs to this model; then the links minus the excluded ids are
    // applied as store links and the changed block ids returned.
    QStringList reconcileTodoLinkRequests(const QHash<QString, QUuid> &links, const QSet<QString> &excluding,
                                          quint64 revision, bool force,
                                          const std::optional<StoreOwnedTodoLinkContext> &context = std::nullopt);
    static QSet<QString> explicitTodoLinkEdits(const std::vector<DocCommand> &commands);
    const QHash<QString, QUuid> &storeOwnedTodoTaskIDs() const { return m_storeOwnedTodoTaskIDs; }
    QUuid todoLinkModelID() const { return m_todoLinkModelID; }
    static PactedDocBlock settingTodoLink(const PactedDocBlock &block, const std::optional<QUuid> &taskID);
    static PactedDocBlock reconcilingTodoLink(const PactedDocBlock &block, const std::optional<QUuid> &newTaskID,
                                              const std::optional<QUuid> &expected);

    // ---- Structure checks (also used by editing layers)
    tl::expected<void, DocModelError> validatePlacement(const PactedDocBlock &block,
                                                        const std::optional<QString> &parentID,
                                                        bool insideFold) const;
    bool isInsideFold(const std::optional<QString> &parentID) const;
    bool isDescendant(const QString &candidate, const QString &ancestor) const;
    static QStringList subtreeIDs(const PactedDocBlock &block);
    bool placementValidationSuspended() const { return m_placementValidationSuspended; }

    struct OperationDraft
    {
        QString blockID;
        DocOperationKind kind = DocOperationKind::restore;
        JSONObject details;
    };

private:
    DocModel(IDGenerator idGenerator, int historyLimit, int journalLimit);

    struct ExecutionResult
    {
        DocCommand normalized;
        std::vector<UndoPatch> inverses;
        std::vector<OperationDraft> operations;
    };
    struct WriteLog;
    class WriteScope;
    friend class WriteScope;

    // Loading and rebuilding
    void loadTopLevel(const PactedDocBlocks &blocks);
    QString resolveLoadedID(const QString &id);
    std::optional<PactedDocBlock> materialize(const QString &id, bool forStorage) const;
    void rebuildStoreOwnedTodoTaskIDs();

    // Primitive writes; each is recorded in the active write log so that a
    // failed entry point can put every touched entry back exactly.
    void writeNode(const QString &id, PactedDocBlock block);
    void eraseNode(const QString &id);
    void writeChildList(const QString &key, QStringList ids);
    void eraseChildList(const QString &key);
    void writeParent(const QString &id, const QString &key);
    void eraseParent(const QString &id);
    void writeIndex(const QString &id, int index);
    void eraseIndex(const QString &id);
    void setExplicit(const QString &id, bool member);

    // Structure rules
    QString parentKey(const std::optional<QString> &parentID) const;
    void checkPlacement(const PactedDocBlock &block, const std::optional<QString> &parentID, bool insideFold) const;
    static void collectSubtreeIDs(const PactedDocBlock &block, QSet<QString> &ids);
    void registerSubtree(const PactedDocBlock &block, const QString &key);
    void unregisterSubtree(const QString &id);
    // Sibling indexes of a list are renumbered lazily: the range is noted and
    // written before the next read, so a run of insertions renumbers once.
    void renumberChildren(const QString &key, int from = 0);
    void flushIndexes() const;
    // The child list of a key, logged, for changing in place.
    QStringList &mutableChildList(const QString &key);
    std::pair<PactedDocBlock, DocBlockPosition> detachSubtree(const QString &id);
    DocBlockPosition relocateBlock(const QString &id, const std::optional<QString> &parentID, int index);
    void validateReplacement(const QString &id, const PactedDocBlock &block) const;
    PactedDocBlock remapForDuplicate(const PactedDocBlock &block, std::map<QString, QString> &mapping);
    void requireDirectChild(const QString &childID, const QString &parentID, const QString &parentType,
                            const QString &childType) const;
    void setRowCells(const QString &rowID, JSONArray cells);
    void setTableWidth(const QString &tableID, double width);
    void attachSubtree(const PactedDocBlock &block, const std::optional<QString> &parentID, int index);
    // The level of a parent: 0 for the top of the document.
    int levelOf(const std::optional<QString> &parentID) const;
    void checkNestingLimit(const PactedDocBlock &block, const std::optional<QString> &parentID) const;
    const PactedDocBlock &requireNode(const QString &id) const;
    QString makeUniqueIDOrThrow(const QSet<QString> &reserved);

    // Executor
    ExecutionResult execute(const DocCommand &command);
    std::vector<OperationDraft> applyUndoPatches(const std::vector<UndoPatch> &patches);
    UndoPatch restorePatch(const QString &id) const;

    // Pipeline
    void pushHistory(const QString &label, std::vector<DocCommand> forward, std::vector<UndoPatch> inverse,
                     std::vector<HistoryEntry> &stack);
    DocTransactionRecord recordTransaction(const QString &label, DocTransactionOrigin origin,
                                           const std::vector<OperationDraft> &operations,
                                           std::vector<DocCommand> commands);
    void checkCollab(const DocCommand &command) const;
    void throwIfHeld() const;

    // Todo links
    DocCommand markExplicitTodoLinkEdit(const DocCommand &command, const QSet<QString> &explicitEdits,
                                        const QSet<QString> &turnIntoIDs) const;
    void recordTodoLinkChanges(const std::vector<DocCommand> &commands, const std::vector<OperationDraft> &operations);
    void restoreStoreOwnedTodoLinks();
    bool isTodoLinkUnchanged(const PactedDocBlock &block, const std::optional<StoreOwnedTodoLinkContext> &context) const;
    static void patchTodoLinkHistory(std::vector<HistoryEntry> &stack, const QString &blockID,
                                     const std::optional<QUuid> &oldID, const std::optional<QUuid> &newID);
    void writeStoreLink(const QString &id, const std::optional<QUuid> &taskID, const std::optional<QUuid> &oldID);

    std::vector<DocTransactionRecord> m_journal;
    PactedDocContent m_documentShell;
    // Stored blocks without children; the tree lives in the next four maps.
    QHash<QString, PactedDocBlock> m_nodes;
    // Ordered child ids per parent key; the empty key is the top level.
    QHash<QString, QStringList> m_childIDs;
    // The parent key of every block (empty at the top level).
    QHash<QString, QString> m_parents;
    mutable QHash<QString, int> m_siblingIndexes;
    mutable QHash<QString, int> m_pendingRenumber;
    QSet<QString> m_explicitChildren;
    IDGenerator m_idGenerator;
    int m_historyLimit = 100;
    int m_journalLimit = 100;
    std::vector<HistoryEntry> m_undoStack;
    std::vector<HistoryEntry> m_redoStack;
    quint64 m_storeOwnedTodoLinkGeneration = 0;
    QUuid m_editInstanceID;
    quint64 m_editRevision = 0;
    QHash<QString, QUuid> m_storeOwnedTodoTaskIDs;
    QUuid m_todoLinkModelID;
    QHash<QString, quint64> m_todoLinkRevisions;
    QSet<QString> m_explicitlyEditedTodoLinks;
    bool m_placementValidationSuspended = false;
    std::unique_ptr<WriteLog> m_writeLog;
};

inline size_t qHash(const DocModel::EditVersion &v, size_t seed = 0) noexcept
{
    return qHashMulti(seed, v.instanceID, v.revision);
}

} // namespace pacted
