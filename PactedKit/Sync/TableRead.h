#pragma once

// What every table read has in common: the timed read that records a failure in the API
// error log before handing it on, the id-only row, paging by cursor or by row range, and
// membership reads sent in chunks.
//
//   auto rows = co_await timedFetch<nlohmann::json>(tableRoute("tasks"), [&]() {
//       return readRows(Supa::client().from("tasks").select("*").eq("user_id", uid));
//   });

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Sync/TimedRequest.h"

#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace pacted {

// A paged read reached its page limit while the service still sent full pages.
struct PostgRESTPagingError
{
    qint64 rows = 0;
    qint64 pages = 0;
    QString description() const;
    bool operator==(const PostgRESTPagingError &) const = default;
};

using ReadError = std::variant<backend::BackendError, PostgRESTPagingError>;
template <class T> using ReadResult = tl::expected<T, ReadError>;
using Rows = std::vector<nlohmann::json>;

inline tl::unexpected<ReadError> readFailure(ReadError error) { return tl::unexpected<ReadError>(std::move(error)); }

// The row of reads that select only "id".
struct IDRow
{
    QUuid id;
    static std::optional<IDRow> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const IDRow &) const = default;
};

namespace PostgRESTPage {
inline constexpr qint64 pageSize = 1000;
inline constexpr qint64 pageLimit = 200;

// One page of a paged read: its rows and, when the service counted them, how many rows
// the whole read holds.
template <class Row>
struct PageOf
{
    std::vector<Row> rows;
    std::optional<qint64> total;
};
using Page = PageOf<nlohmann::json>;

// A page read asks the service to count the rows on its first page only (no cursor, or
// first row 0), so a read that fits one page is one request.
using PageRead = std::function<QCoro::Task<ReadResult<Page>>(std::optional<QString> after, qint64 size)>;
template <class Row>
using RangeReadOf = std::function<QCoro::Task<ReadResult<PageOf<Row>>>(qint64 first, qint64 last)>;
using RangeRead = RangeReadOf<nlohmann::json>;
using CursorOf = std::function<QString(const nlohmann::json &row)>;

// Whether a paged read has every row once `read` rows came and the last page held
// `lastPage` of them. A service may cap its answers below the page size asked for, so
// a short page ends nothing: only an empty page does, or the count the service gave.
inline bool readsEverything(qint64 read, qint64 lastPage, std::optional<qint64> total)
{
    return lastPage == 0 || (total && read >= *total);
}

// Keyset paging: each page reads the rows whose cursor lies after the largest cursor of
// the page before. Cursors compare as texts (canonical lower-case UUIDs compare by
// their bytes). Only the first page's count is the whole read's.
QCoro::Task<ReadResult<Rows>> fetchAllByCursor(qint64 size, qint64 limit, CursorOf cursorOf, PageRead read);
// Offset paging, of rows of any type: until an empty page or the counted total. Reaching
// the page limit with rows still coming is a PostgRESTPagingError, never a short list.
template <class Row>
QCoro::Task<ReadResult<std::vector<Row>>> fetchAllByRangeOf(qint64 size, qint64 limit, RangeReadOf<Row> read)
{
    std::vector<Row> result;
    std::optional<qint64> total;
    qint64 next = 0;
    qint64 pages = 0;
    if (limit <= 0)
        co_return readFailure(PostgRESTPagingError{0, 0});
    for (;;) {
        ++pages;
        auto page = co_await read(next, next + size - 1);
        if (!page)
            co_return readFailure(page.error());
        const qint64 count = qint64(page->rows.size());
        if (page->total)
            total = page->total;
        result.insert(result.end(), std::make_move_iterator(page->rows.begin()),
                      std::make_move_iterator(page->rows.end()));
        next += count;
        if (readsEverything(next, count, total))
            co_return result;
        if (pages == limit)
            co_return readFailure(PostgRESTPagingError{qint64(result.size()), limit});
    }
}
QCoro::Task<ReadResult<Rows>> fetchAllByRange(qint64 size, qint64 limit, RangeRead read);
} // namespace PostgRESTPage

