#pragma once

// Sending a task ask back to its asker with a reason, accepting the
// service's receipt only when it confirms exactly what was asked.

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Records/TaskAsk.h"

namespace pacted {

struct TaskAskSendBackBody
{
    SendBackReason reason = SendBackReason::notNow;
    PACTED_RECORD_CODING(TaskAskSendBackBody)
};

struct TaskAskSendBackReceipt
{
    bool ok = false;
    std::optional<QUuid> askId;
    std::optional<QUuid> taskId;
    std::optional<AskState> state;
    std::optional<SendBackReason> sentBackReason;
    std::optional<QString> code;
    PACTED_RECORD_CODING(TaskAskSendBackReceipt)
};

namespace TaskAskSendBack {

// "/api/tasks/asks/<ASK ID IN UPPER CASE>/send-back"
QString path(const QUuid &askId);

// Sends the reason to a route and gives the answer's body.
using Transport =
    std::function<QCoro::Task<APIResult<QByteArray>>(QString path, SendBackReason reason)>;

// The standard transport: POST {"reason": ...} through the service API with
// the lease checked before and after.
Transport defaultTransport(std::optional<CaptureAPIRequestLease> lease);

QCoro::Task<APIResult<TaskAskSendBackReceipt>> sendBack(QUuid askId, SendBackReason reason,
                                                        std::optional<CaptureAPIRequestLease> lease);
QCoro::Task<APIResult<TaskAskSendBackReceipt>> sendBack(QUuid askId, SendBackReason reason,
                                                        Transport transport);

} // namespace TaskAskSendBack
} // namespace pacted
