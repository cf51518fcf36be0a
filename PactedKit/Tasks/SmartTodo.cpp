#include "PactedKit/Tasks/SmartTodo.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

namespace {

const QString kTodo = QStringLiteral("todo");

bool isTrue(const JSONObject &attrs, const QString &key)
{
    auto it = attrs.find(key);
    return it != attrs.end() && it->second.isBool() && it->second.boolValue();
}

std::optional<QUuid> uuidValue(const JSONValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return wire::parseUuid(value.string());
}

JSONObject &ensureAttrs(PactedDocBlock &block)
{
    if (!block.attrs)
        block.attrs = JSONObject{};
    return *block.attrs;
}

void dropIfEmpty(PactedDocBlock &block)
{
    if (block.attrs && block.attrs->empty())
        block.attrs.reset();
}

void eraseKey(PactedDocBlock &block, const QString &key)
{
    if (block.attrs)
        block.attrs->erase(key);
}

std::vector<PactedDocBlock> asDocBlocks(const std::vector<NoteBlock> &blocks)
{
    std::vector<PactedDocBlock> out;
    out.reserve(blocks.size());
    for (const auto &block : blocks)
        out.push_back(PactedDocBlock::fromLegacy(block));
    return out;
}

// Every block back as a note block, or nothing when one does not convert.
std::optional<std::vector<NoteBlock>> asNoteBlocks(const std::vector<PactedDocBlock> &blocks)
{
    std::vector<NoteBlock> out;
    out.reserve(blocks.size());
    for (const auto &block : blocks) {
        auto converted = NoteBlock::fromDocBlock(block);
        if (!converted)
            return std::nullopt;
        out.push_back(std::move(*converted));
    }
    return out;
}

} // namespace

namespace SmartTodoContract {

TaskState TaskState::fromTask(const TaskItem &task, bool deletionHeld)
{
    return {task.id, task.title, task.done, deletionHeld};
}

std::optional<QUuid> linkedTaskID(const PactedDocBlock &block)
{
    if (block.type != kTodo || !block.attrs)
        return std::nullopt;
    auto it = block.attrs->find(taskIDKey);
    if (it == block.attrs->end())
        return std::nullopt;
    return uuidValue(it->second);
}

std::optional<QUuid> linkedTaskID(const NoteBlock &block)
{
    return SmartTodoContract::linkedTaskID(PactedDocBlock::fromLegacy(block));
}

NoteReconciliation reconcileNoteBlocks(const QUuid &noteID, const std::vector<NoteBlock> &blocks,
                                       const std::vector<NoteBlock> &previousBlocks,
                                       const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                                       const QSet<QUuid> &releasedTaskIDs,
                                       const ReservedTaskID &reservedTaskID, const NewTaskID &newTaskID)
{
    Reconciliation doc = reconcile(noteID, asDocBlocks(blocks), asDocBlocks(previousBlocks), tasks,
                                   allowMaterialize, releasedTaskIDs, reservedTaskID, newTaskID);
    // Reconciling changes only attributes and children, so blocks that came
    // from note blocks convert back; should one not, its input stands.
    NoteReconciliation out;
    out.blocks.reserve(blocks.size());
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
        auto back = NoteBlock::fromDocBlock(doc.blocks[i]);
        out.blocks.push_back(back ? std::move(*back) : blocks[i]);
    }
    out.materializations = std::move(doc.materializations);
    out.renames = std::move(doc.renames);
    out.clearedTaskIDs = std::move(doc.clearedTaskIDs);
    return out;
}

std::optional<QString> noteOriginLabel(const TaskItem &task)
{
    if (task.source == QLatin1String("note") && task.sourceNoteId)
        return noteOriginLabelText;
    return std::nullopt;
}

namespace {

struct Pass
{
    QUuid noteID;
    const QHash<QUuid, TaskState> &tasks;
    bool allowMaterialize;
    const QSet<QUuid> &released;
    const ReservedTaskID &reserved;
    const NewTaskID &newTaskID;
    QHash<QString, QString> previousLinks;
    QSet<QString> previousSuppressed;
    Reconciliation out;

    void collect(const std::vector<PactedDocBlock> &blocks)
    {
        for (const auto &block : blocks) {
            if (block.type == kTodo && block.attrs && !block.attrs->empty()) {
                auto link = block.attrs->find(taskIDKey);
                if (link != block.attrs->end() && link->second.isString())
                    previousLinks.insert(block.id, link->second.string());
                if (isTrue(*block.attrs, suppressionKey))
                    previousSuppressed.insert(block.id);
            }
            if (block.children)
                collect(*block.children);
        }
    }

