#pragma once

#include "PactedKit/Records/DocTextRuns.h"
#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace pacted {

// A place in a sibling list: no parent means the top level of the document.
struct DocBlockPosition
{
    std::optional<QString> parentID;
    int index = 0;

    friend bool operator==(const DocBlockPosition &, const DocBlockPosition &) = default;
};

// A half-open range of UTF-16 code units in a block's text.
struct DocTextRange
{
    qint64 location = 0;
    qint64 length = 0;

    friend bool operator==(const DocTextRange &, const DocTextRange &) = default;
};

inline size_t qHash(const DocBlockPosition &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.parentID.has_value(), p.parentID.value_or(QString()), p.index);
}

inline size_t qHash(const DocTextRange &r, size_t seed = 0) noexcept
{
    return qHashMulti(seed, r.location, r.length);
}

enum class DocTransactionOrigin { user, undo, redo };

namespace DocTransactionOrigins {
QString rawValue(DocTransactionOrigin origin);
std::optional<DocTransactionOrigin> fromRaw(const QString &raw);
} // namespace DocTransactionOrigins

// The seventeen commands that change a document.
namespace DocCommands {

struct InsertBlock
{
    PactedDocBlock block;
    DocBlockPosition at;
    friend bool operator==(const InsertBlock &, const InsertBlock &) = default;
};
struct DeleteBlock
{
    QString id;
    friend bool operator==(const DeleteBlock &, const DeleteBlock &) = default;
};
struct MoveBlock
{
    QString id;
    DocBlockPosition to;
    friend bool operator==(const MoveBlock &, const MoveBlock &) = default;
};
struct DuplicateBlock
{
    QString id;
    DocBlockPosition at;
    std::optional<std::map<QString, QString>> remappedIDs;
    friend bool operator==(const DuplicateBlock &, const DuplicateBlock &) = default;
};
struct TurnInto
{
    QString id;
    QString type;
    friend bool operator==(const TurnInto &, const TurnInto &) = default;
};
struct SplitBlock
{
    QString id;
    qint64 atUTF16Offset = 0;
    std::optional<QString> newBlockID;
    friend bool operator==(const SplitBlock &, const SplitBlock &) = default;
};
struct MergeBlocks
{
    QString firstID;
    QString secondID;
    friend bool operator==(const MergeBlocks &, const MergeBlocks &) = default;
};
struct ApplyMark
{
    QString id;
    DocTextRange range;
    QString mark;
    DocMarkMode mode = DocMarkMode::add;
    friend bool operator==(const ApplyMark &, const ApplyMark &) = default;
};
// An absent value removes the key.
using AttrPatch = std::map<QString, std::optional<JSONValue>>;
struct SetAttrs
{
    QString id;
    AttrPatch patch;
    friend bool operator==(const SetAttrs &, const SetAttrs &) = default;
};
struct SpliceText
{
    QString id;
    DocTextRange range;
    PactedDocTextRuns replacement;
    friend bool operator==(const SpliceText &, const SpliceText &) = default;
};
struct InsertTableRow
{
    QString tableID;
    PactedDocBlock row;
    int index = 0;
    friend bool operator==(const InsertTableRow &, const InsertTableRow &) = default;
};
struct DeleteTableRow
{
    QString tableID;
    QString rowID;
    friend bool operator==(const DeleteTableRow &, const DeleteTableRow &) = default;
};
struct MoveTableRow
{
    QString tableID;
    QString rowID;
    int toIndex = 0;
    friend bool operator==(const MoveTableRow &, const MoveTableRow &) = default;
};
struct UpdateTableCell
{
    QString rowID;
    int column = 0;
    PactedDocTextRuns runs;
    friend bool operator==(const UpdateTableCell &, const UpdateTableCell &) = default;
};
struct InsertTableColumn
{
    QString tableID;
    int index = 0;
    std::vector<PactedDocTextRuns> cells;
    friend bool operator==(const InsertTableColumn &, const InsertTableColumn &) = default;
};
struct DeleteTableColumn
{
    QString tableID;
    int index = 0;
    friend bool operator==(const DeleteTableColumn &, const DeleteTableColumn &) = default;
};
struct MoveTableColumn
{
    QString tableID;
    int fromIndex = 0;
    int toIndex = 0;
    friend bool operator==(const MoveTableColumn &, const MoveTableColumn &) = default;
};

} // namespace DocCommands

