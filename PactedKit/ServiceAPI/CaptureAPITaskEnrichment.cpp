#include "PactedKit/ServiceAPI/CaptureAPITaskEnrichment.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"

namespace pacted {

namespace {
using nlohmann::json;
using Result = CaptureAPITaskEnrichment::TaskEnrichmentResult;
const QString kEnrichPath = QStringLiteral("/api/tasks/enrich");
} // namespace

Decoded<CuratedSuggestedStep> curatedSuggestedStepFromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    CuratedSuggestedStep step;
    auto title = o.find("title");
    if (title == o.end() || !title->is_string())
        return decodingFailure(QStringLiteral("missing or not text"), QStringLiteral("title"));
    step.title = wire::fromUtf8(title->get<std::string>());
    if (auto ids = o.find("evidenceIds"); ids != o.end() && !ids->is_null()) {
        if (!ids->is_array())
            return decodingFailure(QStringLiteral("not a list"), QStringLiteral("evidenceIds"));
        for (const auto &id : *ids) {
            if (!id.is_string())
                return decodingFailure(QStringLiteral("not text"), QStringLiteral("evidenceIds"));
            step.evidenceIds.append(wire::fromUtf8(id.get<std::string>()));
        }
    }
    if (auto minutes = o.find("estimatedMinutes"); minutes != o.end() && !minutes->is_null()) {
        step.estimatedMinutes = wire::readInteger(*minutes);
        if (!step.estimatedMinutes)
            return decodingFailure(QStringLiteral("not a whole number"), QStringLiteral("estimatedMinutes"));
    }
    if (auto goal = o.find("goalId"); goal != o.end() && !goal->is_null()) {
        if (goal->is_string())
            step.goalId = wire::parseUuid(wire::fromUtf8(goal->get<std::string>()));
        if (!step.goalId)
            return decodingFailure(QStringLiteral("not a UUID"), QStringLiteral("goalId"));
    }
    return step;
}

json CaptureAPITaskEnrichment::TaskEnrichmentBody::toJson() const
{
    json hints = json::array();
    for (const auto &h : areaContext)
        hints.push_back(h.toJson());
    json o = {{"taskId", wire::toUtf8(taskId)},
              {"today", wire::toUtf8(today)},
              {"timezone", wire::toUtf8(timezone)},
              {"areaContext", hints},
              {"acceptsStepProposals", acceptsStepProposals}};
    if (sourceText)
        o["sourceText"] = wire::toUtf8(*sourceText);
    if (force)
        o["force"] = *force;
    return o;
}

Decoded<Result> Result::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    Result r;
    if (auto task = o.find("task"); task != o.end() && !task->is_null()) {
        auto decoded = TaskItem::fromJson(*task);
        if (!decoded)
            return tl::unexpected(decoded.error().prefixed(QStringLiteral("task")));
        r.task = *decoded;
        if (auto revision = task->find("updated_at"); revision != task->end() && !revision->is_null()) {
            if (!revision->is_string())
                return decodingFailure(QStringLiteral("not text"), QStringLiteral("task.updated_at"));
            r.taskRevision = wire::fromUtf8(revision->get<std::string>());
        }
    }
    if (auto steps = o.find("suggestedSteps"); steps != o.end() && !steps->is_null()) {
        if (!steps->is_array())
            return decodingFailure(QStringLiteral("not a list"), QStringLiteral("suggestedSteps"));
        std::vector<CuratedSuggestedStep> list;
        for (size_t i = 0; i < steps->size(); ++i) {
            auto step = curatedSuggestedStepFromJson((*steps)[i]);
            if (!step)
                return tl::unexpected(step.error().prefixed(QStringLiteral("suggestedSteps.%1").arg(i)));
            list.push_back(*step);
        }
        r.suggestedSteps = std::move(list);
    }
    return r;
}

std::optional<TaskStepSuggestion> Result::stepSuggestion() const
{
    if (!task || !taskRevision || !suggestedSteps)
        return std::nullopt;
    return TaskStepSuggestion::make(*task, *taskRevision, *suggestedSteps);
}

QCoro::Task<tl::expected<Result, ServiceFailure>>
CaptureAPITaskEnrichment::enrichTask(QUuid taskId, QString today, QString timezone, std::optional<QString> sourceText,
                                     std::vector<AreaRoutingHint> areaContext, bool force,
                                     std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<Result, ServiceFailure>;
    TaskEnrichmentBody body;
    body.taskId = wire::uuidText(taskId);
    body.today = today;
    body.timezone = timezone;
    body.sourceText = sourceText;
    body.areaContext = areaContext;
    if (force)
        body.force = true;
    const nlohmann::json encoded = body.toJson();
    const std::optional<double> defaultTimeout;
    auto sending = CaptureAPI::post(kEnrichPath, encoded, defaultTimeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    auto decoded = CaptureAPI::decodeResponse<Result>(*answer, QStringLiteral("POST"), kEnrichPath);
    if (!decoded)
        co_return Out(tl::unexpected(decoded.error()));
    co_return *decoded;
}

} // namespace pacted
