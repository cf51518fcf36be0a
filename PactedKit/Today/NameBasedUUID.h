#pragma once

#include <QtCore/QString>
#include <QtCore/QUuid>

namespace pacted::TodayNoteEmbed {

// The name-based UUID of version 5 (RFC 4122): SHA-1 over the namespace's 16
// bytes followed by the UTF-8 bytes of the name, first 16 bytes of the digest
// with the version and variant bits set. Deterministic.
QUuid uuidV5(const QString &name, const QUuid &nameSpace);

} // namespace pacted::TodayNoteEmbed
