#pragma once

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <variant>

namespace pacted {

enum class AppleAuthPlatform { ios, macos };
QString rawValue(AppleAuthPlatform platform);

// The client of the sign-in routes under "/api/auth/".
class AuthAPI {
public:
    struct Error {
        enum class Kind { badStatus, server, notConfigured };
        Kind kind = Kind::badStatus;
        int status = 0;   // badStatus
        QString message;  // server
        QString description() const;
        friend bool operator==(const Error &, const Error &) = default;
    };
    // An AuthAPI error, or a transfer failure passed on unchanged.
    using Failure = std::variant<Error, PlatformError>;
    static QString description(const Failure &failure);

    static QCoro::Task<tl::expected<void, Failure>> sendCode(QString email);
    // The token hash for a reviewed code, or nothing; never fails loudly.
    static QCoro::Task<std::optional<QString>> reviewCode(QString email, QString code);
    static QCoro::Task<tl::expected<void, Failure>> sendAppleCredential(QString authorizationCode,
                                                                        AppleAuthPlatform platform,
                                                                        QString accessToken,
                                                                        std::optional<QString> fullName);
    // For a signed-in account, through the checked send of the service API core.
    static QCoro::Task<APIResult<void>> reauthorizeApple(QString authorizationCode, AppleAuthPlatform platform,
                                                         std::optional<QString> fullName);

    static nlohmann::json appleCredentialBody(const QString &authorizationCode, AppleAuthPlatform platform,
                                              const std::optional<QString> &fullName);
};

// A route path appended to the base URL's own path.
QUrl appendingRoute(const QUrl &base, const QString &route);

} // namespace pacted
