#pragma once

#include "PactedKit/Support/Json.h"

namespace pacted {

// A comment written on a task ("task_comments").
struct TaskComment
{
    QUuid id;
    QUuid userId;
    QUuid taskId;
    QString body;
    QString authorKind;
    std::optional<QString> authorName;
    QString createdAt;

    PACTED_RECORD_CODING(TaskComment)
};
PACTED_RECORD_HASH(TaskComment)

// A link between a task and a note ("task_note_links").
struct TaskNoteLink
{
    QUuid id;
    QUuid userId;
    QUuid taskId;
    QUuid noteId;
    std::optional<double> relevance;
    QString source;
    std::optional<QString> dismissedAt;

    PACTED_RECORD_CODING(TaskNoteLink)
};
PACTED_RECORD_HASH(TaskNoteLink)

// A step of a task ("subtasks").
struct Subtask
{
    QUuid id;
    QUuid userId;
    QUuid taskId;
    QString title;
    bool done = false;
    qint64 position = 0;

    PACTED_RECORD_CODING(Subtask)
};
PACTED_RECORD_HASH(Subtask)

// One logged stretch of focused work ("focus_sessions").
struct FocusSession
{
    QUuid id;
    QUuid userId;
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    std::optional<qint64> minutes;
    std::optional<QString> mode;
    std::optional<QUuid> taskId;
    bool completed = false;
    std::optional<QUuid> goalId;
    std::optional<QString> label;
    std::optional<QString> day;

    PACTED_RECORD_CODING(FocusSession)
};
PACTED_RECORD_HASH(FocusSession)

} // namespace pacted
