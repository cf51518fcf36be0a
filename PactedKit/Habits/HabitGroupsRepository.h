#pragma once

// The owner's habit groups, read page by page into one list. Pages ask for 1000 rows and
// a read goes on until an empty page or the row count the service gave, for at most 200
// pages: a table still sending rows on its 200th page gives `incompleteCatalog`, never a
// truncated list. Each page is a timed read; the first
// failing page ends the read, earlier rows are dropped, and the failure is given as its
// habit-group case. Nothing is retried.

#include "PactedKit/Habits/HabitGroup.h"

namespace pacted::HabitGroupsRepository {

// Every group of the owner, ordered by position then id.
QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchAll(QUuid owner);
// The owner's groups whose "updated_at" is after `since` (sent unchanged), ordered by
// update time then id.
QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchUpdated(QUuid owner, QString since);

// Offset paging of habit groups: `read` gives rows `first` to `last` (both included).
// Fails with the read's error or a paging stop, as PostgRESTPage::fetchAllByRange does.
using RangeRead = PostgRESTPage::RangeReadOf<HabitGroup>;
QCoro::Task<ReadResult<HabitGroupRows>> fetchAllByRange(qint64 size, qint64 limit, RangeRead read);

// Sends a new group through the shared client.
QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> insert(HabitGroupWrite write);

} // namespace pacted::HabitGroupsRepository
