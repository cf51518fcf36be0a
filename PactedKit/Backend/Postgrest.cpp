#include "PactedKit/Backend/Postgrest.h"

#include <set>

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/WireText.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

namespace pacted::backend {

namespace {

QString returningText(Returning returning)
{
    return returning == Returning::Representation ? QStringLiteral("return=representation")
                                                  : QStringLiteral("return=minimal");
}

// For an array of rows: the union of their keys, quoted, in first-seen order.
QString columnsOf(const nlohmann::json &rows)
{
    QStringList columns;
    std::set<std::string> seen;
    for (const auto &row : rows) {
        if (!row.is_object())
            continue;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (seen.insert(it.key()).second)
                columns.append(QLatin1Char('"') + QString::fromStdString(it.key()) + QLatin1Char('"'));
        }
    }
    return columns.join(QLatin1Char(','));
}

} // namespace

nlohmann::json PostgrestResponse::json() const
{
    if (body.trimmed().isEmpty())
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return wire::parseBounded(body);
}

QString cleanSelectList(const QString &columns)
{
    QString out;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c.isSpace() && !quoted)
            continue;
        out.append(c);
    }
    return out;
}

Result<PostgrestResponse> readPostgrestAnswer(const HttpResponse &response)
{
    if (response.isSuccess())
        return PostgrestResponse{response.status, response.headers, response.body};
    const auto body = wire::parseBounded(response.body);
    if (body.is_object() && body.contains("message") && body["message"].is_string()) {
        PostgrestError error;
        error.code = jsonText(body, "code");
        error.message = jsonText(body, "message");
        error.details = jsonText(body, "details");
        error.hint = jsonText(body, "hint");
        error.status = response.status;
        return fail(error);
    }
    return fail(HttpError{response.status, response.headers, response.body});
}

// ---- PostgrestFilterBuilder ------------------------------------------------

PostgrestFilterBuilder::PostgrestFilterBuilder(BackendClient *client, QByteArray method, QUrl url)
    : m_client(client)
    , m_method(std::move(method))
    , m_url(std::move(url))
{
}

