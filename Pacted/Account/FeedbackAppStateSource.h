#pragma once

// What a problem report's pack reads of the window's app state (surfaces go by
// the app state's context names: "calendar" for the plan, "tasks", "body").

#include "Pacted/Account/FeedbackPack.h"

namespace pacted {

class MacAppState;

FeedbackAppState feedbackAppState(const MacAppState &appState, const MacStore &store);

} // namespace pacted
