#include "LocalService/ImportRoutes.h"

#include "LocalService/ApiRoutes.h"

#include <QUrl>

#include <map>
#include <memory>
#include <vector>

namespace pacted::localservice {

namespace {

using nlohmann::json;

struct Job {
    std::string id;
    std::string owner;
    std::string receipt;
    std::string status = "authorizing";
    std::string phase;            // empty: none
    std::string errorCode;        // empty: none
    std::string failWith;         // scripted failure after discovery
    int pages = 4;
    int step = 0;
    json counts = {{"discovered", 0}, {"processed", 0}, {"skipped", 0}, {"failed", 0},
                   {"tasks_imported", 0}, {"notes_imported", 0}, {"images_imported", 0}};
    std::string createdAt;
    std::string startedAt;
    std::string finishedAt;

    json toJson() const
    {
        json j = {{"id", id}, {"source", "notion"}, {"status", status}, {"counts", counts},
                  {"created_at", createdAt}};
        if (!phase.empty())
            j["phase"] = phase;
        if (!errorCode.empty())
            j["error_code"] = errorCode;
        if (!startedAt.empty())
            j["started_at"] = startedAt;
        if (!finishedAt.empty())
            j["finished_at"] = finishedAt;
        if (status != "authorizing")
            j["workspace_name"] = "Local workspace";
        return j;
    }
    bool inFlight() const { return status == "queued" || status == "running"; }
    bool terminal() const { return status == "completed" || status == "failed" || status == "canceled"; }
};

struct ImportState {
    ServiceContext& context;
    std::vector<std::shared_ptr<Job>> jobs;   // oldest first

    std::shared_ptr<Job> find(const QString& id, const std::string& owner) const
    {
        const auto normalized = normalizeUuid(id);
        if (!normalized)
            return nullptr;
        for (const auto& job : jobs)
            if (job->id == normalized->toStdString() && (owner.empty() || job->owner == owner))
                return job;
        return nullptr;
    }

