#pragma once

// The person's habit groups, read page by page into one list.

#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

enum class HabitGroupError { incompleteCatalog, schemaUnavailable, invalidName, unavailable };
HabitGroupError classifyHabitGroupFailure(const ReadError &error);

namespace HabitGroupsRepository {
inline const QString table = QStringLiteral("habit_groups");
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchAll(QUuid owner);
QCoro::Task<tl::expected<Rows, HabitGroupError>> fetchUpdated(QUuid owner, QString since);
} // namespace HabitGroupsRepository

} // namespace pacted
