#pragma once

// A task description document checked against its limits and turned into the payload of
// the task row's "description_content" and "description" columns. Pure and synchronous;
// the walk uses explicit stacks, so neither deep nor wide input exhausts the call stack.

#include "PactedKit/Records/PactedDocContent.h"

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace pacted {

enum class TaskDescriptionContentError { invalidDocument };

struct TaskDescriptionPreparedWrite
{
    PactedDocContent content;
    QString derivedDescription;
    nlohmann::json payload;

    static constexpr qint64 maxBytes = 1'048'576;

    static tl::expected<void, TaskDescriptionContentError> validate(const PactedDocContent &content,
                                                                    const QString &derivedDescription);
    static tl::expected<nlohmann::json, TaskDescriptionContentError> makePayload(const PactedDocContent &content,
                                                                                 const QString &derivedDescription);
    static tl::expected<TaskDescriptionPreparedWrite, TaskDescriptionContentError>
    prepare(const PactedDocContent &content, const QString &derivedDescription);
};

} // namespace pacted
