#pragma once

#include <QtCore/QString>

namespace pacted {

// Highlights in HTML, as class-styled spans or mark elements, turned into one
// form: a span with the translucent clay background. Works on the text with
// regular expressions; does not parse HTML.
namespace ClayMarkHTML {
inline const QString clayRGBA = QStringLiteral("rgba(155, 86, 60, 0.28)");
QString convertClassHighlightsToMarks(const QString &html);
QString convertMarksToClaySpans(const QString &html);
} // namespace ClayMarkHTML

} // namespace pacted