    // One step of an in-flight job.
    void advance(Job& job) const
    {
        if (!job.inFlight())
            return;
        const std::string now = context.nowTimestamp().toStdString();
        const int tasks = job.pages / 2;
        const int notes = job.pages - tasks;
        ++job.step;
        if (job.status == "queued") {
            job.status = "running";
            job.phase = "discovering";
            job.startedAt = now;
            return;
        }
        if (job.phase == "discovering") {
            job.counts["discovered"] = job.pages;
            if (job.pages == 0 || !job.failWith.empty()) {
                job.status = "failed";
                job.errorCode = job.pages == 0 ? "nothing_shared" : job.failWith;
                job.finishedAt = now;
                return;
            }
            job.phase = "tasks";
            return;
        }
        if (job.phase == "tasks") {
            job.counts["processed"] = tasks;
            job.counts["tasks_imported"] = tasks;
            job.phase = "notes";
            return;
        }
        if (job.phase == "notes") {
            job.counts["processed"] = job.pages;
            job.counts["notes_imported"] = notes;
            job.phase = "finishing";
            return;
        }
        job.status = "completed";
        job.finishedAt = now;
    }
};

QString baseUrlOf(const HttpRequest& request)
{
    const QByteArray host = request.header("host");
    return QStringLiteral("http://") + QString::fromUtf8(host.isEmpty() ? QByteArray("127.0.0.1") : host);
}

HttpResponse redirect(const QString& location)
{
    HttpResponse response = HttpResponse::empty(302);
    response.setHeader("Location", location.toUtf8());
    return response;
}

} // namespace

void registerImportRoutes(ApiRoutes& routes, ServiceContext& context)
{
    auto state = std::make_shared<ImportState>(ImportState{context, {}});

    routes.add("GET", QStringLiteral("/api/import/availability"), [](const ApiCall&) {
        return HttpResponse::json(200, {{"notion", true}});
    });

    routes.add("POST", QStringLiteral("/api/import/notion/start"), [state](const ApiCall& call) {
        if (!call.body.is_object() || !call.body.contains("mode") || !call.body["mode"].is_string()
            || call.body["mode"].get<std::string>().empty())
            return apiError(400, QStringLiteral("mode is required"));
        auto job = std::make_shared<Job>();
        job->id = randomUuid().toStdString();
        job->owner = call.caller.userId;
        job->receipt = randomUuid().toStdString();
        job->createdAt = state->context.nowTimestamp().toStdString();
        state->jobs.push_back(job);
        const QString url = baseUrlOf(call.request) + QStringLiteral("/api/import/notion/authorize?job=")
                            + QString::fromStdString(job->id);
        return HttpResponse::json(200, {{"url", url.toStdString()}, {"jobId", job->id}});
    });

    // The page the person sees at Notion: no bearer, the browser opens it.
    routes.add("GET", QStringLiteral("/api/import/notion/authorize"), [state](const ApiCall& call) {
        const auto job = state->find(call.request.queryValue(QStringLiteral("job")), {});
        if (!job || job->status != "authorizing")
            return apiError(404, QStringLiteral("Unknown import"));
        if (call.request.queryValue(QStringLiteral("deny")) == QLatin1String("1")) {
            job->status = "canceled";
            job->finishedAt = state->context.nowTimestamp().toStdString();
            return redirect(QStringLiteral("pacted://import-connected?error=access_denied"));
        }
        if (call.request.hasQuery(QStringLiteral("share"))) {
            bool ok = false;
            const int pages = call.request.queryValue(QStringLiteral("share")).toInt(&ok);
            if (!ok || pages < 0)
                return apiError(400, QStringLiteral("share must be a count of pages"));
            job->pages = pages;
        }
        job->failWith = call.request.queryValue(QStringLiteral("fail")).toStdString();
        return redirect(QStringLiteral("pacted://import-connected?job=") + QString::fromStdString(job->id)
                        + QStringLiteral("&receipt=") + QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(job->receipt))));
    }, false);

    routes.add("POST", QStringLiteral("/api/import/jobs/:id/confirm"), [state](const ApiCall& call) {
        const auto job = state->find(call.params.at(QStringLiteral("id")), call.caller.userId);
        if (!job)
            return apiError(404, QStringLiteral("Unknown import"));
        if (!call.body.is_object() || !call.body.contains("receipt") || !call.body["receipt"].is_string())
            return apiError(400, QStringLiteral("receipt is required"));
        if (call.body["receipt"].get<std::string>() != job->receipt)
            return apiError(403, QStringLiteral("That authorization does not belong to this import"));
        if (job->status == "authorizing")
            job->status = "queued";
        return HttpResponse::json(200, {{"job", job->toJson()}});
    });

    routes.add("GET", QStringLiteral("/api/import/jobs"), [state](const ApiCall& call) {
        json list = json::array();
        for (auto it = state->jobs.rbegin(); it != state->jobs.rend(); ++it)
            if ((*it)->owner == call.caller.userId)
                list.push_back((*it)->toJson());
        return HttpResponse::json(200, {{"jobs", list}});
    });

    routes.add("GET", QStringLiteral("/api/import/jobs/:id"), [state](const ApiCall& call) {
        const auto job = state->find(call.params.at(QStringLiteral("id")), call.caller.userId);
        if (!job)
            return apiError(404, QStringLiteral("Unknown import"));
        state->advance(*job);
        return HttpResponse::json(200, {{"job", job->toJson()}});
    });

    routes.add("POST", QStringLiteral("/api/import/jobs/:id/cancel"), [state](const ApiCall& call) {
        const auto job = state->find(call.params.at(QStringLiteral("id")), call.caller.userId);
        if (!job)
            return apiError(404, QStringLiteral("Unknown import"));
        if (!job->terminal()) {
            job->status = "canceled";
            job->finishedAt = state->context.nowTimestamp().toStdString();
        }
        return HttpResponse::json(200, {{"job", job->toJson()}});
    });
}

} // namespace pacted::localservice
