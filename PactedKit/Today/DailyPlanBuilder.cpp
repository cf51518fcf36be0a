#include "PactedKit/Today/DailyPlanBuilder.h"

#include "PactedKit/Records/TextScalars.h"
#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Onboarding/WelcomeSeed.h"
#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Tasks/TaskSnooze.h"
#include "PactedKit/Today/NameBasedUUID.h"
#include "PactedKit/Today/PickReasons.h"
#include "PactedKit/Today/TopThreeStanding.h"

#include <QtCore/QCollator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <unordered_map>

namespace pacted {

namespace {

using text::isAlphanumeric;

using text::graphemeCount;

bool sameOwnerOpenCandidate(const TaskItem &task, const QUuid &userID)
{
    return task.userId == userID && (!task.assigneeKind || *task.assigneeKind == QLatin1String("self"))
           && (!task.createdByRole || *task.createdByRole != QLatin1String("agent"));
}

QString capitalizedFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

std::optional<QString> goalReason(const TaskItem &task, const std::map<QUuid, QString> &goalTitles)
{
    if (!task.goalId)
        return std::nullopt;
    auto it = goalTitles.find(*task.goalId);
    if (it == goalTitles.end())
        return std::nullopt;
    const QString words = DeterministicDailyPlanBuilder::leadingWords(it->second);
    if (words.isEmpty())
        return std::nullopt;
    return QStringLiteral("Moves ") + words;
}

struct UuidHasher
{
    size_t operator()(const QUuid &id) const noexcept { return qHash(id); }
};

// Lookups by id; `emplace` keeps the first value of a repeated id.
template <class V>
using IdMap = std::unordered_map<QUuid, V, UuidHasher>;

QByteArray uuidBytes(const QUuid &id)
{
    return id.toRfc4122();
}

} // namespace

// ---------------------------------------------------------------------------
// Guided starter seat

std::optional<QString> GuidedStarterSeat::createdDayKey(const TaskItem &task, const QTimeZone &zone)
{
    if (!task.createdAt)
        return std::nullopt;
    const auto moment = daykeys::parseTimestamp(*task.createdAt);
    if (!moment)
        return std::nullopt;
    return daykeys::format(daykeys::dayIn(*moment, zone));
}

bool GuidedStarterSeat::windowOpen(const std::optional<QDateTime> &accountCreatedAt,
                                   const std::function<std::optional<bool>()> &firstCaptured,
                                   const QDateTime &now)
{
    if (!accountCreatedAt)
        return false;
    const double elapsed = double(accountCreatedAt->msecsTo(now)) / 1000.0;
    if (!(elapsed < double(windowHours * 3600)))
        return false;
    const std::optional<bool> captured = firstCaptured ? firstCaptured() : std::nullopt;
    return captured.has_value() && !*captured;
}

// ---------------------------------------------------------------------------
// Reasons and guidance words

bool DeterministicDailyPlanBuilder::isServerAuthored(const DailyPlan &plan)
{
    return plan.model && !plan.model->isEmpty() && *plan.model != model;
}

const std::set<QString> &DeterministicDailyPlanBuilder::stopWords()
{
    static const std::set<QString> words = {
        QStringLiteral("and"),  QStringLiteral("are"),   QStringLiteral("but"),  QStringLiteral("for"),
        QStringLiteral("from"), QStringLiteral("into"),  QStringLiteral("not"),  QStringLiteral("the"),
        QStringLiteral("this"), QStringLiteral("that"),  QStringLiteral("today"), QStringLiteral("with"),
        QStringLiteral("you"),  QStringLiteral("your"),
    };
    return words;
}

std::set<QString> DeterministicDailyPlanBuilder::planWords(const std::optional<QString> &text,
                                                           const std::set<QString> &stop)
{
    std::set<QString> out;
    if (!text)
        return out;
    const QString lower = text->toLower();
    QString piece;
    auto flush = [&] {
        if (!piece.isEmpty() && graphemeCount(piece) >= 3 && !stop.count(piece))
            out.insert(piece);
        piece.clear();
    };
    for (char32_t c : lower.toUcs4()) {
        if (isAlphanumeric(c))
            piece += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    flush();
    return out;
}

bool DeterministicDailyPlanBuilder::matchesGuidance(const TaskItem &task,
                                                    const std::set<QString> &guidanceWords,
                                                    const std::set<QString> &stop,
                                                    const std::map<QUuid, QString> &goalTitles)
{
    if (guidanceWords.empty())
        return false;
    QStringList parts{task.title};
    if (task.why)
        parts << *task.why;
    if (task.area)
        parts << *task.area;
    if (task.goalId) {
        auto it = goalTitles.find(*task.goalId);
        if (it != goalTitles.end())
            parts << it->second;
    }
    for (const auto &word : planWords(parts.join(QLatin1Char(' ')), stop)) {
        if (guidanceWords.count(word))
            return true;
    }
    return false;
}

QString DeterministicDailyPlanBuilder::leadingWords(const QString &text)
{
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QStringList words = flat.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.mid(0, 6).join(QLatin1Char(' '));
}

QStringList DeterministicDailyPlanBuilder::reasonCandidates(
    const TaskItem &task, bool goalReasonLeads, const std::map<QUuid, QString> &goalTitles,
    const std::optional<QUuid> &preferredTaskID, const QString &planDate,
    const std::set<QString> &guidanceWords, const std::set<QString> &stop,
    const std::optional<QString> &guidance, const PlanEnvironment &environment)
{
    QStringList out;
    const auto goal = goalReason(task, goalTitles);
    if (goalReasonLeads && goal)
        out << *goal;
    if (preferredTaskID && *preferredTaskID == task.id)
        out << QStringLiteral("Your first action");
    if (task.due && *task.due == planDate)
        out << QStringLiteral("Due today");
    if (guidance && matchesGuidance(task, guidanceWords, stop, goalTitles)) {
        const QString words = leadingWords(*guidance);
        if (!words.isEmpty())
            out << QStringLiteral("You chose · ") + words;
    }
    if (task.why) {
        const QString words = leadingWords(*task.why);
        if (!words.isEmpty())
            out << QStringLiteral("You said · ") + words;
    }
    if (goal)
        out << *goal;
    if (task.priority == QLatin1String("critical") || task.priority == QLatin1String("high"))
        out << capitalizedFirst(task.priority) + QStringLiteral(" priority");
    if (task.due && *task.due != planDate && *task.due < planDate)
        out << QStringLiteral("Was due ")
                   + Temporal::compactDue(*task.due, environment.locale, environment.timeZone)
                   + QStringLiteral(" · choose or reschedule");
    return out;
}

std::vector<PlanItem> DeterministicDailyPlanBuilder::planItems(const std::vector<TaskItem> &rankedTasks,
                                                               const QStringList &reasons,
                                                               const QString &planDate)
{
    static const QString starterName = QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3");
    std::vector<PlanItem> out;
    out.reserve(rankedTasks.size());
    for (size_t i = 0; i < rankedTasks.size(); ++i) {
        const TaskItem &task = rankedTasks[i];
        QString reason = qsizetype(i) < reasons.size() ? reasons[qsizetype(i)] : QString();
        const bool isStarter = task.id == TodayNoteEmbed::uuidV5(starterName, task.userId)
                               || WelcomeSeed::isSeededStarterCopy(task);
        const bool fromEarlierDay = task.due && !task.due->isEmpty() && *task.due != planDate
                                    && *task.due < planDate;
        if (isStarter && fromEarlierDay)
            reason = GuidedStarterSeat::dayTwoReason;
        out.push_back(PlanItem{task.id, reason, std::nullopt});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The builder

namespace {

struct Ranked
{
    const TaskItem *task;
    qint64 score;
    QByteArray idBytes;
};

bool isStarterTitle(const QString &title)
{
    const QString t = title.trimmed();
    return t.compare(GuidedStarterSeat::captureOneTodoTitle, Qt::CaseInsensitive) == 0
           || t.compare(GuidedStarterSeat::firstFiveMinutesTitle, Qt::CaseInsensitive) == 0;
}

bool isDeepWork(const TaskItem *task)
{
    return task && task->estMinutes && *task->estMinutes >= 45;
}

} // namespace

std::optional<DailyPlan> DeterministicDailyPlanBuilder::make(const Input &in, const PlanEnvironment &env)
{
    // 1-2. Candidates.
    std::vector<const TaskItem *> candidates;
    QSet<QUuid> candidateIDs;
    for (const auto &task : in.tasks) {
        if (!task.done && sameOwnerOpenCandidate(task, in.userID)) {
            candidates.push_back(&task);
            candidateIDs.insert(task.id);
        }
    }
    if (candidates.empty())
        return std::nullopt;

    // 3. Leading tasks.
    std::vector<QUuid> leading;
    for (const auto &id : in.leadingTaskIDs) {
        if (candidateIDs.contains(id) && std::find(leading.begin(), leading.end(), id) == leading.end())
            leading.push_back(id);
    }
    QHash<QUuid, qint64> leadingPosition;
    for (size_t i = 0; i < leading.size(); ++i)
        leadingPosition.insert(leading[i], qint64(i));

    // 4. Goals considered.
    std::vector<const Goal *> goals;
    for (const auto &goal : in.goals) {
        if (goal.userId == in.userID && !goal.archived)
            goals.push_back(&goal);
    }
    std::stable_sort(goals.begin(), goals.end(), [](const Goal *a, const Goal *b) {
        if (a->position != b->position)
            return a->position < b->position;
        return uuidBytes(a->id) < uuidBytes(b->id);
    });
    if (goals.size() > size_t(DailyPlanCoverage::maximumGoals))
        goals.resize(size_t(DailyPlanCoverage::maximumGoals));
    std::map<QUuid, QString> goalTitles;
    QSet<QUuid> goalIDs;
    for (const Goal *goal : goals) {
        goalTitles.emplace(goal->id, goal->title); // first goal of a repeated id wins
        goalIDs.insert(goal->id);
    }

    // 5-6. Guidance words and scores.
    const auto &stop = stopWords();
    const std::set<QString> guidanceWords = planWords(in.guidance, stop);
    std::vector<Ranked> ranking;
    ranking.reserve(candidates.size());
    for (const TaskItem *task : candidates) {
        qint64 score = 0;
        if (auto it = leadingPosition.find(task->id); it != leadingPosition.end()) {
            score = 100000 - *it;
        } else {
            const bool overdue = task->due && *task->due < in.planDate;
            if (in.preferredTaskID && *in.preferredTaskID == task->id)
                score += 10000;
            if (task->due && *task->due == in.planDate)
                score += 9000;
            if (task->priority == QLatin1String("critical") && overdue)
                score += 8500;
            if (matchesGuidance(*task, guidanceWords, stop, goalTitles))
                score += 7000;
            if (task->priority == QLatin1String("critical"))
                score += 600;
            else if (task->priority == QLatin1String("high"))
                score += 500;
            else if (task->priority == QLatin1String("medium"))
                score += 300;
            if (task->why && !task->why->trimmed().isEmpty())
                score += 140;
            if (task->goalId)
                score += 100;
            if (overdue)
                score += 60;
        }
        ranking.push_back({task, score, uuidBytes(task->id)});
    }

    // 7-8. Ranking and the first 60.
    QCollator collator(env.locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ranking.begin(), ranking.end(), [&](const Ranked &a, const Ranked &b) {
        if (a.score != b.score)
            return a.score > b.score;
        const bool aDue = a.task->due.has_value(), bDue = b.task->due.has_value();
        if (aDue != bDue)
            return aDue;
        if (aDue && *a.task->due != *b.task->due)
            return *a.task->due < *b.task->due;
        const int byTitle = collator.compare(a.task->title, b.task->title);
        if (byTitle != 0)
            return byTitle < 0;
        return a.idBytes < b.idBytes;
    });
    if (ranking.size() > size_t(DailyPlanCoverage::maximumRankedTasks))
        ranking.resize(size_t(DailyPlanCoverage::maximumRankedTasks));
    std::vector<TaskItem> rankedTasks;
    rankedTasks.reserve(ranking.size());
    IdMap<const TaskItem *> rankedByID;
    for (const auto &entry : ranking) {
        rankedTasks.push_back(*entry.task);
        rankedByID.emplace(entry.task->id, entry.task);
    }

    // 9-10. Reasons and items.
    PickReasons::Context context;
    context.todayKey = in.planDate;
    context.goalTitles = goalTitles;
    context.locale = env.locale;
    const QStringList reasons = PickReasons::lines(rankedTasks, context, [&](const TaskItem &task) {
        return reasonCandidates(task, in.goalReasonLeads, goalTitles, in.preferredTaskID, in.planDate,
                                guidanceWords, stop, in.guidance, env);
    });
    const std::vector<PlanItem> rankedItems = planItems(rankedTasks, reasons, in.planDate);

    // 11. Eligible items.
    std::vector<PlanItem> eligible;
    for (const auto &item : rankedItems) {
        const TaskItem *task = rankedByID.at(item.taskId);
        if (leadingPosition.contains(item.taskId)
            || (!TaskSnooze::isHeld(*task, in.planDate)
                && TopThreeStanding::has(*task, in.planDate, goalIDs, env.timeZone)))
            eligible.push_back(item);
    }

    // 12. Guided starter seat.
    std::vector<PlanItem> seatCandidates;
    {
        auto isStarterItem = [&](const PlanItem &item) {
            auto it = rankedByID.find(item.taskId);
            return it != rankedByID.end() && isStarterTitle(it->second->title);
        };
        int realCount = 0;
        for (const auto &item : eligible) {
            if (rankedByID.count(item.taskId) && !isStarterItem(item))
                ++realCount;
        }
        bool starterShown = false;
        for (const auto &item : eligible) {
            if (!isStarterItem(item)) {
                seatCandidates.push_back(item);
                continue;
            }
            if (leadingPosition.contains(item.taskId)) {
                seatCandidates.push_back(item);
                starterShown = true;
                continue;
            }
            if (realCount >= 3 || starterShown)
                continue;
            const TaskItem &task = *rankedByID.at(item.taskId);
            const std::optional<QString> created = in.createdDayKey
                                                       ? in.createdDayKey(task)
                                                       : GuidedStarterSeat::createdDayKey(task, env.timeZone);
            if (created.value_or(in.planDate) == in.planDate || in.starterWindowOpen) {
                seatCandidates.push_back(item);
                starterShown = true;
            }
        }
    }

    // 13. Held seats.
    std::vector<QUuid> held;
    bool heldFromStandingPlan = false;
    const bool standingForDay = in.standingPlan && in.standingPlan->userId == in.userID
                                && in.standingPlan->planDate == in.planDate;
    if (leading.empty()) {
        if (in.acceptance && in.acceptance->ownerID == in.userID && in.acceptance->planDate == in.planDate
            && !in.acceptance->seatIDs.empty()) {
            held = in.acceptance->seatIDs;
        } else if (in.keepsServerSeats && standingForDay) {
            if (isServerAuthored(*in.standingPlan)) {
                held = TopThreeAcceptance::seats(*in.standingPlan);
                heldFromStandingPlan = true;
            } else if (in.standingPlan->model == model && in.standingPlan->heldCloudSeats) {
                for (const auto &id : *in.standingPlan->heldCloudSeats) {
                    if (held.size() < 3 && std::find(held.begin(), held.end(), id) == held.end())
                        held.push_back(id);
                }
                heldFromStandingPlan = true;
            }
        }
    }

    DailyPlan plan;
    plan.userId = in.userID;
    plan.planDate = in.planDate;
    plan.identityLine = in.identityLine;
    plan.model = in.modelClaim;
    plan.generatedAt = in.generatedAt;

    if (held.empty()) {
        // 14. Without held seats.
        for (const auto &item : seatCandidates) {
            if (plan.doFirst.size() >= 3)
                break;
            plan.doFirst.push_back(item);
        }
        for (const auto &item : plan.doFirst) {
            if (isDeepWork(rankedByID.at(item.taskId)))
                plan.deepWork.push_back(item);
        }
        plan.rankedAll = rankedItems;
        return plan;
    }

    // 15. With held seats.
    IdMap<const TaskItem *> own;
    for (const auto &task : in.tasks) {
        if (sameOwnerOpenCandidate(task, in.userID))
            own.emplace(task.id, &task);
    }
    IdMap<PlanItem> prior;
    if (standingForDay) {
        for (const auto *list : {&in.standingPlan->doFirst, &in.standingPlan->deepWork,
                                 &in.standingPlan->rankedAll}) {
            for (const auto &item : *list)
                prior.emplace(item.taskId, item);
        }
    }
    IdMap<PlanItem> rankedItemByID;
    for (const auto &item : rankedItems)
        rankedItemByID.emplace(item.taskId, item);

    std::vector<std::optional<PlanItem>> seatSlots;
    for (size_t i = 0; i < held.size() && i < 3; ++i) {
        const QUuid &id = held[i];
        auto ownIt = own.find(id);
        std::optional<PlanItem> seat;
        if (ownIt != own.end()) {
            const TaskItem &task = *ownIt->second;
            const bool lostByDone = task.done && task.completedDay && *task.completedDay != in.planDate;
            const bool lostBySnooze = !task.done && TaskSnooze::isHeld(task, in.planDate);
            if (!lostByDone && !lostBySnooze) {
                if (auto p = prior.find(id); p != prior.end())
                    seat = p->second;
                else if (auto r = rankedItemByID.find(id); r != rankedItemByID.end())
                    seat = r->second;
                else
                    seat = PlanItem{id, QString(), std::nullopt};
            }
        }
        seatSlots.push_back(std::move(seat));
    }
    QSet<QUuid> filledIDs;
    for (const auto &seat : seatSlots) {
        if (seat)
            filledIDs.insert(seat->taskId);
    }
    std::vector<PlanItem> fillers;
    for (const auto &item : seatCandidates) {
        if (!filledIDs.contains(item.taskId))
            fillers.push_back(item);
    }
    size_t nextFiller = 0;
    for (auto &seat : seatSlots) {
        if (!seat && nextFiller < fillers.size())
            seat = fillers[nextFiller++];
    }
    while (seatSlots.size() < 3 && nextFiller < fillers.size())
        seatSlots.push_back(fillers[nextFiller++]);

    QSet<QUuid> doFirstIDs;
    for (const auto &seat : seatSlots) {
        if (seat) {
            plan.doFirst.push_back(*seat);
            doFirstIDs.insert(seat->taskId);
        }
    }
    for (const auto &item : plan.doFirst) {
        auto it = own.find(item.taskId);
        if (it != own.end() && isDeepWork(it->second))
            plan.deepWork.push_back(item);
    }
    for (const auto &item : plan.doFirst) {
        if (candidateIDs.contains(item.taskId))
            plan.rankedAll.push_back(item);
    }
    for (const auto &item : rankedItems) {
        if (!doFirstIDs.contains(item.taskId))
            plan.rankedAll.push_back(item);
    }
    if (plan.rankedAll.size() > size_t(DailyPlanCoverage::maximumRankedTasks))
        plan.rankedAll.resize(size_t(DailyPlanCoverage::maximumRankedTasks));
    if (heldFromStandingPlan)
        plan.heldCloudSeats = held;
    return plan;
}

} // namespace pacted
