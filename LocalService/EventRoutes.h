#pragma once
// POST /api/events: batches of product events, stored per signed-in person in the table
// "product_events". Each event gets its own verdict: "inserted", "deduplicated" (its id was
// stored before for this person) or "rejected" (it lacks an id, a name, string properties or
// a readable time).
// POST /api/assistant/habit-builder/funnel: one habit-builder stage {"journey": {"id",
// "doorway", "goalId"?}, "stage": "shown"|"opened"|"proposal_rendered"}, stored in
// "habit_builder_funnel_stages"; a malformed one is refused with 400.

namespace pacted::localservice {

class ApiRoutes;
class RestService;

void registerEventRoutes(ApiRoutes& routes, RestService& rest);

} // namespace pacted::localservice
