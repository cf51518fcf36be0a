#include "PactedKit/Repositories/CaptureArtifactRepository.h"

#include "PactedKit/Repositories/EventHabitRepositories.h"
#include "PactedKit/Repositories/NoteRepository.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

namespace CaptureArtifactClaimRepository {
QCoro::Task<ReadResult<bool>> exists(QUuid userID, QUuid claimID)
{
    const QString id = QStringLiteral("id"), owner = QStringLiteral("user_id"), claim = wire::uuidText(claimID);
    auto row = co_await fetchFirst(table, id, owner, userID, id, claim, false);
    if (!row)
        co_return ReadResult<bool>(readFailure(row.error()));
    co_return ReadResult<bool>(row->has_value());
}
} // namespace CaptureArtifactClaimRepository

namespace CaptureArtifactRepository {
QCoro::Task<ReadResult<CaptureArtifactPresence>> presence(QUuid userID, QUuid artifactID)
{
    using R = ReadResult<CaptureArtifactPresence>;
    // All four start now (tasks run eagerly up to their request) and are awaited in order.
    auto task = TaskRepository::exists(userID, artifactID);
    auto event = EventRepository::exists(userID, artifactID);
    auto note = NoteRepository::exists(userID, artifactID);
    auto claim = CaptureArtifactClaimRepository::exists(userID, artifactID);
    std::optional<ReadError> failure;
    CaptureArtifactPresence presence;
    const auto take = [&failure](const ReadResult<bool> &answer, bool &into) {
        if (failure)
            return;
        if (answer)
            into = *answer;
        else
            failure = answer.error();
    };
    const auto taskAnswer = co_await std::move(task);
    take(taskAnswer, presence.task);
    const auto eventAnswer = co_await std::move(event);
    take(eventAnswer, presence.event);
    const auto noteAnswer = co_await std::move(note);
    take(noteAnswer, presence.note);
    const auto claimAnswer = co_await std::move(claim);
    take(claimAnswer, presence.claim);
    if (failure)
        co_return R(readFailure(*failure));
    co_return R(presence);
}
} // namespace CaptureArtifactRepository

} // namespace pacted