// Same case and equal payloads; different cases are never equal.
using DocCommand = std::variant<DocCommands::InsertBlock, DocCommands::DeleteBlock,
                                DocCommands::MoveBlock, DocCommands::DuplicateBlock,
                                DocCommands::TurnInto, DocCommands::SplitBlock,
                                DocCommands::MergeBlocks, DocCommands::ApplyMark,
                                DocCommands::SetAttrs, DocCommands::SpliceText,
                                DocCommands::InsertTableRow, DocCommands::DeleteTableRow,
                                DocCommands::MoveTableRow, DocCommands::UpdateTableCell,
                                DocCommands::InsertTableColumn, DocCommands::DeleteTableColumn,
                                DocCommands::MoveTableColumn>;

// One kind per command, in the same order, plus the operations of undoing.
enum class DocOperationKind {
    insertBlock,
    deleteBlock,
    moveBlock,
    duplicateBlock,
    turnInto,
    splitBlock,
    mergeBlocks,
    applyMark,
    setAttrs,
    spliceText,
    insertTableRow,
    deleteTableRow,
    moveTableRow,
    updateTableCell,
    insertTableColumn,
    deleteTableColumn,
    moveTableColumn,
    restore,
};

namespace DocOperationKinds {
QString rawValue(DocOperationKind kind);
std::optional<DocOperationKind> fromRaw(const QString &raw);
// The operation kind of a command.
DocOperationKind of(const DocCommand &command);
} // namespace DocOperationKinds

// One change that a committed transaction made.
struct DocOperation
{
    QString transactionID;
    int ordinal = 0;
    QString blockID;
    DocOperationKind kind = DocOperationKind::restore;
    JSONObject details;

    friend bool operator==(const DocOperation &, const DocOperation &) = default;
};

// What one committed transaction did.
struct DocTransactionRecord
{
    QString id;
    QString label;
    DocTransactionOrigin origin = DocTransactionOrigin::user;
    std::vector<DocOperation> operations;

    friend bool operator==(const DocTransactionRecord &, const DocTransactionRecord &) = default;
};

// What the commit callback receives.
struct DocCommittedTransaction
{
    DocTransactionOrigin origin = DocTransactionOrigin::user;
    std::vector<DocCommand> commands;
    DocTransactionRecord record;

    friend bool operator==(const DocCommittedTransaction &, const DocCommittedTransaction &) = default;
};

// Patches that take one change of the tree back.
namespace UndoPatches {
struct RestoreNode
{
    QString id;
    PactedDocBlock block;
    bool wasExplicit = false;
    friend bool operator==(const RestoreNode &, const RestoreNode &) = default;
};
struct InsertSubtree
{
    PactedDocBlock block;
    DocBlockPosition position;
    friend bool operator==(const InsertSubtree &, const InsertSubtree &) = default;
};
struct DeleteSubtree
{
    QString id;
    friend bool operator==(const DeleteSubtree &, const DeleteSubtree &) = default;
};
struct Move
{
    QString id;
    DocBlockPosition position;
    friend bool operator==(const Move &, const Move &) = default;
};
} // namespace UndoPatches

using UndoPatch = std::variant<UndoPatches::RestoreNode, UndoPatches::InsertSubtree,
                               UndoPatches::DeleteSubtree, UndoPatches::Move>;

// One undoable step: the label, the normalised commands that made it and the
// patches that take it back, in the order in which they apply.
struct HistoryEntry
{
    QString label;
    std::vector<DocCommand> forward;
    std::vector<UndoPatch> inverse;

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

// The model's error; description() gives its message.
struct DocModelError
{
    enum class Case {
        blockNotFound,
        duplicateBlockID,
        invalidPosition,
        invalidStructure,
        invalidTextRange,
        invalidBlockType,
        invalidMerge,
        invalidMark,
    };

