#pragma once
// The service's own /api/ routes. Each feature adds its handlers in registerServiceRoutes,
// one handler per method and path, so that every route is registered in one place.

namespace pacted::localservice {

class ApiRoutes;
class AuthService;
class RestService;
class ServiceContext;

struct ServiceParts {
    ServiceContext& context;
    AuthService& auth;
    RestService& rest;
};

void registerServiceRoutes(ApiRoutes& routes, ServiceParts parts);
// "/api/lifts": log a lift, set a lift goal's target.
void registerLiftRoutes(ApiRoutes& routes, ServiceParts parts);
// "/api/meal/analyze": a meal described in words, read deterministically.
void registerMealRoutes(ApiRoutes& routes);
// "/api/health/balance", "/api/health/insights": the energy balance and health insights.
void registerHealthRoutes(ApiRoutes& routes, RestService& rest);
// "/api/notes/daily": the canonical daily note of a day, made when the day has none.
void registerDailyNoteRoutes(ApiRoutes& routes, RestService& rest);

} // namespace pacted::localservice
