#include "PactedKit/Document/DocBookmarkFetchedPreview.h"

namespace pacted {

std::optional<QByteArray> DocBookmarkFetchedPreview::faviconData() const
{
    if (!faviconDataURI)
        return std::nullopt;
    return data(*faviconDataURI);
}

std::optional<QByteArray> DocBookmarkFetchedPreview::data(const QString &uri)
{
    if (!uri.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = uri.indexOf(QLatin1Char(','), 5);
    if (comma < 0)
        return std::nullopt;
    const QString header = uri.mid(5, comma - 5).toLower();
    const QString payload = uri.mid(comma + 1);
    if (!header.contains(QLatin1String(";base64")))
        return payload.toUtf8();
    QByteArray alphabet;
    for (QChar c : payload) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/' || u == '=')
            alphabet.append(char(u));
    }
    auto decoded = QByteArray::fromBase64Encoding(alphabet, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (decoded.decoded.isEmpty() && !alphabet.isEmpty()) || (alphabet.isEmpty() && !payload.isEmpty()))
        return std::nullopt;
    return decoded.decoded;
}

} // namespace pacted
