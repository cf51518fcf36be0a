#pragma once

// The Today snapshot: the generated plan of one person's day with its Top 3
// priorities, carried and unscheduled task time, evidence, a goal suggestion,
// day choices and quick wins. Read strictly; card texts read leniently.

#include "PactedKit/Today/TodayExecutionContract.h"
#include "PactedKit/Today/TodayWords.h"

namespace pacted {

struct TodaySnapshotMember
{
    QString taskId;
    QString titleText;
    qint64 minutes = 0;
    bool pacted = false;

    bool operator==(const TodaySnapshotMember &) const = default;

    static TodaySnapshotMember make(QString taskId, QString titleText, qint64 minutes, bool pacted);
    static TodaySnapshotMember decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodaySnapshotSession
{
    QString id;
    QString leadTaskId;
    std::optional<QString> memberTaskId;
    QString name;
    TodaySessionState state = TodaySessionState::suggested;
    QString startUtc;
    QString endUtc;
    QString timezone;

    bool operator==(const TodaySnapshotSession &) const = default;

    static TodaySnapshotSession make(QString id, QString leadTaskId, std::optional<QString> memberTaskId,
                                     QString name, TodaySessionState state, QString startUtc,
                                     QString endUtc, QString timezone);
    static TodaySnapshotSession decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayGoalLink
{
    QString goalId;
    QString titleText;

    bool operator==(const TodayGoalLink &) const = default;

    static TodayGoalLink make(QString goalId, QString titleText);
    static TodayGoalLink decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodaySnapshotPriority
{
    qint64 rank = 1;
    QString leadTaskId;
    QString titleText;
    std::optional<QString> areaKey;
    qint64 totalMinutes = 0;
    std::vector<TodaySnapshotMember> members;
    std::vector<TodayAllocationEntry> allocations;
    TodayWords words;
    std::vector<TodaySnapshotSession> sessions;
    bool pacted = false;
    std::optional<TodayGoalLink> goalLink;
    std::vector<TodayPriorityReason> rationale;
    std::optional<QString> cardTitle;
    std::optional<TodayCardDescription> cardDescription;
    std::optional<std::vector<TodayCardReason>> reasons;
    std::optional<TodayTimeSentence> timeSentence;
    std::optional<std::vector<TodaySuggestedStep>> suggestedSteps;

    bool operator==(const TodaySnapshotPriority &) const = default;

    // Applies the structural rules; the card fields are held as passed.
    static TodaySnapshotPriority make(TodaySnapshotPriority fields);
    static TodaySnapshotPriority decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayGoalSuggestion
{
    std::optional<QString> goalId;
    QString titleText;

    bool operator==(const TodayGoalSuggestion &) const = default;

    static TodayGoalSuggestion make(std::optional<QString> goalId, QString titleText);
    static TodayGoalSuggestion decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayContinuation
{
    QString taskId;
    QString titleText;
    QString fromDate;
    QString day;
    qint64 minutes = 0;

    bool operator==(const TodayContinuation &) const = default;

    static TodayContinuation make(QString taskId, QString titleText, QString fromDate, QString day,
                                  qint64 minutes);
    static TodayContinuation decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayUnscheduledItem
{
    QString taskId;
    QString titleText;
    qint64 minutes = 0;

    bool operator==(const TodayUnscheduledItem &) const = default;

    static TodayUnscheduledItem make(QString taskId, QString titleText, qint64 minutes);
    static TodayUnscheduledItem decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodaySnapshot
{
    QString id;
    QString userId;
    QString planDate;
    QString generatedAt;
    std::vector<TodaySnapshotPriority> priorities;
    std::vector<TodayContinuation> continuations;
    std::vector<TodayUnscheduledItem> unscheduled;
    QStringList evidenceIds;
    std::optional<TodayGoalSuggestion> goalSuggestion;
    // Day choices and quick wins in their own JSON form, carried unchanged;
    // only their task ids are read here (for the quick-win exclusion).
    std::optional<std::vector<nlohmann::json>> dayChoices;
    std::optional<std::vector<nlohmann::json>> quickWins;

    bool operator==(const TodaySnapshot &) const = default;

    static TodaySnapshot decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

namespace TodaySnapshotRules {

// The task UUID of a day choice or quick win entry ("taskId", else
// "task_id"), in canonical lower-case text; the JSON reader's error when it
// has none.
QString entryTaskID(const nlohmann::json &entry);

// No quick win may name a priority's lead or member or a day choice (letter
// case ignored); fails with the JSON reader's data-corrupted error.
void requireQuickWinExclusion(const std::vector<TodaySnapshotPriority> &priorities,
                              const std::optional<std::vector<nlohmann::json>> &dayChoices,
                              const std::optional<std::vector<nlohmann::json>> &quickWins);

} // namespace TodaySnapshotRules

} // namespace pacted
