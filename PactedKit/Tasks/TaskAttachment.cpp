#include "PactedKit/Tasks/TaskAttachment.h"

namespace pacted {

Decoded<QUrl> UrlCodec::decode(const nlohmann::json &value)
{
    if (!value.is_string())
        return decodingFailure(QStringLiteral("expected a URL string"));
    const QString text = wire::fromUtf8(value.get_ref<const std::string &>());
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || text.contains(QLatin1Char(' ')))
        return decodingFailure(QStringLiteral("invalid URL string"));
    return url;
}

namespace {

auto attachmentTable()
{
    return std::make_tuple(field("id", &TaskAttachment::id, Rule::Required),
                           field("filename", &TaskAttachment::filename, Rule::Required),
                           field("task_id", &TaskAttachment::taskID, Rule::Required),
                           field("content_type", &TaskAttachment::contentType, Rule::Required),
                           field("byte_size", &TaskAttachment::byteSize, Rule::Required),
                           field("created_at", &TaskAttachment::createdAt, Rule::Required));
}

auto uploadTable()
{
    return std::make_tuple(
        field("attachment_id", &TaskAttachmentUpload::attachmentID, Rule::Required),
        field<UrlCodec>("upload_url", &TaskAttachmentUpload::uploadURL, Rule::Required),
        field("expires_at", &TaskAttachmentUpload::expiresAt, Rule::Required),
        field("max_bytes", &TaskAttachmentUpload::maxBytes, Rule::Required));
}

auto downloadTable()
{
    return std::make_tuple(field<UrlCodec>("url", &TaskAttachmentDownload::url, Rule::Required),
                           field("expires_at", &TaskAttachmentDownload::expiresAt, Rule::Required));
}

} // namespace


PACTED_DEFINE_RECORD_CODING(TaskAttachment, attachmentTable)

Decoded<TaskAttachmentUpload> TaskAttachmentUpload::fromJson(const nlohmann::json &json)
{
    return decodeRecord<TaskAttachmentUpload>(uploadTable(), json);
}
nlohmann::json TaskAttachmentUpload::toJson() const
{
    return encodeRecord<nlohmann::json>(uploadTable(), *this);
}
nlohmann::ordered_json TaskAttachmentUpload::toOrderedJson() const
{
    return encodeRecord<nlohmann::ordered_json>(uploadTable(), *this);
}

Decoded<TaskAttachmentDownload> TaskAttachmentDownload::fromJson(const nlohmann::json &json)
{
    return decodeRecord<TaskAttachmentDownload>(downloadTable(), json);
}
nlohmann::json TaskAttachmentDownload::toJson() const
{
    return encodeRecord<nlohmann::json>(downloadTable(), *this);
}
nlohmann::ordered_json TaskAttachmentDownload::toOrderedJson() const
{
    return encodeRecord<nlohmann::ordered_json>(downloadTable(), *this);
}

} // namespace pacted
