// Goal readings and milestones. Both are ledgers: a correction or a deletion
// marks the old row deleted on the service ("deleted_at") and never edits a
// reading in place; every change raises the goal evidence revision.

#include "Pacted/Store/MacStore.h"

namespace pacted {

namespace {

const QString entriesTable = QStringLiteral("goal_entries");
const QString milestonesTable = QStringLiteral("goal_milestones");

QString lowerUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString newLowerUuid()
{
    return lowerUuid(QUuid::createUuid());
}

// Blank: nothing left after removing spaces and tabs at both ends (line breaks count).
bool isBlank(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return start == end;
}

std::optional<QString> unlessBlank(const std::optional<QString> &text)
{
    return text && !isBlank(*text) ? text : std::nullopt;
}

WriteMatch rowMatch(const QString &id)
{
    return WriteMatch{{QStringLiteral("id"), id}};
}

} // namespace

bool MacStore::setGoalEntries(const std::vector<GoalEntryRow> &rows)
{
    if (!storeAssign(m_goalEntries, rows))
        return false;
    goalEntriesDidChange();
    return true;
}

bool MacStore::setGoalMilestones(const std::vector<GoalMilestoneRow> &rows)
{
    if (!storeAssign(m_goalMilestones, rows))
        return false;
    goalMilestonesDidChange();
    return true;
}

void MacStore::goalEntriesDidChange()
{
    emit goalEntriesChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
}

void MacStore::goalMilestonesDidChange()
{
    emit goalMilestonesChanged();
    bump(m_goalEvidenceCorpusRevision, &MacStore::goalEvidenceCorpusRevisionChanged);
}

void MacStore::queueLedgerInsert(const QString &table, nlohmann::json row)
{
    row.erase("created_at");
    row.erase("updated_at");
    queueWrite(makeWrite(table, WriteOp::insert, std::nullopt, std::move(row)));
}

QString MacStore::goalEntryDay(const QDateTime &moment) const
{
    return moment.toTimeZone(profileTimeZone()).date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool MacStore::taskLogsGoalReading(const TaskItem &task) const
{
    return !task.done && GoalReadingTasks::readingGoal(task, m_goals).has_value();
}

std::optional<GoalEntryRow> MacStore::logGoalEntry(const QUuid &goalID, double value,
                                                   const std::optional<QString> &unit, const QString &kind,
                                                   const QString &source, const std::optional<QString> &note,
                                                   const std::optional<QString> &label, const QDateTime &observedAt)
{
    if (!std::isfinite(value) || !m_uid)
        return std::nullopt;
    const QString stamp = rowTimestampText(observedAt);
    GoalEntryRow row;
    row.id = newLowerUuid();
    row.userId = lowerUuid(*m_uid);
    row.goalId = lowerUuid(goalID);
    row.value = value;
    row.unit = unlessBlank(unit);
    row.observedAt = stamp;
    row.observedOn = goalEntryDay(observedAt);
    row.kind = kind;
    row.source = source;
    row.note = unlessBlank(note);
    row.label = unlessBlank(label);
    row.clientId = newLowerUuid();
    row.createdAt = stamp;
    row.updatedAt = stamp;
    auto encoded = encodeRowObject(row);
    if (!encoded) {
        refuseUnencodable(QStringLiteral("a goal reading"), encoded.error());
        return std::nullopt;
    }
    std::vector<TaskItem> readingTasks;
    for (const Goal &goal : m_goals)
        if (goal.id == goalID) {
            readingTasks = GoalReadingTasks::readingTasks(goal, m_tasks);
            break;
        }
    m_goalEntries.push_back(row);
    goalEntriesDidChange();
    schedulePersist();
    queueLedgerInsert(entriesTable, std::move(*encoded));
    QSet<QUuid> completed;
    for (const TaskItem &task : readingTasks) {
        setTaskDone(task.id, true, false, false);
        completed.insert(task.id);
    }
    std::vector<TaskItem> done;
    for (const TaskItem &task : m_tasks)
        if (completed.contains(task.id) && task.done)
            done.push_back(task);
    m_goalReadingCompletions[row.id] = done;
    return row;
}

void MacStore::undoGoalEntry(const GoalEntryRow &row)
{
    const QString signedIn = m_uid ? lowerUuid(*m_uid) : QString();
    if (row.userId.compare(signedIn, Qt::CaseInsensitive) != 0)
        return;
    std::vector<TaskItem> reopen;
    if (const auto it = m_goalReadingCompletions.find(row.id); it != m_goalReadingCompletions.end()) {
        reopen = it->second;
        m_goalReadingCompletions.erase(it);
    }
    deleteGoalEntry(row.id);
    for (const TaskItem &remembered : reopen) {
        const auto current = task(remembered.id);
        if (current && current->done && current->completedAt == remembered.completedAt)
            setTaskDone(remembered.id, false, false, false);
    }
}

void MacStore::deleteGoalEntry(const QString &entryID)
{
    if (std::none_of(m_goalEntries.begin(), m_goalEntries.end(), [&](const GoalEntryRow &r) { return r.id == entryID; }))
        return;
    const QString stamp = rowTimestampText(m_clock.now());
    std::erase_if(m_goalEntries, [&](const GoalEntryRow &r) { return r.id == entryID; });
    goalEntriesDidChange();
    schedulePersist();
    queueWrite(makeWrite(entriesTable, WriteOp::update, rowMatch(entryID),
                         nlohmann::json{{"deleted_at", wire::toUtf8(stamp)}}));
}

std::optional<GoalEntryRow> MacStore::updateGoalEntry(const QString &entryID, std::optional<double> value,
                                                      const std::optional<QString> &note)
{
    const auto found =
        std::find_if(m_goalEntries.begin(), m_goalEntries.end(), [&](const GoalEntryRow &r) { return r.id == entryID; });
    if (found == m_goalEntries.end() || (!value && !note))
        return std::nullopt;
    const QString stamp = rowTimestampText(m_clock.now());
    GoalEntryRow replacement = *found;
    replacement.id = newLowerUuid();
    if (value)
        replacement.value = *value;
    if (note)
        replacement.note = unlessBlank(note);
    replacement.clientId = newLowerUuid();
    replacement.deletedAt.reset();
    replacement.createdAt = stamp;
    replacement.updatedAt = stamp;
    // A value that cannot be written refuses the whole correction: the old
    // reading stays as it was.
    auto encoded = encodeRowObject(replacement);
    if (!encoded) {
        refuseUnencodable(QStringLiteral("a goal reading"), encoded.error());
        return std::nullopt;
    }
    m_goalEntries.erase(found);
    goalEntriesDidChange();
    queueWrite(makeWrite(entriesTable, WriteOp::update, rowMatch(entryID),
                         nlohmann::json{{"deleted_at", wire::toUtf8(stamp)}}));
    m_goalEntries.push_back(replacement);
    goalEntriesDidChange();
    schedulePersist();
    queueLedgerInsert(entriesTable, std::move(*encoded));
    return replacement;
}

std::optional<GoalMilestoneRow> MacStore::addGoalMilestone(const QUuid &goalID, const QString &title,
                                                           std::optional<qint64> position)
{
    if (isBlank(title) || !m_uid)
        return std::nullopt;
    const QString goalText = lowerUuid(goalID);
    if (!position) {
        std::optional<qint64> highest;
        for (const GoalMilestoneRow &m : m_goalMilestones)
            if (m.goalId.compare(goalText, Qt::CaseInsensitive) == 0)
                highest = std::max(highest.value_or(m.position), m.position);
        position = highest ? *highest + 1 : 0;
    }
    const QString stamp = rowTimestampText(m_clock.now());
    GoalMilestoneRow row;
    row.id = newLowerUuid();
    row.userId = lowerUuid(*m_uid);
    row.goalId = goalText;
    row.title = title;
    row.position = *position;
    row.clientId = newLowerUuid();
    row.createdAt = stamp;
    row.updatedAt = stamp;
    auto encoded = encodeRowObject(row);
    if (!encoded) {
        refuseUnencodable(QStringLiteral("a milestone"), encoded.error());
        return std::nullopt;
    }
    m_goalMilestones.push_back(row);
    goalMilestonesDidChange();
    std::stable_sort(m_goalMilestones.begin(), m_goalMilestones.end(),
                     [](const GoalMilestoneRow &a, const GoalMilestoneRow &b) { return a.position < b.position; });
    goalMilestonesDidChange();
    schedulePersist();
    queueLedgerInsert(milestonesTable, std::move(*encoded));
    return row;
}

void MacStore::setGoalMilestoneDone(const QString &milestoneID, bool done)
{
    const auto found = std::find_if(m_goalMilestones.begin(), m_goalMilestones.end(),
                                    [&](const GoalMilestoneRow &m) { return m.id == milestoneID; });
    if (found == m_goalMilestones.end())
        return;
    const QString stamp = rowTimestampText(m_clock.now());
    found->doneAt = done ? std::optional<QString>(stamp) : std::nullopt;
    goalMilestonesDidChange();
    schedulePersist();
    queueWrite(makeWrite(milestonesTable, WriteOp::update, rowMatch(milestoneID),
                         nlohmann::json{{"done_at", rowText(found->doneAt)}}));
}

void MacStore::renameGoalMilestone(const QString &milestoneID, const QString &title)
{
    const auto found = std::find_if(m_goalMilestones.begin(), m_goalMilestones.end(),
                                    [&](const GoalMilestoneRow &m) { return m.id == milestoneID; });
    if (found == m_goalMilestones.end() || isBlank(title))
        return;
    found->title = title;
    goalMilestonesDidChange();
    schedulePersist();
    queueWrite(makeWrite(milestonesTable, WriteOp::update, rowMatch(milestoneID),
                         nlohmann::json{{"title", wire::toUtf8(title)}}));
}

void MacStore::deleteGoalMilestone(const QString &milestoneID)
{
    if (std::none_of(m_goalMilestones.begin(), m_goalMilestones.end(),
                     [&](const GoalMilestoneRow &m) { return m.id == milestoneID; }))
        return;
    const QString stamp = rowTimestampText(m_clock.now());
    std::erase_if(m_goalMilestones, [&](const GoalMilestoneRow &m) { return m.id == milestoneID; });
    goalMilestonesDidChange();
    schedulePersist();
    queueWrite(makeWrite(milestonesTable, WriteOp::update, rowMatch(milestoneID),
                         nlohmann::json{{"deleted_at", wire::toUtf8(stamp)}}));
}

void MacStore::reorderGoalMilestones(const QStringList &milestoneIDs)
{
    bool moved = false;
    for (qsizetype i = 0; i < milestoneIDs.size(); ++i) {
        const auto found = std::find_if(m_goalMilestones.begin(), m_goalMilestones.end(),
                                        [&](const GoalMilestoneRow &m) { return m.id == milestoneIDs[i]; });
        if (found == m_goalMilestones.end() || found->position == i)
            continue;
        found->position = i;
        goalMilestonesDidChange();
        queueWrite(makeWrite(milestonesTable, WriteOp::update, rowMatch(milestoneIDs[i]),
                             nlohmann::json{{"position", qint64(i)}}));
        moved = true;
    }
    if (!moved)
        return;
    std::stable_sort(m_goalMilestones.begin(), m_goalMilestones.end(),
                     [](const GoalMilestoneRow &a, const GoalMilestoneRow &b) { return a.position < b.position; });
    goalMilestonesDidChange();
    schedulePersist();
}

} // namespace pacted
