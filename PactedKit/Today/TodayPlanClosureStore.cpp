#include "PactedKit/Today/TodayPlanClosureStore.h"

#include "PactedKit/Records/TextScalars.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTextBoundaryFinder>

namespace pacted {

namespace {

const QString kRoute = QStringLiteral("/rest/v1/today_plan_closures");

TodayPlanClosureRemoteError recordFailure(const backend::BackendError &error, const QString &method, qint64 elapsedMs)
{
    const auto *postgrest = error.as<backend::PostgrestError>();
    std::optional<QString> code;
    if (postgrest && !postgrest->code.isEmpty())
        code = postgrest->code;
    const int status = error.httpStatus();
    PactedApiErrorLog::shared().recordFacts(method, kRoute, status ? std::optional(status) : std::nullopt, code,
                                            error.description(), std::nullopt, std::max<qint64>(0, elapsedMs));
    if (code && SupabaseTodayPlanClosureRemote::tableMissingCodes().contains(*code))
        return TodayPlanClosureRemoteError::tableMissing;
    return TodayPlanClosureRemoteError::failed;
}

QDateTime stamp(const TodayPlanClosure &closure)
{
    return closure.reopenedAt && *closure.reopenedAt > closure.closedAt ? *closure.reopenedAt : closure.closedAt;
}

std::optional<QString> cleanedNote(const std::optional<QString> &note)
{
    if (!note)
        return std::nullopt;
    const QString trimmed = note->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (text::graphemeCount(trimmed) <= TodayPlanClosureStore::noteLimit)
        return trimmed;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype end = 0;
    for (int taken = 0; taken < TodayPlanClosureStore::noteLimit; ++taken)
        end = finder.toNextBoundary();
    return trimmed.left(end);
}

bool anyPending(const TodayPlanClosureEntries &entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const auto &pair) { return pair.second.needsSync; });
}

} // namespace

// ---------------------------------------------------------------------------

const QStringList &SupabaseTodayPlanClosureRemote::tableMissingCodes()
{
    static const QStringList codes{QStringLiteral("42P01"), QStringLiteral("PGRST205"), QStringLiteral("PGRST202")};
    return codes;
}

QCoro::Task<tl::expected<std::optional<TodayPlanClosure>, TodayPlanClosureRemoteError>>
SupabaseTodayPlanClosureRemote::fetch(QString planDate)
{
    using Out = tl::expected<std::optional<TodayPlanClosure>, TodayPlanClosureRemoteError>;
    QElapsedTimer timer;
    timer.start();
    auto request = Supa::client().from(TodayPlanClosureRow::table).select(TodayPlanClosureRow::selectList);
    request.eq(QStringLiteral("plan_date"), planDate).limit(1);
    auto rows = co_await request.executeRows();
    if (!rows)
        co_return Out(tl::unexpected(recordFailure(rows.error(), QStringLiteral("GET"), timer.elapsed())));
    if (rows->empty())
        co_return Out(std::optional<TodayPlanClosure>());
    co_return Out(TodayPlanClosureRow::decode(rows->front()));
}

QCoro::Task<tl::expected<void, TodayPlanClosureRemoteError>> SupabaseTodayPlanClosureRemote::upsert(TodayPlanClosure closure,
                                                                                                     QUuid userId)
{
    using Out = tl::expected<void, TodayPlanClosureRemoteError>;
    QElapsedTimer timer;
    timer.start();
    const nlohmann::json row = TodayPlanClosureRow::encode(closure, userId);
    const QString conflict = QStringLiteral("user_id,plan_date");
    const std::optional<backend::Returning> returning = backend::Returning::Representation;
    auto request = Supa::client().from(TodayPlanClosureRow::table).upsert(row, conflict, returning);
    auto answer = co_await request.execute();
    if (!answer)
        co_return Out(tl::unexpected(recordFailure(answer.error(), QStringLiteral("POST"), timer.elapsed())));
    co_return Out();
}

