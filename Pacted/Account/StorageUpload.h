#pragma once

// JPEG uploads into the person's own folder of a storage bucket: avatars into
// "note-assets", problem-report images into "feedback-assets". Each upload is a
// new object "<user id>/<new id>.jpg" (both lower case); nothing is replaced.

#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QByteArray>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <variant>

namespace pacted {

struct StorageUploadError {
    enum class Kind { upload, notSignedIn };
    Kind kind = Kind::upload;
    int status = -1; // the HTTP status of a refused upload; -1 when the answer was not HTTP
    friend bool operator==(const StorageUploadError &, const StorageUploadError &) = default;
};

// A refusal of ours, or the transport's own failure, unchanged.
using StorageUploadFailure = std::variant<StorageUploadError, PlatformError>;

namespace StorageUpload {

inline constexpr const char *avatarBucket = "note-assets";
inline constexpr const char *feedbackBucket = "feedback-assets";

// "<user>/<object>.jpg", both UUIDs in lower case.
QString objectPath(const QUuid &user, const QUuid &object);

// One POST of `body` to the bucket's object path with the access token; the
// answer's body is never read. A refused or failed call goes to the API error log.
QCoro::Task<tl::expected<void, StorageUploadFailure>> postObject(QString bucket, QString objectPath, QByteArray body,
                                                                 QByteArray contentType, QString accessToken);

// The avatar: the session must be `user`'s before the request and still after
// it (an object stored for an account that left is reported as not signed in).
QCoro::Task<tl::expected<QString, StorageUploadFailure>> uploadAvatar(QByteArray jpeg, QUuid user);

struct FeedbackImage {
    QString storagePath;
    QString mime;
    qint64 bytes = 0;
};
QCoro::Task<tl::expected<FeedbackImage, StorageUploadFailure>> uploadFeedbackImage(QByteArray jpeg,
                                                                                   MacAccountScope scope);

} // namespace StorageUpload

} // namespace pacted
