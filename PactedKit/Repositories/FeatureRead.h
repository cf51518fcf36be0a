#pragma once

// The building blocks of the feature table reads: an untimed list read of "*" on the
// owner, a time window reaching back from now, the changed-since filter, and the untimed
// one-row read decoded as a record.

#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Records/FetchPolicy.h"

#include <QtCore/QDateTime>

namespace pacted::featureread {

using Filters = std::function<void(backend::PostgrestFilterBuilder &)>;

inline ListRead untimedRead(const QString &table, Filters filters = {}, const QString &order = QStringLiteral("id"),
                            bool ascending = true, std::optional<qint64> limit = std::nullopt)
{
    ListRead read{table, QStringLiteral("*"), QStringLiteral("user_id"), std::move(filters), order, ascending};
    read.timed = false;
    read.limit = limit;
    return read;
}

// `column` at or after now minus `secondsBack` (whole seconds, UTC).
inline Filters since(const QString &column, qint64 secondsBack)
{
    const QString bound = FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-secondsBack));
    return [column, bound](backend::PostgrestFilterBuilder &b) { b.gte(column, bound); };
}

// "updated_at" strictly after the caller's timestamp text, sent unchanged.
inline Filters updatedAfter(const QString &since)
{
    return [since](backend::PostgrestFilterBuilder &b) { b.gt(QStringLiteral("updated_at"), since); };
}

// At most one row of `table` (select "*") of the person whose `column` equals `value`
// (no column: any row), decoded as T; none when the service has no such row. Untimed.
template <class T>
QCoro::Task<ReadResult<std::optional<T>>> fetchFirstOf(QString table, QUuid userID, QString column = {}, QString value = {})
{
    return pacted::fetchFirstOf<T>(std::move(table), QStringLiteral("*"), QStringLiteral("user_id"), userID,
                                   std::move(column), std::move(value), false);
}

} // namespace pacted::featureread
