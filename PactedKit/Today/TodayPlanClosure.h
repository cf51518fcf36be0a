#pragma once

// The closing of a day's plan: a verdict per task (done, tomorrow, let go), an
// optional note, and a reopening that keeps the record; the form the device
// cache keeps (with whether the service confirmed it) and the service's
// "today_plan_closures" row.

#include "PactedKit/Support/Json.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <map>

namespace pacted {

enum class TodayPlanOutcome { done, tomorrow, letGo };
template <>
struct WireNames<TodayPlanOutcome>
{
    static constexpr std::pair<TodayPlanOutcome, const char *> names[] = {
        {TodayPlanOutcome::done, "done"}, {TodayPlanOutcome::tomorrow, "tomorrow"}, {TodayPlanOutcome::letGo, "let_go"}};
};

struct TodayCardModel;

struct TodayPlanClosure
{
    QString planDate;
    QDateTime closedAt;
    std::map<QString, TodayPlanOutcome> outcomes; // task id, lower case
    std::optional<QString> note;
    std::optional<QDateTime> reopenedAt;

    // Lower-cases the outcome keys.
    static TodayPlanClosure make(QString planDate, QDateTime closedAt, const std::map<QString, TodayPlanOutcome> &outcomes,
                                 std::optional<QString> note = std::nullopt, std::optional<QDateTime> reopenedAt = std::nullopt);

    bool isClosed() const { return !reopenedAt; }
    std::optional<TodayPlanOutcome> outcome(const QString &taskId) const;
    struct Counts
    {
        int done = 0;
        int tomorrow = 0;
        int letGo = 0;
        bool operator==(const Counts &) const = default;
    };
    Counts outcomeCounts() const;
    // Done cards done, every other card tomorrow; the first card of an id decides.
    static std::map<QString, TodayPlanOutcome> defaultOutcomes(const std::vector<TodayCardModel> &cards);
    // "Closed at <short time>" with plain spaces.
    QString closedAtLabel(const QTimeZone &zone, const QLocale &locale) const;
    // Closed, and the instant lies before the end of the plan day.
    bool isInEffect(const QDateTime &at, const QTimeZone &zone) const;

    // The device cache's form: instants as seconds since 2001-01-01 UTC.
    nlohmann::json toJson() const;
    static Decoded<TodayPlanClosure> fromJson(const nlohmann::json &json);

    bool operator==(const TodayPlanClosure &) const = default;
};

struct TodayPlanClosureLocalEntry
{
    TodayPlanClosure closure;
    bool needsSync = false;

    nlohmann::json toJson() const;
    static Decoded<TodayPlanClosureLocalEntry> fromJson(const nlohmann::json &json);
    bool operator==(const TodayPlanClosureLocalEntry &) const = default;
};

using TodayPlanClosureEntries = std::map<QString, TodayPlanClosureLocalEntry>;

namespace TodayPlanClosureCache {
// Each day's entry decodes on its own: an entry that does not decode (an
// unknown outcome, a missing field) is left out and the other days stay.
TodayPlanClosureEntries decode(const nlohmann::json &json);
nlohmann::json encode(const TodayPlanClosureEntries &entries);
} // namespace TodayPlanClosureCache

// The service's row of a closure.
namespace TodayPlanClosureRow {
inline const QString table = QStringLiteral("today_plan_closures");
inline const QString selectList = QStringLiteral("plan_date,closed_at,outcomes,note,reopened_at");
// "note" and "reopened_at" written as null when absent, so an upsert clears them.
nlohmann::json encode(const TodayPlanClosure &closure, const QUuid &userId);
// Nothing when the row has no readable "closed_at"; unknown outcomes are dropped.
std::optional<TodayPlanClosure> decode(const nlohmann::json &row);
} // namespace TodayPlanClosureRow

} // namespace pacted
