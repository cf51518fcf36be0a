#include "PactedKit/Today/TodayCardModel.h"

#include "PactedKit/Today/TodayCardCopy.h"
#include "PactedKit/Today/TodayCardFormat.h"
#include "PactedKit/Today/TodayCardTime.h"

namespace pacted {

namespace {

QString lowerId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

bool isActive(TodaySessionState state)
{
    return state == TodaySessionState::suggested || state == TodaySessionState::adding
        || state == TodaySessionState::onCalendar || state == TodaySessionState::removing;
}

std::optional<TodaySnapshotSession> activeLeadSession(const TodaySnapshotPriority &priority)
{
    auto session = leadSession(priority);
    if (session && isActive(session->state))
        return session;
    return std::nullopt;
}

const TaskItem *leadTask(const TodaySnapshotPriority &priority, const TodayCardModel::Context &context)
{
    const QString id = priority.leadTaskId.toLower();
    for (const TaskItem &task : context.tasks) {
        if (lowerId(task.id) == id)
            return &task;
    }
    return nullptr;
}

std::optional<QDateTime> slotStartFor(const QString &id, const TodayCardModel::Context &context)
{
    for (const auto &[key, start] : context.slotStarts) {
        if (key.toLower() == id)
            return start;
    }
    return std::nullopt;
}

bool estimateEdited(const QString &id, const TodayCardModel::Context &context)
{
    for (const QString &key : context.editedEstimates) {
        if (key.toLower() == id)
            return true;
    }
    return false;
}

void sortBlocks(std::vector<TodayFreeTime::Block> &blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const TodayFreeTime::Block &a, const TodayFreeTime::Block &b) {
                         return a.start != b.start ? a.start < b.start : a.end < b.end;
                     });
}

std::optional<QString> goalTitleFor(const TodaySnapshotPriority &priority, const TaskItem *task,
                                    const TodayCardModel::Context &context)
{
    if (priority.goalLink)
        return priority.goalLink->titleText;
    if (task && task->goalId) {
        if (auto it = context.goalTitles.find(*task->goalId); it != context.goalTitles.end())
            return it->second;
    }
    return std::nullopt;
}

QStringList asList(const std::optional<QString> &text)
{
    return text ? QStringList{*text} : QStringList{};
}

} // namespace

std::optional<QString> TodayCardModel::earlierUnavailableText() const
{
    if (earlierStart)
        return std::nullopt;
    return QStringLiteral("No earlier opening today");
}

std::optional<QString> TodayCardModel::laterUnavailableText() const
{
    if (laterStart)
        return std::nullopt;
    return QStringLiteral("No later opening today");
}

bool TodayCardModel::allStepsDone() const
{
    return !steps.empty()
        && std::all_of(steps.begin(), steps.end(), [](const Step &s) { return s.isDone; });
}

std::optional<qint64> TodayCardModel::sessionMinutes(const std::optional<QDateTime> &start,
                                                     const std::optional<QDateTime> &end)
{
    if (!start || !end || !(*end > *start))
        return std::nullopt;
    return start->secsTo(*end) / 60;
}

QSet<QUuid> TodayCardModel::ownEventIDs(const std::optional<QDateTime> &sessionStart,
                                        const std::optional<QDateTime> &sessionEnd,
                                        const Context &context)
{
    QSet<QUuid> out;
    if (!sessionStart || !sessionEnd)
        return out;
    for (const Event &event : context.events) {
        const auto block = TodayFreeTime::Block::fromEvent(event, context.calendar);
        if (block && block->start == *sessionStart && block->end == *sessionEnd)
            out.insert(event.id);
    }
    return out;
}

std::optional<QDateTime> TodayCardModel::preferredStart(const TodaySnapshotPriority &priority,
                                                        const Context &context)
{
    if (auto chosen = slotStartFor(priority.leadTaskId.toLower(), context))
        return chosen;
    if (auto session = leadSession(priority))
        return TodayCardTime::parseInstant(session->startUtc);
    return std::nullopt;
}

qint64 TodayCardModel::packMinutes(const TodaySnapshotPriority &priority, const Context &context)
{
    if (auto session = activeLeadSession(priority)) {
        const auto start = TodayCardTime::parseInstant(session->startUtc);
        const auto end = TodayCardTime::parseInstant(session->endUtc);
        if (start && end && *end > *start)
            return std::max<qint64>(start->secsTo(*end) / 60, 1);
    }
    const QString id = priority.leadTaskId.toLower();
    if (estimateEdited(id, context)) {
        if (const TaskItem *task = leadTask(priority, context); task && task->estMinutes.value_or(0) >= 1)
            return *task->estMinutes;
    }
    if (auto allocated = allocatedMinutes(priority, context.planDate))
        return *allocated;
    return priority.totalMinutes;
}

