#include "PactedKit/Sync/TableRead.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

namespace pacted {

QString PostgRESTPagingError::description() const
{
    return QStringLiteral("PostgRESTPage: stopped after %1 pages with %2 rows and the server was still returning full pages.")
        .arg(pages)
        .arg(rows);
}

QString describe(const ReadError &error)
{
    if (const auto *paging = std::get_if<PostgRESTPagingError>(&error))
        return paging->description();
    return std::get<backend::BackendError>(error).description();
}

std::optional<IDRow> IDRow::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto it = json.find("id");
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const auto id = wire::parseUuid(wire::fromUtf8(it->get_ref<const std::string &>()));
    if (!id)
        return std::nullopt;
    return IDRow{*id};
}

nlohmann::json IDRow::toJson() const { return {{"id", wire::toUtf8(wire::uuidText(id))}}; }

namespace PostgRESTPage {

QCoro::Task<ReadResult<Rows>> fetchAllByCursor(qint64 size, qint64 limit, CursorOf cursorOf, PageRead read)
{
    Rows result;
    std::optional<QString> cursor;
    std::optional<qint64> total;
    qint64 pages = 0;
    if (limit <= 0)
        co_return readFailure(PostgRESTPagingError{0, 0});
    for (;;) {
        auto page = co_await read(cursor, size);
        if (!page)
            co_return readFailure(page.error());
        if (!cursor)
            total = page->total;
        result.insert(result.end(), page->rows.begin(), page->rows.end());
        if (readsEverything(qint64(result.size()), qint64(page->rows.size()), total))
            co_return result;
        QString largest;
        for (const auto &row : page->rows) {
            const QString c = cursorOf(row);
            if (c > largest)
                largest = c;
        }
        if (cursor && largest <= *cursor)
            co_return result;
        cursor = largest;
        if (++pages == limit)
            co_return readFailure(PostgRESTPagingError{qint64(result.size()), limit});
    }
}

QCoro::Task<ReadResult<Rows>> fetchAllByRange(qint64 size, qint64 limit, RangeRead read)
{
    return fetchAllByRangeOf<nlohmann::json>(size, limit, std::move(read));
}

} // namespace PostgRESTPage

QCoro::Task<ReadResult<Rows>> timedFetch(QString route, std::function<QCoro::Task<ReadResult<Rows>>()> read)
{
    TimedRequest timer(QStringLiteral("GET"), route);
    auto result = co_await read();
    if (result)
        co_return result;
    if (const auto *backend = std::get_if<backend::BackendError>(&result.error())) {
        (void)timer.failed(*backend);
    } else {
        PactedApiErrorLog::shared().recordFacts(QStringLiteral("GET"), route, std::nullopt, std::nullopt,
                                                describe(result.error()), std::nullopt, timer.elapsedMs());
    }
    co_return result;
}

QCoro::Task<ReadResult<Rows>> runRead(QString route, bool timed, std::function<QCoro::Task<ReadResult<Rows>>()> read)
{
    if (!timed)
        return read();
    return timedFetch(std::move(route), std::move(read));
}

QCoro::Task<ReadResult<Rows>> readRows(backend::PostgrestFilterBuilder builder)
{
    auto answer = co_await builder.executeRows();
    if (!answer)
        co_return readFailure(answer.error());
    Rows rows;
    rows.reserve(answer->size());
    for (auto &row : *answer)
        rows.push_back(std::move(row));
    co_return rows;
}

std::optional<qint64> contentRangeTotal(const QByteArray &header)
{
    const qsizetype slash = header.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 0)
        return std::nullopt;
    return total;
}

QCoro::Task<backend::Result<backend::PostgrestResponse>> executeCounted(backend::PostgrestFilterBuilder builder)
{
    backend::HttpRequest request = builder.request();
    const QByteArray prefer = backend::headerValue(request.headers, "Prefer");
    backend::setHeader(request.headers, "Prefer", prefer.isEmpty() ? QByteArray("count=exact") : prefer + ",count=exact");
    auto response = co_await Supa::client().sendAuthorized(std::move(request));
    if (!response)
        co_return tl::unexpected(response.error());
    co_return backend::readPostgrestAnswer(*response);
}

QCoro::Task<ReadResult<PostgRESTPage::Page>> readPage(backend::PostgrestFilterBuilder builder, bool counted)
{
    backend::Result<backend::PostgrestResponse> answer;
    if (counted)
        answer = co_await executeCounted(std::move(builder));
    else
        answer = co_await builder.execute();
    if (!answer)
        co_return readFailure(answer.error());
    if (answer->body.trimmed().isEmpty())
        co_return readFailure(backend::BackendError(backend::DecodingError{QStringLiteral("the answer is empty, not a JSON array")}));
    auto json = answer->json();
    if (!json.is_array())
        co_return readFailure(backend::BackendError(backend::DecodingError{QStringLiteral("the answer is not a JSON array")}));
    PostgRESTPage::Page page;
    page.rows.reserve(json.size());
    for (auto &row : json)
        page.rows.push_back(std::move(row));
    page.total = contentRangeTotal(backend::headerValue(answer->headers, "Content-Range"));
    co_return page;
}

QCoro::Task<ReadResult<Rows>> fetchAllPaged(QString route, std::function<backend::PostgrestFilterBuilder()> build,
                                            QString orderColumn, bool ascending, bool timed, bool nullsFirst,
                                            QString tieBreak)
{
    const auto range = [build, orderColumn, ascending, nullsFirst, tieBreak](
                           qint64 first, qint64 last) -> QCoro::Task<ReadResult<PostgRESTPage::Page>> {
        auto builder = build();
        builder.order(orderColumn, ascending, nullsFirst);
        if (!tieBreak.isEmpty() && orderColumn != tieBreak)
            builder.order(tieBreak, ascending);
        builder.range(first, last);
        return readPage(std::move(builder), first == 0);
    };
    const std::function<QCoro::Task<ReadResult<Rows>>()> paged = [range]() {
        return PostgRESTPage::fetchAllByRange(PostgRESTPage::pageSize, PostgRESTPage::pageLimit, range);
    };
    co_return co_await runRead(route, timed, paged);
}

QCoro::Task<ReadResult<Rows>> fetchInChunks(QString route, QStringList values,
                                            std::function<backend::PostgrestFilterBuilder(const QStringList &)> build,
                                            bool timed)
{
    Rows merged;
    for (qsizetype start = 0; start < values.size(); start += kMembershipChunk) {
        const QStringList chunk = values.mid(start, kMembershipChunk);
        const std::function<QCoro::Task<ReadResult<Rows>>()> read = [&build, chunk]() { return readRows(build(chunk)); };
        auto rows = co_await runRead(route, timed, read);
        if (!rows)
            co_return readFailure(rows.error());
        merged.insert(merged.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
    }
    co_return merged;
}

} // namespace pacted
