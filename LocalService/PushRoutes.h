#pragma once
// /api/push/register: POST binds a device token to the signed-in person, DELETE unbinds it.
// Body {"token", "platform", "environment", "binding_version"}. Each token remembers the
// newest binding version applied to it; an older or equal version changes nothing and is
// answered {"ok": true, "applied": false}. A DELETE removes the binding only when it is the
// caller's. Bindings live in "push_device_bindings" (one row per token).

namespace pacted::localservice {

class ApiRoutes;
class RestService;

void registerPushRoutes(ApiRoutes& routes, RestService& rest);

} // namespace pacted::localservice
