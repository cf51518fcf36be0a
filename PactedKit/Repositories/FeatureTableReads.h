#pragma once

// Reads of the person's workspace feature tables: focus sessions, meals, workouts, mood
// logs, remembered facts, daily plans and now briefs. Untimed: a failure is handed back
// unrecorded. Reads without a row limit are paged past the service's row cap; one bad row
// fails the whole read.

#include "PactedKit/Records/DailyPlan.h"
#include "PactedKit/Records/Meal.h"
#include "PactedKit/Records/NowBrief.h"
#include "PactedKit/Records/UserFact.h"
#include "PactedKit/Records/Workout.h"
#include "PactedKit/Repositories/TaskRepositories.h"

namespace pacted {

namespace FocusRepository {
inline const QString table = QStringLiteral("focus_sessions");
// Sessions started within the last 120 days (counted in seconds), newest first.
QCoro::Task<ReadResult<std::vector<FocusSession>>> fetchRange(QUuid userID);
QCoro::Task<ReadResult<std::vector<FocusSession>>> fetchUpdated(QUuid userID, QString since);
} // namespace FocusRepository

namespace MealRepository {
inline const QString table = QStringLiteral("meals");
// Every meal column but the feature print and the classification.
inline const QString columns = QStringLiteral(
    "id,user_id,name,emoji,kcal,protein,carbs,fat,score,logged_at,source,photo_storage_path,photo_url,fiber_g,sugar_g,"
    "sodium_mg,caffeine_mg,alcohol_g,score_breakdown,items,portion_reasoning,tip,score_explanation,confidence,eaten_at,"
    "nova,nutriscore");
inline const QString printColumns = QStringLiteral("id,feature_print");

// One meal's feature print.
struct PrintRow
{
    QUuid id;
    std::optional<QString> featurePrint;

    PACTED_RECORD_CODING(PrintRow)
};
PACTED_RECORD_HASH(PrintRow)

// Meals logged within the last 90 days (counted in seconds), newest first, at most 500.
QCoro::Task<ReadResult<std::vector<Meal>>> fetchRecent(QUuid userID);
// At most `pageSize` meals logged strictly before `before`, newest first.
QCoro::Task<ReadResult<std::vector<Meal>>> fetchPage(QUuid userID, QString before, int pageSize);
QCoro::Task<ReadResult<std::vector<Meal>>> fetchUpdated(QUuid userID, QString since);
// The ids of fetchRecent's window.
QCoro::Task<ReadResult<std::vector<IDRow>>> fetchRecentIDs(QUuid userID);
// The prints of the named meals of this person, in the service's order; an id without a
// row is missing from the answer. No ids, no request. The ids go out in chunks of at most
// kMembershipChunk (merged in chunk order, a repeated id asked once); a failed chunk fails
// the read.
QCoro::Task<ReadResult<std::vector<PrintRow>>> fetchPrints(QUuid userID, std::vector<QUuid> mealIDs);
} // namespace MealRepository

namespace WorkoutRepository {
inline const QString table = QStringLiteral("workouts");
// Undated workouts first, then newest first.
QCoro::Task<ReadResult<std::vector<Workout>>> fetchAll(QUuid userID);
QCoro::Task<ReadResult<std::vector<Workout>>> fetchUpdated(QUuid userID, QString since);
} // namespace WorkoutRepository

namespace MoodLogRepository {
inline const QString table = QStringLiteral("mood_logs");
QCoro::Task<ReadResult<std::vector<MoodLog>>> fetchRecent(QUuid userID); // the latest 90 days logged
} // namespace MoodLogRepository

namespace UserFactRepository {
inline const QString table = QStringLiteral("user_facts");
inline const QString columns = QStringLiteral(
    "id, kind, text, weight, longevity, origin, source, subject, expires_at, created_at, importance, strength, "
    "last_accessed_at");
// Facts never archived, heaviest first, equal weights newest created first.
QCoro::Task<ReadResult<std::vector<UserFact>>> fetchActive(QUuid userID);
} // namespace UserFactRepository

namespace DailyPlanRepository {
inline const QString table = QStringLiteral("daily_plans");
// The plan of `planDate` (sent unchanged), or none.
QCoro::Task<ReadResult<std::optional<DailyPlan>>> fetch(QUuid userID, QString planDate);
} // namespace DailyPlanRepository

namespace NowBriefRepository {
inline const QString table = QStringLiteral("now_briefs");
// One of the person's briefs (unordered: with several, the service picks), or none.
QCoro::Task<ReadResult<std::optional<NowBrief>>> fetchLatest(QUuid userID);
} // namespace NowBriefRepository

} // namespace pacted
