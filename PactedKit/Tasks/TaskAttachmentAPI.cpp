#include "PactedKit/Tasks/TaskAttachmentAPI.h"

#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

QString TaskAttachmentIssueError::description() const
{
    return kind == Kind::alreadyFinalized
               ? QStringLiteral("This upload was already finished.")
               : QStringLiteral("This upload conflicts with another one.");
}

namespace {

using Failure = std::variant<ServiceFailure, TaskAttachmentIssueError>;

QString lower(const QUuid &id)
{
    return wire::uuidText(id).toLower();
}

QString attachmentPath(const QUuid &taskID, const QUuid &attachmentID, const char *suffix = "")
{
    return TaskAttachmentAPI::attachmentsPath(taskID) + QLatin1Char('/') + lower(attachmentID)
           + QString::fromLatin1(suffix);
}

QCoro::Task<APIResult<void>> validate(const CaptureAPIRequestLease &lease)
{
    auto ok = co_await lease.validate();
    if (!ok)
        co_return tl::unexpected(ServiceFailure(ok.error()));
    co_return APIResult<void>();
}

template <class T>
APIResult<T> decode(const QByteArray &body, const char *member = nullptr)
{
    auto json = wire::parse(body);
    if (!json)
        return tl::unexpected(ServiceFailure(JSONDecodingError{json.error().description()}));
    const nlohmann::json *value = &*json;
    if (member) {
        if (!json->is_object() || !json->contains(member))
            return tl::unexpected(ServiceFailure(
                JSONDecodingError{QStringLiteral("keyNotFound %1").arg(QString::fromLatin1(member))}));
        value = &(*json)[member];
    }
    auto decoded = Codec<T>::decode(*value);
    if (!decoded)
        return tl::unexpected(ServiceFailure(JSONDecodingError{decoded.error().description()}));
    return *decoded;
}

// The data request: lease checked before, around and after the call; any
// status outside 2xx fails.
QCoro::Task<APIResult<QByteArray>> data(QByteArray method, QString path, std::optional<QByteArray> body,
                                        CaptureAPIRequestLease lease)
{
    auto before = co_await validate(lease);
    if (!before)
        co_return tl::unexpected(before.error());
    auto answer = co_await CaptureAPI::sendChecked(method, path, {}, body, std::nullopt, lease,
                                                   PactedApiErrorLog::shared());
    if (!answer)
        co_return answer;
    auto after = co_await validate(lease);
    if (!after)
        co_return tl::unexpected(after.error());
    co_return answer;
}

const QByteArray kEmpty = QByteArrayLiteral("{}");

} // namespace

QString TaskAttachmentAPI::attachmentsPath(const QUuid &taskID)
{
    return QStringLiteral("api/tasks/") + lower(taskID) + QStringLiteral("/attachments");
}

QCoro::Task<APIResult<std::vector<TaskAttachment>>> TaskAttachmentAPI::list(QUuid taskID,
                                                                            CaptureAPIRequestLease lease)
{
    auto body = co_await CaptureAPI::sendChecked("GET", attachmentsPath(taskID), {}, std::nullopt,
                                                 std::nullopt, lease, PactedApiErrorLog::shared());
    if (!body)
        co_return tl::unexpected(body.error());
    co_return decode<std::vector<TaskAttachment>>(*body, "attachments");
}

QCoro::Task<AttachmentResult<TaskAttachmentUpload>>
TaskAttachmentAPI::issue(QUuid taskID, QString filename, QString contentType, qint64 byteSize,
                         std::optional<QUuid> requestID, CaptureAPIRequestLease lease)
{
    nlohmann::ordered_json body{{"filename", wire::toUtf8(filename)},
                                {"content_type", wire::toUtf8(contentType)},
                                {"byte_size", byteSize}};
    if (requestID)
        body["request_id"] = wire::toUtf8(wire::uuidText(*requestID));
    auto before = co_await validate(lease);
    if (!before)
        co_return tl::unexpected(Failure(before.error()));
    const QString path = attachmentsPath(taskID);
    auto answer = co_await CaptureAPI::send(
        lease, PactedApiErrorLog::shared(),
        CaptureAPI::makeBodyRequest(lease, path, "POST", QByteArray::fromStdString(body.dump()), std::nullopt),
        CaptureAPI::dataTransfer(lease));
    if (!answer)
        co_return tl::unexpected(Failure(answer.error()));
    auto after = co_await validate(lease);
    if (!after)
        co_return tl::unexpected(Failure(after.error()));
    const int status = answer->response.status;
    if (status == 401)
        co_return tl::unexpected(Failure(ServiceFailure(CaptureAPIError::unauthorized())));
    if (status == 409) {
        const auto refusal = wire::parseBounded(answer->body);
        if (refusal.is_object() && refusal.contains("error") && refusal["error"].is_string()) {
            const std::string code = refusal["error"].get<std::string>();
            std::optional<QUuid> attachment;
            if (refusal.contains("attachment_id") && refusal["attachment_id"].is_string())
                attachment = wire::parseUuid(wire::fromUtf8(refusal["attachment_id"].get<std::string>()));
            if (code == "already_finalized" && attachment)
                co_return tl::unexpected(Failure(TaskAttachmentIssueError{
                    TaskAttachmentIssueError::Kind::alreadyFinalized, *attachment}));
            if (code == "request_conflict")
                co_return tl::unexpected(Failure(
                    TaskAttachmentIssueError{TaskAttachmentIssueError::Kind::requestConflict, {}}));
        }
    }
    if (status < 200 || status > 299)
        co_return tl::unexpected(Failure(ServiceFailure(CaptureAPIError::badStatus(status))));
    auto ticket = decode<TaskAttachmentUpload>(answer->body);
    if (!ticket)
        co_return tl::unexpected(Failure(ticket.error()));
    co_return *ticket;
}

QCoro::Task<APIResult<TaskAttachment>> TaskAttachmentAPI::finalize(QUuid taskID, QUuid attachmentID,
                                                                   CaptureAPIRequestLease lease)
{
    auto body = co_await data("POST", attachmentPath(taskID, attachmentID, "/finalize"), kEmpty, lease);
    if (!body)
        co_return tl::unexpected(body.error());
    co_return decode<TaskAttachment>(*body, "attachment");
}

QCoro::Task<APIResult<TaskAttachmentDownload>>
TaskAttachmentAPI::download(QUuid taskID, QUuid attachmentID, CaptureAPIRequestLease lease)
{
    auto body = co_await data("POST", attachmentPath(taskID, attachmentID, "/download"), kEmpty, lease);
    if (!body)
        co_return tl::unexpected(body.error());
    co_return decode<TaskAttachmentDownload>(*body);
}

QCoro::Task<APIResult<void>> TaskAttachmentAPI::remove(QUuid taskID, QUuid attachmentID,
                                                       CaptureAPIRequestLease lease)
{
    auto body = co_await data("DELETE", attachmentPath(taskID, attachmentID), kEmpty, lease);
    if (!body)
        co_return tl::unexpected(body.error());
    co_return APIResult<void>();
}

} // namespace pacted