std::vector<TodayCardModel> TodayCardModel::cards(const std::vector<TodaySnapshotPriority> &input,
                                                  const Context &context)
{
    std::vector<TodaySnapshotPriority> priorities = input;
    std::stable_sort(priorities.begin(), priorities.end(),
                     [](const TodaySnapshotPriority &a, const TodaySnapshotPriority &b) {
                         return a.rank < b.rank;
                     });
    std::vector<TodayFreeTime::Block> busy;
    for (const Event &event : context.events) {
        if (auto block = TodayFreeTime::Block::fromEvent(event, context.calendar))
            busy.push_back(*block);
    }
    for (const auto &block : context.busyBlocks) {
        if (block.end > block.start)
            busy.push_back(block);
    }
    sortBlocks(busy);

    std::vector<TodayDayPack::Item> items;
    QSet<QString> confirmed;
    for (const auto &priority : priorities) {
        const auto session = leadSession(priority);
        const bool isConfirmed = session && session->state == TodaySessionState::onCalendar;
        TodayDayPack::Item item(priority.leadTaskId, int(std::clamp<qint64>(packMinutes(priority, context), 1, INT_MAX)),
                                preferredStart(priority, context), isConfirmed);
        if (isConfirmed)
            confirmed.insert(item.id);
        items.push_back(std::move(item));
    }
    const std::vector<TodayDayPack::Placement> placements = context.plan
        ? context.plan->placements
        : TodayDayPack::packItems(items, busy, context.workingHours, context.now, context.calendar,
                                  TodayDayPack::standardBufferMinutes);

    Context prepared = context;
    for (const auto &placement : placements) {
        const QString id = placement.id.toLower();
        if (slotStartFor(id, prepared) || confirmed.contains(id))
            continue;
        prepared.slotStarts[placement.id] = placement.start;
    }

    std::vector<TodayCardModel> out;
    for (const auto &priority : priorities) {
        Context copy = prepared;
        if (context.plan) {
            for (const auto &placement : context.plan->placements) {
                if (placement.id.compare(priority.leadTaskId, Qt::CaseInsensitive) != 0)
                    copy.busyBlocks.push_back({placement.title, placement.start, placement.end});
            }
        }
        out.push_back(make(priority, copy));
    }
    return out;
}

