#include "Pacted/Account/ImagePreparation.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <cmath>

namespace pacted::ImagePreparation {

namespace {

// Reads the bytes scaled (by the decoder where it can) so the longest side of
// the upright image is at most `maxPixels`, orientation applied.
tl::expected<QImage, Refusal> readBounded(const QByteArray &bytes, int maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return tl::unexpected(Refusal::notAnImage);
    const QSize stored = reader.size(); // the upright size: scaling applies after the turn
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1)
        return tl::unexpected(Refusal::notAnImage);
    const int longest = std::max(stored.width(), stored.height());
    if (longest > maxPixels) {
        const double k = double(maxPixels) / longest;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * k))),
                                   std::max(1, int(std::lround(stored.height() * k)))));
    }
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return tl::unexpected(Refusal::unreadable);
    return image;
}

// Fresh pixels without any of the source's text keys or colour profile.
// Transparent areas come out white (a JPEG has no alpha).
QImage freshPixels(const QImage &image)
{
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), image.convertToFormat(QImage::Format_ARGB32));
    painter.end();
    return out;
}

// Fresh pixels as JPEG with the quality as the only setting.
std::optional<QByteArray> encode(const QImage &fresh, double quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(fresh))
        return std::nullopt;
    return out;
}

} // namespace

QString description(Refusal refusal)
{
    switch (refusal) {
    case Refusal::notAnImage:
        return QStringLiteral("That file is not an image Pacted can read.");
    case Refusal::unreadable:
        return QStringLiteral("That image could not be decoded.");
    case Refusal::encodingFailed:
        return QStringLiteral("That image could not be converted to JPEG.");
    }
    return {};
}

std::optional<QSize> uprightSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return size;
}

std::optional<QByteArray> jpegData(const QImage &image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    return encode(freshPixels(image), quality);
}

tl::expected<Prepared, Refusal> prepareAvatar(const QByteArray &bytes)
{
    auto read = readBounded(bytes, avatarMaxPixels);
    if (!read)
        return tl::unexpected(read.error());
    const QImage image = freshPixels(*read);
    auto jpeg = encode(image, 0.9);
    if (!jpeg)
        return tl::unexpected(Refusal::encodingFailed);
    return Prepared{image, *jpeg};
}

QList<double> feedbackQualities() { return {0.82, 0.67, 0.52, 0.37}; }

tl::expected<Prepared, Refusal> sanitizeFeedbackImage(const QByteArray &bytes)
{
    auto read = readBounded(bytes, feedbackMaxPixels);
    if (!read)
        return tl::unexpected(read.error());
    const QImage image = freshPixels(*read);
    std::optional<QByteArray> best;
    for (const double quality : feedbackQualities()) {
        auto jpeg = encode(image, quality);
        if (!jpeg)
            break; // keep the previous bytes
        best = std::move(jpeg);
        if (best->size() <= feedbackMaxBytes)
            break;
    }
    if (!best)
        return tl::unexpected(Refusal::encodingFailed);
    return Prepared{image, *best};
}

std::optional<QImage> decode(const QByteArray &bytes)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace pacted::ImagePreparation
