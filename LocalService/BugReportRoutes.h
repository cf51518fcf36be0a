#pragma once
// POST /api/bug-reports: one problem report of the signed-in person, answered {"ok": true,
// "id"} and stored in "bug_reports". A report sent again with the same "clientReportId"
// is the same report: its first id comes back and nothing is stored twice. A malformed
// report (unknown source, trigger or category, an empty or over-long description, meta
// that is not text, an attachment outside the person's own folder) is refused with 400.

namespace pacted::localservice {

class ApiRoutes;
class RestService;

void registerBugReportRoutes(ApiRoutes& routes, RestService& rest);

} // namespace pacted::localservice
