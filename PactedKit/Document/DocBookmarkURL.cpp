#include "PactedKit/Document/DocBookmarkURL.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace pacted::DocBookmarkURL {

namespace {

// One part of an IPv4 address as the system resolvers read it: decimal,
// "0x" hexadecimal or "0"-led octal.
std::optional<quint64> ipv4Part(const QString &part)
{
    if (part.isEmpty() || part.size() > 12)
        return std::nullopt;
    bool ok = false;
    quint64 value = 0;
    if (part.compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        ok = true;
    } else if (part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = part.mid(2).toULongLong(&ok, 16);
    else if (part.size() > 1 && part.startsWith(QLatin1Char('0')))
        value = part.mid(1).toULongLong(&ok, 8);
    else
        value = part.toULongLong(&ok, 10);
    if (!ok || part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return value;
}

QString withoutTrailingDot(const QString &host) { return host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host; }

} // namespace

bool isIPAddressLiteral(const QString &rawHost)
{
    if (rawHost.contains(QLatin1Char(':')))
        return true;
    const QStringList parts = withoutTrailingDot(rawHost).split(QLatin1Char('.'));
    if (parts.size() > 4)
        return false;
    std::vector<quint64> values;
    for (const QString &part : parts) {
        const auto value = ipv4Part(part);
        if (!value)
            return false;
        values.push_back(*value);
    }
    // a, a.b (b: 24 bits), a.b.c (c: 16 bits), a.b.c.d: the leading parts
    // are bytes, the last fills the rest.
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        if (values[i] > 255)
            return false;
    }
    const int lastBits = 8 * int(5 - values.size());
    return values.back() < (quint64(1) << lastBits);
}

bool isPrivateHost(const QString &rawHost)
{
    const QString host = withoutTrailingDot(rawHost.toLower());
    if (host == QLatin1String("localhost"))
        return true;
    for (const char *suffix : {".localhost", ".local", ".internal", ".home"}) {
        if (host.endsWith(QLatin1String(suffix)))
            return true;
    }
    return !host.contains(QLatin1Char('.'));
}

std::optional<QString> normalizePreviewURL(const QString &href)
{
    QUrl url(href, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || href.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return std::nullopt;
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // The host as written, before the parser tidies an IPv4 form away.
    const QString written = href.section(QLatin1Char('/'), 2, 2).section(QLatin1Char(':'), 0, 0).toLower();
    if (isIPAddressLiteral(host) || (!written.startsWith(QLatin1Char('[')) && isIPAddressLiteral(written)))
        return std::nullopt;
    if (isPrivateHost(host))
        return std::nullopt;
    const int port = url.port(-1);
    if (port != -1 && port != (scheme == QLatin1String("http") ? 80 : 443))
        return std::nullopt;
    static const QSet<QString> signedNames = {
        QStringLiteral("x-amz-algorithm"),     QStringLiteral("x-amz-credential"),  QStringLiteral("x-amz-date"),
        QStringLiteral("x-amz-expires"),       QStringLiteral("x-amz-signedheaders"), QStringLiteral("x-amz-signature"),
        QStringLiteral("x-amz-security-token"), QStringLiteral("awsaccesskeyid"),   QStringLiteral("signature"),
        QStringLiteral("googleaccessid"),      QStringLiteral("x-goog-algorithm"),  QStringLiteral("x-goog-credential"),
        QStringLiteral("x-goog-date"),         QStringLiteral("x-goog-expires"),    QStringLiteral("x-goog-signedheaders"),
        QStringLiteral("x-goog-signature"),    QStringLiteral("sig")};
    static const QRegularExpression secret(QStringLiteral("(?:token|secret|password|passwd|authorization|auth|session|cookie|code|api[_-]?key)"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        const QString lower = name.toLower();
        if (signedNames.contains(lower) || lower.startsWith(QLatin1String("x-amz-")) || lower.startsWith(QLatin1String("x-goog-"))
            || secret.match(name).hasMatch())
            return std::nullopt;
    }
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(-1);
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url.toString(QUrl::FullyEncoded | QUrl::RemoveFragment);
}

bool isPreviewable(const QString &href) { return normalizePreviewURL(href).has_value(); }

} // namespace pacted::DocBookmarkURL
