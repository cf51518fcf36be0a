#include "LocalService/ServiceRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Auth.h"
#include "LocalService/ImportRoutes.h"
#include "LocalService/EventRoutes.h"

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
}

} // namespace pacted::localservice
