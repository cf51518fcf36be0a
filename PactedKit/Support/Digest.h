#pragma once

// Hexadecimal digests shared across the kit: the SHA-256 of a text's UTF-8
// bytes and the lower-case hexadecimal form of any digest. Pure functions.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace pacted {

// Each byte of the digest, in order, as two lower-case hexadecimal digits, with
// no separator (64 characters for a SHA-256 digest).
QString sha256HexString(const QByteArray &digest);

// The SHA-256 digest of the UTF-8 bytes of `text`, as `sha256HexString`.
QString stringSHA256Hex(const QString &text);

} // namespace pacted
