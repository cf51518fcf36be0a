#pragma once

// The service's task attachment routes: list, issue an upload ticket,
// finalize an upload, get a download link and delete. Every call carries a
// request lease, so an answer that arrives after the signed-in account
// changed is never handed back.

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Tasks/TaskAttachment.h"

#include <variant>

namespace pacted {

// The refusals only `issue` reports.
struct TaskAttachmentIssueError
{
    enum class Kind { alreadyFinalized, requestConflict };
    Kind kind = Kind::requestConflict;
    QUuid attachmentID; // alreadyFinalized only
    QString description() const;
    bool operator==(const TaskAttachmentIssueError &) const = default;
};

template <typename T>
using AttachmentResult = tl::expected<T, std::variant<ServiceFailure, TaskAttachmentIssueError>>;

class TaskAttachmentAPI
{
public:
    // The largest file the attachments model handles: 100 MiB.
    static constexpr qint64 byteLimit = 100LL * 1024 * 1024;

    static QCoro::Task<APIResult<std::vector<TaskAttachment>>> list(QUuid taskID,
                                                                    CaptureAPIRequestLease lease);
    static QCoro::Task<AttachmentResult<TaskAttachmentUpload>>
    issue(QUuid taskID, QString filename, QString contentType, qint64 byteSize,
          std::optional<QUuid> requestID, CaptureAPIRequestLease lease);
    static QCoro::Task<APIResult<TaskAttachment>> finalize(QUuid taskID, QUuid attachmentID,
                                                           CaptureAPIRequestLease lease);
    static QCoro::Task<APIResult<TaskAttachmentDownload>> download(QUuid taskID, QUuid attachmentID,
                                                                   CaptureAPIRequestLease lease);
    static QCoro::Task<APIResult<void>> remove(QUuid taskID, QUuid attachmentID,
                                               CaptureAPIRequestLease lease);

    // "api/tasks/<task id>/attachments", ids in lower case, no leading slash.
    static QString attachmentsPath(const QUuid &taskID);
};

} // namespace pacted