    void reconcile(PactedDocBlock &block)
    {
        if (block.children) {
            for (auto &child : *block.children)
                reconcile(child);
        }
        if (block.type != kTodo) {
            if (block.attrs && block.attrs->count(taskIDKey)) {
                block.attrs->erase(taskIDKey);
                dropIfEmpty(block);
            }
            return;
        }
        if (block.attrs && isTrue(*block.attrs, suppressionKey)) {
            eraseKey(block, taskIDKey);
            eraseKey(block, legacyTaskIDKey);
            return;
        }
        if (previousSuppressed.contains(block.id)) {
            std::optional<QUuid> current;
            if (block.attrs) {
                auto it = block.attrs->find(taskIDKey);
                if (it != block.attrs->end())
                    current = uuidValue(it->second);
            }
            if (!current || !tasks.contains(*current)) {
                ensureAttrs(block).insert_or_assign(suppressionKey, JSONValue(true));
                if (current)
                    out.clearedTaskIDs.push_back(*current);
                eraseKey(block, taskIDKey);
                eraseKey(block, legacyTaskIDKey);
                return;
            }
        }

        bool hadLink = false;
        std::optional<QUuid> link;
        if (block.attrs && !block.attrs->empty() && block.attrs->count(taskIDKey)) {
            hadLink = true;
            link = uuidValue(block.attrs->at(taskIDKey));
        } else if (previousLinks.contains(block.id)) {
            hadLink = true;
            link = wire::parseUuid(previousLinks.value(block.id));
        }
        const QString title = block.plainText().trimmed();

        if (!link) {
            if (hadLink) {
                eraseKey(block, taskIDKey);
                dropIfEmpty(block);
            } else if (allowMaterialize && !title.isEmpty()) {
                std::optional<QUuid> id = reserved ? reserved(block.id) : std::nullopt;
                if (!id)
                    id = newTaskID();
                JSONObject &attrs = ensureAttrs(block);
                attrs.insert_or_assign(taskIDKey, JSONValue(wire::uuidText(*id)));
                out.materializations.push_back(
                    {noteID, block.id, *id, title, isTrue(attrs, checkedKey)});
            }
            return;
        }

        auto known = tasks.constFind(*link);
        if (known != tasks.constEnd()) {
            const TaskState &state = *known;
            JSONObject &attrs = ensureAttrs(block);
            attrs.insert_or_assign(taskIDKey, JSONValue(wire::uuidText(state.id)));
            if (!state.deletionHeld) {
                attrs.insert_or_assign(checkedKey, JSONValue(state.done));
                if (!title.isEmpty()
                    && title.normalized(QString::NormalizationForm_C)
                           != state.title.normalized(QString::NormalizationForm_C))
                    out.renames.push_back({state.id, title});
            }
            return;
        }

        eraseKey(block, taskIDKey);
        if (released.contains(*link))
            ensureAttrs(block).insert_or_assign(suppressionKey, JSONValue(true));
        dropIfEmpty(block);
        out.clearedTaskIDs.push_back(*link);
    }
};

} // namespace

Reconciliation reconcile(const QUuid &noteID, const std::vector<PactedDocBlock> &blocks,
                         const std::vector<PactedDocBlock> &previousBlocks,
                         const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                         const QSet<QUuid> &releasedTaskIDs, const ReservedTaskID &reservedTaskID,
                         const NewTaskID &newTaskID)
{
    Pass pass{noteID, tasks, allowMaterialize, releasedTaskIDs, reservedTaskID, newTaskID, {}, {}, {}};
    pass.collect(previousBlocks);
    pass.out.blocks = blocks;
    for (auto &block : pass.out.blocks)
        pass.reconcile(block);
    return std::move(pass.out);
}

Reconciliation reconcile(const QUuid &noteID, const std::vector<PactedDocBlock> &blocks,
                         const std::vector<PactedDocBlock> &previousBlocks,
                         const QHash<QUuid, TaskState> &tasks, bool allowMaterialize,
                         const std::optional<QUuid> &releasedTaskID,
                         const ReservedTaskID &reservedTaskID, const NewTaskID &newTaskID)
{
    QSet<QUuid> released;
    if (releasedTaskID)
        released.insert(*releasedTaskID);
    return reconcile(noteID, blocks, previousBlocks, tasks, allowMaterialize, released,
                     reservedTaskID, newTaskID);
}

} // namespace SmartTodoContract

