#pragma once

// The record's provenance vocabularies, its per-day rows as the service's
// "record_days" procedure returns them, and the fixed reference figures
// handed to every ledger.

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class TaskCompletionVia { client, mcp, assistant, agent, backfill };
enum class HabitMarkVia { client, mcp, assistant, agent, health };

template <>
struct WireNames<TaskCompletionVia>
{
    static constexpr std::pair<TaskCompletionVia, const char *> names[] = {
        {TaskCompletionVia::client, "client"},       {TaskCompletionVia::mcp, "mcp"},
        {TaskCompletionVia::assistant, "assistant"}, {TaskCompletionVia::agent, "agent"},
        {TaskCompletionVia::backfill, "backfill"}};
};
template <>
struct WireNames<HabitMarkVia>
{
    static constexpr std::pair<HabitMarkVia, const char *> names[] = {
        {HabitMarkVia::client, "client"},       {HabitMarkVia::mcp, "mcp"},
        {HabitMarkVia::assistant, "assistant"}, {HabitMarkVia::agent, "agent"},
        {HabitMarkVia::health, "health"}};
};

// One day of the record's totals. Written with the keys "day", "habits",
// "tasks", "focus", "pending", "approximate", "agent_accepted"; all required.
struct RecordDayRow
{
    QString day;
    qint64 habits = 0;
    qint64 tasks = 0;
    qint64 focus = 0;
    qint64 agentAccepted = 0;
    qint64 pending = 0;
    bool approximate = false;

    PACTED_RECORD_CODING(RecordDayRow)
};
PACTED_RECORD_HASH(RecordDayRow)

// The record's targets and caps.
struct RecordReference
{
    struct Caps
    {
        qint64 habits = 10;
        qint64 tasks = 12;
        qint64 focus = 6;
        qint64 agents = 12;
        bool operator==(const Caps &) const = default;
    };

    qint64 version = 1;
    qint64 pactedPerDay = 5;
    qint64 pactedPerWeek = 35;
    Caps caps;
    qint64 localWindowDays = 30;

    // The standard reference: 1, 5, 35, caps 10, 12, 6, 12, window 30.
    static const RecordReference current;

    bool operator==(const RecordReference &) const = default;
};
size_t qHash(const RecordReference &value, size_t seed = 0) noexcept;

} // namespace pacted
