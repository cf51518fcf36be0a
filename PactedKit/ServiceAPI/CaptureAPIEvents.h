#pragma once

#include "PactedKit/Telemetry/EventUpload.h"
#include "PactedKit/Telemetry/HabitBuilderStageSpool.h"

namespace pacted {

// The event spool's way to the service: POST "/api/events" through the service
// API client's request core, under a lease for the user whose events go out,
// and only with a bearer whose subject is that user.
EventUploader serviceEventUploader();

// POST "/api/assistant/habit-builder/funnel" {"journey": …, "stage": "shown"} under a
// lease of the stage's owner; true when the service accepted it.
HabitBuilderStageSpool::Transport serviceHabitBuilderStageTransport();
// A lease for whoever is signed in now, current while that person stays signed in.
std::optional<HabitBuilderStageLease> signedInHabitBuilderLease();

} // namespace pacted
