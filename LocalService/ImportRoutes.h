#pragma once
// The Notion import routes under /api/import/, stateful per service instance. The
// authorization page the start call hands out is served here too: it stands in for
// the person choosing pages at Notion and redirects to the app's callback
// ("pacted://import-connected?job=..&receipt=.." or "?error=access_denied"). Its
// query scripts what the job then does:
//   share=N   pages shared (default 4; 0 makes the job fail with "nothing_shared")
//   deny=1    the person refuses (the callback carries error=access_denied)
//   fail=CODE the job fails with that code once it has discovered the pages
// Each read of an in-flight job moves it one step: queued, running through the
// phases discovering, tasks, notes and finishing, then completed.

namespace pacted::localservice {

class ApiRoutes;
class ServiceContext;

void registerImportRoutes(ApiRoutes& routes, ServiceContext& context);

} // namespace pacted::localservice
