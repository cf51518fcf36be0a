#pragma once

#include <QtCore/QChar>

namespace pacted::text {

// Unicode letters, marks and numbers: the alphanumeric class of area keys,
// slugs and plan words.
inline bool isAlphanumeric(char32_t c)
{
    const auto category = QChar::category(c);
    return QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
           || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
}

} // namespace pacted::text