namespace SmartTodoKeepAsList {

using namespace SmartTodoContract;

namespace {

void collectLines(const std::vector<PactedDocBlock> &blocks, std::vector<Line> &out)
{
    for (const auto &block : blocks) {
        if (block.type == kTodo) {
            Line line{block.id, std::nullopt, false};
            if (block.attrs) {
                auto it = block.attrs->find(taskIDKey);
                if (it != block.attrs->end())
                    line.taskID = uuidValue(it->second);
                line.wasSuppressed = isTrue(*block.attrs, suppressionKey);
            }
            if (line.needsConversion())
                out.push_back(line);
        }
        if (block.children)
            collectLines(*block.children, out);
    }
}

DocCommand setAttrs(const QString &blockID, const QString &key, std::optional<JSONValue> value)
{
    return DocCommands::SetAttrs{blockID, DocCommands::AttrPatch{{key, std::move(value)}}};
}

void convertBlock(PactedDocBlock &block)
{
    if (block.children) {
        for (auto &child : *block.children)
            convertBlock(child);
    }
    if (block.type != kTodo)
        return;
    JSONObject &attrs = ensureAttrs(block);
    attrs.erase(taskIDKey);
    attrs.erase(legacyTaskIDKey);
    attrs.insert_or_assign(suppressionKey, JSONValue(true));
}

void restoreBlock(PactedDocBlock &block, const QHash<QString, Line> &index)
{
    if (block.children) {
        for (auto &child : *block.children)
            restoreBlock(child, index);
    }
    if (block.type != kTodo || !index.contains(block.id))
        return;
    const Line &line = index[block.id];
    JSONObject &attrs = ensureAttrs(block);
    if (line.taskID) {
        attrs.insert_or_assign(taskIDKey, JSONValue(wire::uuidText(*line.taskID)));
        attrs.erase(suppressionKey);
    } else if (!line.wasSuppressed) {
        attrs.erase(suppressionKey);
    }
    dropIfEmpty(block);
}

bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

std::vector<Line> lines(const std::vector<PactedDocBlock> &blocks)
{
    std::vector<Line> out;
    collectLines(blocks, out);
    return out;
}

std::vector<Line> linesInNoteBlocks(const std::vector<NoteBlock> &blocks)
{
    return lines(asDocBlocks(blocks));
}

std::vector<NoteBlock> convertNoteBlocks(const std::vector<NoteBlock> &blocks)
{
    return asNoteBlocks(convert(asDocBlocks(blocks))).value_or(blocks);
}

std::vector<NoteBlock> restoreNoteBlocks(const std::vector<Line> &lines,
                                         const std::vector<NoteBlock> &blocks)
{
    return asNoteBlocks(restore(lines, asDocBlocks(blocks))).value_or(blocks);
}

std::vector<DocCommand> unlinkCommands(const std::vector<Line> &lines)
{
    std::vector<DocCommand> out;
    for (const auto &line : lines)
        out.push_back(setAttrs(line.blockID, taskIDKey, std::nullopt));
    return out;
}

std::vector<DocCommand> restoreCommands(const std::vector<Line> &lines)
{
    std::vector<DocCommand> out;
    for (const auto &line : lines) {
        if (line.taskID)
            out.push_back(setAttrs(line.blockID, taskIDKey, JSONValue(wire::uuidText(*line.taskID))));
        else if (!line.wasSuppressed)
            out.push_back(setAttrs(line.blockID, suppressionKey, std::nullopt));
    }
    return out;
}

std::vector<PactedDocBlock> convert(const std::vector<PactedDocBlock> &blocks)
{
    std::vector<PactedDocBlock> out = blocks;
    for (auto &block : out)
        convertBlock(block);
    return out;
}

std::vector<PactedDocBlock> restore(const std::vector<Line> &lines,
                                    const std::vector<PactedDocBlock> &blocks)
{
    QHash<QString, Line> index;
    for (const auto &line : lines) {
        if (!index.contains(line.blockID))
            index.insert(line.blockID, line);
    }
    std::vector<PactedDocBlock> out = blocks;
    for (auto &block : out)
        restoreBlock(block, index);
    return out;
}

bool canRemoveTask(const TaskItem &task, const QUuid &noteID, bool hasHistory)
{
    if (task.done)
        return false;
    if (task.source != QLatin1String("note") || task.sourceNoteId != noteID)
        return false;
    if (hasHistory)
        return false;
    if (!blank(task.due) || !blank(task.dueAt) || !blank(task.remindAt)
        || !blank(task.planSnoozeUntil) || !blank(task.taskDescription))
        return false;
    if (task.taskDescriptionContent || task.goalId || task.workplacePromotion)
        return false;
    if (task.assigneeKind && *task.assigneeKind != QLatin1String("self"))
        return false;
    return task.priority != QLatin1String("high") && task.priority != QLatin1String("critical");
}

QString summary(int removed, int stays)
{
    QStringList parts{QStringLiteral("Pacted as a list")};
    if (removed >= 1)
        parts << (removed == 1 ? QStringLiteral("removed 1 task")
                               : QStringLiteral("removed %1 tasks").arg(removed));
    if (stays >= 1)
        parts << (stays == 1 ? QStringLiteral("1 task stays in Tasks")
                             : QStringLiteral("%1 tasks stay in Tasks").arg(stays));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace SmartTodoKeepAsList
} // namespace pacted
