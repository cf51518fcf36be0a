#pragma once

// The service side of habit health rules: read one habit's rule, write a rule through
// "put_habit_health_rule", read one check-in receipt, and ask "undo_habit_health_checkin"
// to undo an automatic check-in. Each call goes to the service at once; a failed request
// is entered in the API error log. Every answer is checked before it is handed on: a
// row of another habit, receipt or owner, time stamps without a zone, or a written rule
// that does not echo what was sent is refused as `untrustedResult`.

#include "PactedKit/Habits/HabitHealthRecords.h"

#include <QtCore/QPointer>

#include <QCoro/QCoroTask>

namespace pacted {

namespace backend {
class BackendClient;
class BackendError;
} // namespace backend

enum class HabitHealthRepositoryError {
    schemaUnavailable,
    unavailable,
    changed,
    notAuthorized,
    untrustedResult,
    invalidInput,
    // The call was cancelled on this side; not a failure of the service, never logged.
    cancelled,
};

template <class T>
using HabitHealthResult = tl::expected<T, HabitHealthRepositoryError>;

class HabitHealthRepositoryProtocol
{
public:
    virtual ~HabitHealthRepositoryProtocol() = default;
    virtual QCoro::Task<HabitHealthResult<std::optional<HabitHealthRule>>> rule(QUuid habitID, QUuid ownerID) = 0;
    virtual QCoro::Task<HabitHealthResult<HabitHealthRule>> putRule(PutHabitHealthRuleRequest request) = 0;
    virtual QCoro::Task<HabitHealthResult<std::optional<HabitHealthReceipt>>> receipt(QUuid id, QUuid ownerID) = 0;
    virtual QCoro::Task<HabitHealthResult<bool>> undoCheckin(QUuid receiptID, QUuid ownerID) = 0;
};

namespace HabitHealthRepository {
inline const QString rulesTable = QStringLiteral("habit_health_rules");
inline const QString receiptsTable = QStringLiteral("habit_health_receipts");
inline const QString putRuleProcedure = QStringLiteral("put_habit_health_rule");
inline const QString undoProcedure = QStringLiteral("undo_habit_health_checkin");
// The record's keys sorted and joined with ",".
const QString &ruleColumns();
const QString &receiptColumns();
// The case of a database error code; none for an empty or unknown code.
std::optional<HabitHealthRepositoryError> errorForCode(const QString &code);
HabitHealthRepositoryError classifyServiceFailure(const backend::BackendError &error);
} // namespace HabitHealthRepository

// Through one backend client (the shared one unless given).
class LiveHabitHealthRepository final : public HabitHealthRepositoryProtocol
{
public:
    explicit LiveHabitHealthRepository(backend::BackendClient *client = nullptr);

    QCoro::Task<HabitHealthResult<std::optional<HabitHealthRule>>> rule(QUuid habitID, QUuid ownerID) override;
    QCoro::Task<HabitHealthResult<HabitHealthRule>> putRule(PutHabitHealthRuleRequest request) override;
    QCoro::Task<HabitHealthResult<std::optional<HabitHealthReceipt>>> receipt(QUuid id, QUuid ownerID) override;
    QCoro::Task<HabitHealthResult<bool>> undoCheckin(QUuid receiptID, QUuid ownerID) override;

private:
    backend::BackendClient &client() const;
    QPointer<backend::BackendClient> m_client;
};

} // namespace pacted
