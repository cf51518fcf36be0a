#include "PactedKit/Today/NameBasedUUID.h"

#include <QtCore/QCryptographicHash>

namespace pacted::TodayNoteEmbed {

QUuid uuidV5(const QString &name, const QUuid &nameSpace)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(nameSpace.toRfc4122());
    sha1.addData(name.toUtf8());
    QByteArray bytes = sha1.result().left(16);
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x50);
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

} // namespace pacted::TodayNoteEmbed
