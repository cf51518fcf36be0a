#pragma once

// Text rules of tags: normalizing typed tags, tag keys, display forms and
// hashtags found in free text.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace pacted {

namespace TagNormalizer {
// Lower-case tags without leading "#", single spaces between words, no
// leading or trailing spaces or hyphens, never empty; duplicates dropped
// (first wins). Stops once `limit` tags are collected (0 or less: no limit).
QStringList normalizedTags(const QStringList &texts, int limit);
} // namespace TagNormalizer

namespace TagText {
// The normalized tag with spaces turned into hyphens; nothing when the text
// normalizes to nothing.
std::optional<QString> tagKey(const QString &text);
// The tag as written: trimmed, leading "#" removed, white space collapsed,
// case kept.
QString displayForm(const QString &text);
// A case- and diacritic-insensitive form of a text, the same in every locale.
QString folded(const QString &text);
// Code point order of the canonically composed texts.
bool plainLess(const QString &a, const QString &b);
// Hashtags in order of appearance, without "#", as written.
QStringList hashtags(const QString &text);
} // namespace TagText

} // namespace pacted
