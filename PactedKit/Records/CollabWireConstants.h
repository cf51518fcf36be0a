#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

namespace pacted {

// Constants of the collaboration wire layer that the document model's
// collaboration rules take their values from.
// The table block types the wire layer refuses to edit: "table", "table_row".
const QSet<QString> &collabTableBlockTypes();
// Attribute keys whose values the wire layer refuses to replace.
const QSet<QString> &collabReplacementRefusedKeys();

} // namespace pacted
