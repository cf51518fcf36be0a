#pragma once

#include "PactedKit/Backend/PlatformError.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class QNetworkRequest;

namespace pacted {

enum class OwnerBearerRefusalReason {
    noBearer,
    anonKey,
    notAPersonsToken,
    retiredAccount,
    anotherAccount,
};

QString wireString(OwnerBearerRefusalReason reason);
std::optional<OwnerBearerRefusalReason> ownerBearerRefusalReasonFromWire(const QString &wire);

// Stops, on the device, every backend-project request that would act with a token
// that is not the signed-in person's own. The backend client runs decision() for
// every request before a byte of it is sent; a refused request fails at once with
// refusalError() and never reaches the network. Requests to other origins, to the
// authentication and realtime endpoints, and pre-authentication routes pass.
class OwnerBearerGuard {
public:
    struct Route {
        QString method; // upper case
        QString path;   // relative to the project's base path
        friend bool operator==(const Route &, const Route &) = default;
    };

    struct Policy {
        QString anonKey;
        QList<Route> preAuthRoutes;
        std::function<bool(const QUuid &)> ownerIsAllowed;
        QString basePath;
    };

    static constexpr const char *refusalInfoKey = "PactedOwnerBearerRefusal";
    static constexpr const char *refusalDescription = "Couldn't reach your account \u00b7 try again.";

    // Registers the project's policy under the project URL's origin, replacing an
    // earlier one. A URL without host installs nothing.
    static void install(const QUrl &projectURL, const QString &anonKey, const QList<Route> &preAuthRoutes,
                        std::function<bool(const QUuid &)> ownerIsAllowed);

    // nullopt means allow.
    static std::optional<OwnerBearerRefusalReason> decision(const QUrl &url, const QByteArray &method,
                                                            const std::optional<QByteArray> &authorization);
    static std::optional<OwnerBearerRefusalReason> decision(const QNetworkRequest &request, const QByteArray &method);

    // Runs the decision for a request that is about to leave: logs and returns the
    // refusal error when refused, nothing when the request may go.
    static std::optional<PlatformError> check(const QNetworkRequest &request, const QByteArray &method);

    static std::optional<QString> bearerToken(const std::optional<QString> &authorization);
    static std::optional<QUuid> personID(const QString &token);
    static PlatformError refusalError(OwnerBearerRefusalReason reason);
    static bool isRefusal(const PlatformError &error);
    static bool isSessionRefusal(const PlatformError &error);
    static QString resourceName(const QString &path);

    // Origin key: lower-case host, ":", effective port (explicit, else 443 for
    // https and 80 for http, else -1). Empty when the URL has no host.
    static QString originKey(const QUrl &url);

    static void resetForTesting();
};

} // namespace pacted
