#pragma once

// The record of completed days: counted units, days (local ones with their
// units, server ones with totals only), windows of days, deltas, and the
// ledger that holds them. Day keys are "yyyy-MM-dd" texts compared as text;
// the ledger's day arithmetic runs on UTC calendar days.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/RecordTypes.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <map>

namespace pacted {

enum class RecordUnitKind { habit, task, focus, agentHabit, agentTask };
enum class RecordSource { local, server };

template <>
struct WireNames<RecordUnitKind>
{
    static constexpr std::pair<RecordUnitKind, const char *> names[] = {
        {RecordUnitKind::habit, "habit"},           {RecordUnitKind::task, "task"},
        {RecordUnitKind::focus, "focus"},           {RecordUnitKind::agentHabit, "agentHabit"},
        {RecordUnitKind::agentTask, "agentTask"}};
};
template <>
struct WireNames<RecordSource>
{
    static constexpr std::pair<RecordSource, const char *> names[] = {
        {RecordSource::local, "local"}, {RecordSource::server, "server"}};
};

// The counters of a day.
enum class RecordCounter { habits, tasks, focus, agentAccepted, pending };

// One counted thing.
struct RecordUnit
{
    RecordUnitKind kind = RecordUnitKind::habit;
    QString key;
    QString dayKey;
    std::optional<QString> at;
    std::optional<QString> via;
    std::optional<QString> label;
    std::optional<QString> acceptedAt;
    QString title;
    std::optional<QUuid> goalID;
    std::optional<qint64> minutes;

    // "habit", "task" or "focus": agent units share their group.
    static QString group(RecordUnitKind kind);
    // group|key
    QString ledgerKey() const;
    bool isPending() const { return label && !acceptedAt; }
    bool isApproximate() const;
    RecordCounter counter() const;
    // By `at` (absent as empty text), then by ledger key.
    static bool unitOrder(const RecordUnit &a, const RecordUnit &b);

    bool operator==(const RecordUnit &) const = default;
};
size_t qHash(const RecordUnit &value, size_t seed = 0) noexcept;

struct RecordActivity
{
    qint64 notes = 0;
    qint64 meals = 0;
    bool isEmpty() const { return notes == 0 && meals == 0; }
    bool operator==(const RecordActivity &) const = default;
};

struct RecordDay
{
    QString dayKey;
    qint64 habits = 0;
    qint64 tasks = 0;
    qint64 focus = 0;
    qint64 agentAccepted = 0;
    qint64 pending = 0;
    bool approximate = false;
    RecordSource source = RecordSource::local;
    std::optional<RecordActivity> activity;
    RecordReference reference;
    QHash<QString, RecordUnit> unitsByKey;

    RecordDay() = default;
    // A server day from one row; negative figures read as 0.
    RecordDay(const RecordDayRow &row, const RecordReference &reference);
    // A local day from units; units of another day are left out, and of two
    // units with one ledger key the later stays.
    RecordDay(const QString &dayKey, const std::vector<RecordUnit> &units,
              const std::optional<RecordActivity> &activity, const RecordReference &reference);

    void insert(const RecordUnit &unit);
    std::optional<RecordUnit> remove(const QString &ledgerKey);

    qint64 pacted() const { return habits + tasks + focus + agentAccepted; }
    qint64 personUnits() const;
    qint64 indexUnits() const;
    double index() const;
    std::vector<RecordUnit> units() const;

    bool operator==(const RecordDay &) const = default;

private:
    qint64 &counter(RecordCounter which);
    void recomputeApproximate();
};

struct RecordAccountScope
{
    QUuid userID;
    quint64 generation = 0;

    static Decoded<RecordAccountScope> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const RecordAccountScope &) const = default;
};
size_t qHash(const RecordAccountScope &value, size_t seed = 0) noexcept;

// The service's per-day totals as last fetched. `fetchedAt` is written as
// seconds since 2001-01-01, the date form of the store's cache files.
struct RecordServerSnapshot
{
    RecordAccountScope scope;
    QDateTime fetchedAt;
    std::vector<RecordDayRow> days;

