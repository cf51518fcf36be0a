// Meals: the analysis of a described meal under a request lease, logging the
// analysed meal, taking it back, and today's figures.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Intelligence/CloudAIConsent.h"

#include <cmath>

namespace pacted {

namespace {

QCoro::Task<bool> leaseStillCurrent(QPointer<MacStore> store, MacAccountScope scope, QList<ModuleGate> gates)
{
    co_return store && store->isCaptureRequestAllowed(scope, gates);
}

QCoro::Task<bool> scopeStillCurrent(QPointer<MacStore> store, MacAccountScope scope)
{
    co_return store && store->isScopeCurrent(scope);
}

template <class Field>
qint64 sumOf(const std::vector<Meal> &meals, Field field)
{
    qint64 total = 0;
    for (const Meal &meal : meals)
        if (const auto value = meal.*field)
            total += *value;
    return total;
}

} // namespace

bool MacStore::isCaptureRequestAllowed(const MacAccountScope &scope, const QList<ModuleGate> &gates) const
{
    if (!isScopeCurrent(scope) || !m_profile || !CloudAIConsentMutation::isConsentActive(*m_profile))
        return false;
    for (ModuleGate gate : gates)
        if (isModuleOpen && !isModuleOpen(gate))
            return false;
    return true;
}

std::optional<CaptureAPIRequestLease> MacStore::makeCaptureRequestLease(const MacAccountScope &scope,
                                                                        const QList<ModuleGate> &gates)
{
    if (!isCaptureRequestAllowed(scope, gates))
        return std::nullopt;
    QPointer<MacStore> self(this);
    return CaptureAPIRequestLease(scope.userID, [self, scope, gates] { return leaseStillCurrent(self, scope, gates); });
}

QCoro::Task<tl::expected<MealAnalysis, MealAnalyzeError>> MacStore::analyzeMealText(QString description)
{
    using Out = tl::expected<MealAnalysis, MealAnalyzeError>;
    const auto unauthorized = [] {
        return Out(tl::unexpected(
            MealAnalyzeError{MealAnalyzeError::Kind::service, ServiceFailure(CaptureAPIError::unauthorized())}));
    };
    const auto scope = accountScope();
    const QList<ModuleGate> gates{ModuleGate::body};
    if (!scope)
        co_return unauthorized();
    const auto lease = makeCaptureRequestLease(*scope, gates);
    if (!lease)
        co_return unauthorized();
    auto validating = lease->validate();
    if (auto valid = co_await std::move(validating); !valid)
        co_return Out(tl::unexpected(MealAnalyzeError{MealAnalyzeError::Kind::service, ServiceFailure(valid.error())}));

    MealAnalyzeContext context;
    context.now = rowTimestampText(m_clock.now());
    context.minutesSinceLastMeal = minutesSinceLastMeal();
    context.recentMacrosToday = MealAnalyzeMacros{double(todayMealKcal()), double(todayMealProtein()),
                                                  double(todayMealCarbs()), double(todayMealFat())};
    auto analysing = MealAnalyze::analyze(description, context, lease);
    auto analysis = co_await std::move(analysing);
    if (!analysis)
        co_return analysis;
    auto again = lease->validate();
    if (auto valid = co_await std::move(again); !valid)
        co_return Out(tl::unexpected(MealAnalyzeError{MealAnalyzeError::Kind::service, ServiceFailure(valid.error())}));
    co_return analysis;
}

std::optional<QUuid> MacStore::logMeal(const MealAnalysis &analysis, MealLogSource source,
                                       const std::optional<MacAccountScope> &scope)
{
    if (!m_uid || (scope && !isScopeCurrent(*scope)) || !analysis.isLoggable())
        return std::nullopt;
    const QUuid id = QUuid::createUuid();
    const Meal meal = analysis.meal(id, *m_uid, rowTimestampText(m_clock.now()), enumToWire(source));
    auto row = encodeRowObject(meal);
    if (!row) {
        refuseUnencodable(QStringLiteral("a meal"), row.error());
        return std::nullopt;
    }
    m_meals.insert(m_meals.begin(), meal);
    emit mealsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    queueWrite(makeWrite(QStringLiteral("meals"), WriteOp::insert, std::nullopt, std::move(*row)));
    schedulePersist();
    QPointer<MacStore> self(this);
    showToast(QStringLiteral("Logged ") + analysis.title + QLatin1Char('.'), ToastKind::confirm, std::nullopt, {},
              ToastUndo{QStringLiteral("Undo"), [self, id] {
                            if (!self)
                                return;
                            const auto it = std::find_if(self->m_meals.begin(), self->m_meals.end(),
                                                         [&](const Meal &m) { return m.id == id; });
                            if (it != self->m_meals.end())
                                self->deleteMeal(*it);
                        }});
    return id;
}

void MacStore::deleteMeal(const Meal &meal)
{
    const auto it = std::find_if(m_meals.begin(), m_meals.end(), [&](const Meal &m) { return m.id == meal.id; });
    if (it == m_meals.end())
        return;
    const Meal removed = *it;
    const size_t index = size_t(it - m_meals.begin());
    m_meals.erase(it);
    emit mealsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    schedulePersist();
    const QUuid id = removed.id;
    QPointer<MacStore> self(this);
    postUndoableWrite(
        QStringLiteral("Deleted ") + removed.name + QLatin1Char('.'),
        makeWrite(QStringLiteral("meals"), WriteOp::remove, WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}},
                  std::nullopt),
        [self, id] {
            if (self && std::erase_if(self->m_meals, [&](const Meal &m) { return m.id == id; }) > 0) {
                emit self->mealsChanged();
                self->bump(self->m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
            }
            return true;
        },
        [self, removed, index] {
            if (!self || std::any_of(self->m_meals.begin(), self->m_meals.end(),
                                     [&](const Meal &m) { return m.id == removed.id; }))
                return;
            self->m_meals.insert(self->m_meals.begin() + qsizetype(std::min(index, self->m_meals.size())), removed);
            emit self->mealsChanged();
            self->bump(self->m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
            self->schedulePersist();
        });
}

void MacStore::postUndoableWrite(const QString &message, const PendingWrite &write, std::function<bool()> apply,
                                 std::function<void()> undo)
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    auto decided = std::make_shared<bool>(false);
    const auto dismissed = [self, scope, decided, write, apply](ToastDismissal reason) {
        if (*decided || reason == ToastDismissal::undone)
            return;
        *decided = true;
        if (reason == ToastDismissal::reset || !self || (scope && !self->isScopeCurrent(*scope)))
            return; // an account change sends nothing
        if (apply && !apply())
            return;
        self->queueWrite(write);
    };
    const auto undoAction = [decided, undo] {
        if (*decided)
            return;
        *decided = true;
        if (undo)
            undo();
    };
    showToast(message, ToastKind::confirm, std::nullopt, dismissed, ToastUndo{QStringLiteral("Undo"), undoAction});
}

