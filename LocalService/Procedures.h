#pragma once
// The remote procedures under /rest/v1/rpc/ that the client calls, registered in C++.

namespace pacted::localservice {

class RestService;

void registerProcedures(RestService& rest);
// The habit health rule write and check-in undo.
void registerHabitHealthProcedures(RestService& rest);

} // namespace pacted::localservice
