#pragma once

// The Today cards: one card per priority of the day's plan, with its title,
// reasons, description, time slot, the sentence that explains the time, the
// other starts it could move to, its steps and the planner's suggested steps.

#include "PactedKit/Records/Event.h"
#include "PactedKit/Records/TaskCompanions.h"
#include "PactedKit/Today/TodayDayPack.h"
#include "PactedKit/Today/TopThreeRules.h"

#include <QtCore/QLocale>

namespace pacted {

struct TodayCardModel
{
    static constexpr int cardTitleLimit = 40;

    struct Slot
    {
        QDateTime start;
        QDateTime end;
        int minutes = 0;
        bool onCalendar = false;
        bool isPending = false;
        std::optional<QString> sessionId;
        QString timeRange;
        QString durationLabel;
        bool operator==(const Slot &) const = default;
    };

    struct Step
    {
        QUuid id;
        QString title;
        bool isDone = false;
        qint64 position = 0;
        bool isFirstOpen = false;
        bool operator==(const Step &) const = default;
    };

    struct Context
    {
        QString planDate;
        QDateTime now;
        QTimeZone calendar;
        QLocale locale;
        std::vector<Event> events;
        std::vector<TodayFreeTime::Block> busyBlocks;
        TopThreeSchedulingWindow workingHours;
        std::vector<TaskItem> tasks;
        std::vector<Subtask> subtasks;
        std::map<QUuid, QString> goalTitles;
        std::map<QString, QDateTime> slotStarts; // lead task id -> chosen start
        std::vector<TopThreePriorityPageProjection::RankFact> rankFacts;
        QSet<QString> editedEstimates;
        std::optional<TodayDayPack::Plan> plan;
        bool expandedReasons = false;
        bool showsDescription = false;
    };

    QString id;
    qint64 rank = 0;
    std::optional<QString> areaKey;
    QString cardTitle;
    bool hasPlannerCardTitle = false;
    QString originalTitle;
    QStringList reasons;
    std::optional<QString> description;
    std::optional<QString> descriptionReason;
    std::optional<QString> goalLine;
    bool isDone = false;
    std::optional<QDateTime> doneAt;
    std::optional<Slot> slot;
    std::optional<QString> timeSentence;
    std::optional<TodayWordsSource> timeSentenceSource;
    std::optional<QDateTime> earlierStart;
    std::optional<QDateTime> laterStart;
    std::vector<QDateTime> options;
    std::vector<Step> steps;
    std::vector<TodaySuggestedStep> suggestedSteps;

    bool operator==(const TodayCardModel &) const = default;

    bool hasEarlier() const { return earlierStart.has_value(); }
    bool hasLater() const { return laterStart.has_value(); }
    std::optional<QString> earlierUnavailableText() const;
    std::optional<QString> laterUnavailableText() const;
    bool allStepsDone() const;
    QString fullTitle() const { return hasPlannerCardTitle ? cardTitle : originalTitle; }
    bool titleDiffersFromTask() const { return hasPlannerCardTitle && cardTitle != originalTitle; }

    // One card per priority, in rank order.
    static std::vector<TodayCardModel> cards(const std::vector<TodaySnapshotPriority> &priorities,
                                             const Context &context);
    static TodayCardModel make(const TodaySnapshotPriority &priority, const Context &context);

    static std::optional<QDateTime> preferredStart(const TodaySnapshotPriority &priority,
                                                   const Context &context);
    static qint64 packMinutes(const TodaySnapshotPriority &priority, const Context &context);
    static std::optional<qint64> sessionMinutes(const std::optional<QDateTime> &start,
                                                const std::optional<QDateTime> &end);
    static QSet<QUuid> ownEventIDs(const std::optional<QDateTime> &sessionStart,
                                   const std::optional<QDateTime> &sessionEnd, const Context &context);
};

namespace TodayCardCopy {

QStringList goalNames(const TodaySnapshotPriority &priority, const TodayCardModel::Context &context);
QStringList reasons(const TodaySnapshotPriority &priority, const TodayCardModel::Context &context);
std::optional<QString> description(const TodaySnapshotPriority &priority,
                                   const TodayCardModel::Context &context);
std::optional<QString> descriptionReason(const TodaySnapshotPriority &priority,
                                         const TodayCardModel::Context &context);

// Case and diacritics folded, runs of letters and digits joined by one space.
QString normalForm(const QString &text);

} // namespace TodayCardCopy

} // namespace pacted
