#include "Pacted/DesignSystem/Symbols.h"

#include <QtCore/QCache>
#include <QtCore/QFile>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

namespace pacted::ds::Symbols {

const std::map<QString, Entry> &table()
{
    static const std::map<QString, Entry> parsed = [] {
        std::map<QString, Entry> out;
        QFile file(QStringLiteral(":/pacted/symbols/names.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() != 2)
                continue;
            out[parts[0]] = Entry{parts[1], parts[0].endsWith(QLatin1String(".fill"))};
        }
        return out;
    }();
    return parsed;
}

std::optional<QString> resourcePath(const QString &name, Weight weight)
{
    const auto it = table().find(name);
    if (it == table().end())
        return std::nullopt;
    if (it->second.fill)
        weight = Weight::fill;
    const QString suffix = weight == Weight::bold ? QStringLiteral("-bold")
                           : weight == Weight::fill ? QStringLiteral("-fill")
                                                    : QString();
    return QStringLiteral(":/pacted/symbols/%1%2.svg").arg(it->second.icon, suffix);
}

Weight weightFor(int fontWeight) { return fontWeight >= QFont::DemiBold ? Weight::bold : Weight::regular; }

QImage image(const QString &name, double px, const QColor &tint, Weight weight, double dpr)
{
    const auto path = resourcePath(name, weight);
    const int side = std::max(1, int(std::ceil(px * dpr)));
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(path.value_or(name)).arg(side).arg(tint.rgba()).arg(dpr);
    static QCache<QString, QImage> cache(512);
    if (const QImage *hit = cache.object(key))
        return *hit;

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (path) {
        QSvgRenderer renderer(*path);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), tint);
    }
    out.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(out));
    return out;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint, Weight weight)
{
    const double px = std::min(rect.width(), rect.height());
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(name, px, tint, weight, dpr);
    const QRectF target(rect.center().x() - px / 2, rect.center().y() - px / 2, px, px);
    painter.drawImage(target, img);
}

} // namespace pacted::ds::Symbols
