// The steps every store mutation shares: locating a record, the follow-up of
// each list after an in-place change, building and queueing the row write,
// the day key in the profile's time zone and the local record of completions.

#include "Pacted/Store/MacStore.h"

#include "PactedKit/Support/Log.h"

namespace pacted {

namespace {

const Logger &mutationLog()
{
    static const Logger log("app.pacted.mac", "store-mutation");
    return log;
}

constexpr qint64 recordBuildDebounceMs = 500;

} // namespace

const QString &MacStore::unencodableRowText()
{
    static const QString text = QStringLiteral("Couldn't save that change · try again.");
    return text;
}

QTimeZone MacStore::profileTimeZone() const
{
    if (m_profile && m_profile->timezone) {
        const QTimeZone zone(m_profile->timezone->toUtf8());
        if (zone.isValid())
            return zone;
    }
    return QTimeZone::systemTimeZone();
}

QString MacStore::localDateKey(const QDateTime &moment) const
{
    const QDate day = moment.toTimeZone(profileTimeZone()).date();
    if (!day.isValid())
        return QStringLiteral("1970-01-01");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

int MacStore::taskIndex(const QUuid &taskID) const
{
    for (size_t i = 0; i < m_tasks.size(); ++i)
        if (m_tasks[i].id == taskID)
            return int(i);
    return -1;
}

std::optional<TaskItem> MacStore::task(const QUuid &taskID) const
{
    const int index = taskIndex(taskID);
    if (index < 0)
        return std::nullopt;
    return m_tasks[size_t(index)];
}

// Follow-ups: each list change bumps the revisions derived views key on.
void MacStore::tasksDidChange()
{
    scheduleGoalArchiveProjection();
    ++m_taskRowsRevision;
    emit tasksChanged();
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
}

void MacStore::habitsDidChange()
{
    scheduleGoalArchiveProjection();
    emit habitsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    bump(m_habitCorpusRevision, &MacStore::habitCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
}

void MacStore::habitLogsDidChange()
{
    emit habitLogsChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    bump(m_habitCorpusRevision, &MacStore::habitCorpusRevisionChanged);
}

void MacStore::goalsDidChange()
{
    scheduleGoalArchiveProjection();
    emit goalsChanged();
    bump(m_commandPaletteCorpusRevision, &MacStore::commandPaletteCorpusRevisionChanged);
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
    ++m_dailyPlanInputRevision;
    emit dailyPlanInputRevisionChanged();
}

void MacStore::noteCorpusDidChange()
{
    emit notesChanged();
    bumpNoteCorpus();
}

PendingWrite MacStore::makeWrite(const QString &table, WriteOp op, std::optional<WriteMatch> match,
                                 std::optional<nlohmann::json> payload, std::optional<QString> onConflict) const
{
    return PendingWrite::make(QUuid::createUuid(), table, op, std::move(match), std::nullopt, std::move(onConflict),
                              std::move(payload), m_clock.now());
}

void MacStore::queueWrite(const PendingWrite &write)
{
    m_queue->enqueue(write);
}

void MacStore::refuseUnencodable(const QString &what, const QString &error)
{
    mutationLog().error(QStringLiteral("refused to queue %1: %2").arg(what, error));
    showToast(unencodableRowText(), ToastKind::caution);
}

void MacStore::setRecord(const std::optional<RecordLedger> &record)
{
    if (storeAssign(m_record, record))
        emit recordChanged();
}

void MacStore::scheduleRecordBuild()
{
    m_recordBuild.cancel();
    const auto scope = accountScope();
    QPointer<MacStore> self(this);
    m_recordBuild = m_clock.schedule(recordBuildDebounceMs, this, [self, scope] {
        if (self && self->accountScope() == scope && self->recordBuild)
            self->recordBuild();
    });
}

void MacStore::applyRecordDelta(const RecordDelta &delta)
{
    if (m_record) {
        RecordLedger copy = *m_record;
        copy.apply(delta);
        setRecord(copy);
    }
    scheduleRecordBuild();
}

void MacStore::setPendingGoalReading(const std::optional<Goal> &goal)
{
    if (storeAssign(m_pendingGoalReading, goal))
        emit pendingGoalReadingChanged();
}

} // namespace pacted

namespace pacted {

void MacStore::clearMutationState()
{
    m_recordBuild.cancel();
    setFocusSessions({});
    setWorkouts({});
    setMeals({});
    setRecord(std::nullopt);
    setBalance(std::nullopt);
    setPendingGoalReading(std::nullopt);
    m_notesInDeleteHold.clear();
    m_notesAwaitingRowCreate.clear();
    setGoalEntries({});
    setGoalMilestones({});
    m_goalReadingCompletions.clear();
    ++m_goalArchiveGeneration; // a projection still computing applies nothing
    m_goalWorkArchive = {};
}

} // namespace pacted
