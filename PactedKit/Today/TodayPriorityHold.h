#pragma once

// The day's Top 3 seats held for one person and day, so the seats they see stay
// put while the service and the plan propose others; and its saved form in the
// settings store ("today.selected-seats.v1." + the owner's upper-case id), so
// the same seats come back after a restart.

#include "PactedKit/Records/DailyPlan.h"
#include "PactedKit/Records/Task.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Today/TodaySnapshot.h"
#include "PactedKit/Today/TopThreeAcceptance.h"

#include <QtCore/QSet>

#include <functional>
#include <map>

namespace pacted {

struct TodayPriorityHold
{
    struct Record
    {
        QUuid owner;
        QString day;
        std::vector<QUuid> ids;
        QSet<QUuid> captured;
        std::optional<TopThreeAcceptance> review;
        std::optional<std::vector<QUuid>> originLeadIDs;
        std::optional<QString> originVersion;

        nlohmann::json toJson() const;
        // Nothing when "owner", "day", "ids" or "captured" is missing or of
        // another type; other keys are ignored.
        static std::optional<Record> fromJson(const nlohmann::json &json);
        // The record saved for that owner, only when it is for that day.
        static std::optional<Record> load(const QUuid &owner, const QString &day, const SettingsStore &defaults);
        static QString settingsKey(const QUuid &owner);

        bool operator==(const Record &) const = default;
    };

    std::optional<QUuid> owner;
    QString day;
    std::vector<QUuid> ids;
    QSet<QUuid> capturedIDs;
    std::map<QUuid, TodaySnapshotPriority> rows;
    std::optional<TopThreeAcceptance> acceptedReview;
    std::optional<TopThreeAcceptance> openingReview;
    bool restoredSelection = false;
    std::vector<QUuid> originLeadIDs;
    std::optional<QString> originVersion;
    QSet<QUuid> displayOnlyIDs;

    std::optional<Record> record() const;
    void save(SettingsStore &defaults) const;
    // Empties the seats; owner, day, accepted review and origin stay.
    void clear();
    // Takes the record's seats when it is this owner's for this day and, while
    // a plan is current, chosen against the same plan.
    void restore(const std::optional<Record> &record, const QUuid &owner, const QString &day,
                 const std::vector<QUuid> &originLeadIDs, const std::optional<QString> &originVersion);

    using TaskLookup = std::function<std::optional<TaskItem>(const QUuid &)>;

    // Whether a held id stays in the hold: its task exists, is the owner's and
    // is no onboarding starter.
    static bool staysHeld(const QUuid &id, const TaskLookup &task, const QUuid &owner);
    // Whether it may be shown in a seat today: also the person's own work,
    // not made by an agent, and counting for the day (done today, or not
    // snoozed past it).
    static bool isSeatEligible(const QUuid &id, const TaskLookup &task, const QUuid &owner, const QString &day);
    // The first three eligible held ids.
    std::vector<QUuid> visibleIDs(const TaskLookup &task, const QUuid &owner, const QString &day) const;

    // Claims the hold for the owner and day, lets an accepted Top 3 seed or
    // replace the seats, drops ids whose tasks left, fills free seats from the
    // served priorities, the plan and the fills, and builds the rows to show,
    // ranked by seat (a seat whose row does not build leaves a gap).
    std::vector<TodaySnapshotPriority> publish(const QUuid &owner, const QString &day,
                                               const std::vector<TodaySnapshotPriority> &served,
                                               const std::vector<QUuid> &fills, const std::vector<QUuid> &capturedFills,
                                               const std::optional<DailyPlan> &plan,
                                               const std::optional<QString> &snapshotGeneratedAt, const TaskLookup &task);
};

// A member of a stored row brought up to date with its task's done flag.
TodaySnapshotMember refreshedMember(const TodaySnapshotMember &member, const TodayPriorityHold::TaskLookup &task,
                                    const QUuid &owner);

// The plan picks' task ids: the plan's first three do-first then first three
// deep-work items whose tasks may hold a seat, each once, at most three, only
// one of the two onboarding starter titles.
std::vector<QUuid> planPickIDs(const std::optional<DailyPlan> &plan, const std::optional<QUuid> &owner,
                               const QString &day, const QSet<QUuid> &excluded,
                               const TodayPriorityHold::TaskLookup &task);

// What the hold is recomputed from.
struct TodayPriorityHoldInput
{
    std::optional<QUuid> owner;
    QString day;
    std::optional<DailyPlan> plan;
    std::vector<TodaySnapshotPriority> incoming;
    std::optional<QString> generatedAt;
    quint64 taskRevision = 0;
    bool planReadSettled = false;
    bool operator==(const TodayPriorityHoldInput &) const = default;
};

struct TodayQuickWinHold
{
    std::optional<QUuid> owner;
    QString day;
    std::vector<QUuid> ids;
    std::map<QUuid, QString> receivedDue;
    bool starterRetired = false;
    bool operator==(const TodayQuickWinHold &) const = default;
};

// Brings the saved seats back once per person and day, waits for the day's
// plan before saving over them, and drops them when they were chosen against a
// plan that has been replaced.
struct TodayPriorityRestoration
{
    std::optional<QUuid> owner;
    QString day;
    bool restored = false;
    bool awaitingFirstPlanComparison = false;
    bool canSave = false;

    // False (nothing changed) without an owner or before the plan tables
    // answered; true otherwise, and the owner then publishes.
    bool advance(TodayPriorityHold &hold, const std::optional<TodayPriorityHold::Record> &saved,
                 const TodayPriorityHoldInput &input);

    bool operator==(const TodayPriorityRestoration &) const = default;
};

// The one-task priority row shown for a held task the incoming snapshot does
// not carry; nothing when the row does not validate (empty title, a day that
// is not "YYYY-MM-DD", a rank outside 1...3).
std::optional<TodaySnapshotPriority> heldPriority(const TaskItem &task, int rank, const QString &day);

} // namespace pacted