    static Decoded<RecordServerSnapshot> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const RecordServerSnapshot &) const = default;
};

struct RecordWindow
{
    std::vector<RecordDay> days;
    qint64 pacted = 0;
    qint64 pending = 0;
    qint64 personUnits = 0;
    qint64 agentUnits = 0;
    double indexUnits = 0;
    double index = 0;
    double humanIndex = 0;
    double agentIndex = 0;
    bool operator==(const RecordWindow &) const = default;
};

struct RecordDelta
{
    RecordUnit unit;
    bool added = true;

    static RecordDelta make(RecordUnitKind kind, const QString &key, const QString &dayKey,
                            bool added, std::optional<QString> at = std::nullopt,
                            std::optional<QString> via = std::nullopt,
                            std::optional<QString> label = std::nullopt,
                            std::optional<QString> acceptedAt = std::nullopt,
                            QString title = QString(), std::optional<QUuid> goalID = std::nullopt,
                            std::optional<qint64> minutes = std::nullopt);
    bool operator==(const RecordDelta &) const = default;
};

struct RecordLedger
{
    std::map<QString, RecordDay> days;
    std::optional<QString> firstDayKey;
    std::optional<qint64> daysPacted;
    QString localBoundaryKey;
    RecordReference reference;
    QHash<QString, RecordUnit> insightUnitsByKey;

    RecordLedger() = default;
    // Holds the values and derives the insight units from the days' units.
    RecordLedger(std::map<QString, RecordDay> days, std::optional<QString> firstDayKey,
                 std::optional<qint64> daysPacted, QString localBoundaryKey,
                 RecordReference reference);

    void apply(const RecordDelta &delta);
    RecordWindow window(int count, const QString &endingAt) const;
    std::vector<RecordUnit> insightUnits() const;

    // UTC calendar day keys.
    static QString dayKey(const QDateTime &moment);
    static std::optional<QDateTime> date(const QString &dayKey);
    static std::optional<QString> dayKey(qint64 byAdding, const QString &to);
    static std::vector<QString> dayKeys(const QString &endingAt, int count);

    // The reference day count of raw rows (fixtures).
    struct HabitRow
    {
        QString date;
        bool done = false;
        std::optional<QString> markedVia;
        std::optional<QString> markedByLabel;
        std::optional<QString> markedAcceptedAt;
        PACTED_RECORD_CODING(HabitRow)
    };
    struct TaskRow
    {
        bool done = false;
        std::optional<QString> completedDay;
        std::optional<QString> completedAt;
        QString updatedAt;
        std::optional<QString> completedVia;
        std::optional<QString> completedByLabel;
        std::optional<QString> completionAcceptedAt;
        PACTED_RECORD_CODING(TaskRow)
    };
    struct FocusRow
    {
        bool completed = false;
        std::optional<qint64> minutes;
        std::optional<QString> day;
        std::optional<QString> endedAt;
        std::optional<QString> startedAt;
        PACTED_RECORD_CODING(FocusRow)
    };
    struct Fixture
    {
        QString schema;
        QString from;
        QString to;
        std::vector<HabitRow> habitLogs;
        std::vector<TaskRow> tasks;
        std::vector<FocusRow> focusSessions;
        std::vector<RecordDayRow> days;
        PACTED_RECORD_CODING(Fixture)
    };
    static std::vector<RecordDayRow> referenceDays(const QString &from, const QString &to,
                                                   const std::vector<HabitRow> &habitLogs,
                                                   const std::vector<TaskRow> &tasks,
                                                   const std::vector<FocusRow> &focusSessions);

    bool operator==(const RecordLedger &) const = default;
};

size_t qHash(const RecordLedger::HabitRow &value, size_t seed = 0) noexcept;
size_t qHash(const RecordLedger::TaskRow &value, size_t seed = 0) noexcept;
size_t qHash(const RecordLedger::FocusRow &value, size_t seed = 0) noexcept;
size_t qHash(const RecordLedger::Fixture &value, size_t seed = 0) noexcept;

} // namespace pacted
