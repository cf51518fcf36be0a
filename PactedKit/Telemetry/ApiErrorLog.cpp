#include "PactedKit/Telemetry/ApiErrorLog.h"

#include "PactedKit/Backend/ServiceFailure.h"

#include <QtCore/QHash>

#include <algorithm>

namespace pacted {

namespace {

bool isAsciiLetter(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); }
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isSafeToken(QStringView s)
{
    if (s.isEmpty() || s.size() > 80)
        return false;
    for (QChar c : s) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('-')
              || c == QLatin1Char('.') || c == QLatin1Char('~')))
            return false;
    }
    return true;
}

bool isPlainToken(QStringView s)
{
    if (s.isEmpty() || s.size() > 64)
        return false;
    for (QChar c : s) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.')
              || c == QLatin1Char('-') || c == QLatin1Char('$')))
            return false;
    }
    return true;
}

QString capWithEllipsis(const QString &s, int limit)
{
    if (limit < 1)
        limit = 1;
    if (s.size() <= limit)
        return s;
    return s.left(limit - 1) + QChar(0x2026);
}

} // namespace

QString rawValue(PactedApiErrorEntry::Category c)
{
    using C = PactedApiErrorEntry::Category;
    switch (c) {
    case C::missingRelation: return QStringLiteral("missingRelation");
    case C::missingRoute: return QStringLiteral("missingRoute");
    case C::unauthorized: return QStringLiteral("unauthorized");
    case C::forbidden: return QStringLiteral("forbidden");
    case C::conflict: return QStringLiteral("conflict");
    case C::serverError: return QStringLiteral("serverError");
    case C::network: return QStringLiteral("network");
    case C::decodeFailure: return QStringLiteral("decodeFailure");
    case C::other: return QStringLiteral("other");
    }
    return {};
}

std::optional<PactedApiErrorEntry::Category> apiErrorCategoryFromRaw(const QString &raw)
{
    for (int i = 0; i <= static_cast<int>(PactedApiErrorEntry::Category::other); ++i) {
        auto c = static_cast<PactedApiErrorEntry::Category>(i);
        if (rawValue(c) == raw)
            return c;
    }
    return std::nullopt;
}

std::optional<QDateTime> PactedApiErrorEntry::date() const
{
    const QDateTime d = QDateTime::fromString(ts, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

nlohmann::json PactedApiErrorEntry::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["ts"] = ts.toStdString();
    j["method"] = method.toStdString();
    j["path"] = path.toStdString();
    if (status)
        j["status"] = *status;
    if (code)
        j["code"] = code->toStdString();
    if (message)
        j["message"] = message->toStdString();
    j["durationMs"] = durationMs;
    j["category"] = rawValue(category).toStdString();
    return j;
}

std::optional<PactedApiErrorEntry> PactedApiErrorEntry::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    PactedApiErrorEntry entry;
    for (auto [key, field] : {std::pair{"ts", &entry.ts}, std::pair{"method", &entry.method}, std::pair{"path", &entry.path}}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        *field = QString::fromStdString(it->get<std::string>());
    }
    for (auto [key, field] : {std::pair{"code", &entry.code}, std::pair{"message", &entry.message}}) {
        const auto it = json.find(key);
        if (it == json.end())
            continue;
        if (!it->is_string())
            return std::nullopt;
        *field = QString::fromStdString(it->get<std::string>());
    }
    const auto status = json.find("status");
    if (status != json.end()) {
        if (!status->is_number_integer())
            return std::nullopt;
        entry.status = status->get<int>();
    }
    const auto duration = json.find("durationMs");
    const auto category = json.find("category");
    if (duration == json.end() || !duration->is_number_integer() || category == json.end() || !category->is_string())
        return std::nullopt;
    entry.durationMs = duration->get<qint64>();
    const auto parsed = apiErrorCategoryFromRaw(QString::fromStdString(category->get<std::string>()));
    if (!parsed)
        return std::nullopt;
    entry.category = *parsed;
    return entry;
}

PactedApiErrorLog::PactedApiErrorLog(int capacity) : m_capacity(std::max(1, capacity)) {}

PactedApiErrorLog &PactedApiErrorLog::shared()
{
    static PactedApiErrorLog log(defaultCapacity);
    return log;
}

