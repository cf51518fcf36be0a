#pragma once

#include "Pacted/DesignSystem/Colors.h"

#include <QtGui/QPainterPath>

class QPainter;

namespace pacted::ds {

// A rounded rectangle whose corners are continuous (curvature eases into the
// straight edges); a radius beyond half the shorter side gives round ends.
QPainterPath continuousRect(const QRectF &rect, double radius);
inline QPainterPath capsule(const QRectF &rect) { return continuousRect(rect, 999); }

// Strokes a rounded rectangle inside its edge (inset by half the width).
void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QColor &color, double width);

// A soft shadow of `path`: colour, blur radius and offset, drawn under
// whatever is painted next.
void paintShadow(QPainter &painter, const QPainterPath &path, const QColor &color, double radius,
                 const QPointF &offset);

// Draws text laid out within `rect` (wrapping on words), in `font` and
// `color`, with extra line spacing; returns the height used.
double paintText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                 const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

} // namespace pacted::ds
