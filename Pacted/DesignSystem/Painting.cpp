#include "Pacted/DesignSystem/Painting.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

namespace pacted::ds {

QPainterPath continuousRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // Each corner is a cubic that starts its turn a little before the circular
    // corner would (1.28 r) and leaves the edge tangentially.
    const double round = std::min(rect.width(), rect.height()) / 2;
    if (r >= round - 0.01) {
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double e = std::min(r * 1.28, round);
    const double k = 0.55; // handle length, as a fraction of e
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    path.moveTo(l + e, t);
    path.lineTo(rr - e, t);
    path.cubicTo(rr - e * (1 - k), t, rr, t + e * (1 - k), rr, t + e);
    path.lineTo(rr, b - e);
    path.cubicTo(rr, b - e * (1 - k), rr - e * (1 - k), b, rr - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + e * (1 - k), b, l, b - e * (1 - k), l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + e * (1 - k), l + e * (1 - k), t, l + e, t);
    path.closeSubpath();
    return path;
}

void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QColor &color, double width)
{
    if (width <= 0 || color.alpha() == 0)
        return;
    const double h = width / 2;
    QPen pen(color, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(continuousRect(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h)));
    painter.restore();
}

namespace {

// Three box blurs approximate a Gaussian of the given radius.
void blurAlpha(QImage &img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width(), h = img.height();
    std::vector<int> line(size_t(std::max(w, h)));
    const int box = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = qAlpha(row[x]);
            int sum = 0;
            for (int x = -box; x <= box; ++x)
                sum += line[size_t(std::clamp(x, 0, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[size_t(std::min(x + box + 1, w - 1))] - line[size_t(std::max(x - box, 0))];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = qAlpha(reinterpret_cast<QRgb *>(img.scanLine(y))[x]);
            int sum = 0;
            for (int y = -box; y <= box; ++y)
                sum += line[size_t(std::clamp(y, 0, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(img.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[size_t(std::min(y + box + 1, h - 1))] - line[size_t(std::max(y - box, 0))];
            }
        }
    }
}

} // namespace

void paintShadow(QPainter &painter, const QPainterPath &path, const QColor &color, double radius,
                 const QPointF &offset)
{
    if (color.alpha() == 0)
        return;
    const int margin = int(std::ceil(radius * 2)) + 2;
    const QRectF bounds = path.boundingRect().adjusted(-margin, -margin, margin, margin);
    QImage mask(bounds.size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        p.fillPath(path, Qt::black);
    }
    blurAlpha(mask, int(std::round(radius)));
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawImage(0, 0, mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), color);
    }
    painter.drawImage(bounds.topLeft() + offset, tinted);
}

double paintText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    QRectF used;
    painter.drawText(rect, int(alignment) | Qt::TextWordWrap, text, &used);
    painter.restore();
    return used.height();
}

} // namespace pacted::ds
