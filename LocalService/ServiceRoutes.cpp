#include "LocalService/ServiceRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Auth.h"
#include "LocalService/BugReportRoutes.h"
#include "LocalService/ImportRoutes.h"
#include "LocalService/EventRoutes.h"
#include "LocalService/PushRoutes.h"

namespace pacted::localservice {

void registerServiceRoutes(ApiRoutes& routes, ServiceParts parts)
{
    // Sign-in by e-mail code: "/api/auth/send-code" and "/api/auth/review-code".
    parts.auth.registerApiRoutes(routes);
    // The Notion import: "/api/import/...".
    registerImportRoutes(routes, parts.context);
    // Product events: "/api/events".
    registerEventRoutes(routes, parts.rest);
    // Lifts: "/api/lifts".
    registerLiftRoutes(routes, parts);
    // Problem reports: "/api/bug-reports".
    registerBugReportRoutes(routes, parts.rest);
    // Push bindings of device tokens: "/api/push/register".
    registerPushRoutes(routes, parts.rest);
    // Meal analysis: "/api/meal/analyze".
    registerMealRoutes(routes);
    // Health reads: "/api/health/balance", "/api/health/insights".
    registerHealthRoutes(routes, parts.rest);
    // Daily notes: "/api/notes/daily".
    registerDailyNoteRoutes(routes, parts.rest);
}

} // namespace pacted::localservice
