#include "PactedKit/Repositories/HabitGroupsRepository.h"

#include "PactedKit/Support/Json.h"

namespace pacted {

using backend::PostgrestFilterBuilder;

HabitGroupError classifyHabitGroupFailure(const ReadError &error)
{
    if (std::holds_alternative<PostgRESTPagingError>(error))
        return HabitGroupError::incompleteCatalog;
    const auto &backend = std::get<backend::BackendError>(error);
    if (const auto *pg = backend.as<backend::PostgrestError>()) {
        static const QSet<QString> missing = {QStringLiteral("42P01"), QStringLiteral("PGRST205"),
                                              QStringLiteral("PGRST200"), QStringLiteral("42703"),
                                              QStringLiteral("PGRST204")};
        if (missing.contains(pg->code))
            return HabitGroupError::schemaUnavailable;
        if (pg->code == QLatin1String("23514"))
            return HabitGroupError::invalidName;
    }
    const int status = backend.httpStatus();
    if (status == 400 || status == 404)
        return HabitGroupError::schemaUnavailable;
    return HabitGroupError::unavailable;
}

namespace HabitGroupsRepository {
namespace {
QCoro::Task<tl::expected<Rows, HabitGroupError>> readGroups(QUuid owner, std::optional<QString> since)
{
    const ListRead read{table, QStringLiteral("*"), QStringLiteral("user_id"),
                        [since](PostgrestFilterBuilder &b) {
                            if (since)
                                b.gt(QStringLiteral("updated_at"), *since);
                        },
                        since ? QStringLiteral("updated_at") : QStringLiteral("position")};
    auto rows = co_await fetchList(read, owner);
    if (!rows)
        co_return tl::expected<Rows, HabitGroupError>(tl::unexpected(classifyHabitGroupFailure(rows.error())));
    co_return tl::expected<Rows, HabitGroupError>(std::move(*rows));
}
} // namespace
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchAll(QUuid owner) { return readGroups(owner, std::nullopt); }
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchUpdated(QUuid owner, QString since)
{
    return readGroups(owner, since);
}
} // namespace HabitGroupsRepository

} // namespace pacted
