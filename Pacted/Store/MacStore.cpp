#include "Pacted/Store/MacStore.h"

#include "PactedKit/Backend/Realtime.h"
#include "PactedKit/Repositories/EventHabitRepositories.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Repositories/NoteRepository.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Storage/PersistenceCoordinator.h"
#include "PactedKit/Support/FutureWatch.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Sync/RowWriteTransport.h"
#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Sync/TaskListProjection.h"
#include "PactedKit/Telemetry/DayBoundary.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace pacted {

namespace {

const Logger &storeLog()
{
    static const Logger log("app.pacted.store", "refresh");
    return log;
}

const QString anonPrefix = QStringLiteral("anon");

template <class T>
bool assignIfChanged(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

bool isTransportFailure(const ReadError &error)
{
    if (const auto *backend = std::get_if<backend::BackendError>(&error))
        return backend->as<backend::TransportError>() != nullptr;
    return false;
}

} // namespace

const QString &MacStore::profileMissingText()
{
    static const QString text = QStringLiteral(
        "Pacted could not find a profile for this account yet. Try again in a moment, or sign out and sign back in.");
    return text;
}

const QString &MacStore::serverUnreachableText()
{
    static const QString text = QStringLiteral("Pacted could not reach the server. Check your connection, then retry.");
    return text;
}

const QString &MacStore::profileUnloadableText()
{
    static const QString text =
        QStringLiteral("Pacted could not load your profile. Retry, or sign out and sign back in.");
    return text;
}

MacStore::Reads MacStore::Reads::service()
{
    Reads r;
    r.profile = ProfileRepository::fetch;
    r.tasks = TaskRepository::fetchAll;
    r.subtasks = SubtaskRepository::fetchAll;
    r.goals = GoalRepository::fetchAll;
    r.events = EventRepository::fetchRange;
    r.habits = HabitRepository::fetchActive;
    r.habitLogs = HabitLogRepository::fetchRecent;
    r.notes = NoteRepository::fetchAll;
    r.cache = [](QUuid user) { return MacCacheSnapshot::loadFiltered(user); };
    r.rows = [](QString table, QUuid) -> QCoro::Task<ReadResult<Rows>> {
        // Row security hands back the account's own rows.
        // Tables keyed by day have no "id": their day is unique among one account's rows.
        static const QHash<QString, QString> dayKeyed{{QStringLiteral("sleep_days"), QStringLiteral("date")},
                                                       {QStringLiteral("daily_plans"), QStringLiteral("plan_date")}};
        const QString order = dayKeyed.value(table, QStringLiteral("id"));
        const QString tieBreak = dayKeyed.contains(table) ? QString() : QStringLiteral("id");
        return fetchAllPaged(tableRoute(table), [table] { return Supa::client().from(table).select(QStringLiteral("*")); },
                             order, true, true, false, tieBreak);
    };
    r.realtime = true;
    return r;
}

MacStore::MacStore(std::unique_ptr<WriteQueue> queue, Reads reads, Clock &clock, QObject *parent)
    : QObject(parent), m_queue(queue ? std::move(queue) : std::make_unique<WriteQueue>(std::make_shared<RowWriteTransport>())),
      m_reads(std::move(reads)), m_clock(clock), m_persistence(std::make_unique<PersistenceCoordinator>(anonPrefix)),
      m_realtime(std::make_unique<MacRealtimeSync>(*this, clock, MacRealtimeSync::Environment::process()))
{
    QPointer<MacStore> self(this);
    m_queue->onConditionalConflict = [self](const QSet<QString> &tables) {
        if (self)
            self->handleConditionalConflict(tables);
    };
}

void MacStore::configureRealtime(MacRealtimeSync::Environment environment)
{
    m_realtime->stopAccountRealtime();
    m_realtime = std::make_unique<MacRealtimeSync>(*this, m_clock, std::move(environment));
}

MacStore::~MacStore()
{
    m_realtime->stopAccountRealtime();
    m_persistDebounce.cancel();
    m_toastExpiration.cancel();
    m_recordBuild.cancel();
}

// --- scope ----------------------------------------------------------------------------

std::optional<MacAccountScope> MacStore::accountScope() const
{
    if (!m_uid)
        return std::nullopt;
    return MacAccountScope{*m_uid, m_accountGeneration};
}

bool MacStore::isScopeCurrent(const MacAccountScope &scope) const
{
    return MacAccountScope::matches(scope, m_uid, m_accountGeneration);
}

bool MacStore::adoptAccount(const QUuid &userID)
{
    if (m_uid == userID)
        return false;
    ++m_accountGeneration;
    m_uid = userID;
    emit accountGenerationChanged();
    emit uidChanged();
    return true;
}

// --- observed setters -----------------------------------------------------------------

void MacStore::bump(quint64 &counter, void (MacStore::*signal)())
{
    ++counter;
    emit(this->*signal)();
}

void MacStore::bumpNoteCorpus()
{
    bump(m_noteCorpusRevision, &MacStore::noteCorpusRevisionChanged);
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
}

bool MacStore::setProfile(const std::optional<Profile> &profile)
{
    if (!assignIfChanged(m_profile, profile))
        return false;
    emit profileChanged();
    return true;
}

bool MacStore::setTasks(const std::vector<TaskItem> &tasks)
{
    if (!assignIfChanged(m_tasks, tasks))
        return false;
    ++m_taskRowsRevision;
    emit tasksChanged();
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
    scheduleGoalArchiveProjection();
    return true;
}

bool MacStore::setSubtasks(const std::vector<Subtask> &subtasks)
{
    if (!assignIfChanged(m_subtasks, subtasks))
        return false;
    emit subtasksChanged();
    return true;
}

bool MacStore::setGoals(const std::vector<Goal> &goals)
{
    if (!assignIfChanged(m_goals, goals))
        return false;
    emit goalsChanged();
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    scheduleGoalArchiveProjection();
    return true;
}

bool MacStore::setEvents(const std::vector<Event> &events)
{
    if (!assignIfChanged(m_events, events))
        return false;
    emit eventsChanged();
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
    return true;
}

bool MacStore::setHabits(const std::vector<Habit> &habits)
{
    if (!assignIfChanged(m_habits, habits))
        return false;
    emit habitsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    bump(m_habitCorpusRevision, &MacStore::habitCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
    scheduleGoalArchiveProjection();
    return true;
}

bool MacStore::setHabitLogs(const std::vector<HabitLog> &habitLogs)
{
    if (!assignIfChanged(m_habitLogs, habitLogs))
        return false;
    emit habitLogsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    bump(m_habitCorpusRevision, &MacStore::habitCorpusRevisionChanged);
    return true;
}

bool MacStore::setNotes(const std::vector<Note> &notes)
{
    if (!assignIfChanged(m_notes, notes))
        return false;
    emit notesChanged();
    bumpNoteCorpus();
    return true;
}

void MacStore::setLoaded(bool loaded)
{
    if (assignIfChanged(m_loaded, loaded))
        emit loadedChanged();
}

void MacStore::setSyncing(bool syncing)
{
    if (assignIfChanged(m_syncing, syncing))
        emit syncingChanged();
}

void MacStore::setRefreshError(const std::optional<QString> &text)
{
    if (assignIfChanged(m_refreshError, text))
        emit refreshErrorChanged();
}

void MacStore::markTasksTableAnswered()
{
    if (assignIfChanged(m_tasksTableAnswered, true))
        emit tasksTableAnsweredChanged();
    if (assignIfChanged(m_tasksFetchFailed, false))
        emit tasksFetchFailedChanged();
}

void MacStore::markTasksFetchFailed()
{
    if (!m_tasksTableAnswered && !m_tasksFetchFailed) {
        m_tasksFetchFailed = true;
        emit tasksFetchFailedChanged();
    }
}

void MacStore::markHabitsTableAnswered()
{
    if (assignIfChanged(m_habitsTableAnswered, true))
        emit habitsTableAnsweredChanged();
    if (assignIfChanged(m_habitsFetchFailed, false))
        emit habitsFetchFailedChanged();
}

void MacStore::markHabitsFetchFailed()
{
    if (!m_habitsTableAnswered && !m_habitsFetchFailed) {
        m_habitsFetchFailed = true;
        emit habitsFetchFailedChanged();
    }
}

void MacStore::resetTableState()
{
    for (auto [field, signal] : {std::pair{&m_tasksTableAnswered, &MacStore::tasksTableAnsweredChanged},
                                 std::pair{&m_tasksFetchFailed, &MacStore::tasksFetchFailedChanged},
                                 std::pair{&m_habitsTableAnswered, &MacStore::habitsTableAnsweredChanged},
                                 std::pair{&m_habitsFetchFailed, &MacStore::habitsFetchFailedChanged}})
        if (assignIfChanged(*field, false))
            emit(this->*signal)();
}

// --- activation -----------------------------------------------------------------------

QCoro::Task<void> MacStore::activateAccount(QUuid userID)
{
    QPointer<MacStore> self(this);
    if (m_uid == userID && m_loaded)
        co_return; // the account is loaded; its cache and journal were read already
    if (m_uid && *m_uid != userID)
        signOut();
    if (!adoptAccount(userID))
        co_return;
    // Every account change cancels a pending persist, and persisting waits for
    // this account's cache to be applied.
    m_persistDebounce.cancel();
    m_cacheAppliedScope.reset();
    setToast(std::nullopt);
    m_taskRemindersSuspended = false;
    m_persistence = std::make_unique<PersistenceCoordinator>(wire::uuidText(userID));
    setLoaded(true);
    resetTableState();
    m_queue->restoreFromJournal(userID);

    const auto scope = accountScope();
    if (!scope)
        co_return;
    const auto readCache = m_reads.cache;
    QFuture<MacCacheSnapshot> reading = QtConcurrent::run([readCache, userID] { return readCache(userID); });
    const MacCacheSnapshot snapshot = co_await reading;
    if (!self || !isScopeCurrent(*scope))
        co_return; // a sign-out or another switch won; the snapshot is dropped
    applyCacheSnapshot(snapshot);
    if (std::any_of(m_tasks.begin(), m_tasks.end(), [&](const TaskItem &t) { return t.userId == scope->userID; }))
        markTasksTableAnswered();
    m_cacheAppliedScope = scope;
    primePersistence();
    DayBoundary::configure(m_profile ? m_profile->dayBoundary : std::nullopt,
                           m_profile ? m_profile->timezone : std::nullopt);
    auto refreshing = refreshAll();
    Q_UNUSED(refreshing); // runs on; it fences itself by the scope
    if (m_reads.realtime) {
        auto joining = m_realtime->subscribeRealtime(*scope, 1);
        Q_UNUSED(joining);
    }
}

void MacStore::applyCacheSnapshot(const MacCacheSnapshot &snapshot)
{
    setProfile(snapshot.profile);
    setTasks(snapshot.tasks);
    setSubtasks(snapshot.subtasks);
    setGoals(snapshot.goals);
    setEvents(snapshot.events);
    setHabits(snapshot.habits);
    setHabitLogs(snapshot.habitLogs);
    setNotes(snapshot.notes);
    for (const auto &[table, name] : MacCacheSnapshot::rowFiles()) {
        const auto it = snapshot.tableRows.find(table);
        const Rows rows = it == snapshot.tableRows.end() ? Rows{} : it->second;
        if (m_tableRows.value(table) != rows) {
            m_tableRows.insert(table, rows);
            emit tableRowsChanged(table);
        }
    }
}

void MacStore::primePersistence()
{
    m_persistence->recordPersisted(m_tasks, QStringLiteral("tasks"));
    m_persistence->recordPersisted(m_subtasks, QStringLiteral("subtasks"));
    m_persistence->recordPersisted(m_goals, QStringLiteral("goals"));
    m_persistence->recordPersisted(m_events, QStringLiteral("events"));
    m_persistence->recordPersisted(m_habits, QStringLiteral("habits"));
    m_persistence->recordPersisted(m_habitLogs, QStringLiteral("habitLogs"));
    m_persistence->recordPersisted(m_notes, QStringLiteral("notes"));
    if (m_profile)
        m_persistence->recordPersisted(*m_profile, QStringLiteral("profile"));
    for (const auto &[table, name] : MacCacheSnapshot::rowFiles())
        m_persistence->recordPersisted(CachedRows{m_tableRows.value(table)}, name);
}

void MacStore::signOut()
{
    m_persistDebounce.cancel();
    m_realtime->stopAccountRealtime();
    m_cacheAppliedScope.reset();
    setToast(std::nullopt);
    if (m_uid && forgetAccountState)
        forgetAccountState(*m_uid);
    if (m_uid) {
        ++m_accountGeneration; // work of the departing account no longer matches
        emit accountGenerationChanged();
        m_uid.reset();
        emit uidChanged();
    }
    setProfile(std::nullopt);
    setTasks({});
    setSubtasks({});
    setGoals({});
    setEvents({});
    setHabits({});
    setHabitLogs({});
    setNotes({});
    clearMutationState();
    for (auto it = m_tableRows.begin(); it != m_tableRows.end();) {
        const QString table = it.key();
        it = m_tableRows.erase(it);
        emit tableRowsChanged(table);
    }
    setLoaded(false);
    setSyncing(false);
    setRefreshError(std::nullopt);
    resetTableState();
    m_persistence = std::make_unique<PersistenceCoordinator>(anonPrefix);
}

// --- persist --------------------------------------------------------------------------

void MacStore::schedulePersist()
{
    m_persistDebounce.cancel();
    QPointer<MacStore> self(this);
    m_persistDebounce = m_clock.schedule(persistDebounceMs, this, [self] {
        if (self)
            self->persistNow();
    });
}

bool MacStore::persistNow()
{
    const auto scope = accountScope();
    if (!scope || m_cacheAppliedScope != scope)
        return false;
    // Hashing and encoding grow with the data: they run on a worker with copies.
    auto tasks = m_tasks;
    auto subtasks = m_subtasks;
    auto goals = m_goals;
    auto events = m_events;
    auto habits = m_habits;
    auto habitLogs = m_habitLogs;
    auto notes = m_notes;
    auto profile = m_profile;
    std::vector<std::pair<QString, CachedRows>> rowFiles;
    for (const auto &[table, name] : MacCacheSnapshot::rowFiles())
        rowFiles.emplace_back(name, CachedRows{m_tableRows.value(table)});
    auto coordinatorCopy = *m_persistence; // shares the coordinator's hash state; safe after an account switch
    QPointer<MacStore> self(this);
    QFuture<void> writing = QtConcurrent::run([=]() mutable {
        coordinatorCopy.persist(tasks, QStringLiteral("tasks"));
        coordinatorCopy.persist(subtasks, QStringLiteral("subtasks"));
        coordinatorCopy.persist(goals, QStringLiteral("goals"));
        coordinatorCopy.persist(events, QStringLiteral("events"));
        coordinatorCopy.persist(habits, QStringLiteral("habits"));
        coordinatorCopy.persist(habitLogs, QStringLiteral("habitLogs"));
        coordinatorCopy.persist(notes, QStringLiteral("notes"));
        if (profile)
            coordinatorCopy.persist(*profile, QStringLiteral("profile"));
        for (const auto &[name, rows] : rowFiles)
            coordinatorCopy.persist(rows, name);
    });
    whenFinished(this, writing, [self] {
        if (self)
            emit self->persisted();
    });
    return true;
}

// --- refresh --------------------------------------------------------------------------

QCoro::Task<void> MacStore::refreshAll()
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return;
    const QUuid user = scope->userID;
    setSyncing(true);
    setRefreshError(std::nullopt);
    auto flushing = m_queue->flush();
    Q_UNUSED(flushing);

    auto profileRead = m_reads.profile(user);
    const quint64 requestRevision = ++m_taskRefreshRequestRevision;
    const quint64 startIntent = m_queue->intentRevision();
    auto tasksRead = m_reads.tasks(user);
    auto subtasksRead = m_reads.subtasks(user);
    auto goalsRead = m_reads.goals(user);
    auto eventsRead = m_reads.events(user);
    auto habitsRead = m_reads.habits(user);
    auto habitLogsRead = m_reads.habitLogs(user);
    auto notesRead = m_reads.notes(user);

    const auto profile = co_await std::move(profileRead);
    if (!self || !isScopeCurrent(*scope))
        co_return;
    if (profile && *profile) {
        setProfile(**profile);
    } else if (profile) {
        setProfile(std::nullopt);
        setRefreshError(profileMissingText());
        storeLog().info(QStringLiteral("mac profile refresh returned nil for user ") + wire::uuidText(user));
    } else {
        if (!m_profile)
            setRefreshError(isTransportFailure(profile.error()) ? serverUnreachableText() : profileUnloadableText());
        storeLog().info(QStringLiteral("mac profile refresh failed: ") + describe(profile.error()));
    }

    auto tasks = co_await std::move(tasksRead);
    auto subtasks = co_await std::move(subtasksRead);
    auto goals = co_await std::move(goalsRead);
    auto events = co_await std::move(eventsRead);
    auto habits = co_await std::move(habitsRead);
    auto habitLogs = co_await std::move(habitLogsRead);
    auto notes = co_await std::move(notesRead);
    if (!self || !isScopeCurrent(*scope))
        co_return;

    const bool tasksAnswered = tasks.has_value();
    auto applying = applyTaskRead(std::move(tasks), requestRevision, startIntent, *scope);
    const bool applied = co_await std::move(applying);
    if (!self || !applied || !isScopeCurrent(*scope))
        co_return;
    if (tasksAnswered)
        markTasksTableAnswered();
    else
        markTasksFetchFailed();

    if (subtasks)
        setSubtasks(*subtasks);
    if (goals)
        setGoals(*goals);
    if (events)
        setEvents(*events);
    if (habits) {
        setHabits(*habits);
        markHabitsTableAnswered();
    } else {
        markHabitsFetchFailed();
    }
    if (habitLogs)
        setHabitLogs(*habitLogs);
    if (notes)
        setNotes(*notes);

    DayBoundary::configure(m_profile ? m_profile->dayBoundary : std::nullopt,
                           m_profile ? m_profile->timezone : std::nullopt);
    setSyncing(false);
    schedulePersist();
}

QCoro::Task<bool> MacStore::applyTaskRead(ReadResult<std::vector<TaskItem>> result, quint64 requestRevision,
                                          quint64 startIntentRevision, MacAccountScope scope)
{
    QPointer<MacStore> self(this);
    for (int rereads = 0;; ++rereads) {
        if (!self || !isScopeCurrent(scope))
            co_return false;
        if (requestRevision != m_taskRefreshRequestRevision)
            co_return true; // a newer read owns the list
        if (!result)
            co_return true;
        if (m_queue->intentRevision() == startIntentRevision) {
            const quint64 rowsRevision = m_taskRowsRevision;
            auto projecting = TaskListProjection::projectInBackground(scope.userID, *result, m_tasks, m_queue->pending(),
                                                                      m_queue->rejected());
            const std::vector<TaskItem> projected = co_await std::move(projecting);
            if (!self || !isScopeCurrent(scope))
                co_return false;
            if (requestRevision != m_taskRefreshRequestRevision)
                co_return true;
            if (m_queue->intentRevision() == startIntentRevision && m_taskRowsRevision == rowsRevision) {
                setTasks(projected);
                co_return true;
            }
        }
        if (rereads >= 2)
            co_return true; // the queue keeps moving; a later refresh settles it
        startIntentRevision = m_queue->intentRevision();
        auto rereading = m_reads.tasks(scope.userID);
        result = co_await std::move(rereading);
    }
}

const QStringList &MacStore::realtimeTables()
{
    static const QStringList tables{"tasks", "subtasks", "goals", "events", "habits", "habit_logs", "notes", "profiles"};
    return tables;
}

QCoro::Task<void> MacStore::refreshTables(QStringList tables)
{
    QPointer<MacStore> self(this);
    const auto scope = accountScope();
    if (!scope)
        co_return;
    const QUuid user = scope->userID;
    const auto wanted = [&](const char *table) { return tables.contains(QLatin1String(table)); };
    if (wanted("profiles")) {
        auto reading = m_reads.profile(user);
        const auto profile = co_await std::move(reading);
        if (!self || !isScopeCurrent(*scope))
            co_return;
        if (profile && *profile)
            setProfile(**profile);
    }
    if (wanted("tasks")) {
        const quint64 request = ++m_taskRefreshRequestRevision;
        const quint64 intent = m_queue->intentRevision();
        auto reading = m_reads.tasks(user);
        auto rows = co_await std::move(reading);
        if (!self || !isScopeCurrent(*scope))
            co_return;
        const bool answered = rows.has_value();
        auto applying = applyTaskRead(std::move(rows), request, intent, *scope);
        const bool applied = co_await std::move(applying);
        if (!applied || !self)
            co_return;
        if (answered)
            markTasksTableAnswered();
    }
    // Each table read, then applied only while the scope holds.
    auto apply = [&](auto read, auto setter) -> QCoro::Task<bool> {
        auto reading = read(user);
        auto rows = co_await std::move(reading);
        if (!self || !isScopeCurrent(*scope))
            co_return false;
        if (rows)
            (this->*setter)(*rows);
        co_return true;
    };
    if (wanted("subtasks")) {
        auto step = apply(m_reads.subtasks, &MacStore::setSubtasks);
        if (!co_await std::move(step))
            co_return;
    }
    if (wanted("goals")) {
        auto step = apply(m_reads.goals, &MacStore::setGoals);
        if (!co_await std::move(step))
            co_return;
    }
    if (wanted("events")) {
        auto step = apply(m_reads.events, &MacStore::setEvents);
        if (!co_await std::move(step))
            co_return;
    }
    if (wanted("habits")) {
        auto step = apply(m_reads.habits, &MacStore::setHabits);
        if (!co_await std::move(step))
            co_return;
    }
    if (wanted("habit_logs")) {
        auto step = apply(m_reads.habitLogs, &MacStore::setHabitLogs);
        if (!co_await std::move(step))
            co_return;
    }
    if (wanted("notes")) {
        auto step = apply(m_reads.notes, &MacStore::setNotes);
        if (!co_await std::move(step))
            co_return;
    }
    if (m_reads.rows) {
        for (const QString &table : tables) {
            if (realtimeTables().contains(table))
                continue;
            auto reading = m_reads.rows(table, user);
            auto rows = co_await std::move(reading);
            if (!self || !isScopeCurrent(*scope))
                co_return;
            if (rows && m_tableRows.value(table) != *rows) {
                m_tableRows.insert(table, std::move(*rows));
                emit tableRowsChanged(table);
            }
        }
    }
    schedulePersist();
}

QCoro::Task<void> MacStore::subscribeRealtime()
{
    const auto scope = accountScope();
    if (!scope)
        co_return;
    auto subscribing = m_realtime->subscribeRealtime(*scope, 1);
    co_await std::move(subscribing);
}

void MacStore::applyRealtimeNoteDeletion(const QUuid &noteID)
{
    std::vector<Note> kept;
    kept.reserve(m_notes.size());
    for (const Note &n : m_notes)
        if (n.id != noteID)
            kept.push_back(n);
    if (setNotes(kept))
        schedulePersist();
}

// --- toasts ---------------------------------------------------------------------------

void MacStore::setToastPresentationID(const std::optional<QUuid> &id)
{
    if (assignIfChanged(m_toastPresentationID, id))
        emit toastPresentationIDChanged();
}

void MacStore::setToast(const std::optional<QString> &text)
{
    if (assignIfChanged(m_toast, text))
        emit toastChanged();
    toastDidSet();
}

void MacStore::toastDidSet()
{
    if (m_toast)
        return;
    ToastDismissalHandler handler = std::exchange(m_latestToastDismissal, {});
    m_toastExpiration.cancel();
    m_toastExpiration = {};
    m_latestToastUndo.reset();
    setToastPresentationID(std::nullopt);
    m_toastOwnerScope.reset();
    if (handler)
        handler(ToastDismissal::reset);
}

void MacStore::showToast(const QString &message, ToastKind kind, std::optional<double> minimumWindow,
                         ToastDismissalHandler onDismiss, std::optional<ToastUndo> action)
{
    const QUuid presentation = QUuid::createUuid();
    ToastDismissalHandler previous = std::exchange(m_latestToastDismissal, {});
    setToast(std::nullopt);
    setToastPresentationID(presentation);
    const auto owner = accountScope();
    m_toastOwnerScope = owner;
    m_latestToastKind = kind;
    m_latestToastUndo = action;
    m_latestToastDismissal = std::move(onDismiss);
    double window = action ? toastWithActionSeconds : toastSeconds;
    if (minimumWindow && *minimumWindow > window)
        window = *minimumWindow;
    m_latestToastWindowSeconds = window;
    QPointer<MacStore> self(this);
    m_toastExpiration = m_clock.schedule(qint64(window * 1000), this, [self, presentation, owner] {
        if (self)
            self->expireToast(presentation, owner);
    });
    // Observers of the text see the whole toast: window, undo and expiry are set.
    if (assignIfChanged(m_toast, std::optional<QString>(message)))
        emit toastChanged();
    if (previous)
        previous(ToastDismissal::replaced);
}

void MacStore::dismissToast(ToastDismissal reason)
{
    ToastDismissalHandler handler = std::exchange(m_latestToastDismissal, {});
    m_latestToastUndo.reset();
    setToast(std::nullopt);
    if (handler)
        handler(reason);
}

void MacStore::expireToast(const QUuid &presentationID, const std::optional<MacAccountScope> &owner)
{
    if (m_toastPresentationID != presentationID || m_toastOwnerScope != owner || accountScope() != owner)
        return;
    dismissToast(ToastDismissal::expired);
}

void MacStore::cancelToastExpiration()
{
    m_toastExpiration.cancel();
    m_toastExpiration = {};
}

std::optional<MacStore::ToastUndo> MacStore::activeToastUndo() const
{
    if (!m_toastPresentationID || !m_toast || m_toastOwnerScope != accountScope())
        return std::nullopt;
    return m_latestToastUndo;
}

void MacStore::performToastUndo()
{
    const auto action = activeToastUndo();
    ToastDismissalHandler handler = std::exchange(m_latestToastDismissal, {});
    m_latestToastUndo.reset();
    setToast(std::nullopt);
    if (handler)
        handler(action ? ToastDismissal::undone : ToastDismissal::reset);
    if (action && action->perform)
        action->perform();
}

} // namespace pacted
