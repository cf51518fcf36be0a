#pragma once

// A note folder as the service stores it ("folders"). Read leniently: only a row without a
// usable id or name is refused; every other damaged field takes its default.

#include "PactedKit/Support/Json.h"

namespace pacted {

struct Folder
{
    QUuid id;
    std::optional<QString> key;
    QString name;
    std::optional<QUuid> parentId;
    // Presentation, carried as opaque text (an empty text is a present value).
    std::optional<QString> glyph;
    std::optional<QString> tint;
    std::optional<QString> emoji;
    std::optional<QString> color;
    // Free text; what a decoded folder holds when the row has no readable value.
    QString kind = QStringLiteral("custom");
    QString origin = QStringLiteral("user");
    qint64 position = 0;
    bool isSystem = false;
    std::optional<QString> archivedAt;

    PACTED_RECORD_CODING(Folder)
};
PACTED_RECORD_HASH(Folder)

} // namespace pacted
