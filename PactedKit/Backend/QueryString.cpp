#include "PactedKit/Backend/QueryString.h"

namespace pacted::backend {

QByteArray percentEncode(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray encodeQuery(const QueryItems &items)
{
    QByteArray out;
    for (const auto &item : items) {
        if (!out.isEmpty())
            out += '&';
        out += percentEncode(item.first);
        out += '=';
        out += percentEncode(item.second);
    }
    return out;
}

QUrl withQuery(QUrl url, const QueryItems &items)
{
    if (items.isEmpty()) {
        url.setQuery(QString());
        return url;
    }
    url.setQuery(QString::fromLatin1(encodeQuery(items)), QUrl::StrictMode);
    return url;
}

QUrl appendPath(QUrl base, const QString &segment)
{
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString tail = segment;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    base.setPath(path + QLatin1Char('/') + tail);
    return base;
}

} // namespace pacted::backend
