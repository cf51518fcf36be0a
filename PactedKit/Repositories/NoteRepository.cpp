#include "PactedKit/Repositories/NoteRepository.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"

#include <QCoro/QCoroFuture>

namespace pacted {

std::function<QCoro::Task<NoteStarredAvailability>()> NoteStarredCapability::availability;

namespace {

using backend::PostgrestFilterBuilder;
using Filters = std::function<void(PostgrestFilterBuilder &)>;

const QString kBase = QStringLiteral(
    "id,user_id,title,body,excerpt,structural_content_empty,folder_area,tags,daily_key,source,goal_id,folder_id,"
    "content,context,import_source_kind,import_source_ref,created_at,updated_at");
const QString kListColumns = QStringLiteral(
    "id,user_id,title,excerpt,folder_area,tags,daily_key,source,goal_id,folder_id,context,import_source_kind,"
    "import_source_ref,created_at,updated_at,structural_content_empty");

std::mutex g_levelLock;
int g_level = 0;

QString lowerID(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toLower(); }

struct Capabilities
{
    bool hierarchy = true;
    bool starred = true;
};

QCoro::Task<Capabilities> askCapabilities()
{
    Capabilities caps;
    if (NoteHierarchyCapability::currentVerdict)
        caps.hierarchy = (co_await NoteHierarchyCapability::currentVerdict()) == NoteHierarchyVerdict::available;
    if (NoteStarredCapability::availability)
        caps.starred = (co_await NoteStarredCapability::availability()) == NoteStarredAvailability::available;
    co_return caps;
}

// Runs attempts of one document read, stepping the column level down on a missing column.
QCoro::Task<ReadResult<std::vector<NoteDocumentRow>>> documentRead(QUuid userID, Filters filters,
                                                                   NoteReadMeter::Path path)
{
    using R = ReadResult<std::vector<NoteDocumentRow>>;
    const Capabilities caps = co_await askCapabilities();
    const QString owner = wire::uuidText(userID);
    for (;;) {
        const int level = NoteRepository::columnLevel();
        QString select = NoteRepository::documentColumns(level, caps.hierarchy);
        if (caps.starred && level < 3)
            select += QStringLiteral(",starred_at");
        auto builder = Supa::client().from(NoteRepository::table).select(select);
        builder.eq(QStringLiteral("user_id"), owner);
        filters(builder);
        auto answer = co_await builder.execute();
        std::optional<ReadError> error;
        std::vector<NoteDocumentRow> rows;
        if (!answer) {
            error = answer.error();
        } else {
            NoteReadMeter::shared().record(path, answer->body.size());
            const auto json = wire::parseBounded(answer->body);
            if (!json.is_array()) {
                error = backend::BackendError(backend::DecodingError{QStringLiteral("the notes answer is not an array")});
            } else {
                for (const auto &object : json) {
                    auto row = NoteDocumentRow::fromJson(object);
                    if (!row) {
                        error = backend::BackendError(backend::DecodingError{row.error()});
                        break;
                    }
                    rows.push_back(std::move(*row));
                }
            }
        }
        if (!error)
            co_return R(std::move(rows));
        if (level >= 3 || !NoteRepository::isMissingColumn(*error))
            co_return R(readFailure(*error));
        std::lock_guard lock(g_levelLock);
        if (g_level == level)
            g_level = level + 1;
    }
}

} // namespace

tl::expected<NoteDocumentRow, QString> NoteDocumentRow::fromJson(const nlohmann::json &json)
{
    auto note = Note::fromJson(json);
    if (!note)
        return tl::unexpected(note.error().description());
    NoteDocumentRow row{std::move(*note), std::nullopt};
    if (const auto it = json.find("content_revision"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer())
            return tl::unexpected(QStringLiteral("content_revision is not an integer"));
        row.contentRevision = it->get<qint64>();
    }
    return row;
}

QString NoteListCursor::orFilter() const
{
    return QStringLiteral("updated_at.lt.") + updatedAt + QStringLiteral(",id.lt.") + lowerID(id);
}

nlohmann::json NoteListCursor::toJson() const
{
    return {{"updatedAt", wire::toUtf8(updatedAt)}, {"id", wire::toUtf8(wire::uuidText(id))}};
}

std::optional<NoteListCursor> NoteListCursor::fromJson(const nlohmann::json &json)
{
    if (!json.is_object() || !json.contains("updatedAt") || !json["updatedAt"].is_string())
        return std::nullopt;
    const auto id = IDRow::fromJson(json);
    if (!id)
        return std::nullopt;
    return NoteListCursor{wire::fromUtf8(json["updatedAt"].get<std::string>()), id->id};
}

// ---------------------------------------------------------------- meter

NoteReadMeter &NoteReadMeter::shared()
{
    static NoteReadMeter meter;
    return meter;
}

QString NoteReadMeter::rawValue(Path path)
{
    switch (path) {
    case Path::listPage: return QStringLiteral("listPage");
    case Path::full: return QStringLiteral("full");
    case Path::batch: return QStringLiteral("batch");
    case Path::delta: return QStringLiteral("delta");
    case Path::walk: return QStringLiteral("walk");
    }
    return {};
}

std::optional<NoteReadMeter::Path> NoteReadMeter::pathFromRaw(const QString &raw)
{
    for (const auto path : {Path::listPage, Path::full, Path::batch, Path::delta, Path::walk})
        if (rawValue(path) == raw)
            return path;
    return std::nullopt;
}

void NoteReadMeter::record(Path path, qint64 bytes)
{
    std::lock_guard lock(m_lock);
    auto &totals = m_totals[path];
    totals.requests += 1;
    totals.bytes += bytes;
}

std::map<NoteReadMeter::Path, NoteReadMeter::Totals> NoteReadMeter::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_totals;
}

