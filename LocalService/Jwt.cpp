#include "LocalService/Jwt.h"

#include <QMessageAuthenticationCode>

namespace pacted::localservice {

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

namespace {
QByteArray hmac(const QByteArray& data, const QByteArray& secret)
{
    return QMessageAuthenticationCode::hash(data, secret, QCryptographicHash::Sha256);
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QByteArray signJwt(const nlohmann::json& claims, const QByteArray& secret)
{
    const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    const QByteArray h = base64Url(QByteArray::fromStdString(header.dump()));
    const QByteArray p = base64Url(QByteArray::fromStdString(claims.dump()));
    const QByteArray signingInput = h + '.' + p;
    return signingInput + '.' + base64Url(hmac(signingInput, secret));
}

tl::expected<nlohmann::json, JwtFailure> verifyJwt(const QByteArray& token, const QByteArray& secret,
                                                   qint64 nowSeconds)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return tl::unexpected(JwtFailure::malformed);
    const auto decode = [](const QByteArray& part) {
        return QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const nlohmann::json header = nlohmann::json::parse(decode(parts[0]).toStdString(), nullptr, false);
    if (!header.is_object() || header.value("alg", std::string()) != "HS256")
        return tl::unexpected(JwtFailure::malformed);
    const QByteArray expected = hmac(parts[0] + '.' + parts[1], secret);
    if (!constantTimeEqual(expected, decode(parts[2])))
        return tl::unexpected(JwtFailure::badSignature);
    nlohmann::json claims = nlohmann::json::parse(decode(parts[1]).toStdString(), nullptr, false);
    if (!claims.is_object())
        return tl::unexpected(JwtFailure::malformed);
    if (claims.contains("exp")) {
        const auto& exp = claims["exp"];
        if (!exp.is_number() || exp.get<double>() <= double(nowSeconds))
            return tl::unexpected(JwtFailure::expired);
    }
    return claims;
}

QString jwtFailureText(JwtFailure failure)
{
    switch (failure) {
    case JwtFailure::malformed: return QStringLiteral("invalid JWT: unable to parse or verify signature, token is malformed");
    case JwtFailure::badSignature: return QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid");
    case JwtFailure::expired: return QStringLiteral("JWT expired");
    }
    return {};
}

} // namespace pacted::localservice