qint64 MacStore::todayMealKcal() const
{
    return sumOf(todayMeals(), &Meal::kcal);
}

qint64 MacStore::todayMealProtein() const
{
    return sumOf(todayMeals(), &Meal::protein);
}

qint64 MacStore::todayMealCarbs() const
{
    return sumOf(todayMeals(), &Meal::carbs);
}

qint64 MacStore::todayMealFat() const
{
    return sumOf(todayMeals(), &Meal::fat);
}

std::optional<qint64> MacStore::minutesSinceLastMeal() const
{
    std::optional<QDateTime> latest;
    for (const Meal &meal : m_meals)
        if (const auto at = daykeys::parseTimestamp(meal.loggedAt); at && (!latest || *at > *latest))
            latest = at;
    if (!latest)
        return std::nullopt;
    const qint64 seconds = latest->secsTo(m_clock.now());
    return seconds < 60 ? 0 : seconds / 60;
}

void MacStore::setBalance(const std::optional<BalanceResponse> &balance)
{
    if (storeAssign(m_balance, balance))
        emit balanceChanged();
}

QCoro::Task<void> MacStore::refreshHealthBalance()
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return;
    QPointer<MacStore> weak(this);
    const MacAccountScope held = *scope;
    const CaptureAPIRequestLease lease(held.userID, [weak, held] { return scopeStillCurrent(weak, held); });
    auto reading = HealthReads::balance(lease);
    auto answer = co_await std::move(reading);
    if (!self || !isScopeCurrent(held) || !answer)
        co_return;
    setBalance(*answer);
}

QCoro::Task<std::optional<InsightsResponse>> MacStore::fetchHealthInsights(MacAccountScope scope)
{
    QPointer<MacStore> self(this);
    if (!isScopeCurrent(scope))
        co_return std::nullopt;
    QPointer<MacStore> weak(this);
    const CaptureAPIRequestLease lease(scope.userID, [weak, scope] { return scopeStillCurrent(weak, scope); });
    auto reading = HealthReads::insights(lease);
    auto answer = co_await std::move(reading);
    if (!self || !isScopeCurrent(scope) || !answer)
        co_return std::nullopt;
    co_return *answer;
}

std::optional<qint64> MacStore::tdeeKcal() const
{
    if (!m_balance || !m_balance->ok)
        return std::nullopt;
    return qint64(std::round(m_balance->ok->tdeeKcal));
}

} // namespace pacted
