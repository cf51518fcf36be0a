#pragma once

// The client of the service's workout link procedures: link a recorded workout to a
// plan session, undo a link, and ask again for the outcome of an earlier link
// operation.
//
// Each call is a POST to "/rest/v1/rpc/<procedure>" with the request as its JSON
// arguments, asking for the eight result columns as one object (PostgREST's
// single-object answer). Transaction conflicts ("40001", "40P01") of a link or an
// undo are retried at once, up to three attempts in all; an outcome query is asked
// once. Every failed attempt is recorded in the API error log; an answer that decodes
// but does not answer the request is refused as `untrustedResult` without a record.
// Every failure ends as one `WorkoutPlanLinkRepositoryError`, except the caller's
// cancellation, which comes back as `TaskCancelled`.

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Records/WorkoutPlanLink.h"
#include "PactedKit/Backend/ServiceFailure.h"

#include <QCoro/QCoroTask>

#include <QtCore/QPointer>

#include <variant>

namespace pacted {

enum class WorkoutPlanLinkRepositoryError {
    schemaUnavailable, // the service lacks the procedure, a table or a column
    unavailable,       // unreachable, or failed in another way
    notAuthorized,     // the session may not do this
    invalidInput,      // refused as invalid, or the request did not encode
    conflict,          // clashes with an existing row
    contention,        // rows locked, or the transaction lost a conflict
    untrustedResult,   // the answer is unreadable or does not answer the request
};

// What a call ends with when it gives no result.
using WorkoutPlanLinkFailure = std::variant<WorkoutPlanLinkRepositoryError, TaskCancelled>;
template <class T>
using WorkoutPlanLinkAnswer = tl::expected<T, WorkoutPlanLinkFailure>;

class WorkoutPlanLinkRepositoryProtocol
{
public:
    virtual ~WorkoutPlanLinkRepositoryProtocol() = default;

    virtual QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>> link(LinkRecordedWorkoutRequest request) const = 0;
    virtual QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>>
    undo(WorkoutPlanLinkOperationRequest request) const = 0;
    virtual QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>>
    outcome(WorkoutPlanLinkOperationRequest request) const = 0;
};

class LiveWorkoutPlanLinkRepository final : public WorkoutPlanLinkRepositoryProtocol
{
public:
    static inline const QString linkFunction = QStringLiteral("link_recorded_workout_to_plan_session");
    static inline const QString undoFunction = QStringLiteral("undo_recorded_workout_plan_link");
    static inline const QString outcomeFunction = QStringLiteral("recorded_workout_plan_link_outcome");
    static constexpr int maxAttempts = 3;

    // The result's member names sorted and joined by "," (made once).
    static const QString &resultColumns();

    // Calls through the process's shared client (looked up at each call).
    LiveWorkoutPlanLinkRepository();
    // Calls through `client`, which must outlive the calls (a call after it went
    // away ends as a cancellation).
    explicit LiveWorkoutPlanLinkRepository(backend::BackendClient &client);

    QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>> link(LinkRecordedWorkoutRequest request) const override;
    QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>>
    undo(WorkoutPlanLinkOperationRequest request) const override;
    QCoro::Task<WorkoutPlanLinkAnswer<WorkoutPlanLinkResult>>
    outcome(WorkoutPlanLinkOperationRequest request) const override;

    // What one attempt can fail with before it is mapped.
    using AttemptFailure = std::variant<backend::BackendError, WorkoutPlanLinkEncodingError, DecodingError,
                                        WorkoutPlanLinkRepositoryError, TaskCancelled>;

    // The failure's PostgREST code: a PostgREST error's code when not empty; else an
    // HTTP error's body read as a PostgREST error, when it reads and its code is not
    // empty; else none.
    static std::optional<QString> postgrestCode(const backend::BackendError &error);
    // The failure as the caller sees it (first matching rule wins; see the .cpp).
    static WorkoutPlanLinkFailure mapError(const AttemptFailure &failure);

private:
    enum class RestClient { supabase, backend };
    RestClient m_rest = RestClient::supabase;
    QPointer<backend::BackendClient> m_client;

    backend::BackendClient *client() const;
};

} // namespace pacted
