#pragma once
// HS256 JSON Web Tokens: signing and verification against the service's secret.

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace pacted::localservice {

enum class JwtFailure { malformed, badSignature, expired };

QByteArray base64Url(const QByteArray& bytes);
QByteArray signJwt(const nlohmann::json& claims, const QByteArray& secret);
// Verifies the signature and, when the claims hold "exp", that it lies after nowSeconds.
tl::expected<nlohmann::json, JwtFailure> verifyJwt(const QByteArray& token, const QByteArray& secret,
                                                   qint64 nowSeconds);
QString jwtFailureText(JwtFailure failure);

} // namespace pacted::localservice
