#include "LocalService/Context.h"

#include "LocalService/Jwt.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>

namespace pacted::localservice {

qint64 ServiceContext::nowMs() const { return QDateTime::currentMSecsSinceEpoch() + clockOffsetMs; }

QString formatTimestamp(qint64 msSinceEpoch, int microseconds)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, QTimeZone::utc());
    QString out = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int micros = int((msSinceEpoch % 1000 + 1000) % 1000) * 1000 + microseconds;
    if (micros) {
        QString frac = QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        out += QLatin1Char('.') + frac;
    }
    return out + QStringLiteral("+00:00");
}

QString ServiceContext::nowTimestamp() const { return formatTimestamp(nowMs()); }

std::optional<QString> normalizeTimestamp(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}(?::\\d{2})?)(?:\\.(\\d{1,9}))?\\s*(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch()) {
        static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        if (dateOnly.match(text.trimmed()).hasMatch())
            return normalizeTimestamp(text.trimmed() + QStringLiteral("T00:00:00Z"));
        return std::nullopt;
    }
    QString time = m.captured(2);
    if (time.size() == 5)
        time += QStringLiteral(":00");
    QString zone = m.captured(4);
    if (zone.isEmpty() || zone == QLatin1String("z"))
        zone = QStringLiteral("Z");
    if (zone.size() == 3)
        zone += QStringLiteral(":00");
    else if (zone.size() == 5)
        zone.insert(3, QLatin1Char(':'));
    const QDateTime parsed = QDateTime::fromString(m.captured(1) + QLatin1Char('T') + time + zone, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    const QString frac = (m.captured(3) + QStringLiteral("000000000")).left(9);
    const qint64 nanos = frac.toLongLong();
    const qint64 ms = parsed.toMSecsSinceEpoch() + nanos / 1000000;
    const int micros = int((nanos / 1000) % 1000);
    return formatTimestamp(ms, micros);
}

std::optional<QString> normalizeUuid(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    if (!re.match(text).hasMatch())
        return std::nullopt;
    return text.toLower();
}

QString randomUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

bool ServiceContext::tableVisible(const std::string& table) const
{
    return schema.table(table) && !hiddenTables.count(table);
}

bool ServiceContext::columnVisible(const std::string& table, const std::string& column) const
{
    const Table* t = schema.table(table);
    if (!t || !t->column(column))
        return false;
    const auto it = hiddenColumns.find(table);
    return it == hiddenColumns.end() || !it->second.count(column);
}

tl::expected<Caller, CallerRefusal> ServiceContext::callerOf(const HttpRequest& request) const
{
    QByteArray token = request.bearer();
    if (token.isEmpty())
        token = request.header("apikey");
    if (token.isEmpty())
        token = request.queryValue(QStringLiteral("apikey")).toUtf8();
    Caller caller;
    if (token.isEmpty())
        return caller;
    const auto claims = verifyJwt(token, jwtSecret, nowSeconds());
    if (!claims)
        return tl::unexpected(CallerRefusal{jwtFailureText(claims.error()), claims.error() == JwtFailure::expired});
    const std::string role = claims->value("role", std::string());
    if (role == "anon") {
        caller.role = Caller::Role::anon;
    } else if (role == "service_role") {
        caller.role = Caller::Role::service;
    } else if (role == "authenticated") {
        const auto sub = normalizeUuid(QString::fromStdString(claims->value("sub", std::string())));
        if (!sub)
            return tl::unexpected(CallerRefusal{QStringLiteral("invalid JWT: sub claim is not a UUID")});
        caller.role = Caller::Role::authenticated;
        caller.userId = sub->toStdString();
        caller.email = claims->value("email", std::string());
    } else {
        return tl::unexpected(CallerRefusal{QStringLiteral("invalid JWT: unknown role")});
    }
    return caller;
}

std::optional<HttpResponse> ServiceContext::checkApiKey(const HttpRequest& request) const
{
    if (!options.requireApiKey)
        return std::nullopt;
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        return HttpResponse::json(401, {{"message", "No API key found in request"}});
    if (key != anonKey && key != serviceKey)
        return HttpResponse::json(401, {{"message", "Invalid API key"}});
    return std::nullopt;
}

void ServiceContext::log(const QString& line) const
{
    if (options.quiet)
        return;
    std::fprintf(stderr, "pacted-localservice: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void ServiceContext::emitChange(const RowChange& change) const
{
    if (changeSink)
        changeSink(change);
}

} // namespace pacted::localservice