    Case kind = Case::invalidStructure;
    QString id;        // blockNotFound, duplicateBlockID, invalidTextRange (block), invalidMerge (first)
    QString secondID;  // invalidMerge
    QString message;   // invalidStructure
    DocBlockPosition position; // invalidPosition
    DocTextRange range;        // invalidTextRange
    QString expected;  // invalidBlockType
    QString actual;    // invalidBlockType

    static DocModelError blockNotFound(const QString &id);
    static DocModelError duplicateBlockID(const QString &id);
    static DocModelError invalidPosition(const DocBlockPosition &position);
    static DocModelError invalidStructure(const QString &message);
    static DocModelError invalidTextRange(const QString &blockID, const DocTextRange &range);
    static DocModelError invalidBlockType(const QString &expected, const QString &actual);
    static DocModelError invalidMerge(const QString &firstID, const QString &secondID);
    static DocModelError invalidMark();

    QString description() const;
    friend bool operator==(const DocModelError &, const DocModelError &) = default;
};

// Thrown while the owner holds the model's mutations.
struct DocMutationHoldError
{
    enum class Case { held };
    Case kind = Case::held;
    QString description() const { return QStringLiteral("document mutations are held"); }
    friend bool operator==(const DocMutationHoldError &, const DocMutationHoldError &) = default;
};

// The failure of a mutating entry point of the model.
struct DocFailure
{
    std::variant<DocModelError, DocMutationHoldError> value;

    DocFailure(DocModelError error) : value(std::move(error)) {}
    DocFailure(DocMutationHoldError error) : value(error) {}

    bool isHeld() const { return std::holds_alternative<DocMutationHoldError>(value); }
    const DocModelError *modelError() const { return std::get_if<DocModelError>(&value); }
    QString description() const;
    friend bool operator==(const DocFailure &, const DocFailure &) = default;
};

// A change that comes from another editor.
namespace DocRemoteChanges {
struct Command
{
    DocCommand command;
    friend bool operator==(const Command &, const Command &) = default;
};
// New own fields for an existing block; its place and children stay.
struct ReplaceOwnFields
{
    PactedDocBlock block;
    friend bool operator==(const ReplaceOwnFields &, const ReplaceOwnFields &) = default;
};
} // namespace DocRemoteChanges

using DocRemoteChange = std::variant<DocRemoteChanges::Command, DocRemoteChanges::ReplaceOwnFields>;

// The collaboration rules' constants.
namespace DocCollabRules {
const QSet<QString> &readOnlyBlockTypes();
const QSet<QString> &replacementRefusedKeys();
extern const QString tableReadOnlyCode;
extern const QString replacementRefusedCode;
} // namespace DocCollabRules

// The block types that carry no editable text, and the enclosing text types.
namespace DocBlockCapability {
const QSet<QString> &nonTextTypes();
const QSet<QString> &codeQuoteCalloutTypes();
} // namespace DocBlockCapability

// A block value holds a table: its type or a nested block's type is "table"
// or "table_row".
bool holdsTable(const PactedDocBlock &block);

// The attributes of a block's copy: a to-do loses its task link keys.
std::optional<JSONObject> copiedBlockAttrs(const std::optional<JSONObject> &attrs, const QString &type);

// A task UUID in its 36-character text form (any case); none otherwise.
std::optional<QUuid> parseTaskUUID(const QString &text);
// A todo block's "taskID" parsed as a task UUID; none otherwise.
std::optional<QUuid> linkedTaskID(const PactedDocBlock &block);

// A Today embed: type "embed" whose "kind" is "today_top3",
// "today_quick_wins" or "today_habits".
bool isTodayEmbedBlock(const PactedDocBlock &block);
// The lists differ, are equal once Today embeds are left out of both, and
// every Today embed of the first is present and equal in the second.
bool differsOnlyInTodayEmbeds(const PactedDocBlocks &first, const PactedDocBlocks &second);

// The hrefs of the two lists that some run carries, first list first, each once.
std::optional<JSONValue> mergeAuthoredLinkHrefs(const QStringList &first, const QStringList &second,
                                                const PactedDocTextRuns &runs);

// A new block id: "blk_" and a fresh lower-case UUID.
QString newBlockID();

} // namespace pacted
