#include "PactedKit/Document/DocMutationUndoManager.h"

#include "PactedKit/Document/DocModel.h"

#include <algorithm>

namespace pacted {

UndoManager::UndoManager(QObject *parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

bool UndoManager::canUndo() const
{
    return !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    if (!m_undoStack.empty() && !m_undoing && !m_redoing)
        runGroup(m_undoStack, m_redoStack, true);
}

void UndoManager::redo()
{
    if (!m_redoStack.empty() && !m_undoing && !m_redoing)
        runGroup(m_redoStack, m_undoStack, false);
}

void UndoManager::undoNestedGroup()
{
    UndoManager::undo();
}

UndoManager::Group *UndoManager::currentGroup()
{
    return m_open.get();
}

void UndoManager::registerUndo(const void *target, Handler handler)
{
    if (!isUndoRegistrationEnabled())
        return;
    const bool implicitGroup = m_groupingLevel == 0;
    if (implicitGroup)
        beginUndoGrouping();
    if (!m_undoing && !m_redoing)
        m_redoStack.clear();
    currentGroup()->actions.push_back({target, std::move(handler)});
    if (implicitGroup)
        endUndoGrouping();
}

void UndoManager::setActionName(const QString &name)
{
    if (m_open)
        m_open->actionName = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().actionName = name;
    emit changed();
}

QString UndoManager::undoActionName() const
{
    return m_undoStack.empty() ? QString() : m_undoStack.back().actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().actionName;
}

void UndoManager::beginUndoGrouping()
{
    if (m_groupingLevel++ == 0)
        m_open = std::make_unique<Group>();
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0)
        return;
    if (--m_groupingLevel == 0)
        closeGroup();
}

void UndoManager::closeGroup()
{
    std::unique_ptr<Group> group = std::move(m_open);
    if (group && !group->actions.empty()) {
        m_undoStack.push_back(std::move(*group));
        trim();
    }
    emit changed();
}

void UndoManager::trim()
{
    if (m_levels > 0 && m_undoStack.size() > size_t(m_levels))
        m_undoStack.erase(m_undoStack.begin(), m_undoStack.begin() + qsizetype(m_undoStack.size() - size_t(m_levels)));
}

void UndoManager::runGroup(std::vector<Group> &from, std::vector<Group> &to, bool undoing)
{
    Group group = std::move(from.back());
    from.pop_back();
    (undoing ? m_undoing : m_redoing) = true;
    m_open = std::make_unique<Group>();
    m_open->actionName = group.actionName;
    m_groupingLevel = 1;
    for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it)
        it->handler();
    m_groupingLevel = 0;
    std::unique_ptr<Group> opposite = std::move(m_open);
    if (opposite && !opposite->actions.empty()) {
        to.push_back(std::move(*opposite));
        trim();
    }
    m_undoing = false;
    m_redoing = false;
    emit changed();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_disabled = 0;
    emit changed();
}

void UndoManager::removeAllActionsWithTarget(const void *target)
{
    auto strip = [target](std::vector<Group> &stack) {
        for (auto &group : stack) {
            group.actions.erase(std::remove_if(group.actions.begin(), group.actions.end(),
                                               [target](const Action &a) { return a.target == target; }),
                                group.actions.end());
        }
        stack.erase(std::remove_if(stack.begin(), stack.end(), [](const Group &g) { return g.actions.empty(); }),
                    stack.end());
    };
    strip(m_undoStack);
    strip(m_redoStack);
    if (m_open) {
        auto &actions = m_open->actions;
        actions.erase(std::remove_if(actions.begin(), actions.end(), [target](const Action &a) { return a.target == target; }),
                      actions.end());
    }
    emit changed();
}

void UndoManager::setLevelsOfUndo(int levels)
{
    m_levels = std::max(0, levels);
    trim();
}

// ---------------------------------------------------------------------------

DocMutationUndoManager::DocMutationUndoManager(std::weak_ptr<DocModel> model, QObject *parent)
    : UndoManager(parent), model(std::move(model))
{
}

bool DocMutationUndoManager::blocked() const
{
    auto held = model.lock();
    return !held || held->isMutationHeld;
}

bool DocMutationUndoManager::heldRedoPermitted() const
{
    return permitsHeldRedo && permitsHeldRedo();
}

bool DocMutationUndoManager::canUndo() const
{
    return !blocked() && UndoManager::canUndo();
}

bool DocMutationUndoManager::canRedo() const
{
    if (blocked() && !heldRedoPermitted())
        return false;
    return UndoManager::canRedo();
}

void DocMutationUndoManager::undo()
{
    if (!blocked())
        UndoManager::undo();
}

void DocMutationUndoManager::redo()
{
    if (blocked() && !heldRedoPermitted())
        return;
    UndoManager::redo();
}

void DocMutationUndoManager::undoNestedGroup()
{
    if (!blocked())
        UndoManager::undoNestedGroup();
}

} // namespace pacted
