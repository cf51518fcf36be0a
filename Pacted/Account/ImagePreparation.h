#pragma once

// Turning picked image bytes into small, upright, metadata-free JPEGs: the
// profile avatar (at most 1024 px on its longest side, quality 0.9) and the
// image attached to a problem report (at most 1600 px, transparency on white,
// quality 0.82 lowered in steps while it is over 6 MiB). The file's orientation
// is applied to the pixels; nothing else of the file (location, camera fields,
// comments, colour profiles, thumbnails) reaches the output, because the JPEG
// is written from fresh pixels with the quality as its only setting. Pure and
// safe on any thread.

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <tl/expected.hpp>

namespace pacted::ImagePreparation {

enum class Refusal { notAnImage, unreadable, encodingFailed };
QString description(Refusal refusal);

struct Prepared {
    QImage image;     // the pixels that were encoded, upright
    QByteArray jpeg;
};

inline constexpr int avatarMaxPixels = 1024;
inline constexpr int feedbackMaxPixels = 1600;
inline constexpr qint64 feedbackMaxBytes = 6 * 1024 * 1024;

// The pixel size of the upright image (the file's orientation applied);
// nothing when the bytes are not an image of at least 1 x 1.
std::optional<QSize> uprightSize(const QByteArray &bytes);

tl::expected<Prepared, Refusal> prepareAvatar(const QByteArray &bytes);
tl::expected<Prepared, Refusal> sanitizeFeedbackImage(const QByteArray &bytes);
// `image` as JPEG at `quality` (0...1), without metadata.
std::optional<QByteArray> jpegData(const QImage &image, double quality);
// Decodes downloaded avatar bytes as they are.
std::optional<QImage> decode(const QByteArray &bytes);

// The qualities the feedback image is tried at, in order, until one fits.
QList<double> feedbackQualities();

} // namespace pacted::ImagePreparation