QString DiskTodayPlanClosureLocal::cacheKey(const QUuid &userId)
{
    return QStringLiteral("today_plan_closures_") + DiskCache::uuidText(userId);
}

TodayPlanClosureEntries DiskTodayPlanClosureLocal::load(const QUuid &userId)
{
    const auto json = DiskCache::load<nlohmann::json>(cacheKey(userId));
    return json ? TodayPlanClosureCache::decode(*json) : TodayPlanClosureEntries{};
}

void DiskTodayPlanClosureLocal::save(const TodayPlanClosureEntries &entries, const QUuid &userId)
{
    DiskCache::save(TodayPlanClosureCache::encode(entries), cacheKey(userId));
}

// ---------------------------------------------------------------------------

TodayPlanClosureStore::TodayPlanClosureStore(std::shared_ptr<TodayPlanClosureRemote> remote,
                                             std::shared_ptr<TodayPlanClosureLocal> local, UserProvider currentUserID,
                                             QObject *parent)
    : QObject(parent), m_remote(std::move(remote)), m_local(std::move(local)), m_currentUserID(std::move(currentUserID))
{
}

void TodayPlanClosureStore::setClosure(const std::optional<TodayPlanClosure> &closure)
{
    if (m_closure == closure)
        return;
    m_closure = closure;
    emit closureChanged();
}

void TodayPlanClosureStore::setPlanDate(const std::optional<QString> &planDate)
{
    if (m_planDate == planDate)
        return;
    m_planDate = planDate;
    emit planDateChanged();
}

void TodayPlanClosureStore::refreshPending(const TodayPlanClosureEntries &entries)
{
    const bool pending = anyPending(entries);
    if (pending == m_hasPendingSync)
        return;
    m_hasPendingSync = pending;
    emit hasPendingSyncChanged();
}

TodayPlanClosureEntries TodayPlanClosureStore::updateCache(const QUuid &userId,
                                                           const std::function<void(TodayPlanClosureEntries &)> &change)
{
    TodayPlanClosureEntries entries = m_local->load(userId);
    change(entries);
    m_local->save(entries, userId);
    return entries;
}

TodayPlanClosureEntries TodayPlanClosureStore::pruned(const TodayPlanClosureEntries &entries)
{
    QStringList days;
    for (const auto &[day, entry] : entries)
        days << day;
    std::sort(days.begin(), days.end());
    const QStringList latest = days.mid(std::max<qsizetype>(0, days.size() - keptDays));
    TodayPlanClosureEntries kept;
    for (const auto &[day, entry] : entries) {
        if (entry.needsSync || latest.contains(day))
            kept.emplace(day, entry);
    }
    return kept;
}

QCoro::Task<void> TodayPlanClosureStore::flushPending(QUuid userId)
{
    if (m_tableMissing)
        co_return;
    QPointer<TodayPlanClosureStore> self(this);
    QStringList days;
    for (const auto &[day, entry] : m_local->load(userId))
        days << day;
    std::sort(days.begin(), days.end());
    bool changed = false;
    for (const QString &day : days) {
        const TodayPlanClosureEntries current = m_local->load(userId);
        const auto it = current.find(day);
        if (it == current.end() || !it->second.needsSync)
            continue;
        const TodayPlanClosure sent = it->second.closure;
        auto uploading = m_remote->upsert(sent, userId);
        const auto result = co_await std::move(uploading);
        if (!self)
            co_return;
        if (result) {
            updateCache(userId, [&](TodayPlanClosureEntries &latest) {
                const auto found = latest.find(day);
                if (found != latest.end() && found->second.closure == sent) {
                    found->second.needsSync = false;
                    changed = true;
                }
            });
            continue;
        }
        if (result.error() == TodayPlanClosureRemoteError::tableMissing) {
            m_tableMissing = true;
            break;
        }
        if (m_tableMissing)
            break;
    }
    if (changed)
        updateCache(userId, [](TodayPlanClosureEntries &latest) { latest = pruned(latest); });
}