TodayCardModel TodayCardModel::make(const TodaySnapshotPriority &priority, const Context &context)
{
    TodayCardModel card;
    card.id = priority.leadTaskId.toLower();
    card.rank = priority.rank;
    card.areaKey = priority.areaKey;
    const TaskItem *task = leadTask(priority, context);
    const TodaySnapshotMember *leadMember = nullptr;
    for (const auto &member : priority.members) {
        if (member.taskId.toLower() == card.id) {
            leadMember = &member;
            break;
        }
    }

    const auto goalTitle = goalTitleFor(priority, task, context);
    card.originalTitle = task ? taskDisplayTitle(*task, goalTitle)
                              : titleWithoutGoalSuffix(leadMember ? leadMember->titleText : priority.titleText,
                                                       goalTitle);
    if (auto planner = goalFreeText(priority.cardTitle, asList(goalTitle))) {
        card.cardTitle = *planner;
        card.hasPlannerCardTitle = true;
    } else {
        card.cardTitle = TodayCardCopy::shortTitle(card.originalTitle, cardTitleLimit);
    }
    card.reasons = TodayCardCopy::reasons(priority, context);
    card.description = TodayCardCopy::description(priority, context);
    card.descriptionReason = TodayCardCopy::descriptionReason(priority, context);

    card.isDone = task ? task->done : priority.pacted;
    if (card.isDone && task && task->completedAt)
        card.doneAt = TodayCardTime::parseInstant(*task->completedAt);

    const auto session = activeLeadSession(priority);
    const auto sessionStart = session ? TodayCardTime::parseInstant(session->startUtc) : std::nullopt;
    const auto sessionEnd = session ? TodayCardTime::parseInstant(session->endUtc) : std::nullopt;
    const auto sessionLength = sessionMinutes(sessionStart, sessionEnd);

    qint64 minutes = 0;
    if (estimateEdited(card.id, context) && task && task->estMinutes.value_or(0) >= 1)
        minutes = *task->estMinutes;
    else if (sessionLength)
        minutes = *sessionLength;
    else if (auto allocated = allocatedMinutes(priority, context.planDate))
        minutes = *allocated;
    else
        minutes = priority.totalMinutes;
    const int cardMinutes = int(std::clamp<qint64>(minutes, INT_MIN, INT_MAX));

    std::vector<TodayFreeTime::Block> busy;
    for (const auto &block : context.busyBlocks) {
        if (sessionStart && sessionEnd && block.start == *sessionStart && block.end == *sessionEnd)
            continue;
        if (block.end > block.start)
            busy.push_back(block);
    }
    const QSet<QUuid> own = ownEventIDs(sessionStart, sessionEnd, context);
    for (const Event &event : context.events) {
        if (own.contains(event.id))
            continue;
        if (auto block = TodayFreeTime::Block::fromEvent(event, context.calendar))
            busy.push_back(*block);
    }
    sortBlocks(busy);

    TodayFreeTime freeTime;
    freeTime.busy = std::move(busy);
    freeTime.spans = workingSpans(calendarDayKey(context.now, context.calendar), context.calendar,
                                  context.workingHours);
    freeTime.earliestStart = roundUpToQuarterHour(context.now, context.calendar);
    freeTime.calendar = context.calendar;

    if (!card.isDone)
        card.options = TodayFreeTime::startOptions(cardMinutes, freeTime);

    const auto chosen = slotStartFor(card.id, context);
    std::optional<QDateTime> start = chosen;
    if (!start)
        start = sessionStart;
    if (!start && !card.options.empty())
        start = card.options.front();

    const bool onCalendar = session && session->state == TodaySessionState::onCalendar && sessionLength
        && *sessionLength == cardMinutes;

    if (start && !card.isDone) {
        Slot slot;
        slot.start = *start;
        slot.end = start->addSecs(qint64(cardMinutes) * 60);
        slot.minutes = cardMinutes;
        slot.onCalendar = onCalendar;
        slot.isPending = session
            && (session->state == TodaySessionState::adding || session->state == TodaySessionState::removing);
        slot.sessionId = session ? std::optional<QString>(session->id) : std::nullopt;
        slot.timeRange = TodayCardFormat::timeRange(slot.start, slot.end, context.calendar, context.locale);
        slot.durationLabel = TodayFreeTime::minutesLabel(cardMinutes);

        if (!onCalendar) {
            const bool plannerSentence = priority.timeSentence && session
                && (!chosen || (sessionStart && *chosen == *sessionStart)) && sessionLength
                && *sessionLength == cardMinutes;
            if (plannerSentence) {
                card.timeSentence = goalFreeText(priority.timeSentence->text, asList(goalTitle));
                card.timeSentenceSource = priority.timeSentence->source;
            } else {
                const auto facts = TodayFreeTime::facts({slot.start, std::max(slot.start, slot.end)}, freeTime);
                card.timeSentence = facts.sentence();
                card.timeSentenceSource = TodayWordsSource::templated;
            }
        }
        card.earlierStart = TodayFreeTime::earlierStart(slot.start, card.options);
        card.laterStart = TodayFreeTime::laterStart(slot.start, card.options);
        card.slot = std::move(slot);
    }

    std::vector<Subtask> subtasks;
    for (const Subtask &subtask : context.subtasks) {
        if (lowerId(subtask.taskId) == card.id)
            subtasks.push_back(subtask);
    }
    std::stable_sort(subtasks.begin(), subtasks.end(), [](const Subtask &a, const Subtask &b) {
        if (a.position != b.position)
            return a.position < b.position;
        return lowerId(a.id) < lowerId(b.id);
    });
    std::optional<QUuid> firstOpen;
    for (const Subtask &subtask : subtasks) {
        if (!subtask.done) {
            firstOpen = subtask.id;
            break;
        }
    }
    for (const Subtask &subtask : subtasks)
        card.steps.push_back({subtask.id, titleWithoutGoalSuffix(subtask.title, goalTitle), subtask.done,
                              subtask.position, firstOpen && *firstOpen == subtask.id});
    if (subtasks.empty()) {
        for (const auto &step : priority.suggestedSteps.value_or(std::vector<TodaySuggestedStep>{})) {
            if (goalFreeText(step.title, asList(goalTitle)))
                card.suggestedSteps.push_back(step);
        }
    }
    return card;
}

// --- reasons and description ------------------------------------------------

QString TodayCardCopy::normalForm(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QStringList runs;
    QString current;
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing
            || c.category() == QChar::Mark_SpacingCombining)
            continue;
        if (c.isLetterOrNumber()) {
            current += c;
        } else if (!current.isEmpty()) {
            runs << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        runs << current;
    return runs.join(QLatin1Char(' '));
}

QStringList TodayCardCopy::goalNames(const TodaySnapshotPriority &priority,
                                     const TodayCardModel::Context &context)
{
    QStringList names;
    if (priority.goalLink)
        names << priority.goalLink->titleText;
    if (const TaskItem *task = leadTask(priority, context); task && task->goalId) {
        if (auto it = context.goalTitles.find(*task->goalId); it != context.goalTitles.end())
            names << it->second;
    }
    return names;
}

