#include "PactedKit/Records/TaskCompanions.h"

namespace pacted {

namespace {

const auto &commentFields()
{
    using T = TaskComment;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("task_id", &T::taskId, Rule::Required),
        field("body", &T::body, Rule::Required),
        field("author_kind", &T::authorKind, Rule::Required),
        field("author_name", &T::authorName, Rule::Optional),
        field("created_at", &T::createdAt, Rule::Required),
    };
    return table;
}

const auto &noteLinkFields()
{
    using T = TaskNoteLink;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("task_id", &T::taskId, Rule::Required),
        field("note_id", &T::noteId, Rule::Required),
        field("relevance", &T::relevance, Rule::Optional),
        field("source", &T::source, Rule::Required),
        field("dismissed_at", &T::dismissedAt, Rule::Optional),
    };
    return table;
}

const auto &subtaskFields()
{
    using T = Subtask;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("task_id", &T::taskId, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("done", &T::done, Rule::Required),
        field("position", &T::position, Rule::Required),
    };
    return table;
}

const auto &focusFields()
{
    using T = FocusSession;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("started_at", &T::startedAt, Rule::Optional),
        field("ended_at", &T::endedAt, Rule::Optional),
        field("minutes", &T::minutes, Rule::Optional),
        field("mode", &T::mode, Rule::Optional),
        field("task_id", &T::taskId, Rule::Optional),
        field("completed", &T::completed, Rule::Required),
        field("goal_id", &T::goalId, Rule::Optional),
        field("label", &T::label, Rule::Optional),
        field("day", &T::day, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(TaskComment, commentFields)
PACTED_DEFINE_RECORD_CODING(TaskNoteLink, noteLinkFields)
PACTED_DEFINE_RECORD_CODING(Subtask, subtaskFields)
PACTED_DEFINE_RECORD_CODING(FocusSession, focusFields)

} // namespace pacted
