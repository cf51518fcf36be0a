#pragma once

// Query strings of the backend client. Every name and value is percent-encoded
// except the unreserved characters (letters, digits, "-", ".", "_", "~"), so a
// "+" travels as "%2B" (PostgREST and GoTrue would read a bare "+" as a space)
// and the PostgREST operators' "(", ")", "," and ":" arrive intact.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

namespace pacted::backend {

using QueryItems = QList<QPair<QString, QString>>;

QByteArray percentEncode(const QString &text);
// "name=value&name=value", each part percent-encoded.
QByteArray encodeQuery(const QueryItems &items);
// `url` with its query replaced by the encoded items (no query when empty).
QUrl withQuery(QUrl url, const QueryItems &items);
// `base` with `segment` appended to its path ("/" between them, none doubled).
QUrl appendPath(QUrl base, const QString &segment);

} // namespace pacted::backend
