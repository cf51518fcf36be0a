#pragma once
// The remote procedures under /rest/v1/rpc/ that the client calls, registered in C++.

namespace pacted::localservice {

class RestService;

void registerProcedures(RestService& rest);

} // namespace pacted::localservice
