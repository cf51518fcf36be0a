#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace pacted {

struct TaskItem;

// The display names the store knows for agents and connected apps, and the
// labels of who a task is assigned to and who created it.
struct TaskIdentityNames
{
    QHash<QUuid, QString> agents;
    QHash<QUuid, QString> connections;

    bool operator==(const TaskIdentityNames &) const = default;

    // The label of an assignee or creator given by kind text, id and name:
    // "Pacted · " and an agent's name, a connected app's cleaned name, or
    // nothing for any other kind.
    std::optional<QString> displayName(const std::optional<QString> &kind,
                                       const std::optional<QUuid> &id,
                                       const std::optional<QString> &name) const;

    // The assignee label from the task's assignee fields: "You" when no
    // agent or connection label applies.
    QString assigneeLabel(const std::optional<QString> &assigneeKind,
                          const std::optional<QUuid> &assigneeId,
                          const std::optional<QString> &assigneeName) const;
    // The creator label: "you" for the person (when a user id is known),
    // else the agent or connection label.
    std::optional<QString> creatorLabel(const std::optional<QString> &createdByKind,
                                        const std::optional<QUuid> &createdById,
                                        const std::optional<QString> &assigneeKind,
                                        const std::optional<QUuid> &assigneeId,
                                        const std::optional<QString> &assigneeName,
                                        const std::optional<QUuid> &userId) const;

    QString assigneeLabel(const TaskItem &task) const;
    std::optional<QString> creatorLabel(const TaskItem &task,
                                        const std::optional<QUuid> &userId) const;

    // Drops control and format characters (Cc, Cf) and the bidirectional
    // embedding, override and isolate characters.
    static QString strippingUnsafeScalars(const QString &text);
};

} // namespace pacted
