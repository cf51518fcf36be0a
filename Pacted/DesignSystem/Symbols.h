#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <map>
#include <optional>

class QPainter;

namespace pacted::ds {

// The design names system symbols ("sun.max", "sparkles", "info.circle").
// They are drawn from Phosphor icons kept under Pacted/Resources/symbols/,
// mapped by names.txt there. Code names a symbol through sym() with a literal name, so the
// symbol test can find every name used and check it has artwork.
inline QString sym(const char *name) { return QString::fromLatin1(name); }

namespace Symbols {

enum class Weight { regular, bold, fill };

struct Entry
{
    QString icon;
    bool fill = false; // the design name ends in ".fill"
};

// The name table, read once from the compiled-in names.txt.
const std::map<QString, Entry> &table();
// The resource path for a name at a weight (".fill" names always fill);
// nothing for a name the table lacks.
std::optional<QString> resourcePath(const QString &name, Weight weight = Weight::regular);
// Semibold and heavier text weights draw the bold icon.
Weight weightFor(int fontWeight);

// The symbol in `tint`, `px` device-independent pixels square.
QImage image(const QString &name, double px, const QColor &tint, Weight weight = Weight::regular,
             double devicePixelRatio = 1.0);
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint,
           Weight weight = Weight::regular);

} // namespace Symbols
} // namespace pacted::ds