QCoro::Task<void> TodayPlanClosureStore::load(QString planDate)
{
    QPointer<TodayPlanClosureStore> self(this);
    setPlanDate(planDate);
    const auto userId = m_currentUserID ? m_currentUserID() : std::nullopt;
    if (!userId) {
        setClosure(std::nullopt);
        co_return;
    }
    const TodayPlanClosureEntries cached = m_local->load(*userId);
    const auto cachedEntry = cached.find(planDate);
    setClosure(cachedEntry == cached.end() ? std::nullopt : std::optional(cachedEntry->second.closure));

    auto flushing = flushPending(*userId);
    co_await std::move(flushing);
    if (!self)
        co_return;

    const TodayPlanClosureEntries afterFlush = m_local->load(*userId);
    const auto entry = afterFlush.find(planDate);
    const bool ask = (entry == afterFlush.end() || !entry->second.needsSync) && !m_tableMissing;
    if (ask) {
        auto fetching = m_remote->fetch(planDate);
        const auto fetched = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!fetched && fetched.error() == TodayPlanClosureRemoteError::tableMissing) {
            m_tableMissing = true;
        } else if (fetched && *fetched) {
            const TodayPlanClosure remote = **fetched;
            bool localWins = false;
            updateCache(*userId, [&](TodayPlanClosureEntries &latest) {
                auto found = latest.find(planDate);
                if (found == latest.end()) {
                    latest.emplace(planDate, TodayPlanClosureLocalEntry{remote, false});
                    return;
                }
                if (found->second.needsSync)
                    return; // committed while the service was asked: that commit stands
                if (stamp(found->second.closure) > stamp(remote).addSecs(1)) {
                    found->second.needsSync = true;
                    localWins = true;
                } else {
                    found->second = TodayPlanClosureLocalEntry{remote, false};
                }
            });
            if (localWins) {
                auto pushing = flushPending(*userId);
                co_await std::move(pushing);
                if (!self)
                    co_return;
            }
        }
    }
    const TodayPlanClosureEntries latest = m_local->load(*userId);
    if (m_planDate == planDate) {
        const auto found = latest.find(planDate);
        setClosure(found == latest.end() ? std::nullopt : std::optional(found->second.closure));
    }
    refreshPending(latest);
}

QCoro::Task<TodayPlanClosure> TodayPlanClosureStore::close(QString planDate, std::map<QString, TodayPlanOutcome> outcomes,
                                                           std::optional<QString> note, QDateTime closedAt)
{
    const TodayPlanClosure closure = TodayPlanClosure::make(planDate, closedAt, outcomes, cleanedNote(note));
    auto committing = commit(closure);
    co_await std::move(committing);
    co_return closure;
}

QCoro::Task<void> TodayPlanClosureStore::reopen(QString planDate, QDateTime at)
{
    const auto userId = m_currentUserID ? m_currentUserID() : std::nullopt;
    if (!userId)
        co_return;
    const TodayPlanClosureEntries entries = m_local->load(*userId);
    std::optional<TodayPlanClosure> base;
    if (const auto it = entries.find(planDate); it != entries.end())
        base = it->second.closure;
    else if (m_planDate == planDate)
        base = m_closure;
    if (!base)
        co_return;
    base->reopenedAt = at;
    auto committing = commit(*base);
    co_await std::move(committing);
}

QCoro::Task<void> TodayPlanClosureStore::commit(TodayPlanClosure closure)
{
    QPointer<TodayPlanClosureStore> self(this);
    if (!m_planDate || *m_planDate == closure.planDate) {
        setPlanDate(closure.planDate);
        setClosure(closure);
    }
    const auto userId = m_currentUserID ? m_currentUserID() : std::nullopt;
    if (!userId)
        co_return;
    const auto written = updateCache(*userId, [&](TodayPlanClosureEntries &latest) {
        latest.insert_or_assign(closure.planDate, TodayPlanClosureLocalEntry{closure, true});
    });
    refreshPending(written);
    auto flushing = flushPending(*userId);
    co_await std::move(flushing);
    if (!self)
        co_return;
    refreshPending(m_local->load(*userId));
}

} // namespace pacted