QString PactedApiErrorLog::formatTimestamp(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

bool PactedApiErrorLog::shouldRecord(const ServiceFailure &error)
{
    if (std::holds_alternative<TaskCancelled>(error) || std::holds_alternative<CaptureAPIRequestLeaseError>(error))
        return false;
    if (auto e = std::get_if<CaptureAPIError>(&error)) {
        if (e->kind == CaptureAPIError::Kind::notConfigured || e->kind == CaptureAPIError::Kind::unauthorized)
            return false;
    }
    if (auto p = std::get_if<PlatformError>(&error)) {
        if (p->isURLLoadingError() && p->code == URLErrorCode::cancelled)
            return false;
    }
    return true;
}

PactedApiErrorFacts PactedApiErrorFacts::fromError(const ServiceFailure &error)
{
    using C = PactedApiErrorEntry::Category;
    PactedApiErrorFacts facts;
    if (auto d = std::get_if<JSONDecodingError>(&error)) {
        facts.message = d->description;
        facts.category = C::decodeFailure;
        return facts;
    }
    if (auto p = std::get_if<PlatformError>(&error)) {
        if (p->isURLLoadingError()) {
            facts.message = QStringLiteral("URLError %1").arg(p->code);
            facts.category = C::network;
        } else {
            facts.message = QStringLiteral("type=PactedKit.PlatformError");
            facts.category = C::other;
        }
        return facts;
    }
    struct TypeName {
        QString operator()(const CaptureAPIError &) const { return QStringLiteral("PactedKit.CaptureAPIError"); }
        QString operator()(CaptureAPIRequestLeaseError) const { return QStringLiteral("PactedKit.CaptureAPIRequestLeaseError"); }
        QString operator()(const PlatformError &) const { return QStringLiteral("PactedKit.PlatformError"); }
        QString operator()(IntelligenceFeatureError) const { return QStringLiteral("PactedKit.IntelligenceFeatureError"); }
        QString operator()(PlanProposalError) const { return QStringLiteral("PactedKit.PlanProposalError"); }
        QString operator()(const TaskCancelled &) const { return QStringLiteral("PactedKit.TaskCancelled"); }
        QString operator()(const JSONDecodingError &) const { return QStringLiteral("PactedKit.JSONDecodingError"); }
        QString operator()(CaptureAgentStreamError) const { return QStringLiteral("PactedKit.CaptureAgentStreamError"); }
    };
    facts.message = QStringLiteral("type=") + std::visit(TypeName{}, error);
    facts.category = C::other;
    return facts;
}

void PactedApiErrorLog::record(const ServiceFailure &error, const QString &method, const QString &path,
                               qint64 durationMs)
{
    if (!shouldRecord(error))
        return;
    using C = PactedApiErrorEntry::Category;
    PactedApiErrorFacts facts;
    if (auto e = std::get_if<CaptureAPIError>(&error); e && e->kind == CaptureAPIError::Kind::decoding) {
        facts.category = C::decodeFailure;
    } else if (e && e->kind == CaptureAPIError::Kind::badStatus) {
        if (e->status >= 1) {
            facts.status = e->status;
            facts.category = classify(e->status, std::nullopt);
        } else {
            facts.category = C::network;
        }
    } else if (auto agent = std::get_if<CaptureAgentStreamError>(&error)) {
        facts.message = pacted::description(*agent).left(200);
        facts.category = C::decodeFailure;
    } else {
        facts = PactedApiErrorFacts::fromError(error);
    }
    PactedApiErrorEntry entry;
    entry.ts = formatTimestamp(QDateTime::currentDateTimeUtc());
    entry.method = normalizedMethod(method);
    entry.path = normalizedPath(path, 160);
    entry.status = facts.status;
    entry.code = facts.code;
    entry.message = facts.message;
    entry.durationMs = std::max<qint64>(0, durationMs);
    entry.category = facts.category;
    append(entry);
}

void PactedApiErrorLog::recordAt(const ServiceFailure &error, const QString &method, const QString &path,
                                 qint64 durationMs, const QDateTime &at)
{
    const PactedApiErrorFacts facts = PactedApiErrorFacts::fromError(error);
    PactedApiErrorEntry entry;
    entry.ts = formatTimestamp(at);
    entry.method = normalizedMethod(method);
    entry.path = normalizedPath(path, 160);
    entry.status = facts.status;
    entry.code = facts.code;
    entry.message = facts.message;
    entry.durationMs = std::max<qint64>(0, durationMs);
    entry.category = facts.category;
    append(entry);
}

void PactedApiErrorLog::recordFacts(const QString &method, const QString &path, std::optional<int> status,
                                    std::optional<QString> code, std::optional<QString> message,
                                    std::optional<PactedApiErrorEntry::Category> category, qint64 durationMs,
                                    const QDateTime &at)
{
    PactedApiErrorEntry entry;
    entry.ts = formatTimestamp(at);
    entry.method = normalizedMethod(method);
    entry.path = normalizedPath(path, 160);
    entry.status = status;
    entry.code = sanitizedCode(code);
    entry.message = redactedMessage(message, 200);
    entry.durationMs = std::max<qint64>(0, durationMs);
    entry.category = category ? *category : classify(status, entry.code);
    append(entry);
}

void PactedApiErrorLog::append(const PactedApiErrorEntry &entry)
{
    std::lock_guard lock(m_lock);
    m_entries.append(entry);
    ++m_recorded;
    if (m_entries.size() > m_capacity)
        m_entries.remove(0, m_entries.size() - m_capacity);
}

QList<PactedApiErrorEntry> PactedApiErrorLog::entries() const
{
    std::lock_guard lock(m_lock);
    return m_entries;
}

int PactedApiErrorLog::count() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_entries.size());
}

