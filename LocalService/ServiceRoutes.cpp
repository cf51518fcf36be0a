#include "LocalService/ServiceRoutes.h"

#include "LocalService/ApiRoutes.h"
#include "LocalService/Auth.h"

namespace pacted::localservice {

void registerServiceRoutes(ApiRoutes& routes, ServiceParts parts)
{
    // Sign-in by e-mail code: "/api/auth/send-code" and "/api/auth/review-code".
    parts.auth.registerApiRoutes(routes);
}

} // namespace pacted::localservice
