#include "PactedKit/Habits/HabitGroupsRepository.h"

#include "PactedKit/Session/Supa.h"

namespace pacted::HabitGroupsRepository {

namespace {

// The error of a read: a paging stop means not every group was read.
HabitGroupError readFailureCase(const ReadError &error)
{
    if (std::holds_alternative<PostgRESTPagingError>(error))
        return HabitGroupError::incompleteCatalog;
    return classifyFailure(error);
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> readAll(RangeRead page)
{
    auto groups = co_await fetchAllByRange(PostgRESTPage::pageSize, PostgRESTPage::pageLimit, std::move(page));
    if (!groups)
        co_return tl::unexpected(readFailureCase(groups.error()));
    co_return std::move(*groups);
}

} // namespace

QCoro::Task<ReadResult<HabitGroupRows>> fetchAllByRange(qint64 size, qint64 limit, RangeRead read)
{
    return PostgRESTPage::fetchAllByRangeOf<HabitGroup>(size, limit, std::move(read));
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchAll(QUuid owner)
{
    return readAll([owner](qint64 first, qint64 last) { return fetchPage(owner, first, last); });
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> fetchUpdated(QUuid owner, QString since)
{
    return readAll([owner, since](qint64 first, qint64 last) { return fetchChangedPage(owner, since, first, last); });
}

QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> insert(HabitGroupWrite write)
{
    return HabitGroupsRepository::insert(std::move(write), Supa::client());
}

} // namespace pacted::HabitGroupsRepository
