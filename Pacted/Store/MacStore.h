#pragma once

// The one store of the signed-in person's records: an observable QObject on the
// GUI thread that views read and every change goes through.
//
// Account scope: every asynchronous piece of work captures {user, generation}
// when it starts and applies its result only while that scope is still the
// store's; signing out or switching accounts raises the generation.
//
// Records reach the store three ways: the account's cache files at activation
// (read off the GUI thread), the whole refresh (one concurrent read per table,
// applied in a fixed order), and the store's own mutations. A setter given a
// list equal to the one held changes nothing and notifies nobody.
//
// Persisting: every change schedules one persist 0.8 s after the last change;
// it writes only the cache files whose content changed. It never writes while
// the current account's cache has not been applied yet, and an account change
// cancels the pending one, so a slow cache read can never let an empty list
// overwrite an account's cache file.

#include "Pacted/Store/MacAccountPurge.h"
#include "Pacted/Store/MacAccountScope.h"
#include "Pacted/Store/MacCalendarRefresh.h"
#include "Pacted/Store/MacCacheSnapshot.h"
#include "Pacted/Store/StoreRows.h"
#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Fuel/HealthBalance.h"
#include "PactedKit/Fuel/MealAnalysis.h"
#include "PactedKit/Goals/GoalReadingTasks.h"
#include "PactedKit/Goals/GoalWorkArchive.h"
#include "PactedKit/Records/GoalBuildRows.h"
#include "PactedKit/Records/Meal.h"
#include "PactedKit/Records/Workout.h"
#include "PactedKit/Config/AccountFeatureFlags.h"
#include "PactedKit/Config/ModuleGates.h"
#include "PactedKit/Config/SidebarModules.h"
#include "Pacted/Store/MacRealtimeSync.h"
#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Tasks/RecordLedger.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pacted {

class PersistenceCoordinator;
class TaskReminderNotificationCenter;
class NoteLocalCustody;
class MacAppState;
struct MacAppConfigurationResolution;
class SettingsStore;

class MacStore : public QObject {
    Q_OBJECT
public:
    // The reads the store makes, replaceable as a whole (tests point them at
    // other sources; the app uses the service's tables).
    struct Reads {
        std::function<QCoro::Task<ReadResult<std::optional<Profile>>>(QUuid)> profile;
        std::function<QCoro::Task<ReadResult<std::vector<TaskItem>>>(QUuid)> tasks;
        std::function<QCoro::Task<ReadResult<std::vector<Subtask>>>(QUuid)> subtasks;
        std::function<QCoro::Task<ReadResult<std::vector<Goal>>>(QUuid)> goals;
        std::function<QCoro::Task<ReadResult<std::vector<Event>>>(QUuid)> events;
        std::function<QCoro::Task<ReadResult<std::vector<Habit>>>(QUuid)> habits;
        std::function<QCoro::Task<ReadResult<std::vector<HabitLog>>>(QUuid)> habitLogs;
        std::function<QCoro::Task<ReadResult<std::vector<Note>>>(QUuid)> notes;
        std::function<MacCacheSnapshot(QUuid)> cache; // runs on a worker thread
        // Every other streamed table, as rows (the store keeps them until a typed list takes over).
        std::function<QCoro::Task<ReadResult<Rows>>(QString, QUuid)> rows;
        bool realtime = false;                         // join the account's realtime channel
        static Reads service();
    };

    enum class ToastKind { confirm, caution };
    enum class ToastDismissal { expired, replaced, undone, reset };
    struct ToastUndo {
        QString label;
        std::function<void()> perform;
    };
    using ToastDismissalHandler = std::function<void(ToastDismissal)>;

    static constexpr qint64 persistDebounceMs = 800;
    static constexpr double toastSeconds = 4;
    static constexpr double toastWithActionSeconds = 8;

    static const QString &profileMissingText();
    static const QString &serverUnreachableText();
    static const QString &profileUnloadableText();

