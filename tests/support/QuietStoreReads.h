#pragma once

// Reads for a MacStore that answer at once with nothing and an empty cache: for tests
// of what the store does with its own lists, where the service plays no part.

#include "Pacted/Store/MacStore.h"

namespace pacted::test {

template <class T> QCoro::Task<ReadResult<T>> answerNothing() { co_return T{}; }

inline MacStore::Reads quietStoreReads()
{
    MacStore::Reads r;
    r.profile = [](QUuid) { return answerNothing<std::optional<Profile>>(); };
    r.tasks = [](QUuid) { return answerNothing<std::vector<TaskItem>>(); };
    r.subtasks = [](QUuid) { return answerNothing<std::vector<Subtask>>(); };
    r.goals = [](QUuid) { return answerNothing<std::vector<Goal>>(); };
    r.events = [](QUuid) { return answerNothing<std::vector<Event>>(); };
    r.habits = [](QUuid) { return answerNothing<std::vector<Habit>>(); };
    r.habitLogs = [](QUuid) { return answerNothing<std::vector<HabitLog>>(); };
    r.notes = [](QUuid) { return answerNothing<std::vector<Note>>(); };
    r.cache = [](QUuid) { return MacCacheSnapshot(); };
    return r;
}

} // namespace pacted::test
