#include "Pacted/Account/FeedbackAppStateSource.h"

#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Store/MacStore.h"

namespace pacted {

FeedbackAppState feedbackAppState(const MacAppState &appState, const MacStore &store)
{
    FeedbackAppState state;
    state.configurationSettled = appState.isInitialConfigurationSettled(store.accountScope());
    state.configuration = appState.appConfiguration().configuration;
    for (const MacSurface surface : MacAppState::reachableSurfaces(state.configuration))
        state.configuredTabs << MacAppState::surfaceContextName(surface);
    state.surfaceTab = MacAppState::surfaceContextName(appState.surface());
    state.selectedNoteID = appState.selectedNoteID();
    state.planHourDensity = appState.planHourDensity();
    return state;
}

} // namespace pacted