    // Builds a store with no account: no file is read and no work starts.
    explicit MacStore(std::unique_ptr<WriteQueue> queue = {}, Reads reads = Reads::service(),
                      Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~MacStore() override;

    // --- account identity and scope
    std::optional<QUuid> uid() const { return m_uid; }
    quint64 accountGeneration() const { return m_accountGeneration; }
    std::optional<MacAccountScope> accountScope() const;
    bool isScopeCurrent(const MacAccountScope &scope) const;

    // --- records
    const std::optional<Profile> &profile() const { return m_profile; }
    const std::vector<TaskItem> &tasks() const { return m_tasks; }
    const std::vector<Subtask> &subtasks() const { return m_subtasks; }
    const std::vector<Goal> &goals() const { return m_goals; }
    const std::vector<Event> &events() const { return m_events; }
    const std::vector<Habit> &habits() const { return m_habits; }
    const std::vector<HabitLog> &habitLogs() const { return m_habitLogs; }
    const std::vector<Note> &notes() const { return m_notes; }

    bool setProfile(const std::optional<Profile> &profile);
    bool setTasks(const std::vector<TaskItem> &tasks);
    bool setSubtasks(const std::vector<Subtask> &subtasks);
    bool setGoals(const std::vector<Goal> &goals);
    bool setEvents(const std::vector<Event> &events);
    bool setHabits(const std::vector<Habit> &habits);
    bool setHabitLogs(const std::vector<HabitLog> &habitLogs);
    bool setNotes(const std::vector<Note> &notes);

    // --- load and sync status
    bool loaded() const { return m_loaded; }
    bool syncing() const { return m_syncing; }
    std::optional<QString> refreshError() const { return m_refreshError; }
    void setRefreshError(const std::optional<QString> &text);
    bool tasksTableAnswered() const { return m_tasksTableAnswered; }
    bool tasksFetchFailed() const { return m_tasksFetchFailed; }
    bool habitsTableAnswered() const { return m_habitsTableAnswered; }
    bool habitsFetchFailed() const { return m_habitsFetchFailed; }

    // Revisions views watch to rebuild derived content.
    quint64 noteCorpusRevision() const { return m_noteCorpusRevision; }
    quint64 commandPaletteCorpusRevision() const { return m_commandPaletteCorpusRevision; }
    quint64 goalEvidenceCorpusRevision() const { return m_goalEvidenceCorpusRevision; }
    quint64 habitCorpusRevision() const { return m_habitCorpusRevision; }
    qint64 dailyPlanInputRevision() const { return m_dailyPlanInputRevision; }
    quint64 taskRefreshRequestRevision() const { return m_taskRefreshRequestRevision; }
    quint64 taskRowsRevision() const { return m_taskRowsRevision; }

    WriteQueue &queue() { return *m_queue; }
    const WriteQueue &queue() const { return *m_queue; }
    const PersistenceCoordinator &persistence() const { return *m_persistence; }
    Clock &clock() const { return m_clock; }

    // --- account lifecycle
    // Loads the signed-in account (or switches to it); a second call for the
    // loaded account only refreshes what is bound to it.
    QCoro::Task<void> activateAccount(QUuid userID);
    // Empties the store and binds it to no account.
    void signOut();
    // Runs at sign-out with the departing user, after the account's live work stopped and
    // before its records leave memory: per-account state kept outside the store is
    // forgotten there (the owner-bound remote flag cache together with the effective
    // flags, so the next person never reads the previous person's flags).
    std::function<void(const QUuid &departing)> forgetAccountState;

    // --- refresh and persist
    QCoro::Task<void> refreshAll();
    // Applies one read of the tasks table through the write queue's fence;
    // false when the scope went stale.
    QCoro::Task<bool> applyTaskRead(ReadResult<std::vector<TaskItem>> result, quint64 requestRevision,
                                    quint64 startIntentRevision, MacAccountScope scope);
    // Reads the named tables again ("tasks", "subtasks", "goals", "events",
    // "habits", "habit_logs", "notes", "profiles" into their lists, any other
    // table into its rows) and applies what changed.
    QCoro::Task<void> refreshTables(QStringList tables);
    // The tables the store keeps as typed lists.
    static const QStringList &realtimeTables();
    // Rows of a streamed table the store keeps no typed list for (empty until read).
    Rows tableRows(const QString &table) const { return m_tableRows.value(table); }
    // Joins the account's realtime channel (see MacRealtimeSync).
    QCoro::Task<void> subscribeRealtime();
    MacRealtimeSync &realtime() { return *m_realtime; }
    const MacRealtimeSync &realtime() const { return *m_realtime; }
    // Replaces the realtime side's environment; only before an account is active.
    void configureRealtime(MacRealtimeSync::Environment environment);
    // A note deleted on the service: removed here without a re-read.
    void applyRealtimeNoteDeletion(const QUuid &noteID);
    // The queue's conditional write met a row that changed elsewhere: the tables are
    // read again and, while the account is the same, the person is told.
    void handleConditionalConflict(const QSet<QString> &tables);
    static const QString &conflictRefreshedText();

    // --- discarded local changes
    // Takes out of the lists the tasks and notes whose unsent changes were discarded,
    // unless a write for the same row is still pending or refused (or, for a note,
    // `heldNoteIDs` holds it). Filters copies off the GUI thread and applies only when
    // no list or queue moved meanwhile; tries at most `maxHidePasses` times. Answers
    // whether a pass applied.
    static constexpr int maxHidePasses = 3;
    QCoro::Task<bool> hideDiscardedRecords(MacAccountScope scope, MacCacheSnapshot::Discarded discarded,
                                           QSet<QUuid> heldNoteIDs = {});
    // Runs when a hiding pass's filtering is back, before its fence is tested (tests move
    // the lists here).
    std::function<void()> hidePassFiltered;

    void schedulePersist();
    bool isPersistScheduled() const { return m_persistDebounce.isActive(); }
    // Writes the cache files whose content changed; nothing until the current
    // account's cache was applied. Answers whether it wrote (or asked to write).
    bool persistNow();

    // --- toasts with undo
    std::optional<QString> toast() const { return m_toast; }
    std::optional<QUuid> toastPresentationID() const { return m_toastPresentationID; }
    ToastKind latestToastKind() const { return m_latestToastKind; }
    double latestToastWindowSeconds() const { return m_latestToastWindowSeconds; }
    void showToast(const QString &message, ToastKind kind = ToastKind::confirm,
                   std::optional<double> minimumWindow = std::nullopt, ToastDismissalHandler onDismiss = {},
                   std::optional<ToastUndo> action = std::nullopt);
    void setToast(const std::optional<QString> &text);
    void dismissToast(ToastDismissal reason);
    void expireToast(const QUuid &presentationID, const std::optional<MacAccountScope> &owner);
    std::optional<ToastUndo> activeToastUndo() const;
    void performToastUndo();
    // The toast host times toasts itself once it shows them: it stops the store's own expiry.
    void cancelToastExpiration();

    // --- mutations: every one changes its list at once, queues exactly one
    // row write (or none when it refuses) and schedules the persist. Row
    // encoding refuses a record it cannot write whole: the mutation then
    // changes nothing and shows a caution toast. (MacStoreFrame.cpp and the
    // per-family files beside it.)
    static const QString &unencodableRowText();
    QString localDateKey(const QDateTime &moment) const;
    QTimeZone profileTimeZone() const;
    std::optional<TaskItem> task(const QUuid &taskID) const;

    // tasks (MacStoreTasks.cpp)
    void setTaskDone(const QUuid &taskID, bool done, bool announce = true, bool askForGoalReading = false);
    std::optional<QString> snoozeTaskNotToday(const QUuid &taskID, bool announce = true);
    void setTaskPlanSnoozeUntil(const QUuid &taskID, const std::optional<QString> &dayKey);
    // Field edits: an unchanged value changes and queues nothing; no toast.
    void renameTask(const QUuid &taskID, const QString &title);
    void setTaskPriority(const QUuid &taskID, const QString &priority);
    void applyTaskEstimate(const QUuid &taskID, std::optional<qint64> minutes);
    // Moving a task always ends its "Not today" hold.
    void rescheduleTask(const QUuid &taskID, const std::optional<QString> &dueDay, const std::optional<QString> &dueTime);
    void setTaskArea(const QUuid &taskID, const std::optional<QString> &area);
    // Waits (up to 10 s) for the task's queued writes to settle, then reads the tasks again.
    QCoro::Task<void> refreshTasksWhenSettled(QUuid taskID);
    const std::optional<Goal> &pendingGoalReading() const { return m_pendingGoalReading; }
    void setPendingGoalReading(const std::optional<Goal> &goal);
    // Which goal, if any, wants a reading before this task counts as done.
    std::function<std::optional<Goal>(const TaskItem &, const std::vector<Goal> &)> goalAwaitingReading =
        GoalReadingTasks::readingGoal;
    // Whether the task is the onboarding welcome starter (counted apart).
    std::function<bool(const TaskItem &)> isStarterTask;
    // Told when a task is completed (the focus timer's hand-off).
    std::function<void(const QUuid &taskID, const QUuid &userID)> onTaskCompleted;
    void setTaskReminderCenter(TaskReminderNotificationCenter *center) { m_taskReminderCenter = center; }
    // Brings the user's scheduled task reminders in line with the tasks; each
    // request supersedes the one before. False when nothing was started
    // (suspended, another user, or no reminder centre on this system).
    // (MacStoreReminders.cpp)
    bool scheduleTaskReminderSync(const QUuid &userID);
    // Stops reminder work for the departing account and withdraws its reminders.
    void suspendTaskReminders();
    bool taskRemindersSuspended() const { return m_taskRemindersSuspended; }
    quint64 taskReminderRevision() const { return m_taskReminderRevision; }
    // The day key of now in the profile's time zone.
    QString todayKey() const { return localDateKey(m_clock.now()); }

    // habits (MacStoreHabits.cpp)
    void setHabitLogged(const Habit &habit);
    bool isHabitLoggedToday(const Habit &habit) const;
    std::vector<Habit> habitsDueToday() const;
    int habitsDueTodayCount() const;
    int habitsLoggedTodayCount() const;

    // goals (MacStoreGoals.cpp)
    std::optional<TaskItem> addGoalTask(const QString &title, const QUuid &goalID, const MacAccountScope &scope);
    bool archiveGoal(const QUuid &goalID, const MacAccountScope &scope);
    bool removeCoachPlan(const QUuid &goalID, const std::vector<QUuid> &habitIDs, const std::vector<QUuid> &taskIDs,
                         const MacAccountScope &scope);

    // notes (MacStoreNotes.cpp)
    bool updateNote(const QUuid &noteID, const PactedDocContent &document, const QString &bodyHTML,
                    const std::optional<QString> &context, const MacAccountScope &scope, bool queueWrite = true);
    void deleteNote(const QUuid &noteID, std::function<void()> afterUndo = {});
    // The note editor's saves: the whole note row, or its title.
    void setNoteContent(const QUuid &noteID, const NoteContent &content, const QString &bodyHTML,
                        const std::optional<QString> &context = std::nullopt);
    void setNoteTitle(const QUuid &noteID, const std::optional<QString> &title);
    const QSet<QUuid> &notesInDeleteHold() const { return m_notesInDeleteHold; }
    // Light note rows and cached documents (MacStoreNoteRows.cpp).
    void setNoteCustody(NoteLocalCustody *custody) { m_noteCustody = custody; }
    // Fills a light row from the note document cache when nothing local holds
    // the note; true when the cached document was applied.
    bool adoptCachedNoteDocument(const QUuid &noteID);
    // The row to store for an incoming one: the held content stays unless the
    // note belongs to the document sync or has unsynced work.
    Note keepingHeldNoteContent(const Note &incoming) const;
    bool noteHasLoadedContent(const Note &note) const;
    bool noteHasUnsyncedWork(const QUuid &noteID) const;
    // Hands an edit of a document-synced note to the document sync (no row write).
    std::function<void(const QUuid &, const std::optional<PactedDocContent> &, const std::optional<QString> &)>
        syncNoteDocument;

    // daily notes (MacStoreDailyNotes.cpp): the service decides which note is a
    // day's note; its draft travels as the daily-note procedure, not a row update.
    enum class CanonicalDailyNoteKind { note, unavailable, invalidated };
    struct CanonicalDailyNoteResult
    {
        CanonicalDailyNoteKind kind = CanonicalDailyNoteKind::unavailable;
        std::optional<Note> note;
    };
    bool saveNote(const QString &body, const PactedDocContent &document, const QUuid &noteID, const QString &dailyKey,
                  const MacAccountScope &scope, bool enqueue);
    PendingWrite dailyNoteDraftWrite(const Note &note, const MacAccountScope &scope, const QUuid &writeID) const;
    std::optional<Note> applyDailyDraft(const QString &body, const PactedDocContent &document, const QString &dailyKey,
                                        const MacAccountScope &scope, const std::optional<QUuid> &draftID);
    QCoro::Task<std::optional<Note>> commitDailyDraft(QString body, PactedDocContent document,
                                                      std::optional<QString> dailyKey, MacAccountScope scope,
                                                      std::optional<QUuid> draftID);
    QCoro::Task<bool> resolveCanonicalDailyNote(QString dailyKey);
    QCoro::Task<CanonicalDailyNoteResult> fetchCanonicalDailyNote(QString dailyKey, MacAccountScope scope);
    // The account's note of the day, made (empty) when the day has none.
    QCoro::Task<std::optional<Note>> createNote(QString dailyKey);
    bool mayApplyDailyDraft(const QUuid &draftID, const Note &note, const PactedDocContent &document) const;
    QCoro::Task<bool> admitDailyDraft(QUuid draftID, Note note, PactedDocContent document, MacAccountScope scope);
    // The read of one daily note row (the service's notes table unless replaced).
    std::function<QCoro::Task<ReadResult<std::optional<Note>>>(MacAccountScope, QString)> dailyNoteFetch;
    std::function<QCoro::Task<std::optional<Note>>(QString)> dailyNoteServerMaterializeOverride;

    // held deletions (MacStoreUndo.cpp)
    using AsyncConfirm = std::function<QCoro::Task<bool>()>;
    using AsyncAfter = std::function<QCoro::Task<void>()>;
    // Parks the delete in the queue (journaled, not sent) while a toast with
    // "Undo" shows: the toast expiring or being replaced commits it, Undo drops
    // it and runs `undo`. A parked delete never decided (the app quit) is sent
    // after the next start.
    void holdDeletionForUndo(const QString &message, const PendingWrite &write, AsyncConfirm confirm,
                             AsyncAfter after, std::function<void()> undo);

    // logs (MacStoreLogs.cpp)
    const std::vector<FocusSession> &focusSessions() const { return m_focusSessions; }
    const std::vector<Workout> &workouts() const { return m_workouts; }
    const std::vector<Meal> &meals() const { return m_meals; }
    bool setFocusSessions(const std::vector<FocusSession> &sessions);
    bool setWorkouts(const std::vector<Workout> &workouts);
    bool setMeals(const std::vector<Meal> &meals);
    QCoro::Task<bool> saveFocusSession(QUuid sessionID, MacAccountScope scope, QDateTime endedAt, qint64 minutes,
                                       QString mode, std::optional<QUuid> taskID, std::optional<QUuid> goalID,
                                       std::optional<QString> label, bool completed);
    qint64 completedFocusMinutes() const;
    qint64 todayFocusMinutes() const;
    std::optional<Workout> logWorkout(const QString &name, const std::optional<QString> &subtitle,
                                      const std::optional<QString> &load, std::optional<double> durationMinutes,
                                      const std::optional<QString> &area, const std::optional<MacAccountScope> &scope);
    void setWorkoutDone(const QUuid &workoutID, bool done);
    std::vector<Meal> todayMeals() const;

    // meals (MacStoreMeals.cpp)
    // Whether a service call that sends the person's words to the model may go
    // out for this scope: cloud AI consented in the profile and every named
    // module open.
    bool isCaptureRequestAllowed(const MacAccountScope &scope, const QList<ModuleGate> &gates) const;
    std::function<bool(ModuleGate)> isModuleOpen; // none: every module is open
    std::optional<CaptureAPIRequestLease> makeCaptureRequestLease(const MacAccountScope &scope,
                                                                  const QList<ModuleGate> &gates);
    QCoro::Task<tl::expected<MealAnalysis, MealAnalyzeError>> analyzeMealText(QString description);
    std::optional<QUuid> logMeal(const MealAnalysis &analysis, MealLogSource source,
                                 const std::optional<MacAccountScope> &scope);
    void deleteMeal(const Meal &meal);
    qint64 todayMealKcal() const;
    qint64 todayMealProtein() const;
    qint64 todayMealCarbs() const;
    qint64 todayMealFat() const;
    std::optional<qint64> minutesSinceLastMeal() const;
    // health reads (MacStoreMeals.cpp): failures keep what was shown
    const std::optional<BalanceResponse> &balance() const { return m_balance; }
    void setBalance(const std::optional<BalanceResponse> &balance);
    QCoro::Task<void> refreshHealthBalance();
    QCoro::Task<std::optional<InsightsResponse>> fetchHealthInsights(MacAccountScope scope);
    std::optional<qint64> tdeeKcal() const;
    // An undoable write: shown with "Undo" for 8 s; `apply` runs and the write is
    // queued only when the toast goes away without Undo.
    void postUndoableWrite(const QString &message, const PendingWrite &write, std::function<bool()> apply,
                           std::function<void()> undo);

    // goal readings and milestones: ledgers, soft-deleted on the service, never
    // edited in place (MacStoreGoalLedger.cpp)
    const std::vector<GoalEntryRow> &goalEntries() const { return m_goalEntries; }
    const std::vector<GoalMilestoneRow> &goalMilestones() const { return m_goalMilestones; }
    bool setGoalEntries(const std::vector<GoalEntryRow> &rows);
    bool setGoalMilestones(const std::vector<GoalMilestoneRow> &rows);
    std::optional<GoalEntryRow> logGoalEntry(const QUuid &goalID, double value, const std::optional<QString> &unit,
                                             const QString &kind, const QString &source,
                                             const std::optional<QString> &note, const std::optional<QString> &label,
                                             const QDateTime &observedAt);
    void undoGoalEntry(const GoalEntryRow &row);
    void deleteGoalEntry(const QString &entryID);
    std::optional<GoalEntryRow> updateGoalEntry(const QString &entryID, std::optional<double> value,
                                                const std::optional<QString> &note);
    QString goalEntryDay(const QDateTime &moment) const;
    bool taskLogsGoalReading(const TaskItem &task) const;
    std::optional<GoalMilestoneRow> addGoalMilestone(const QUuid &goalID, const QString &title,
                                                     std::optional<qint64> position = std::nullopt);
    void setGoalMilestoneDone(const QString &milestoneID, bool done);
    void renameGoalMilestone(const QString &milestoneID, const QString &title);
    void deleteGoalMilestone(const QString &milestoneID);
    void reorderGoalMilestones(const QStringList &milestoneIDs);

    // the open work of archived goals, held apart from the live lists
    // (MacStoreGoalArchive.cpp): every change of tasks, goals or habits asks
    // for a projection; a burst costs one, computed off the GUI thread, and
    // only the newest result for the current account is applied.
    const GoalWorkArchive &goalWorkArchive() const { return m_goalWorkArchive; }
    void scheduleGoalArchiveProjection();
    quint64 goalArchiveGeneration() const { return m_goalArchiveGeneration; }
    // The goal explorer's re-read of the goals, merged with queued goal writes
    // and local changes made meanwhile.
    enum class GoalsRefresh { refreshed, failed, dropped };
    using GoalsFetch = std::function<QCoro::Task<ReadResult<std::vector<Goal>>>(MacAccountScope)>;
    QCoro::Task<GoalsRefresh> refreshGoals(MacAccountScope scope, GoalsFetch fetch);

    // the local record of completed items
    const std::optional<RecordLedger> &record() const { return m_record; }
    void setRecord(const std::optional<RecordLedger> &record);
    // Rebuilds the record after a short debounce (the builder is set by the app).
    void scheduleRecordBuild();
    std::function<void()> recordBuild;
    // --- remote flags and app configuration (MacStoreFlags.cpp)
    // The results of the last applied flag sync pass and the scope they were read for.
    const std::optional<QList<FeatureFlagFleetRow>> &appConfigurationFlagRows() const { return m_appConfigurationFlagRows; }
    bool appConfigurationFleetUnavailable() const { return m_appConfigurationFleetUnavailable; }
    std::optional<bool> appConfigurationHabitBuilderExactAccess() const { return m_appConfigurationHabitBuilderExactAccess; }
    std::optional<MacAccountScope> appConfigurationFlagScope() const { return m_appConfigurationFlagScope; }

    // The account lifecycle's configuration step: publishes from a fresh cache before
    // the network when that is safe, then runs a chained sync pass.
    QCoro::Task<void> refreshAppConfiguration(MacAppState &appState, MacAccountScope scope,
                                              SettingsStore &defaults);
    QCoro::Task<void> resyncAppConfiguration(MacAppState &appState, SettingsStore &defaults);
    void resetAppConfigurationFlagState(MacAppState &appState);
    // One sync pass, serialized with every other pass of the process; true when it applied.
    QCoro::Task<bool> runFlagConfigSync(MacAppState &appState, MacAccountScope scope, SettingsStore &defaults,
                                        bool logExposures);
    // Reads the profile again and records the profile authority; whether the scope still matches.
    QCoro::Task<std::optional<bool>> refreshProfileAuthority(MacAccountScope scope);

    MacAppConfigurationResolution appConfigurationResolution() const;
    bool isModuleEnabled(ModuleGate gate, const MacAccountScope &scope, const MacAppState &appState) const;
    void publishAppConfiguration(MacAppState &appState, SettingsStore &defaults, bool logExposures);
    bool saveAppConfiguration(const QDateTime &now);
    bool applyFetchedFlagRows(SettingsStore &defaults, bool logExposures);
    // Publishes the ownerless gates (closed, or all open) to the widget.
    static bool publishClosedModuleGates(bool open);

    bool setModuleEnabled(ModuleGate gate, bool enabled);
    void saveSidebarModuleChoice(OptionalSidebarModule module, bool visible);
    SidebarModuleUsage sidebarModuleUsage() const;
    bool setSidebarModuleVisible(MacAppState &appState, OptionalSidebarModule module, bool visible);
    QSet<OptionalSidebarModule> sidebarModules() const { return m_sidebarModules; }

    // --- deleted account (MacAccountPurge.cpp)
    // Removes every trace of a deleted account this machine holds, step by step in a
    // fixed order; the file-based steps run once more when any failed. Never throws.
    QCoro::Task<MacAccountPurgeReport> purgeDeletedAccountData(QUuid userID, bool includeRetainedDrafts,
                                                               MacAccountPurgeSteps steps);

    // --- calendar refresh chain (MacStoreCalendar.cpp)
    void setCalendarRefreshServices(MacCalendarRefreshServices services) { m_calendarServices = std::move(services); }
    // The service's sync, the calendar accounts, the colour overrides and the events of the
    // signed-in account, then the local calendar's events; ends early when the account changes.
    QCoro::Task<void> refreshCalendarSyncScope();
    // Reloads the local calendar's events off the GUI thread; returns at once.
    void refreshAppleEvents();
    const std::vector<Event> &appleEvents() const { return m_appleEvents; }
    const QSet<QString> &appleWritableEventIdentifiers() const { return m_appleWritableEventIdentifiers; }
    qint64 appleEventLoadRevision() const { return m_appleEventLoadRevision; }
    const std::map<QString, QString> &calendarColorOverrides() const { return m_calendarColorOverrides; }
    // Stores a mapped read while `revision` and `scope` are still current; whether it did.
    bool applyAppleEvents(const MacMappedAppleEvents &mapped, qint64 revision, const std::optional<MacAccountScope> &scope);
    // Makes every earlier Apple events read stale.
    void bumpAppleEventLoadRevision() { ++m_appleEventLoadRevision; }

signals:
    void appleEventsChanged();
    void calendarColorOverridesChanged();
    // The cached flag values changed (the device's client capabilities are registered again).
    void effectiveFlagsChanged();
    void sidebarModulesChanged();
    void uidChanged();
    void accountGenerationChanged();
    void profileChanged();
    void tasksChanged();
    void subtasksChanged();
    void goalsChanged();
    void eventsChanged();
    void habitsChanged();
    void habitLogsChanged();
    void notesChanged();
    void loadedChanged();
    void syncingChanged();
    void refreshErrorChanged();
    void tasksTableAnsweredChanged();
    void tasksFetchFailedChanged();
    void habitsTableAnsweredChanged();
    void habitsFetchFailedChanged();
    void noteCorpusRevisionChanged();
    void commandPaletteCorpusRevisionChanged();
    void goalEvidenceCorpusRevisionChanged();
    void habitCorpusRevisionChanged();
    void dailyPlanInputRevisionChanged();
    void toastChanged();
    void toastPresentationIDChanged();
    void focusSessionsChanged();
    void workoutsChanged();
    void mealsChanged();
    void recordChanged();
    void pendingGoalReadingChanged();
    void goalEntriesChanged();
    void balanceChanged();
    void goalMilestonesChanged();
    void tableRowsChanged(const QString &table);
    // The persist pass ran (tests and diagnostics).
    void persisted();

private:
    bool adoptAccount(const QUuid &userID);
    void applyCacheSnapshot(const MacCacheSnapshot &snapshot);
    void primePersistence();
    void resetTableState();
    void setLoaded(bool loaded);
    void setSyncing(bool syncing);
    void markTasksTableAnswered();
    void markTasksFetchFailed();
    void markHabitsTableAnswered();
    void markHabitsFetchFailed();
    void bumpNoteCorpus();
    void bump(quint64 &counter, void (MacStore::*signal)());
    void toastDidSet();
    void setToastPresentationID(const std::optional<QUuid> &id);

    // mutation frame (MacStoreFrame.cpp)
    int taskIndex(const QUuid &taskID) const;
    void tasksDidChange();
    void habitsDidChange();
    void habitLogsDidChange();
    void goalsDidChange();
    void noteCorpusDidChange();
    // One in-place change of a list element, then the list's follow-up.
    template <class F>
    void mutateTask(int index, F &&change)
    {
        change(m_tasks[size_t(index)]);
        tasksDidChange();
    }
    PendingWrite makeWrite(const QString &table, WriteOp op, std::optional<WriteMatch> match,
                           std::optional<nlohmann::json> payload, std::optional<QString> onConflict = {}) const;
    void queueWrite(const PendingWrite &write);
    // A record that does not encode whole: logged, told to the person, nothing changed.
    void refuseUnencodable(const QString &what, const QString &error);
    void applyRecordDelta(const RecordDelta &delta);
    void clearMutationState();
    void goalEntriesDidChange();
    void goalMilestonesDidChange();
    void queueLedgerInsert(const QString &table, nlohmann::json row);

    std::unique_ptr<WriteQueue> m_queue;
    Reads m_reads;
    Clock &m_clock;
    std::unique_ptr<PersistenceCoordinator> m_persistence;

    std::optional<QUuid> m_uid;
    quint64 m_accountGeneration = 0;
    std::optional<MacAccountScope> m_cacheAppliedScope;

    std::optional<Profile> m_profile;
    std::vector<TaskItem> m_tasks;
    std::vector<Subtask> m_subtasks;
    std::vector<Goal> m_goals;
    std::vector<Event> m_events;
    std::vector<Habit> m_habits;
    std::vector<HabitLog> m_habitLogs;
    std::vector<Note> m_notes;

    bool m_loaded = false;
    bool m_syncing = false;
    std::optional<QString> m_refreshError;
    bool m_tasksTableAnswered = false;
    bool m_tasksFetchFailed = false;
    bool m_habitsTableAnswered = false;
    bool m_habitsFetchFailed = false;

    quint64 m_noteCorpusRevision = 0;
    quint64 m_commandPaletteCorpusRevision = 0;
    quint64 m_goalEvidenceCorpusRevision = 0;
    quint64 m_habitCorpusRevision = 0;
    qint64 m_dailyPlanInputRevision = 0;
    quint64 m_taskRefreshRequestRevision = 0;
    quint64 m_taskRowsRevision = 0;

    TimerHandle m_persistDebounce;

    std::unique_ptr<MacRealtimeSync> m_realtime;
    QHash<QString, Rows> m_tableRows;

    std::optional<QString> m_toast;
    std::optional<QUuid> m_toastPresentationID;
    ToastKind m_latestToastKind = ToastKind::confirm;
    std::optional<ToastUndo> m_latestToastUndo;
    std::optional<MacAccountScope> m_toastOwnerScope;
    ToastDismissalHandler m_latestToastDismissal;
    TimerHandle m_toastExpiration;
    double m_latestToastWindowSeconds = 0;

    // mutations
    std::vector<FocusSession> m_focusSessions;
    std::vector<Workout> m_workouts;
    std::vector<Meal> m_meals;
    std::optional<RecordLedger> m_record;
    TimerHandle m_recordBuild;
    std::optional<Goal> m_pendingGoalReading;
    std::vector<GoalEntryRow> m_goalEntries;
    std::optional<BalanceResponse> m_balance;
    GoalWorkArchive m_goalWorkArchive;
    bool m_publishingGoalArchive = false;
    quint64 m_goalArchiveGeneration = 0;
    void applyGoalArchiveProjection(quint64 generation, const MacAccountScope &scope,
                                    const GoalWorkArchive::Projection &projection);
    std::vector<GoalMilestoneRow> m_goalMilestones;
    std::map<QString, std::vector<TaskItem>> m_goalReadingCompletions;
    QSet<QUuid> m_notesInDeleteHold;
    QSet<QUuid> m_notesAwaitingRowCreate;
    std::map<QUuid, QUuid> m_dailyDraftSettledRows;
    TaskReminderNotificationCenter *m_taskReminderCenter = nullptr;
    NoteLocalCustody *m_noteCustody = nullptr; // not owned; outlives the store
    bool m_taskRemindersSuspended = false;
    quint64 m_taskReminderRevision = 0;
    void enqueueProfileWrite(const nlohmann::json &payload);
    bool storeAppConfiguration(const AppConfiguration &configuration);
    std::optional<QList<FeatureFlagFleetRow>> m_appConfigurationFlagRows;
    bool m_appConfigurationFleetUnavailable = false;
    std::optional<bool> m_appConfigurationHabitBuilderExactAccess;
    std::optional<MacAccountScope> m_appConfigurationFlagScope;
    QSet<OptionalSidebarModule> m_sidebarModules;

    MacCalendarRefreshServices m_calendarServices;
    std::vector<Event> m_appleEvents;
    QSet<QString> m_appleWritableEventIdentifiers;
    qint64 m_appleEventLoadRevision = 0;
    std::map<QString, QString> m_calendarColorOverrides;
};

} // namespace pacted