void NoteReadMeter::reset()
{
    std::lock_guard lock(m_lock);
    m_totals.clear();
}

// ---------------------------------------------------------------- coalescer

NoteFullReadCoalescer &NoteFullReadCoalescer::shared()
{
    static auto *coalescer = new NoteFullReadCoalescer;
    return *coalescer;
}

QCoro::Task<NoteDocumentResult> NoteFullReadCoalescer::run(QString key,
                                                           std::function<QCoro::Task<NoteDocumentResult>()> operation)
{
    QFuture<NoteDocumentResult> future;
    std::shared_ptr<QPromise<NoteDocumentResult>> started;
    {
        std::lock_guard lock(m_lock);
        if (const auto it = m_inFlight.find(key); it != m_inFlight.end()) {
            future = it->second;
        } else {
            ++m_started;
            started = std::make_shared<QPromise<NoteDocumentResult>>();
            started->start();
            future = started->future();
            m_inFlight[key] = future;
        }
    }
    if (started)
        runShared(key, std::move(operation), started); // finishes on its own
    co_await future;
    co_return future.result();
}

QCoro::Task<void> NoteFullReadCoalescer::runShared(QString key,
                                                   std::function<QCoro::Task<NoteDocumentResult>()> operation,
                                                   std::shared_ptr<QPromise<NoteDocumentResult>> promise)
{
    auto result = co_await operation();
    {
        std::lock_guard lock(m_lock);
        m_inFlight.erase(key);
    }
    promise->addResult(std::move(result));
    promise->finish();
}

int NoteFullReadCoalescer::startedForTesting() const
{
    std::lock_guard lock(m_lock);
    return m_started;
}

int NoteFullReadCoalescer::inFlightCount() const
{
    std::lock_guard lock(m_lock);
    return int(m_inFlight.size());
}

// ---------------------------------------------------------------- reads