PostgrestFilterBuilder &PostgrestFilterBuilder::filter(const QString &column, const QString &op, const QString &value)
{
    m_query.append({column, op + QLatin1Char('.') + value});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::in(const QString &column, const QStringList &values)
{
    QStringList parts;
    for (const QString &value : values) {
        const bool reserved = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('('))
                              || value.contains(QLatin1Char(')'));
        parts.append(reserved ? QLatin1Char('"') + value + QLatin1Char('"') : value);
    }
    return filter(column, QStringLiteral("in"), QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
}

PostgrestFilterBuilder &PostgrestFilterBuilder::orFilter(const QString &filters, const QString &referencedTable)
{
    const QString key = referencedTable.isEmpty() ? QStringLiteral("or") : referencedTable + QStringLiteral(".or");
    m_query.append({key, QLatin1Char('(') + filters + QLatin1Char(')')});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::order(const QString &column, bool ascending, std::optional<bool> nullsFirst,
                                                      const QString &referencedTable)
{
    const QString key = referencedTable.isEmpty() ? QStringLiteral("order") : referencedTable + QStringLiteral(".order");
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nullsFirst)
        term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    for (auto &item : m_query) {
        if (item.first == key) {
            item.second += QLatin1Char(',') + term;
            return *this;
        }
    }
    m_query.append({key, term});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::limit(qint64 count, const QString &referencedTable)
{
    const QString key = referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit");
    m_query.removeIf([&](const auto &item) { return item.first == key; });
    m_query.append({key, QString::number(count)});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::range(qint64 from, qint64 to, const QString &referencedTable)
{
    const QString prefix = referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
    const QString offsetKey = prefix + QStringLiteral("offset");
    const QString limitKey = prefix + QStringLiteral("limit");
    m_query.removeIf([&](const auto &item) { return item.first == offsetKey || item.first == limitKey; });
    m_query.append({offsetKey, QString::number(from)});
    m_query.append({limitKey, QString::number(to - from + 1)});
    return *this;
}

PostgrestFilterBuilder &PostgrestFilterBuilder::single()
{
    setHeader(m_headers, "Accept", "application/vnd.pgrst.object+json");
    return *this;
}

void PostgrestFilterBuilder::addPrefer(const QString &preference)
{
    const QString name = preference.section(QLatin1Char('='), 0, 0);
    m_prefer.removeIf([&](const QString &p) { return p.section(QLatin1Char('='), 0, 0) == name; });
    m_prefer.append(preference);
}

PostgrestFilterBuilder &PostgrestFilterBuilder::select(const QString &columns)
{
    m_query.removeIf([](const auto &item) { return item.first == QLatin1String("select"); });
    m_query.append({QStringLiteral("select"), cleanSelectList(columns)});
    if (m_method != "GET" && m_method != "HEAD")
        addPrefer(returningText(Returning::Representation));
    return *this;
}

HttpRequest PostgrestFilterBuilder::request() const
{
    HttpRequest request;
    request.method = m_method;
    request.url = withQuery(m_url, m_query);
    request.headers = m_headers;
    if (!hasHeader(request.headers, "Accept"))
        setHeader(request.headers, "Accept", "application/json");
    if (!m_prefer.isEmpty())
        setHeader(request.headers, "Prefer", m_prefer.join(QLatin1Char(',')).toUtf8());
    if (m_body) {
        setHeader(request.headers, "Content-Type", "application/json");
        request.body = pacted::wire::dump(*m_body);
    }
    return request;
}

namespace {

// The request is built before the first suspension and passed by value, so a
// builder may go away while its request runs.
QCoro::Task<Result<PostgrestResponse>> runPostgrest(QPointer<BackendClient> client, HttpRequest request)
{
    if (!client)
        co_return fail(makeTransportError(urlerror::Cancelled, request.url));
    auto response = co_await client->sendAuthorized(std::move(request));
    if (!response)
        co_return fail(response.error());
    co_return readPostgrestAnswer(*response);
}

QCoro::Task<Result<nlohmann::json>> runPostgrestJson(QPointer<BackendClient> client, HttpRequest request, bool rows)
{
    auto response = co_await runPostgrest(client, std::move(request));
    if (!response)
        co_return fail(response.error());
    if (response->body.trimmed().isEmpty()) {
        if (rows)
            co_return fail(DecodingError{QStringLiteral("the answer is empty, not a JSON array")});
        co_return nlohmann::json();
    }
    auto json = response->json();
    if (json.is_discarded())
        co_return fail(DecodingError{QStringLiteral("the answer is not JSON")});
    if (rows && !json.is_array())
        co_return fail(DecodingError{QStringLiteral("the answer is not a JSON array")});
    co_return json;
}

} // namespace

QCoro::Task<Result<PostgrestResponse>> PostgrestFilterBuilder::execute() const
{
    return runPostgrest(m_client, request());
}

QCoro::Task<Result<nlohmann::json>> PostgrestFilterBuilder::executeJson() const
{
    return runPostgrestJson(m_client, request(), false);
}

QCoro::Task<Result<nlohmann::json>> PostgrestFilterBuilder::executeRows() const
{
    return runPostgrestJson(m_client, request(), true);
}

// ---- PostgrestQueryBuilder -------------------------------------------------

PostgrestQueryBuilder::PostgrestQueryBuilder(BackendClient *client, const QString &table)
    : m_client(client)
    , m_url(appendPath(client->restUrl(), table))
{
}

PostgrestFilterBuilder PostgrestQueryBuilder::select(const QString &columns) const
{
    PostgrestFilterBuilder builder(m_client, "GET", m_url);
    builder.m_query.append({QStringLiteral("select"), cleanSelectList(columns)});
    return builder;
}

PostgrestFilterBuilder PostgrestQueryBuilder::insert(const nlohmann::json &values, std::optional<Returning> returning) const
{
    PostgrestFilterBuilder builder(m_client, "POST", m_url);
    builder.m_body = values;
    if (values.is_array()) {
        const QString columns = columnsOf(values);
        if (!columns.isEmpty())
            builder.m_query.append({QStringLiteral("columns"), columns});
        // A row without one of the named columns gets the column's default, as
        // its own single-row insert would, not NULL.
        builder.addPrefer(QStringLiteral("missing=default"));
    }
    if (returning)
        builder.addPrefer(returningText(*returning));
    return builder;
}

PostgrestFilterBuilder PostgrestQueryBuilder::upsert(const nlohmann::json &values, const QString &onConflict,
                                                     std::optional<Returning> returning, bool ignoreDuplicates) const
{
    PostgrestFilterBuilder builder = insert(values, std::nullopt);
    builder.m_prefer.prepend(ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                              : QStringLiteral("resolution=merge-duplicates"));
    if (returning)
        builder.addPrefer(returningText(*returning));
    if (!onConflict.isEmpty())
        builder.m_query.prepend({QStringLiteral("on_conflict"), onConflict});
    return builder;
}

PostgrestFilterBuilder PostgrestQueryBuilder::update(const nlohmann::json &values, std::optional<Returning> returning) const
{
    PostgrestFilterBuilder builder(m_client, "PATCH", m_url);
    builder.m_body = values;
    if (returning)
        builder.addPrefer(returningText(*returning));
    return builder;
}

PostgrestFilterBuilder PostgrestQueryBuilder::remove(std::optional<Returning> returning) const
{
    PostgrestFilterBuilder builder(m_client, "DELETE", m_url);
    if (returning)
        builder.addPrefer(returningText(*returning));
    return builder;
}

} // namespace pacted::backend
