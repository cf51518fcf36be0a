#pragma once

// The rules behind the store's assigned work: the values derived from the asks, the
// agent directory and the connected apps; what a hand-off writes and says; which
// queued or refused write carries a task's assignment; what a send-back changes.
// Pure functions; the store holds the lists and calls them on every change.
// Ids are compared as UUID values, never as texts.

#include "PactedKit/Records/AgentDirectoryEntry.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Records/TaskAsk.h"
#include "PactedKit/Records/TaskAssignee.h"
#include "PactedKit/ServiceAPI/CaptureAPIMCP.h"
#include "PactedKit/Tasks/TaskIdentityNames.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtCore/QList>

#include <map>
#include <optional>
#include <vector>

namespace pacted::MacAssignedWork {

struct ConnectionIdentity {
    QUuid id; // the consent id
    QString clientId;
    QString name;
    QString family;
    std::optional<QString> grantedAt;
    std::optional<QString> lastUsedAt;
    std::optional<CreatorRole> role;
    friend bool operator==(const ConnectionIdentity &, const ConnectionIdentity &) = default;
};

struct AgentIdentity {
    QUuid id;
    QString name;
    QString lifecycleStatus;
    std::optional<QString> avatarRef;
    QString updatedAt;
    friend bool operator==(const AgentIdentity &, const AgentIdentity &) = default;
};

using Connection = CaptureAPIMCP::MCPConnection;
using RoleMap = std::map<QString, CreatorRole>;

// One identity per connection that has a consent id, in the list's order.
std::vector<ConnectionIdentity> connectionIdentities(const QList<Connection> &connections);
// The roles known on this machine, updated by every connection that reports one;
// a connection without a role leaves its entry as it was.
RoleMap mergedConnectionRoles(RoleMap roles, const QList<Connection> &connections);
// The map's entry, else the first identity's reported role, else none.
std::optional<CreatorRole> connectionRole(const QString &clientId, const RoleMap &roles,
                                          const std::vector<ConnectionIdentity> &identities);
std::vector<AgentIdentity> agentIdentities(const std::vector<AgentDirectoryEntry> &directory);
// Directory names and connection names by id; the later entry of an id wins.
TaskIdentityNames identityNames(const std::vector<AgentDirectoryEntry> &directory,
                                const std::vector<ConnectionIdentity> &identities);
std::vector<TaskAsk> openAsks(const std::vector<TaskAsk> &asks);
// Per task its open ask: a later one replaces it only when its updatedAt text sorts after.
std::map<QUuid, TaskAsk> openAskByTaskID(const std::vector<TaskAsk> &open);

// --- hand-off and send-back

// The row write of a task's assignment as it now stands.
nlohmann::json assignmentPayload(const TaskItem &task, const QString &assignedAt);
PendingWrite assignmentWrite(const TaskItem &task, const QString &assignedAt, const QDateTime &queuedAt);
// "Yours again", or "Handed to " and the assignee's label (or "you").
QString handOffToastText(const TaskAssignee &assignee);
QString sendBackToastText(SendBackReason reason);
// Whether `write` updates the assignment of `taskID` (table "tasks", update, match
// "id" naming the task, payload with "assignee_kind").
bool isAssignmentWrite(const PendingWrite &write, const QUuid &taskID);
bool hasPendingAssignmentWrite(const std::vector<PendingWrite> &pending, const QUuid &taskID);
// The first refused assignment write of the task that is not being retried.
std::optional<QUuid> rejectedAssignmentWriteID(const std::vector<RejectedWrite> &rejected,
                                               const std::vector<PendingWrite> &pending, const QUuid &taskID);
// Who the task goes back to when its ask is sent back: the asker.
TaskAssignee asker(const TaskAsk &ask);

} // namespace pacted::MacAssignedWork