namespace NoteRepository {

QString documentColumns(int level, bool includeParent)
{
    QString text;
    switch (level) {
    case 0: text = kBase + QStringLiteral(",created_by_kind,created_by_id,created_by_role,content_revision"); break;
    case 1: text = kBase + QStringLiteral(",created_by_kind,created_by_id,created_by_role"); break;
    case 2: text = kBase; break;
    default: return QStringLiteral("*");
    }
    if (includeParent)
        text += QStringLiteral(",parent_note_id");
    return text;
}

QCoro::Task<QString> listColumns()
{
    const Capabilities caps = co_await askCapabilities();
    QString text = kListColumns;
    if (caps.hierarchy)
        text += QStringLiteral(",parent_note_id");
    if (caps.starred)
        text += QStringLiteral(",starred_at");
    co_return text;
}

bool isMissingColumn(const ReadError &error)
{
    if (const auto *backend = std::get_if<backend::BackendError>(&error))
        if (const auto *pg = backend->as<backend::PostgrestError>())
            return pg->code == QLatin1String("42703") || pg->code == QLatin1String("PGRST204");
    const QString text = describe(error);
    return text.contains(QLatin1String("42703")) || text.contains(QLatin1String("PGRST204"));
}

int columnLevel()
{
    std::lock_guard lock(g_levelLock);
    return g_level;
}

void resetColumnLevelForTesting()
{
    std::lock_guard lock(g_levelLock);
    g_level = 0;
}

QCoro::Task<NoteDocumentResult> fetchDocument(QUuid userID, QUuid noteID)
{
    const QString key = lowerID(userID) + QLatin1Char('/') + lowerID(noteID);
    const std::function<QCoro::Task<NoteDocumentResult>()> operation = [userID, noteID]() -> QCoro::Task<NoteDocumentResult> {
        const QString id = wire::uuidText(noteID);
        const Filters filters = [id](PostgrestFilterBuilder &b) {
            b.eq(QStringLiteral("id"), id);
            b.limit(1);
        };
        auto rows = co_await documentRead(userID, filters, NoteReadMeter::Path::full);
        if (!rows)
            co_return NoteDocumentResult(readFailure(rows.error()));
        if (rows->empty())
            co_return NoteDocumentResult(std::optional<NoteDocumentRow>{});
        co_return NoteDocumentResult(std::optional<NoteDocumentRow>(rows->front()));
    };
    co_return co_await NoteFullReadCoalescer::shared().run(key, operation);
}

QCoro::Task<ReadResult<std::optional<Note>>> fetchNote(QUuid userID, QUuid noteID)
{
    using R = ReadResult<std::optional<Note>>;
    auto row = co_await fetchDocument(userID, noteID);
    if (!row)
        co_return R(readFailure(row.error()));
    if (!*row)
        co_return R(std::optional<Note>{});
    co_return R(std::optional<Note>((*row)->note));
}

QCoro::Task<ReadResult<std::optional<Note>>> fetchByDailyKey(QUuid userID, QString dailyKey)
{
    using R = ReadResult<std::optional<Note>>;
    const Filters filters = [dailyKey](PostgrestFilterBuilder &b) {
        b.eq(QStringLiteral("daily_key"), dailyKey);
        b.limit(1);
    };
    auto rows = co_await documentRead(userID, filters, NoteReadMeter::Path::full);
    if (!rows)
        co_return R(readFailure(rows.error()));
    if (rows->empty())
        co_return R(std::optional<Note>{});
    co_return R(std::optional<Note>(rows->front().note));
}

QCoro::Task<ReadResult<std::vector<NoteDocumentRow>>> fetchDocuments(QUuid userID, QList<QUuid> ids)
{
    using R = ReadResult<std::vector<NoteDocumentRow>>;
    QStringList distinct;
    QSet<QUuid> seen;
    for (const auto &id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct << lowerID(id);
        }
    if (distinct.isEmpty())
        co_return R(std::vector<NoteDocumentRow>{});
    if (distinct.size() == 1) {
        auto row = co_await fetchDocument(userID, ids.front());
        if (!row)
            co_return R(readFailure(row.error()));
        std::vector<NoteDocumentRow> out;
        if (*row)
            out.push_back(**row);
        co_return R(std::move(out));
    }
    std::vector<NoteDocumentRow> merged;
    for (qsizetype start = 0; start < distinct.size(); start += kMembershipChunk) {
        const QStringList chunk = distinct.mid(start, kMembershipChunk);
        const Filters filters = [chunk](PostgrestFilterBuilder &b) { b.in(QStringLiteral("id"), chunk); };
        auto rows = co_await documentRead(userID, filters, NoteReadMeter::Path::batch);
        if (!rows)
            co_return R(readFailure(rows.error()));
        merged.insert(merged.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
    }
    co_return R(std::move(merged));
}

namespace {

const QString kBodyColumns = QStringLiteral("id,title,body,excerpt,updated_at");

PostgrestFilterBuilder ownNotes(const QString &select, const QUuid &userID)
{
    auto builder = Supa::client().from(table).select(select);
    builder.eq(QStringLiteral("user_id"), wire::uuidText(userID));
    return builder;
}

QCoro::Task<ReadResult<std::vector<Note>>> walk(QUuid userID, std::optional<QString> since)
{
    const QString select = co_await listColumns();
    const PostgRESTPage::RangeRead range = [select, userID, since](qint64 first, qint64 last) {
        auto builder = ownNotes(select, userID);
        if (since)
            builder.gt(QStringLiteral("updated_at"), *since);
        builder.order(QStringLiteral("updated_at"), false, false);
        builder.order(QStringLiteral("id"), false, false);
        builder.range(first, last);
        return readPage(std::move(builder), first == 0);
    };
    auto rows = co_await PostgRESTPage::fetchAllByRange(PostgRESTPage::pageSize, PostgRESTPage::pageLimit, range);
    if (!rows)
        co_return ReadResult<std::vector<Note>>(readFailure(rows.error()));
    co_return decodeRows<Note>(*rows);
}

QCoro::Task<ReadResult<std::vector<NoteBodyRow>>> bodies(PostgrestFilterBuilder builder)
{
    auto rows = co_await readRows(std::move(builder));
    if (!rows)
        co_return ReadResult<std::vector<NoteBodyRow>>(readFailure(rows.error()));
    co_return decodeRows<NoteBodyRow>(*rows);
}

} // namespace

QCoro::Task<tl::expected<NoteListPage, std::variant<ReadError, NoteListPageMissingCursor>>>
fetchListPage(QUuid userID, std::optional<NoteListCursor> cursor, int pageSize)
{
    using E = std::variant<ReadError, NoteListPageMissingCursor>;
    using R = tl::expected<NoteListPage, E>;
    const QString select = co_await listColumns();
    const int n = std::clamp(pageSize, 1, 1000);
    auto builder = ownNotes(select, userID);
    if (cursor) {
        builder.lte(QStringLiteral("updated_at"), cursor->updatedAt);
        builder.orFilter(cursor->orFilter());
    }
    builder.order(QStringLiteral("updated_at"), false, false);
    builder.order(QStringLiteral("id"), false, false);
    builder.limit(n);
    auto answer = co_await executeCounted(std::move(builder));
    if (!answer)
        co_return R(tl::unexpected<E>(ReadError(answer.error())));
    NoteReadMeter::shared().record(NoteReadMeter::Path::listPage, answer->body.size());
    const auto json = wire::parseBounded(answer->body);
    if (!json.is_array())
        co_return R(tl::unexpected<E>(
            ReadError(backend::BackendError(backend::DecodingError{QStringLiteral("the notes answer is not an array")}))));
    const Rows rows(json.begin(), json.end());
    auto notes = decodeRows<Note>(rows);
    if (!notes)
        co_return R(tl::unexpected<E>(notes.error()));
    NoteListPage page{std::move(*notes), std::nullopt, answer->body.size()};
    // The service may cap a page below n rows: the count of the notes from this page on
    // says whether more follow; without one, any page that is not empty may have more.
    const auto remaining = contentRangeTotal(backend::headerValue(answer->headers, "Content-Range"));
    const qint64 count = qint64(page.rows.size());
    if (count > 0 && (remaining ? count < *remaining : true)) {
        const Note &last = page.rows.back();
        if (!last.updatedAt || last.updatedAt->isEmpty())
            co_return R(tl::unexpected<E>(NoteListPageMissingCursor{}));
        page.next = NoteListCursor{*last.updatedAt, last.id};
    }
    co_return R(std::move(page));
}

QCoro::Task<ReadResult<std::vector<Note>>> fetchAll(QUuid userID)
{
    return walk(userID, std::nullopt);
}

QCoro::Task<ReadResult<std::vector<Note>>> fetchUpdated(QUuid userID, QString since)
{
    return walk(userID, since);
}

QCoro::Task<ReadResult<std::vector<IDRow>>> fetchAllIDs(QUuid userID)
{
    const PostgRESTPage::PageRead page = [userID](std::optional<QString> after, qint64 size) {
        auto builder = ownNotes(QStringLiteral("id"), userID);
        if (after)
            builder.gt(QStringLiteral("id"), after->toUpper());
        builder.order(QStringLiteral("id"), true, false);
        builder.limit(size);
        return readPage(std::move(builder), !after);
    };
    const PostgRESTPage::CursorOf cursorOf = [](const nlohmann::json &row) {
        const auto id = IDRow::fromJson(row);
        return id ? lowerID(id->id) : QString();
    };
    auto rows = co_await PostgRESTPage::fetchAllByCursor(PostgRESTPage::pageSize, PostgRESTPage::pageLimit, cursorOf, page);
    if (!rows)
        co_return ReadResult<std::vector<IDRow>>(readFailure(rows.error()));
    co_return decodeRows<IDRow>(*rows);
}

QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid noteID)
{
    auto builder = ownNotes(QStringLiteral("id"), userID);
    builder.eq(QStringLiteral("id"), wire::uuidText(noteID));
    builder.limit(1);
    auto rows = co_await readRows(std::move(builder));
    if (!rows)
        co_return ReadResult<bool>(readFailure(rows.error()));
    co_return ReadResult<bool>(!rows->empty());
}

QCoro::Task<ReadResult<std::vector<NoteBodyRow>>> fetchBodies(QUuid userID, std::optional<QUuid> after, int limit)
{
    auto builder = ownNotes(kBodyColumns, userID);
    if (after)
        builder.gt(QStringLiteral("id"), wire::uuidText(*after));
    builder.order(QStringLiteral("id"), true, false);
    builder.limit(std::min(limit, 1000));
    return bodies(std::move(builder));
}

QCoro::Task<ReadResult<std::vector<NoteBodyRow>>> fetchBodiesUpdated(QUuid userID, QString since, int limit)
{
    auto builder = ownNotes(kBodyColumns, userID);
    builder.gt(QStringLiteral("updated_at"), since);
    builder.order(QStringLiteral("updated_at"), true, false);
    builder.order(QStringLiteral("id"), true, false);
    builder.limit(std::min(limit, 1000));
    return bodies(std::move(builder));
}

} // namespace NoteRepository

} // namespace pacted
