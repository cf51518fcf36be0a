#pragma once
// POST /api/events: batches of product events, stored per signed-in person in the table
// "product_events". Each event gets its own verdict: "inserted", "deduplicated" (its id was
// stored before for this person) or "rejected" (it lacks an id, a name, string properties or
// a readable time).

namespace pacted::localservice {

class ApiRoutes;
class RestService;

void registerEventRoutes(ApiRoutes& routes, RestService& rest);

} // namespace pacted::localservice
