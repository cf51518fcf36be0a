#pragma once

#include "PactedKit/Telemetry/EventUpload.h"

namespace pacted {

// The event spool's way to the service: POST "/api/events" through the service
// API client's request core, under a lease for the user whose events go out,
// and only with a bearer whose subject is that user.
EventUploader serviceEventUploader();

} // namespace pacted
