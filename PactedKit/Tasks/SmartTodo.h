#pragma once

// Smart to-dos: checkbox blocks of a note linked to tasks by the block
// attribute "taskID". The contract keeps checkboxes and tasks in step; keep
// as a list turns smart to-dos back into plain checkboxes, with undo.

#include "PactedKit/Records/DocModelTypes.h"
#include "PactedKit/Records/NoteContent.h"
#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/Task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>

namespace pacted {

namespace SmartTodoContract {

inline const QString taskIDKey = QStringLiteral("taskID");
inline const QString legacyTaskIDKey = QStringLiteral("task_id");
inline const QString suppressionKey = QStringLiteral("taskLinkSuppressed");
inline const QString checkedKey = QStringLiteral("checked");
inline const QString noteOriginLabelText = QStringLiteral("from your note");

struct TaskState
{
    QUuid id;
    QString title;
    bool done = false;
    bool deletionHeld = false;

    static TaskState fromTask(const TaskItem &task, bool deletionHeld);
    bool operator==(const TaskState &) const = default;
};

struct Materialization
{
    QUuid noteID;
    QString blockID;
    QUuid taskID;
    QString title;
    bool done = false;
    bool operator==(const Materialization &) const = default;
};

struct Rename
{
    QUuid taskID;
    QString title;
    bool operator==(const Rename &) const = default;
};

struct Reconciliation
{
    std::vector<PactedDocBlock> blocks;
    std::vector<Materialization> materializations;
    std::vector<Rename> renames;
    std::vector<QUuid> clearedTaskIDs;
    bool operator==(const Reconciliation &) const = default;
};

using ReservedTaskID = std::function<std::optional<QUuid>(const QString &blockID)>;
using NewTaskID = std::function<QUuid()>;

Reconciliation reconcile(const QUuid &noteID, const std::vector<PactedDocBlock> &blocks,
                         const std::vector<PactedDocBlock> &previousBlocks,
                         const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                         const QSet<QUuid> &releasedTaskIDs, const ReservedTaskID &reservedTaskID,
                         const NewTaskID &newTaskID);
Reconciliation reconcile(const QUuid &noteID, const std::vector<PactedDocBlock> &blocks,
                         const std::vector<PactedDocBlock> &previousBlocks,
                         const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                         const std::optional<QUuid> &releasedTaskID,
                         const ReservedTaskID &reservedTaskID, const NewTaskID &newTaskID);

// The same over the older note blocks: every block is read as a document
// block, reconciled and turned back (blocks that came from note blocks
// always turn back).
struct NoteReconciliation
{
    std::vector<NoteBlock> blocks;
    std::vector<Materialization> materializations;
    std::vector<Rename> renames;
    std::vector<QUuid> clearedTaskIDs;
    bool operator==(const NoteReconciliation &) const = default;
};
NoteReconciliation reconcileNoteBlocks(const QUuid &noteID, const std::vector<NoteBlock> &blocks,
                                       const std::vector<NoteBlock> &previousBlocks,
                                       const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                                       const QSet<QUuid> &releasedTaskIDs,
                                       const ReservedTaskID &reservedTaskID,
                                       const NewTaskID &newTaskID);

// The linked task of a checkbox: "taskID" as a string that reads as a UUID.
std::optional<QUuid> linkedTaskID(const PactedDocBlock &block);
std::optional<QUuid> linkedTaskID(const NoteBlock &block);
// "from your note" for a task made from a note's checkbox.
std::optional<QString> noteOriginLabel(const TaskItem &task);

} // namespace SmartTodoContract

namespace SmartTodoKeepAsList {

inline const QString actionTitle = QStringLiteral("Keep as a list");
inline const QString alreadyListText = QStringLiteral("Every checkbox here is already a list line.");

struct Line
{
    QString blockID;
    std::optional<QUuid> taskID;
    bool wasSuppressed = false;

    bool needsConversion() const { return taskID || !wasSuppressed; }
    bool operator==(const Line &) const = default;
};

std::vector<Line> lines(const std::vector<PactedDocBlock> &blocks);
std::vector<Line> linesInNoteBlocks(const std::vector<NoteBlock> &blocks);
std::vector<DocCommand> unlinkCommands(const std::vector<Line> &lines);
std::vector<DocCommand> restoreCommands(const std::vector<Line> &lines);
std::vector<PactedDocBlock> convert(const std::vector<PactedDocBlock> &blocks);
std::vector<PactedDocBlock> restore(const std::vector<Line> &lines,
                                    const std::vector<PactedDocBlock> &blocks);
// The note-block forms give back the blocks they were given when any block
// cannot be expressed as a note block again.
std::vector<NoteBlock> convertNoteBlocks(const std::vector<NoteBlock> &blocks);
std::vector<NoteBlock> restoreNoteBlocks(const std::vector<Line> &lines,
                                         const std::vector<NoteBlock> &blocks);
bool canRemoveTask(const TaskItem &task, const QUuid &noteID, bool hasHistory);
QString summary(int removed, int stays);

} // namespace SmartTodoKeepAsList

} // namespace pacted