qint64 PactedApiErrorLog::recorded() const
{
    std::lock_guard lock(m_lock);
    return m_recorded;
}

void PactedApiErrorLog::clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_recorded = 0;
}

QString PactedApiErrorLog::summary(int limit, int maxLength) const
{
    const QList<PactedApiErrorEntry> copy = entries();
    if (copy.isEmpty())
        return QStringLiteral("none");
    QStringList order;
    QHash<QString, int> counts;
    QHash<QString, int> lastIndex;
    for (int i = 0; i < copy.size(); ++i) {
        const auto &e = copy[i];
        QString key;
        if (e.code) {
            key = *e.code + QLatin1Char(' ') + relationName(e.path).value_or(e.path);
        } else if (!e.status) {
            key = rawValue(e.category) + QLatin1Char(' ') + e.path;
        } else {
            key = QString::number(*e.status) + QLatin1Char(' ') + e.path;
        }
        if (!counts.contains(key))
            order.append(key);
        counts[key] += 1;
        lastIndex[key] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) {
        if (counts[a] != counts[b])
            return counts[a] > counts[b];
        return lastIndex[a] > lastIndex[b];
    });
    QStringList items;
    int running = 0;
    for (int i = 0; i < order.size() && i < limit; ++i) {
        const QString item = order[i] + QStringLiteral(" x") + QString::number(counts[order[i]]);
        const int add = static_cast<int>(item.size()) + (items.isEmpty() ? 0 : 3);
        if (running + add > maxLength)
            break;
        running += add;
        items.append(item);
    }
    if (items.isEmpty())
        return QString::number(order.size()) + QStringLiteral(" failures");
    if (items.size() < order.size())
        items.append(QStringLiteral("+") + QString::number(order.size() - items.size()) + QStringLiteral(" more"));
    return items.join(QStringLiteral(" \u00b7 "));
}

const QSet<QString> &PactedApiErrorLog::missingRelationCodes()
{
    static const QSet<QString> codes = {QStringLiteral("42P01"), QStringLiteral("PGRST205"), QStringLiteral("PGRST200")};
    return codes;
}

const QSet<QString> &PactedApiErrorLog::missingRouteCodes()
{
    static const QSet<QString> codes = {QStringLiteral("PGRST202"), QStringLiteral("PGRST106")};
    return codes;
}

