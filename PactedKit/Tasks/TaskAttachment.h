#pragma once

#include "PactedKit/Support/Json.h"

#include <QtCore/QUrl>

namespace pacted {

// A URL held as the text the service sent; decoding fails on text that is
// not a valid URL.
struct UrlCodec
{
    static Decoded<QUrl> decode(const nlohmann::json &value);
    template <class J = nlohmann::json>
    static J encode(const QUrl &url)
    {
        return wire::toUtf8(url.toString(QUrl::FullyEncoded));
    }
};

// One file attached to a task, as listed and as confirmed by finalizing an
// upload. Time stamps are carried as the service wrote them.
struct TaskAttachment
{
    QUuid id;
    QUuid taskID;
    QString filename;
    QString contentType;
    qint64 byteSize = 0;
    QString createdAt;

    PACTED_RECORD_CODING(TaskAttachment)
};
PACTED_RECORD_HASH(TaskAttachment)

// The grant to upload one new file.
struct TaskAttachmentUpload
{
    QUuid attachmentID;
    QUrl uploadURL;
    QString expiresAt;
    qint64 maxBytes = 0;

    PACTED_RECORD_CODING(TaskAttachmentUpload)
};

// The grant to fetch one file.
struct TaskAttachmentDownload
{
    QUrl url;
    QString expiresAt;

    PACTED_RECORD_CODING(TaskAttachmentDownload)
};

} // namespace pacted
