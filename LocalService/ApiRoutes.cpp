#include "LocalService/ApiRoutes.h"

namespace pacted::localservice {

HttpResponse apiError(int status, const QString& message)
{
    return HttpResponse::json(status, {{"error", message.toStdString()}});
}

namespace {
QStringList segmentsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}
} // namespace

void ApiRoutes::add(const QByteArray& method, const QString& path, ApiHandler handler, bool signedIn)
{
    Route route{method.toUpper(), segmentsOf(path), std::move(handler), signedIn};
    for (auto& r : routes_)
        if (r.method == route.method && r.segments == route.segments) {
            r = std::move(route);
            return;
        }
    routes_.push_back(std::move(route));
}

const ApiRoutes::Route* ApiRoutes::find(const QByteArray& method, const QString& path, std::map<QString, QString>* params,
                                        bool* pathKnown) const
{
    const QStringList segments = segmentsOf(path);
    for (const auto& r : routes_) {
        if (r.segments.size() != segments.size())
            continue;
        std::map<QString, QString> found;
        bool ok = true;
        for (qsizetype i = 0; i < segments.size() && ok; ++i) {
            if (r.segments[i].startsWith(QLatin1Char(':')))
                found[r.segments[i].mid(1)] = segments[i];
            else
                ok = r.segments[i] == segments[i];
        }
        if (!ok)
            continue;
        if (pathKnown)
            *pathKnown = true;
        if (r.method != method)
            continue;
        if (params)
            *params = std::move(found);
        return &r;
    }
    return nullptr;
}

bool ApiRoutes::contains(const QByteArray& method, const QString& path) const
{
    return find(method.toUpper(), path, nullptr, nullptr) != nullptr;
}

HttpResponse ApiRoutes::handle(const HttpRequest& request) const
{
    std::map<QString, QString> params;
    bool pathKnown = false;
    const Route* route = find(request.method, request.path, &params, &pathKnown);
    if (!route)
        return pathKnown ? apiError(405, QStringLiteral("Method not allowed")) : apiError(404, QStringLiteral("Not found"));
    Caller caller;
    if (!request.bearer().isEmpty()) {
        const auto resolved = context_.callerOf(request);
        if (!resolved)
            return apiError(401, QStringLiteral("Unauthorized"));
        caller = *resolved;
    }
    if (route->signedIn && !caller.isUser())
        return apiError(401, QStringLiteral("Unauthorized"));
    nlohmann::json body = request.body.trimmed().isEmpty()
                              ? nlohmann::json(nullptr)
                              : nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    ApiCall call{request, caller, std::move(params), std::move(body)};
    return route->handler(call);
}

} // namespace pacted::localservice