PactedApiErrorEntry::Category PactedApiErrorLog::classify(std::optional<int> status, const std::optional<QString> &code)
{
    using C = PactedApiErrorEntry::Category;
    if (code && !code->isEmpty()) {
        const QString &c = *code;
        if (missingRelationCodes().contains(c))
            return C::missingRelation;
        if (missingRouteCodes().contains(c))
            return C::missingRoute;
        if (c == QLatin1String("42501"))
            return C::forbidden;
        if (c == QLatin1String("PGRST301") || c == QLatin1String("PGRST303"))
            return C::unauthorized;
        if (c == QLatin1String("23505") || c == QLatin1String("23503") || c == QLatin1String("23514"))
            return C::conflict;
    }
    if (!status)
        return C::network;
    switch (*status) {
    case 401: return C::unauthorized;
    case 403: return C::forbidden;
    case 404: return C::missingRoute;
    case 409: return C::conflict;
    default: break;
    }
    if (*status >= 500 && *status <= 599)
        return C::serverError;
    return C::other;
}

QString PactedApiErrorLog::normalizedMethod(const QString &method)
{
    QString out;
    for (QChar c : method) {
        if (isAsciiLetter(c)) {
            out.append(c.toUpper());
            if (out.size() == 8)
                break;
        }
    }
    return out.isEmpty() ? QStringLiteral("GET") : out;
}

QString PactedApiErrorLog::normalizedPath(const QString &input, int limit)
{
    QString s = input.left(600);
    const qsizetype scheme = s.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        s = s.mid(scheme + 3);
        const qsizetype slash = s.indexOf(QLatin1Char('/'));
        s = slash >= 0 ? s.mid(slash) : QStringLiteral("/");
    }
    QString pathPart = s;
    std::optional<QString> query;
    const qsizetype q = s.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        pathPart = s.left(q);
        query = s.mid(q + 1);
    }
    QStringList pieces;
    for (const QString &piece : pathPart.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        pieces.append(isSafeToken(piece) ? piece : QStringLiteral("{opaque}"));
    QString result = QStringLiteral("/") + pieces.join(QLatin1Char('/'));
    if (query) {
        QStringList names;
        for (const QString &piece : query->split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            const QString name = eq >= 0 ? piece.left(eq) : piece;
            names.append(isSafeToken(name) ? name : QStringLiteral("{opaque}"));
        }
        if (!names.isEmpty())
            result += QLatin1Char('?') + names.join(QLatin1Char('&'));
    }
    return capWithEllipsis(result, limit);
}

std::optional<QString> PactedApiErrorLog::sanitizedCode(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    QString out;
    for (QChar c : *code) {
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_')) {
            out.append(c);
            if (out.size() == 32)
                break;
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QString> PactedApiErrorLog::redactedMessage(const std::optional<QString> &message, int limit)
{
    if (!message)
        return std::nullopt;
    const QString s = message->left(1000);
    QString written;
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        QChar close;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`'))
            close = c;
        else if (c == QLatin1Char('('))
            close = QLatin1Char(')');
        else if (c == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (c == QLatin1Char('{'))
            close = QLatin1Char('}');
        if (!close.isNull()) {
            qsizetype found = -1;
            for (qsizetype j = i + 1; j < n && j < i + 300; ++j) {
                if (s[j] == close) {
                    found = j;
                    break;
                }
            }
            if (found >= 0) {
                const QStringView inner = QStringView(s).mid(i + 1, found - i - 1);
                written.append(c);
                if (isPlainToken(inner))
                    written.append(inner);
                else
                    written.append(QChar(0x2026));
                written.append(close);
                i = found + 1;
                continue;
            }
        }
        const ushort u = c.unicode();
        written.append((u >= 0x20 && u <= 0x7E) ? c : QLatin1Char(' '));
        ++i;
    }
    QStringList pieces = written.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &p : pieces) {
        if (p.size() > 48)
            p = QString(QChar(0x2026));
    }
    const QString joined = pieces.join(QLatin1Char(' '));
    if (joined.isEmpty())
        return std::nullopt;
    return capWithEllipsis(joined, limit);
}

std::optional<QString> PactedApiErrorLog::relationName(const QString &normalizedPath)
{
    const QString before = normalizedPath.section(QLatin1Char('?'), 0, 0);
    const QStringList pieces = before.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() < 3 || pieces[0] != QLatin1String("rest"))
        return std::nullopt;
    if (pieces[2] == QLatin1String("rpc") && pieces.size() > 3)
        return QStringLiteral("rpc/") + pieces[3];
    return pieces[2];
}

} // namespace pacted
