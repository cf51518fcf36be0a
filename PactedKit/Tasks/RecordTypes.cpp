#include "PactedKit/Tasks/RecordTypes.h"

namespace pacted {

namespace {

auto dayRowTable()
{
    using R = RecordDayRow;
    return std::make_tuple(field("day", &R::day, Rule::Required),
                           field("habits", &R::habits, Rule::Required),
                           field("tasks", &R::tasks, Rule::Required),
                           field("focus", &R::focus, Rule::Required),
                           field("pending", &R::pending, Rule::Required),
                           field("approximate", &R::approximate, Rule::Required),
                           field("agent_accepted", &R::agentAccepted, Rule::Required));
}

} // namespace

PACTED_DEFINE_RECORD_CODING(RecordDayRow, dayRowTable)

const RecordReference RecordReference::current{};

size_t qHash(const RecordReference &value, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    for (qint64 n : {value.version, value.pactedPerDay, value.pactedPerWeek, value.caps.habits,
                     value.caps.tasks, value.caps.focus, value.caps.agents, value.localWindowDays})
        seed = combine(seed, n);
    return seed;
}

} // namespace pacted
