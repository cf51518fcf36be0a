#include "PactedKit/Tasks/TaskAskSendBack.h"

namespace pacted {

namespace {

auto bodyTable()
{
    return std::make_tuple(field("reason", &TaskAskSendBackBody::reason, Rule::Required));
}

auto receiptTable()
{
    using R = TaskAskSendBackReceipt;
    return std::make_tuple(field("ok", &R::ok, Rule::Required),
                           field("ask_id", &R::askId, Rule::Optional),
                           field("task_id", &R::taskId, Rule::Optional),
                           field("state", &R::state, Rule::Optional),
                           field("sent_back_reason", &R::sentBackReason, Rule::Optional),
                           field("code", &R::code, Rule::Optional));
}

} // namespace

PACTED_DEFINE_RECORD_CODING(TaskAskSendBackBody, bodyTable)
PACTED_DEFINE_RECORD_CODING(TaskAskSendBackReceipt, receiptTable)

namespace TaskAskSendBack {

QString path(const QUuid &askId)
{
    return QStringLiteral("/api/tasks/asks/") + wire::uuidText(askId) + QStringLiteral("/send-back");
}

Transport defaultTransport(std::optional<CaptureAPIRequestLease> lease)
{
    return [lease](QString route, SendBackReason reason) -> QCoro::Task<APIResult<QByteArray>> {
        const nlohmann::json body = TaskAskSendBackBody{reason}.toJson();
        // The core checks the lease before sending, when the answer arrives
        // and once more after it.
        co_return co_await CaptureAPI::post(route, body, std::nullopt, lease);
    };
}

QCoro::Task<APIResult<TaskAskSendBackReceipt>> sendBack(QUuid askId, SendBackReason reason,
                                                        std::optional<CaptureAPIRequestLease> lease)
{
    co_return co_await sendBack(askId, reason, defaultTransport(std::move(lease)));
}

QCoro::Task<APIResult<TaskAskSendBackReceipt>> sendBack(QUuid askId, SendBackReason reason,
                                                        Transport transport)
{
    const auto body = co_await transport(path(askId), reason);
    if (!body)
        co_return tl::unexpected(body.error());
    auto json = wire::parse(*body);
    if (!json)
        co_return tl::unexpected(ServiceFailure(JSONDecodingError{json.error().description()}));
    auto receipt = TaskAskSendBackReceipt::fromJson(*json);
    if (!receipt)
        co_return tl::unexpected(ServiceFailure(JSONDecodingError{receipt.error().description()}));
    const bool confirmed = receipt->ok && receipt->askId == askId
                           && receipt->state == AskState::sentBack
                           && receipt->sentBackReason == reason;
    if (!confirmed)
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::decoding()));
    co_return *receipt;
}

} // namespace TaskAskSendBack
} // namespace pacted