// Runs a read; a failure is recorded ("GET", the route, whole milliseconds) and handed back.
QCoro::Task<ReadResult<Rows>> timedFetch(QString route, std::function<QCoro::Task<ReadResult<Rows>>()> read);

// Runs a read timed (as timedFetch) or untimed (a failure is handed back unrecorded).
QCoro::Task<ReadResult<Rows>> runRead(QString route, bool timed, std::function<QCoro::Task<ReadResult<Rows>>()> read);

// Executes a built read and gives its JSON array of rows.
QCoro::Task<ReadResult<Rows>> readRows(backend::PostgrestFilterBuilder builder);
// The total of a Content-Range header ("0-24/3573" and "*/3573" give 3573); none for an
// uncounted "0-24/*" or anything else.
std::optional<qint64> contentRangeTotal(const QByteArray &header);
// Sends a built read on the shared client asking the service to count the rows it matches
// (Prefer: count=exact); the total comes back in the answer's Content-Range.
QCoro::Task<backend::Result<backend::PostgrestResponse>> executeCounted(backend::PostgrestFilterBuilder builder);
// Executes one page of a paged read; `counted` asks the service for the whole read's
// row count (the first page of a read).
QCoro::Task<ReadResult<PostgRESTPage::Page>> readPage(backend::PostgrestFilterBuilder builder, bool counted);
// A page of typed rows: one bad row fails the page.
template <class T> ReadResult<PostgRESTPage::PageOf<T>> decodePage(const ReadResult<PostgRESTPage::Page> &page);

// A whole-table read that may hold more rows than the service's row cap: ordered by
// `orderColumn` then `tieBreak` (so rows never repeat or go missing between pages) and
// paged by range until an empty page or the counted total. An empty `tieBreak` is for tables whose order
// column is already unique. `build` gives the filtered read without order or range.
// An untimed read records nothing in the API error log.
QCoro::Task<ReadResult<Rows>> fetchAllPaged(QString route, std::function<backend::PostgrestFilterBuilder()> build,
                                            QString orderColumn = QStringLiteral("id"), bool ascending = true,
                                            bool timed = true, bool nullsFirst = false,
                                            QString tieBreak = QStringLiteral("id"));

// Membership reads are sent in chunks of at most this many values (a long in.(...) list
// makes a URL that gateways refuse).
inline constexpr int kMembershipChunk = 200;
// Sends one read per chunk of `values` (in.(...) on `column`) and merges the rows in
// chunk order. `build` gives the rest of the read for one chunk's values.
// An untimed read records nothing in the API error log.
QCoro::Task<ReadResult<Rows>> fetchInChunks(QString route, QStringList values,
                                            std::function<backend::PostgrestFilterBuilder(const QStringList &)> build,
                                            bool timed = true);

// Decodes every row with T::fromJson; one bad row fails the read.

template <class T> ReadResult<std::vector<T>> decodeRows(const Rows &rows)
{
    std::vector<T> out;
    out.reserve(rows.size());
    for (const auto &row : rows) {
        auto value = T::fromJson(row);
        if (!value)
            return readFailure(backend::BackendError(backend::DecodingError{QStringLiteral("a row did not decode")}));
        out.push_back(std::move(*value));
    }
    return out;
}

// Decodes the row of a one-row read, if there is one.
template <class T> ReadResult<std::optional<T>> decodeFirst(const std::optional<nlohmann::json> &row)
{
    if (!row)
        return std::optional<T>();
    auto rows = decodeRows<T>(Rows{*row});
    if (!rows)
        return readFailure(rows.error());
    return std::optional<T>(std::move(rows->front()));
}

template <class T> ReadResult<PostgRESTPage::PageOf<T>> decodePage(const ReadResult<PostgRESTPage::Page> &page)
{
    if (!page)
        return readFailure(page.error());
    auto rows = decodeRows<T>(page->rows);
    if (!rows)
        return readFailure(rows.error());
    return PostgRESTPage::PageOf<T>{std::move(*rows), page->total};
}

QString describe(const ReadError &error);

} // namespace pacted
