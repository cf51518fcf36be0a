#include "PactedKit/Support/Digest.h"

#include <QtCore/QCryptographicHash>

namespace pacted {

QString sha256HexString(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

QString stringSHA256Hex(const QString &text)
{
    return sha256HexString(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace pacted
