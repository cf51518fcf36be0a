#include "PactedKit/Today/TodaySeatFill.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Onboarding/WelcomeSeed.h"
#include "PactedKit/Today/NameBasedUUID.h"

#include <algorithm>

namespace pacted::TodaySeatFill {

namespace {

const QString kStarterName = QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3");

bool ownedBy(const TaskItem &task, const std::optional<QUuid> &owner)
{
    return owner && task.userId == *owner;
}

bool isSelfWork(const TaskItem &task)
{
    return !task.assigneeKind || *task.assigneeKind == QLatin1String("self");
}

bool notAgentMade(const TaskItem &task)
{
    return !task.createdByRole || *task.createdByRole != QLatin1String("agent");
}

bool notSnoozedPast(const TaskItem &task, const QString &day)
{
    if (!task.planSnoozeUntil || task.planSnoozeUntil->isEmpty() || *task.planSnoozeUntil == day)
        return true;
    return !(day < *task.planSnoozeUntil);
}

// The first character of either starter title ("Capture one todo", "Your
// first five minutes") leads the title.
bool isWelcomeSeedTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QChar first = trimmed.front();
    return first == QLatin1Char('C') || first == QLatin1Char('c') || first == QLatin1Char('Y') || first == QLatin1Char('y');
}

bool isStarterTitle(const QString &title)
{
    if (!isWelcomeSeedTitle(title))
        return false;
    const QString trimmed = title.trimmed();
    return trimmed.compare(QLatin1String("Capture one todo"), Qt::CaseInsensitive) == 0
           || trimmed.compare(QLatin1String("Your first five minutes"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> localDayKey(const std::optional<QString> &timestamp, const QTimeZone &zone)
{
    const auto instant = Temporal::date(timestamp, zone);
    if (!instant)
        return std::nullopt;
    const QDate day = instant->toTimeZone(zone).date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QSet<QUuid> activeGoalIds(const std::vector<Goal> &goals, const QUuid &owner)
{
    QSet<QUuid> ids;
    for (const auto &goal : goals) {
        if (goal.userId == owner && !goal.archived)
            ids.insert(goal.id);
    }
    return ids;
}

const TaskItem *firstWithId(const std::vector<TaskItem> &tasks, const QUuid &id)
{
    for (const auto &task : tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

} // namespace

QString CapturedReason::text() const
{
    if (kind == Kind::addedToday)
        return QStringLiteral("Added today");
    return goalTitle ? QStringLiteral("A step toward ") + *goalTitle : QStringLiteral("A step toward your goal");
}

bool isStarter(const TaskItem &task)
{
    if (task.id == TodayNoteEmbed::stableUUID(kStarterName, task.userId))
        return true;
    return isStarterTitle(task.title) && WelcomeSeed::isSeededStarterCopy(task);
}

std::optional<QString> manualWhy(const TaskItem &task)
{
    if (task.createdByRole && *task.createdByRole == QLatin1String("agent"))
        return std::nullopt;
    if (task.source != QLatin1String("manual") || !task.why)
        return std::nullopt;
    const QString trimmed = task.why->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

bool reminderFallsBy(const TaskItem &task, const QString &day, const QTimeZone &zone)
{
    const auto key = localDayKey(task.remindAt, zone);
    return key && (*key == day || *key < day);
}

std::vector<TaskItem> planFill(const QSet<QUuid> &excluded, int filled, const std::vector<QUuid> &leadIds,
                               const std::vector<QUuid> &rankedIds, const std::vector<TaskItem> &tasks,
                               const std::vector<Goal> &goals, const std::optional<QUuid> &owner, const QString &day)
{
    std::vector<TaskItem> result;
    if (filled > 2 || !owner)
        return result;
    QHash<QUuid, const TaskItem *> byId;
    for (const auto &task : tasks)
        byId.insert(task.id, byId.value(task.id, &task));
    const QSet<QUuid> goalIds = activeGoalIds(goals, *owner);
    QSet<QUuid> seen = excluded;
    const size_t capacity = size_t(3 - std::max(filled, 0));
    const auto pass = [&](const std::vector<QUuid> &ids, const std::function<bool(const TaskItem &)> &accepts) {
        for (const QUuid &id : ids) {
            if (result.size() >= capacity)
                continue;
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const TaskItem *task = byId.value(id, nullptr);
            if (task && accepts(*task))
                result.push_back(*task);
        }
    };
    pass(leadIds, [&](const TaskItem &task) {
        const bool doneAllowed = !task.done || !task.completedDay || *task.completedDay == day;
        return ownedBy(task, owner) && doneAllowed && !isStarter(task) && notSnoozedPast(task, day);
    });
    pass(rankedIds, [&](const TaskItem &task) {
        if (!ownedBy(task, owner) || task.done || isStarter(task) || !notSnoozedPast(task, day)
            || task.isUndatedNormalPriority())
            return false;
        const bool dueByDay = task.due && !task.due->isEmpty() && !(day < *task.due);
        return dueByDay || task.priority == QLatin1String("critical") || (task.goalId && goalIds.contains(*task.goalId))
               || manualWhy(task) || reminderFallsBy(task, day);
    });
    return result;
}

bool captureOrder(const TaskItem &a, const TaskItem &b)
{
    const QString textA = a.createdAt.value_or(QStringLiteral("~"));
    const QString textB = b.createdAt.value_or(QStringLiteral("~"));
    if (textA != textB)
        return textA < textB;
    return wire::uuidText(a.id) < wire::uuidText(b.id);
}

bool wasCaptured(const TaskItem &task, const QString &day, bool answerWhenUndated, const QTimeZone &zone)
{
    if (task.source != QLatin1String("capture"))
        return false;
    const auto key = localDayKey(task.createdAt, zone);
    return key ? *key == day : answerWhenUndated;
}

std::vector<Captured> capturedFill(const QSet<QUuid> &excluded, int filled, const QSet<QUuid> &seated,
                                   const std::vector<TaskItem> &tasks, const std::vector<Goal> &goals,
                                   const std::optional<QUuid> &owner, const QString &day, const QSet<QUuid> &pendingInserts,
                                   const QTimeZone &zone)
{
    std::vector<Captured> result;
    if (filled > 2 || !owner)
        return result;
    QHash<QUuid, QString> goalTitles;
    for (const auto &goal : goals) {
        if (goal.userId == *owner && !goal.archived && !goalTitles.contains(goal.id))
            goalTitles.insert(goal.id, goal.title);
    }
    std::vector<TaskItem> candidates;
    for (const auto &task : tasks) {
        if (excluded.contains(task.id) || !ownedBy(task, owner) || !isSelfWork(task) || !notAgentMade(task)
            || isStarter(task) || !notSnoozedPast(task, day))
            continue;
        if (task.done && !seated.contains(task.id))
            continue;
        if (task.isUndatedNormalPriority() || !wasCaptured(task, day, pendingInserts.contains(task.id), zone))
            continue;
        candidates.push_back(task);
    }
    std::stable_sort(candidates.begin(), candidates.end(), captureOrder);
    std::vector<Captured> steps;
    for (const auto &task : candidates) {
        if (!task.goalId) {
            result.push_back({task, {CapturedReason::Kind::addedToday, std::nullopt}});
            continue;
        }
        const auto title = goalTitles.constFind(*task.goalId);
        steps.push_back({task, {CapturedReason::Kind::goalStep,
                                title == goalTitles.constEnd() ? std::nullopt : std::optional(*title)}});
    }
    result.insert(result.end(), steps.begin(), steps.end());
    result.resize(std::min(result.size(), size_t(3 - std::max(filled, 0))));
    return result;
}

QSet<QUuid> heldTaskIDs(const std::vector<TodaySnapshotPriority> &priorities)
{
    QSet<QUuid> ids;
    const auto add = [&](const QString &text) {
        if (const auto id = wire::parseUuid(text))
            ids.insert(*id);
    };
    for (const auto &priority : priorities) {
        add(priority.leadTaskId);
        for (const auto &member : priority.members)
            add(member.taskId);
    }
    return ids;
}

bool isStarterTaskID(const QString &idText, const std::vector<TaskItem> &tasks)
{
    const auto id = wire::parseUuid(idText);
    if (!id)
        return false;
    const TaskItem *task = firstWithId(tasks, *id);
    return task && isStarter(*task);
}

std::vector<TodaySnapshotPriority> withoutStarterLeads(const std::vector<TodaySnapshotPriority> &priorities,
                                                       const std::vector<TaskItem> &tasks)
{
    std::vector<TodaySnapshotPriority> kept;
    for (const auto &priority : priorities) {
        if (!isStarterTaskID(priority.leadTaskId, tasks))
            kept.push_back(priority);
    }
    return kept;
}

int openSeatableCount(const QSet<QUuid> &excluded, const std::vector<TaskItem> &tasks, const std::optional<QUuid> &owner,
                      const QString &day)
{
    if (!owner)
        return 0;
    return int(std::count_if(tasks.begin(), tasks.end(), [&](const TaskItem &task) {
        return !task.done && !excluded.contains(task.id) && ownedBy(task, owner) && isSelfWork(task) && notAgentMade(task)
               && !isStarter(task) && notSnoozedPast(task, day);
    }));
}

} // namespace pacted::TodaySeatFill