QStringList TodayCardCopy::reasons(const TodaySnapshotPriority &priority,
                                   const TodayCardModel::Context &context)
{
    const QStringList goals = goalNames(priority, context);
    const TodayCardFormat::Formatters formatters(context.locale);
    if (priority.reasons) {
        const int limit = context.expandedReasons ? TodayCardWireLimits::reasonMaxLength
                                                  : TodayCardWireLimits::reasonCompactLength;
        QStringList kept;
        for (const auto &reason : *priority.reasons) {
            if (reason.text.isEmpty() || reason.text.size() > limit || evidenceMentionsGoal(reason.evidence))
                continue;
            if (goalFreeText(reason.text, goals))
                kept << reason.text;
        }
        if (!kept.isEmpty()) {
            QStringList out;
            const int count = context.expandedReasons ? 2 : 1;
            for (int i = 0; i < kept.size() && i < count; ++i)
                out << formatters.relativeDue(kept[i], context.now, context.calendar);
            return out;
        }
    }
    if (const TaskItem *task = leadTask(priority, context)) {
        if (auto line = TopThreeSlipFacts::dueLine(*task, context.planDate, context.calendar, context.locale))
            return {*line};
        if (task->priority == QStringLiteral("critical"))
            return {QStringLiteral("You marked it critical.")};
    }
    TopThreePriorityPageProjection::Context page;
    page.planDate = context.planDate;
    page.today = calendarDayKey(context.now, context.calendar);
    page.now = context.now;
    page.timeZone = context.calendar;
    page.locale = context.locale;
    page.rankFacts = context.rankFacts;
    page.calendarConnected = true;
    page.window = context.workingHours;
    for (QString line : priorityReasonLines(priority, page)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("Priority"))
            || line == QStringLiteral("Fits a free stretch today") || line == QStringLiteral("From your tasks."))
            continue;
        if (line.size() <= TodayCardWireLimits::reasonCompactLength)
            return {line};
    }
    return {};
}

std::optional<QString> TodayCardCopy::description(const TodaySnapshotPriority &priority,
                                                  const TodayCardModel::Context &context)
{
    if (!context.showsDescription || !priority.cardDescription)
        return std::nullopt;
    const auto &desc = *priority.cardDescription;
    const QStringList goals = goalNames(priority, context);
    if (desc.text.trimmed().isEmpty() || desc.text.size() > TodayCardWireLimits::descriptionMaxLength
        || evidenceMentionsGoal(desc.evidence) || !goalFreeText(desc.text, goals))
        return std::nullopt;
    const std::optional<QString> firstGoal = goals.isEmpty() ? std::nullopt : std::optional<QString>(goals.front());
    QStringList titles;
    if (const TaskItem *task = leadTask(priority, context)) {
        titles << taskDisplayTitle(*task, firstGoal);
    } else {
        QString base = priority.titleText;
        for (const auto &member : priority.members) {
            if (member.taskId.compare(priority.leadTaskId, Qt::CaseInsensitive) == 0) {
                base = member.titleText;
                break;
            }
        }
        titles << titleWithoutGoalSuffix(base, firstGoal);
    }
    if (priority.cardTitle)
        titles << *priority.cardTitle;
    const QString padded = QLatin1Char(' ') + normalForm(desc.text) + QLatin1Char(' ');
    for (const QString &title : titles) {
        const QString form = normalForm(title);
        if (!form.isEmpty() && padded.contains(QLatin1Char(' ') + form + QLatin1Char(' ')))
            return std::nullopt;
    }
    return desc.text;
}

std::optional<QString> TodayCardCopy::descriptionReason(const TodaySnapshotPriority &priority,
                                                        const TodayCardModel::Context &context)
{
    if (!description(priority, context) || !priority.cardDescription || !priority.reasons
        || priority.reasons->size() < 2)
        return std::nullopt;
    const auto &candidate = priority.reasons->at(1);
    const auto &desc = *priority.cardDescription;
    if (candidate.text.size() > TodayCardWireLimits::reasonCompactLength
        || evidenceMentionsGoal(candidate.evidence) || candidate.evidence.isEmpty())
        return std::nullopt;
    const bool allCited = std::all_of(candidate.evidence.begin(), candidate.evidence.end(),
                                      [&](const QString &id) { return desc.evidence.contains(id); });
    if (allCited || !goalFreeText(candidate.text, goalNames(priority, context)))
        return std::nullopt;
    const QString candidateForm = normalForm(candidate.text);
    const QString descForm = normalForm(desc.text);
    const QStringList words = candidateForm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList descWords = descForm.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()
        || std::all_of(words.begin(), words.end(), [&](const QString &w) { return descWords.contains(w); }))
        return std::nullopt;
    if (descForm.contains(candidateForm))
        return std::nullopt;
    return TodayCardFormat::relativeDue(candidate.text, context.now, context.calendar, context.locale);
}

} // namespace pacted
