#pragma once
// The GoTrue subset under /auth/v1: e-mail one-time codes (the code goes to the log and
// the control plane instead of a mailbox), verification by code or token hash, refresh
// token rotation, logout and the user; plus the service's /api/auth/send-code and
// /api/auth/review-code routes and the deletion of the signed-in account (DELETE /api/account). Sign-in is rate limited as the hosted service does it:
// one code per address a minute, and a bounded number of wrong codes per address; the
// control plane lifts the limits for tests that sign in often.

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

    // Sign-in rate limits on (the default) or lifted.
    void setSignInLimits(bool on) { limitsOn_ = on; }
    bool signInLimits() const { return limitsOn_; }

    HttpResponse controlOtp(const HttpRequest& request);
    HttpResponse controlCreateUser(const nlohmann::json& body);
    // Removes a user with every session, code and refresh token (an account deleted elsewhere).
    HttpResponse controlDeleteUser(const HttpRequest& request);
    // Removes the user with every session, refresh token and code of the address.
    void deleteUser(const std::string& userId, const QString& email);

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
    std::optional<QString> emailOfTokenHash(const QString& tokenHash);
    // Seconds to wait before another code may go to the address; nullopt when one may go now.
    std::optional<qint64> resendWait(const QString& email) const;
    // The refusal once the address has had too many wrong codes.
    bool attemptsExhausted(const QString& email);
    void noteWrongCode(const QString& email);

    struct Attempts {
        qint64 windowStartMs = 0;
        int wrong = 0;
    };

    ServiceContext& ctx_;
    bool limitsOn_ = true;
    std::map<QString, qint64> lastSentMs_;     // normalised address -> when its last code went
    std::map<QString, Attempts> attempts_;     // normalised address -> wrong codes in the window
};

QString normalizedEmail(const QString& email);

} // namespace pacted::localservice
