#pragma once

// The failures one planned write can end in when it is sent: the backend client's own
// error, or one of the refusals raised before (or instead of) a request.

#include "PactedKit/Backend/BackendError.h"

#include <QtCore/QString>

#include <tl/expected.hpp>

#include <variant>

namespace pacted {

// A conditional update whose expected values cannot be expressed, or whose row no longer
// matches them.
struct ConditionalWriteConflictError
{
    bool operator==(const ConditionalWriteConflictError &) const = default;
};
// A write in a test process that may not write to the live service.
struct TestProcessLiveWriteBlockedError
{
    bool operator==(const TestProcessLiveWriteBlockedError &) const = default;
};
// A held task deletion reached the sender; such writes never travel.
struct HeldTaskDeletionMustNotTransportError
{
    bool operator==(const HeldTaskDeletionMustNotTransportError &) const = default;
};
// The service's support for note parent links is not known yet; retry later.
struct NoteHierarchyCapabilityPendingError
{
    bool operator==(const NoteHierarchyCapabilityPendingError &) const = default;
};
// The feature flag of a person intent's field is off.
struct IntentFlagDisabled
{
    bool operator==(const IntentFlagDisabled &) const = default;
};
// A write handed to the person-intent sender is not a well-formed intent.
struct InvalidIntentWrite
{
    bool operator==(const InvalidIntentWrite &) const = default;
};

using WriteSendError = std::variant<backend::BackendError, ConditionalWriteConflictError,
                                    TestProcessLiveWriteBlockedError, HeldTaskDeletionMustNotTransportError,
                                    NoteHierarchyCapabilityPendingError, IntentFlagDisabled, InvalidIntentWrite>;

using WriteSendResult = tl::expected<void, WriteSendError>;

inline tl::unexpected<WriteSendError> sendFailure(WriteSendError error)
{
    return tl::unexpected<WriteSendError>(std::move(error));
}

template <class E> bool isSendError(const WriteSendError &error) { return std::holds_alternative<E>(error); }
inline const backend::BackendError *backendErrorOf(const WriteSendError &error)
{
    return std::get_if<backend::BackendError>(&error);
}

} // namespace pacted
