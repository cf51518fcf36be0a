#pragma once

#include <QtCore/QString>

namespace pacted {

namespace PactedHTMLText {
// Plain text of an HTML text: tags become spaces, U+2063 is removed, the five
// common entities and &nbsp; are decoded, and the words are joined by single
// spaces. Never fails.
QString plainText(const QString &html);
} // namespace PactedHTMLText

} // namespace pacted
