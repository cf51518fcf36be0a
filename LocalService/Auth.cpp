#include "LocalService/Auth.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Jwt.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace pacted::localservice {

namespace {

constexpr qint64 kCodeLifetimeMs = 3600 * 1000;
constexpr qint64 kRefreshReuseMs = 10 * 1000;
constexpr qint64 kResendIntervalMs = 60 * 1000;
constexpr int kMaxWrongCodes = 5;
constexpr qint64 kAttemptWindowMs = 15 * 60 * 1000;
constexpr size_t kMaxTrackedAddresses = 10000;

nlohmann::json parseObject(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return nlohmann::json::object();
    auto j = nlohmann::json::parse(body.toStdString(), nullptr, false);
    return j;
}

QString stringField(const nlohmann::json& j, const char* key)
{
    if (j.is_object() && j.contains(key) && j[key].is_string())
        return QString::fromStdString(j[key].get<std::string>());
    return {};
}

bool plausibleEmail(const QString& email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return re.match(email).hasMatch();
}

QString randomDigits(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QChar(u'0' + QRandomGenerator::system()->bounded(10));
    return out;
}

QString randomToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    for (auto& b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(base64Url(bytes));
}

HttpResponse invalidBody()
{
    return gotrueError(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
}

QString resendText(qint64 seconds)
{
    return QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(seconds);
}

HttpResponse tooManyAttempts()
{
    return gotrueError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
}

} // namespace

QString normalizedEmail(const QString& email) { return email.trimmed().toLower(); }

tl::expected<void, QString> AuthService::initTables()
{
    for (const char* sql : {
             "CREATE TABLE IF NOT EXISTS pacted_auth_users (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
             "created_at TEXT NOT NULL, last_sign_in_at TEXT, confirmed_at TEXT)",
             "CREATE TABLE IF NOT EXISTS pacted_auth_codes (email TEXT PRIMARY KEY, code TEXT NOT NULL, "
             "token_hash TEXT NOT NULL, expires_ms INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS pacted_auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
             "created_at TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS pacted_auth_refresh (token TEXT PRIMARY KEY, session_id TEXT NOT NULL, "
             "user_id TEXT NOT NULL, revoked_ms INTEGER)"}) {
        if (auto r = ctx_.db.exec(sql); !r)
            return tl::unexpected(r.error().message);
    }
    return {};
}

void AuthService::clear()
{
    for (const char* sql : {"DELETE FROM pacted_auth_refresh", "DELETE FROM pacted_auth_sessions",
                            "DELETE FROM pacted_auth_codes", "DELETE FROM pacted_auth_users"})
        (void)ctx_.db.exec(sql);
    lastSentMs_.clear();
    attempts_.clear();
    limitsOn_ = true;
}

std::optional<qint64> AuthService::resendWait(const QString& email) const
{
    if (!limitsOn_)
        return std::nullopt;
    const auto it = lastSentMs_.find(normalizedEmail(email));
    if (it == lastSentMs_.end())
        return std::nullopt;
    const qint64 left = it->second + kResendIntervalMs - ctx_.nowMs();
    if (left <= 0)
        return std::nullopt;
    return (left + 999) / 1000;
}

bool AuthService::attemptsExhausted(const QString& email)
{
    if (!limitsOn_)
        return false;
    const auto it = attempts_.find(normalizedEmail(email));
    if (it == attempts_.end())
        return false;
    if (ctx_.nowMs() - it->second.windowStartMs >= kAttemptWindowMs) {
        attempts_.erase(it);
        return false;
    }
    return it->second.wrong >= kMaxWrongCodes;
}

void AuthService::noteWrongCode(const QString& email)
{
    const QString e = normalizedEmail(email);
    if (e.isEmpty())
        return;
    if (attempts_.size() >= kMaxTrackedAddresses) {
        // Any address may be guessed at: windows that have passed go first, then the oldest.
        const qint64 now = ctx_.nowMs();
        std::erase_if(attempts_, [now](const auto& entry) { return now - entry.second.windowStartMs >= kAttemptWindowMs; });
        while (attempts_.size() >= kMaxTrackedAddresses) {
            auto oldest = std::min_element(attempts_.begin(), attempts_.end(), [](const auto& a, const auto& b) {
                return a.second.windowStartMs < b.second.windowStartMs;
            });
            attempts_.erase(oldest);
        }
    }
    Attempts& a = attempts_[e];
    if (a.wrong == 0 || ctx_.nowMs() - a.windowStartMs >= kAttemptWindowMs)
        a = Attempts{ctx_.nowMs(), 0};
    ++a.wrong;
}

std::optional<std::string> AuthService::userIdFor(const QString& email, bool create)
{
    const std::string e = normalizedEmail(email).toStdString();
    auto q = ctx_.db.prepare("SELECT id FROM pacted_auth_users WHERE email = ?1");
    if (!q)
        return std::nullopt;
    q->bind(1, e);
    if (auto row = q->step(); row && *row)
        return q->text(0);
    if (!create)
        return std::nullopt;
    const std::string id = randomUuid().toStdString();
    auto ins = ctx_.db.prepare("INSERT INTO pacted_auth_users (id, email, created_at) VALUES (?1, ?2, ?3)");
    if (!ins)
        return std::nullopt;
    ins->bind(1, id);
    ins->bind(2, e);
    ins->bind(3, ctx_.nowTimestamp().toStdString());
    if (!ins->run())
        return std::nullopt;
    return id;
}

nlohmann::json AuthService::userJson(const std::string& userId)
{
    auto q = ctx_.db.prepare("SELECT email, created_at, last_sign_in_at, confirmed_at FROM pacted_auth_users WHERE id = ?1");
    if (!q)
        return nullptr;
    q->bind(1, userId);
    auto row = q->step();
    if (!row || !*row)
        return nullptr;
    const auto textOrNull = [&](int i) { return q->isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(q->text(i)); };
    return {{"id", userId},
            {"aud", "authenticated"},
            {"role", "authenticated"},
            {"email", q->text(0)},
            {"email_confirmed_at", textOrNull(3)},
            {"phone", ""},
            {"confirmed_at", textOrNull(3)},
            {"last_sign_in_at", textOrNull(2)},
            {"app_metadata", {{"provider", "email"}, {"providers", {"email"}}}},
            {"user_metadata", nlohmann::json::object()},
            {"identities", nlohmann::json::array()},
            {"created_at", q->text(1)},
            {"updated_at", q->text(1)},
            {"is_anonymous", false}};
}

nlohmann::json AuthService::sessionFor(const std::string& userId, const std::string& sessionId)
{
    const qint64 now = ctx_.nowSeconds();
    const qint64 lifetime = ctx_.options.accessTokenLifetimeSeconds;
    nlohmann::json user = userJson(userId);
    const nlohmann::json claims = {{"aud", "authenticated"},
                                   {"exp", now + lifetime},
                                   {"iat", now},
                                   {"iss", ctx_.issuer.toStdString()},
                                   {"sub", userId},
                                   {"email", user.value("email", std::string())},
                                   {"phone", ""},
                                   {"app_metadata", user["app_metadata"]},
                                   {"user_metadata", nlohmann::json::object()},
                                   {"role", "authenticated"},
                                   {"aal", "aal1"},
                                   {"amr", {{{"method", "otp"}, {"timestamp", now}}}},
                                   {"session_id", sessionId},
                                   {"is_anonymous", false}};
    const std::string refresh = randomToken().toStdString();
    auto ins = ctx_.db.prepare("INSERT INTO pacted_auth_refresh (token, session_id, user_id) VALUES (?1, ?2, ?3)");
    if (ins) {
        ins->bind(1, refresh);
        ins->bind(2, sessionId);
        ins->bind(3, userId);
        (void)ins->run();
    }
    return {{"access_token", signJwt(claims, ctx_.jwtSecret).toStdString()},
            {"token_type", "bearer"},
            {"expires_in", lifetime},
            {"expires_at", now + lifetime},
            {"refresh_token", refresh},
            {"user", user}};
}

nlohmann::json AuthService::createSession(const QString& email)
{
    const auto userId = userIdFor(email, true);
    if (!userId)
        return nullptr;
    const std::string sessionId = randomUuid().toStdString();
    const std::string now = ctx_.nowTimestamp().toStdString();
    if (auto s = ctx_.db.prepare("INSERT INTO pacted_auth_sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)")) {
        s->bind(1, sessionId);
        s->bind(2, *userId);
        s->bind(3, now);
        (void)s->run();
    }
    if (auto u = ctx_.db.prepare("UPDATE pacted_auth_users SET last_sign_in_at = ?1, "
                                 "confirmed_at = COALESCE(confirmed_at, ?1) WHERE id = ?2")) {
        u->bind(1, now);
        u->bind(2, *userId);
        (void)u->run();
    }
    return sessionFor(*userId, sessionId);
}

tl::expected<AuthService::Code, QString> AuthService::issueCode(const QString& email)
{
    const QString e = normalizedEmail(email);
    if (!plausibleEmail(e))
        return tl::unexpected(QStringLiteral("Unable to validate email address: invalid format"));
    if (!userIdFor(e, true))
        return tl::unexpected(QStringLiteral("Database error saving new user"));
    Code code{randomDigits(6), QString()};
    code.tokenHash = QString::fromLatin1(
        QCryptographicHash::hash((e + code.code + randomToken()).toUtf8(), QCryptographicHash::Sha224).toHex());
    auto q = ctx_.db.prepare("INSERT OR REPLACE INTO pacted_auth_codes (email, code, token_hash, expires_ms) "
                             "VALUES (?1, ?2, ?3, ?4)");
    if (!q)
        return tl::unexpected(q.error().message);
    q->bind(1, e.toStdString());
    q->bind(2, code.code.toStdString());
    q->bind(3, code.tokenHash.toStdString());
    q->bind(4, int64_t(ctx_.nowMs() + kCodeLifetimeMs));
    if (auto r = q->run(); !r)
        return tl::unexpected(r.error().message);
    lastSentMs_[e] = ctx_.nowMs();
    ctx_.log(QStringLiteral("one-time code for %1: %2").arg(e, code.code));
    return code;
}

std::optional<AuthService::Code> AuthService::currentCode(const QString& email)
{
    auto q = ctx_.db.prepare("SELECT code, token_hash FROM pacted_auth_codes WHERE email = ?1 AND expires_ms > ?2");
    if (!q)
        return std::nullopt;
    q->bind(1, normalizedEmail(email).toStdString());
    q->bind(2, int64_t(ctx_.nowMs()));
    auto row = q->step();
    if (!row || !*row)
        return std::nullopt;
    return Code{QString::fromStdString(q->text(0)), QString::fromStdString(q->text(1))};
}

std::optional<QString> AuthService::emailOfTokenHash(const QString& tokenHash)
{
    auto s = ctx_.db.prepare("SELECT email FROM pacted_auth_codes WHERE token_hash = ?1");
    if (!s)
        return std::nullopt;
    s->bind(1, tokenHash.toStdString());
    const auto row = s->step();
    if (!row || !*row)
        return std::nullopt;
    return QString::fromStdString(s->text(0));
}

std::optional<std::string> AuthService::consumeCode(const QString& email, const QString& code, const QString& tokenHash)
{
    std::optional<SqlStatement> q;
    if (!tokenHash.isEmpty()) {
        auto s = ctx_.db.prepare("SELECT email FROM pacted_auth_codes WHERE token_hash = ?1 AND expires_ms > ?2");
        if (!s)
            return std::nullopt;
        s->bind(1, tokenHash.toStdString());
        s->bind(2, int64_t(ctx_.nowMs()));
        q = std::move(*s);
    } else {
        auto s = ctx_.db.prepare("SELECT email FROM pacted_auth_codes WHERE email = ?1 AND code = ?2 AND expires_ms > ?3");
        if (!s)
            return std::nullopt;
        s->bind(1, normalizedEmail(email).toStdString());
        s->bind(2, code.toStdString());
        s->bind(3, int64_t(ctx_.nowMs()));
        q = std::move(*s);
    }
    auto row = q->step();
    if (!row || !*row)
        return std::nullopt;
    const std::string found = q->text(0);
    if (auto del = ctx_.db.prepare("DELETE FROM pacted_auth_codes WHERE email = ?1")) {
        del->bind(1, found);
        (void)del->run();
    }
    return found;
}

HttpResponse AuthService::handle(const HttpRequest& request)
{
    const QString route = request.path.mid(QStringLiteral("/auth/v1").size());
    const QByteArray& m = request.method;
    if (route == QLatin1String("/otp") && m == "POST")
        return sendOtp(request);
    if (route == QLatin1String("/magiclink") && m == "POST")
        return sendOtp(request);
    if (route == QLatin1String("/verify") && m == "POST")
        return verify(request);
    if (route == QLatin1String("/token") && m == "POST")
        return token(request);
    if (route == QLatin1String("/logout") && m == "POST")
        return logout(request);
    if (route == QLatin1String("/user") && m == "GET")
        return user(request);
    if (route == QLatin1String("/health") && m == "GET")
        return HttpResponse::json(200, {{"name", "GoTrue"}, {"description", "pacted local auth"}});
    if (route == QLatin1String("/settings") && m == "GET")
        return HttpResponse::json(200, {{"external", {{"email", true}}}, {"disable_signup", false}, {"mailer_autoconfirm", false}});
    return gotrueError(404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
}

HttpResponse AuthService::sendOtp(const HttpRequest& request)
{
    const nlohmann::json body = parseObject(request.body);
    if (body.is_discarded() || !body.is_object())
        return invalidBody();
    const QString email = stringField(body, "email");
    if (email.isEmpty())
        return gotrueError(400, QStringLiteral("validation_failed"), QStringLiteral("An email address is required"));
    const bool create = !body.contains("create_user") || body["create_user"] != false;
    if (!create && !userIdFor(email, false))
        return gotrueError(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
    if (const auto wait = resendWait(email))
        return gotrueError(429, QStringLiteral("over_email_send_rate_limit"), resendText(*wait));
    const auto code = issueCode(email);
    if (!code)
        return gotrueError(400, QStringLiteral("validation_failed"), code.error());
    return HttpResponse::json(200, nlohmann::json::object());
}

HttpResponse AuthService::verify(const HttpRequest& request)
{
    const nlohmann::json body = parseObject(request.body);
    if (body.is_discarded() || !body.is_object())
        return invalidBody();
    const QString type = stringField(body, "type");
    static const QStringList types = {QStringLiteral("email"), QStringLiteral("magiclink"), QStringLiteral("signup"),
                                      QStringLiteral("invite"), QStringLiteral("recovery"), QStringLiteral("email_change")};
    if (!types.contains(type))
        return gotrueError(400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    const QString tokenHash = stringField(body, "token_hash");
    const QString code = stringField(body, "token");
    const QString email = stringField(body, "email");
    if (tokenHash.isEmpty() && (code.isEmpty() || email.isEmpty()))
        return gotrueError(400, QStringLiteral("validation_failed"),
                           QStringLiteral("Only an email address or phone number should be provided on verify"));
    // An address that had too many wrong codes is refused, even with the right one.
    const QString address = tokenHash.isEmpty() ? email : emailOfTokenHash(tokenHash).value_or(QString());
    if (!address.isEmpty() && attemptsExhausted(address))
        return tooManyAttempts();
    const auto found = consumeCode(email, code, tokenHash);
    if (!found) {
        if (tokenHash.isEmpty())
            noteWrongCode(email);
        return gotrueError(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    }
    attempts_.erase(QString::fromStdString(*found));
    return HttpResponse::json(200, createSession(QString::fromStdString(*found)));
}

HttpResponse AuthService::token(const HttpRequest& request)
{
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant != QLatin1String("refresh_token"))
        return gotrueError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"));
    const nlohmann::json body = parseObject(request.body);
    if (body.is_discarded() || !body.is_object())
        return invalidBody();
    const QString refresh = stringField(body, "refresh_token");
    if (refresh.isEmpty())
        return gotrueError(400, QStringLiteral("validation_failed"), QStringLiteral("refresh_token required"));
    auto q = ctx_.db.prepare("SELECT session_id, user_id, revoked_ms FROM pacted_auth_refresh WHERE token = ?1");
    if (!q)
        return gotrueError(500, QStringLiteral("unexpected_failure"), q.error().message);
    q->bind(1, refresh.toStdString());
    auto row = q->step();
    if (!row || !*row)
        return gotrueError(400, QStringLiteral("refresh_token_not_found"),
                           QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    const std::string sessionId = q->text(0);
    const std::string userId = q->text(1);
    if (!q->isNull(2) && ctx_.nowMs() - q->integer(2) > kRefreshReuseMs)
        return gotrueError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"));
    auto revoke = ctx_.db.prepare("UPDATE pacted_auth_refresh SET revoked_ms = COALESCE(revoked_ms, ?1) WHERE token = ?2");
    if (revoke) {
        revoke->bind(1, int64_t(ctx_.nowMs()));
        revoke->bind(2, refresh.toStdString());
        (void)revoke->run();
    }
    return HttpResponse::json(200, sessionFor(userId, sessionId));
}

HttpResponse AuthService::logout(const HttpRequest& request)
{
    const auto caller = ctx_.callerOf(request);
    if (!caller || !caller->isUser())
        return gotrueError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a valid Bearer token"));
    const auto claims = verifyJwt(request.bearer(), ctx_.jwtSecret, ctx_.nowSeconds());
    const std::string sessionId = claims ? claims->value("session_id", std::string()) : std::string();
    const QString scope = request.hasQuery(QStringLiteral("scope")) ? request.queryValue(QStringLiteral("scope"))
                                                                    : QStringLiteral("global");
    std::string sql;
    if (scope == QLatin1String("local"))
        sql = "DELETE FROM pacted_auth_sessions WHERE id = ?2";
    else if (scope == QLatin1String("others"))
        sql = "DELETE FROM pacted_auth_sessions WHERE user_id = ?1 AND id != ?2";
    else
        sql = "DELETE FROM pacted_auth_sessions WHERE user_id = ?1";
    if (auto s = ctx_.db.prepare(sql)) {
        s->bind(1, caller->userId);
        s->bind(2, sessionId);
        (void)s->run();
    }
    (void)ctx_.db.exec("DELETE FROM pacted_auth_refresh WHERE session_id NOT IN (SELECT id FROM pacted_auth_sessions)");
    return HttpResponse::empty(204);
}

HttpResponse AuthService::user(const HttpRequest& request)
{
    if (request.bearer().isEmpty())
        return gotrueError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a valid Bearer token"));
    const auto claims = verifyJwt(request.bearer(), ctx_.jwtSecret, ctx_.nowSeconds());
    if (!claims)
        return gotrueError(403, QStringLiteral("bad_jwt"), jwtFailureText(claims.error()));
    if (claims->value("role", std::string()) != "authenticated")
        return gotrueError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
    auto s = ctx_.db.prepare("SELECT 1 FROM pacted_auth_sessions WHERE id = ?1");
    if (s) {
        s->bind(1, claims->value("session_id", std::string()));
        auto row = s->step();
        if (!row || !*row)
            return gotrueError(403, QStringLiteral("session_not_found"),
                               QStringLiteral("Session from session_id claim in JWT does not exist"));
    }
    const nlohmann::json u = userJson(claims->value("sub", std::string()));
    if (u.is_null())
        return gotrueError(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    return HttpResponse::json(200, u);
}

void AuthService::registerApiRoutes(ApiRoutes& routes)
{
    routes.add("POST", QStringLiteral("/api/auth/send-code"), [this](const ApiCall& call) {
        if (!call.body.is_object())
            return apiError(400, QStringLiteral("Invalid request body"));
        const QString email = stringField(call.body, "email");
        if (const auto wait = resendWait(email))
            return apiError(429, resendText(*wait));
        const auto code = issueCode(email);
        if (!code)
            return apiError(400, QStringLiteral("Enter a valid email address."));
        return HttpResponse::json(200, {{"ok", true}});
    }, false);
    routes.add("POST", QStringLiteral("/api/auth/review-code"), [this](const ApiCall& call) {
        if (!call.body.is_object())
            return apiError(400, QStringLiteral("Invalid request body"));
        const QString email = stringField(call.body, "email");
        const QString code = stringField(call.body, "code");
        if (attemptsExhausted(email))
            return apiError(429, QStringLiteral("Request rate limit reached"));
        const auto current = currentCode(email);
        if (!current || code.isEmpty() || current->code != code) {
            noteWrongCode(email);
            return apiError(401, QStringLiteral("That code is wrong or has expired."));
        }
        return HttpResponse::json(200, {{"token_hash", current->tokenHash.toStdString()}});
    }, false);
    // Deleting the signed-in account: the body must say {"confirm": "DELETE"}. The user goes
    // with every session, refresh token and code; refusals are scripted through the control plane.
    routes.add("DELETE", QStringLiteral("/api/account"), [this](const ApiCall& call) {
        if (!call.body.is_object() || call.body.value("confirm", std::string()) != "DELETE")
            return apiError(400, QStringLiteral("Confirm the deletion with \"DELETE\"."));
        deleteUser(call.caller.userId, QString::fromStdString(call.caller.email));
        return HttpResponse::json(200, {{"ok", true}, {"deletedUserId", call.caller.userId}});
    });
}

HttpResponse AuthService::controlOtp(const HttpRequest& request)
{
    const auto code = currentCode(request.queryValue(QStringLiteral("email")));
    if (!code)
        return HttpResponse::json(404, {{"error", "no code for that address"}});
    return HttpResponse::json(200, {{"code", code->code.toStdString()}, {"token_hash", code->tokenHash.toStdString()}});
}

HttpResponse AuthService::controlDeleteUser(const HttpRequest& request)
{
    const QString email = normalizedEmail(request.queryValue(QStringLiteral("email")));
    const auto userId = userIdFor(email, false);
    if (!userId)
        return HttpResponse::json(404, {{"error", "no such user"}});
    deleteUser(*userId, email);
    return HttpResponse::json(200, {{"id", *userId}});
}

void AuthService::deleteUser(const std::string& userId, const QString& email)
{
    for (const char* sql : {"DELETE FROM pacted_auth_refresh WHERE user_id = ?1", "DELETE FROM pacted_auth_sessions WHERE user_id = ?1",
                            "DELETE FROM pacted_auth_users WHERE id = ?1"}) {
        if (auto st = ctx_.db.prepare(sql)) {
            st->bind(1, userId);
            (void)st->run();
        }
    }
    if (auto st = ctx_.db.prepare("DELETE FROM pacted_auth_codes WHERE email = ?1")) {
        st->bind(1, normalizedEmail(email).toStdString());
        (void)st->run();
    }
}

HttpResponse AuthService::controlCreateUser(const nlohmann::json& body)
{
    const QString email = stringField(body, "email");
    if (!plausibleEmail(normalizedEmail(email)))
        return HttpResponse::json(400, {{"error", "email required"}});
    nlohmann::json session = createSession(email);
    if (session.is_null())
        return HttpResponse::json(500, {{"error", "could not create the user"}});
    return HttpResponse::json(200, session);
}

} // namespace pacted::localservice
