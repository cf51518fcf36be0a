#pragma once

// Title, goal-text, session and time-allocation helpers of the Top 3 rules
// that the Today cards use: goal-free texts, titles without a trailing goal
// mention, the lead session and allocated minutes of a priority, and the due
// line and priority page reason lines (the last two as interim forms until the
// Top 3 rules fill them in).

#include "PactedKit/Records/Task.h"
#include "PactedKit/Today/TodayScheduleMath.h"
#include "PactedKit/Today/TodaySnapshot.h"

#include <QtCore/QLocale>

namespace pacted {

inline const QString untitledTaskTitle = QStringLiteral("Untitled task");

// Curly and angled quotes to straight ones, then lower case when that is one
// character.
QString foldTitleCharacter(QChar c);
QString foldTitle(const QString &title);

// The text, or none when it is blank, mentions goals ("goal", "goals",
// "step toward") or holds one of the goal titles as a whole phrase.
std::optional<QString> goalFreeText(const std::optional<QString> &text, const QStringList &goalTitles);

// The title without a trailing connector and the quoted goal title.
QString titleWithoutGoalSuffix(const QString &title, const std::optional<QString> &goalTitle);

QString taskDisplayTitle(const TaskItem &task, const std::optional<QString> &goalTitle);

bool evidenceMentionsGoal(const QStringList &evidenceIds);

std::optional<TodaySnapshotSession> leadSession(const TodaySnapshotPriority &priority);

std::optional<qint64> allocatedMinutes(const TodaySnapshotPriority &priority, const QString &dayKey);

// Runs of white space collapsed to one space, lower-cased.
QString normalizedTitle(const QString &text);

bool sameNormalizedTitle(const std::optional<QString> &a, const std::optional<QString> &b);

namespace TopThreePriorityPageProjection {

struct RankFact
{
    QString taskId;
    QString priority;
    std::optional<QString> due;
    std::optional<QString> goalTitle;
    std::optional<QString> areaName;
    std::optional<qint64> plannedMinutes;
    std::optional<QString> estimateProvenance;
    bool carriedFromEarlierDay = false;
    bool oldestOpenInArea = false;
    bool operator==(const RankFact &) const = default;
};

struct Context
{
    QString planDate;
    QString selectedDay;
    QString today;
    QDateTime now;
    QTimeZone timeZone;
    QLocale locale;
    std::vector<RankFact> rankFacts;
    std::vector<DateInterval> events;
    bool calendarConnected = true;
    TopThreeSchedulingWindow window;
};

} // namespace TopThreePriorityPageProjection

// The priority page's reason lines. Interim form: no lines until the Top 3
// rules provide them.
QStringList priorityReasonLines(const TodaySnapshotPriority &priority,
                                const TopThreePriorityPageProjection::Context &context);

namespace TopThreeSlipFacts {

// "Due " and the relative wording of the due day against today, with the
// due time for a timed due. Interim wording: "today", "tomorrow",
// "yesterday", else the month-and-day label.
std::optional<QString> dueLine(const TaskItem &task, const QString &today, const QTimeZone &zone,
                               const QLocale &locale);

} // namespace TopThreeSlipFacts

} // namespace pacted
