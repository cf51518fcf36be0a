#pragma once
// The registry of the service's own /api/ routes (and of edge functions under
// /functions/v1/): one handler per method and path.
// Paths may hold ":name" segments, handed to the handler as parameters. Unknown routes
// answer 404.

#include "LocalService/Context.h"

#include <map>
#include <vector>

namespace pacted::localservice {

struct ApiCall {
    const HttpRequest& request;
    Caller caller;
    std::map<QString, QString> params;
    nlohmann::json body;            // parsed JSON body; discarded value when it is not JSON
};

using ApiHandler = std::function<HttpResponse(const ApiCall&)>;

class ApiRoutes {
public:
    explicit ApiRoutes(ServiceContext& context) : context_(context) {}

    // A route that `signedIn` marks needs a person's bearer token (401 otherwise).
    void add(const QByteArray& method, const QString& path, ApiHandler handler, bool signedIn = true);
    bool contains(const QByteArray& method, const QString& path) const;
    HttpResponse handle(const HttpRequest& request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        ApiHandler handler;
        bool signedIn = true;
    };
    const Route* find(const QByteArray& method, const QString& path, std::map<QString, QString>* params,
                      bool* pathKnown) const;

    ServiceContext& context_;
    std::vector<Route> routes_;
};

HttpResponse apiError(int status, const QString& message);

} // namespace pacted::localservice
