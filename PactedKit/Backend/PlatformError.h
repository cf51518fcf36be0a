#pragma once

#include <QtCore/QString>

#include <map>
#include <memory>

namespace pacted {

// A system-level error with a domain, a code and an information dictionary, the
// shape in which transport failures, the owner guard's refusals and the web
// sign-in's cancellation travel. Codes in the URL-loading domain follow the
// platform numbering the rest of the kit keys on (-1009 offline, -1001 timed out,
// -999 cancelled, -1013 user authentication required, ...).
struct PlatformError {
    QString domain;
    int code = 0;
    QString description;
    std::map<QString, QString> userInfo;
    std::shared_ptr<const PlatformError> underlying;

    static QString urlLoadingDomain() { return QStringLiteral("URLLoading"); }

    bool isURLLoadingError() const { return domain == urlLoadingDomain(); }

    static PlatformError url(int code, QString description = {})
    {
        PlatformError e;
        e.domain = urlLoadingDomain();
        e.code = code;
        e.description = description.isEmpty()
            ? QStringLiteral("The operation couldn't be completed. (URL error %1.)").arg(code)
            : std::move(description);
        return e;
    }
};

// URL-loading codes used by the kit.
namespace URLErrorCode {
inline constexpr int cancelled = -999;
inline constexpr int badURL = -1000;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int dnsLookupFailed = -1006;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int badServerResponse = -1011;
inline constexpr int userAuthenticationRequired = -1013;
inline constexpr int internationalRoamingOff = -1018;
inline constexpr int callIsActive = -1019;
inline constexpr int dataNotAllowed = -1020;
inline constexpr int secureConnectionFailed = -1200;
} // namespace URLErrorCode

} // namespace pacted
