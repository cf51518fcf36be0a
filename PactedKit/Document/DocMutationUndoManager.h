#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pacted {

class DocModel;

// The undo manager of one document editor. Actions are filed in groups under
// a target and an action name; undoing a group runs its actions in reverse
// order while their re-registrations form the matching redo group. Undo
// registration is disabled by a counter; removeAllActionsWithTarget drops one
// target's actions from both stacks. The app's Undo and Redo actions follow
// `changed()`.
class UndoManager : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void()>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    virtual void undo();
    virtual void redo();
    // Undoes the open nested group; here the same as undo.
    virtual void undoNestedGroup();

    void registerUndo(const void *target, Handler handler);
    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration()
    {
        if (m_disabled > 0)
            --m_disabled;
    }
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // Empties both stacks; registration is enabled again.
    void removeAllActions();
    void removeAllActionsWithTarget(const void *target);

    void setLevelsOfUndo(int levels);
    int levelsOfUndo() const { return m_levels; }
    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }

signals:
    // The stacks, their action names or the enabled state may have changed.
    void changed();

private:
    struct Action
    {
        const void *target;
        Handler handler;
    };
    struct Group
    {
        QString actionName;
        std::vector<Action> actions;
    };

    Group *currentGroup();
    void closeGroup();
    void trim();
    void runGroup(std::vector<Group> &from, std::vector<Group> &to, bool undoing);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    std::unique_ptr<Group> m_open;
    int m_groupingLevel = 0;
    int m_disabled = 0;
    int m_levels = 0;
    bool m_undoing = false;
    bool m_redoing = false;
};

// The undo manager of a document editor: gated by the model's mutation hold.
// While the model is held (or gone) undo is refused, and redo runs only when
// `permitsHeldRedo` allows it.
class DocMutationUndoManager : public UndoManager
{
    Q_OBJECT

public:
    explicit DocMutationUndoManager(std::weak_ptr<DocModel> model, QObject *parent = nullptr);

    std::weak_ptr<DocModel> model;
    std::function<bool()> permitsHeldRedo;

    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;
    void undoNestedGroup() override;

private:
    bool blocked() const;
    bool heldRedoPermitted() const;
};

} // namespace pacted
