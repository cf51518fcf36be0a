#pragma once
// The GoTrue subset under /auth/v1: e-mail one-time codes (the code goes to the log and
// the control plane instead of a mailbox), verification by code or token hash, refresh
// token rotation, logout and the user; plus the service's /api/auth/send-code and
// /api/auth/review-code routes.

#include "LocalService/Context.h"

namespace pacted::localservice {

class ApiRoutes;

class AuthService {
public:
    explicit AuthService(ServiceContext& context) : ctx_(context) {}

    tl::expected<void, QString> initTables();
    void registerApiRoutes(ApiRoutes& routes);
    HttpResponse handle(const HttpRequest& request);
    void clear();

    struct Code {
        QString code;
        QString tokenHash;
    };
    // Creates the user when none exists and replaces any earlier code of the address.
    tl::expected<Code, QString> issueCode(const QString& email);
    std::optional<Code> currentCode(const QString& email);
    // A signed-in session for the address (the user is created when missing).
    nlohmann::json createSession(const QString& email);

    HttpResponse controlOtp(const HttpRequest& request);
    HttpResponse controlCreateUser(const nlohmann::json& body);
    // Removes a user with every session, code and refresh token (an account deleted elsewhere).
    HttpResponse controlDeleteUser(const HttpRequest& request);

private:
    std::optional<std::string> userIdFor(const QString& email, bool create);
    nlohmann::json userJson(const std::string& userId);
    nlohmann::json sessionFor(const std::string& userId, const std::string& sessionId);
    HttpResponse sendOtp(const HttpRequest& request);
    HttpResponse verify(const HttpRequest& request);
    HttpResponse token(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse user(const HttpRequest& request);
    std::optional<std::string> consumeCode(const QString& email, const QString& code, const QString& tokenHash);

    ServiceContext& ctx_;
};

QString normalizedEmail(const QString& email);

} // namespace pacted::localservice
