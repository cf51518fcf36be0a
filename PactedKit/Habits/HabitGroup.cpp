#include "PactedKit/Habits/HabitGroup.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Sync/TimedRequest.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"


namespace pacted {

namespace {

const auto &groupFields()
{
    using T = HabitGroup;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("name", &T::name, Rule::Required),
        field("position", &T::position, Rule::Required),
        field("archived", &T::archived, Rule::Required),
        field("created_at", &T::createdAt, Rule::Optional),
        field("updated_at", &T::updatedAt, Rule::Optional),
    };
    return table;
}

// Declared in the key order the service receives.
const auto &writeFields()
{
    using T = HabitGroupWrite;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("name", &T::name, Rule::Required),
        field("position", &T::position, Rule::Required),
        field("archived", &T::archived, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(HabitGroup, groupFields)

// QString::trimmed() removes exactly the Unicode white space and line breaks (spaces,
// tabs, U+000A to U+000D, U+0085 and the line and paragraph separators) at both ends.
std::optional<QString> HabitGroup::normalizedName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || nameLength(trimmed) > maxNameLength)
        return std::nullopt;
    return trimmed;
}

QString HabitGroup::foldedName(const QString &text) { return text.trimmed().toLower(); }

qsizetype HabitGroup::nameLength(const QString &text) { return text.toUcs4().size(); }

QString message(HabitGroupError error)
{
    switch (error) {
    case HabitGroupError::schemaUnavailable:
        return HabitGroupCopy::schemaUnavailable;
    case HabitGroupError::invalidName:
        return HabitGroupCopy::nameTooLong;
    case HabitGroupError::archivedOrForeign:
    case HabitGroupError::untrustedRemote:
        return HabitGroupCopy::unavailable;
    case HabitGroupError::ownerChanged:
        return HabitGroupCopy::wrongAccount;
    case HabitGroupError::incompleteCatalog:
    case HabitGroupError::duplicateName:
    case HabitGroupError::unavailable:
        break;
    }
    return HabitGroupCopy::createFailed;
}

HabitGroupWrite HabitGroupWrite::from(const HabitGroup &group)
{
    return {group.id, group.userId, group.name, group.position, group.archived};
}

nlohmann::json HabitGroupWrite::toJson() const { return encodeRecord<nlohmann::json>(writeFields(), *this); }

nlohmann::ordered_json HabitGroupWrite::toOrderedJson() const
{
    return encodeRecord<nlohmann::ordered_json>(writeFields(), *this);
}

namespace HabitGroupsRepository {

HabitGroupError classifyFailure(HabitGroupError error) { return error; }

HabitGroupError classifyFailure(const backend::BackendError &error)
{
    if (const auto *pg = error.as<backend::PostgrestError>()) {
        if (PactedApiErrorLog::missingRelationCodes().contains(pg->code) || pg->code == QLatin1String("42703")
            || pg->code == QLatin1String("PGRST204"))
            return HabitGroupError::schemaUnavailable;
        if (pg->code == QLatin1String("23514"))
            return HabitGroupError::invalidName;
        // A database error of any other code (whatever its status) is not a missing schema.
        return HabitGroupError::unavailable;
    }
    if (const auto *http = error.as<backend::HttpError>()) {
        if (http->status == 400 || http->status == 404)
            return HabitGroupError::schemaUnavailable;
    }
    return HabitGroupError::unavailable;
}

HabitGroupError classifyFailure(const ReadError &error)
{
    if (const auto *backend = std::get_if<backend::BackendError>(&error))
        return classifyFailure(*backend);
    return HabitGroupError::unavailable;
}

bool isDuplicateFailure(const backend::BackendError &error)
{
    if (const auto *pg = error.as<backend::PostgrestError>())
        return pg->code == QLatin1String("23505");
    if (const auto *http = error.as<backend::HttpError>())
        return http->status == 409;
    return false;
}

namespace {

ReadResult<HabitGroupRows> decodeAnswer(const ReadResult<Rows> &rows)
{
    if (!rows)
        return readFailure(rows.error());
    return decodeRows<HabitGroup>(*rows);
}

// One page of the owner's rows, all rows or only those changed after `since`.
QCoro::Task<ReadResult<HabitGroupPage>> readGroupPage(QUuid owner, std::optional<QString> since, qint64 first,
                                                      qint64 last)
{
    const TimedRequest timer(QStringLiteral("GET"), tableRoute(table));
    auto builder = Supa::client().from(table).select(QStringLiteral("*"));
    builder.eq(QStringLiteral("user_id"), wire::uuidText(owner));
    if (since)
        builder.gt(QStringLiteral("updated_at"), *since);
    const QString order = since ? QStringLiteral("updated_at") : QStringLiteral("position");
    builder.order(order, true, false).order(QStringLiteral("id"), true, false).range(first, last);
    const auto page = co_await readPage(std::move(builder), first == 0);
    auto groups = decodePage<HabitGroup>(page);
    if (!groups)
        (void)timer.failed(std::get<backend::BackendError>(groups.error()));
    co_return std::move(groups);
}

} // namespace

QCoro::Task<ReadResult<HabitGroupPage>> fetchPage(QUuid owner, qint64 first, qint64 last)
{
    return readGroupPage(owner, std::nullopt, first, last);
}

QCoro::Task<ReadResult<HabitGroupPage>> fetchChangedPage(QUuid owner, QString since, qint64 first, qint64 last)
{
    return readGroupPage(owner, std::move(since), first, last);
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> insert(HabitGroupWrite write, backend::BackendClient &client)
{
    const TimedRequest timer(QStringLiteral("POST"), tableRoute(table));
    auto builder = client.from(table).insert(write.toJson());
    builder.select(QStringLiteral("*"));
    auto rows = co_await readRows(std::move(builder));
    const auto groups = decodeAnswer(rows);
    if (groups)
        co_return *groups;
    const auto failure = timer.failed(std::get<backend::BackendError>(groups.error()));
    co_return tl::unexpected(isDuplicateFailure(failure) ? HabitGroupError::duplicateName : classifyFailure(failure));
}

} // namespace HabitGroupsRepository

} // namespace pacted
