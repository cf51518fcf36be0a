#include "PactedKit/ServiceAPI/CaptureAPISkills.h"

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

namespace pacted {

namespace {
using nlohmann::json;
using S = CaptureAPISkills;
const QString kSkills = QStringLiteral("/api/assistant/skills");

std::optional<QString> textAt(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return wire::fromUtf8(it->get<std::string>());
}

std::optional<QStringList> textsAt(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &e : *it) {
        if (!e.is_string())
            return std::nullopt;
        out.append(wire::fromUtf8(e.get<std::string>()));
    }
    return out;
}

std::optional<qint64> integerAt(const json &o, const char *key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

json texts(const QStringList &list)
{
    json a = json::array();
    for (const auto &s : list)
        a.push_back(wire::toUtf8(s));
    return a;
}

qsizetype graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool allWithin(const QStringList &list, qsizetype maxLength)
{
    return std::all_of(list.begin(), list.end(),
                       [maxLength](const QString &s) { return !s.isEmpty() && graphemes(s) <= maxLength; });
}

std::optional<CaptureAPIRequestLease> resolved(const std::optional<CaptureAPIRequestLease> &lease,
                                               std::optional<ServiceFailure> &failure)
{
    if (lease)
        return lease;
    auto current = CaptureAPIRequestLease::current();
    if (!current) {
        failure = ServiceFailure(current.error());
        return std::nullopt;
    }
    return *current;
}
} // namespace

std::optional<S::SkillReview> S::SkillReview::fromJson(const json &o)
{
    if (!o.is_object())
        return std::nullopt;
    auto state = textAt(o, "state");
    if (!state)
        return std::nullopt;
    SkillReview r;
    r.state = *state;
    for (auto [key, member] : {std::pair{"queued_at", &SkillReview::queuedAt}, std::pair{"started_at", &SkillReview::startedAt},
                               std::pair{"evidence_ready_at", &SkillReview::evidenceReadyAt},
                               std::pair{"needs_changes_at", &SkillReview::needsChangesAt},
                               std::pair{"failed_at", &SkillReview::failedAt}, std::pair{"cancelled_at", &SkillReview::cancelledAt},
                               std::pair{"updated_at", &SkillReview::updatedAt}}) {
        auto it = o.find(key);
        if (it == o.end() || it->is_null())
            continue;
        if (!it->is_string())
            return std::nullopt;
        r.*member = wire::fromUtf8(it->get<std::string>());
    }
    return r;
}

QStringList S::PactedSkillSummary::stepsFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList steps;
    for (const QString &part : trimmed.split(breaks, Qt::SkipEmptyParts)) {
        const QString step = part.trimmed();
        if (!step.isEmpty())
            steps.append(step);
    }
    return steps;
}

std::optional<S::PactedSkillSummary> S::PactedSkillSummary::fromJson(const json &o)
{
    if (!o.is_object())
        return std::nullopt;
    auto id = textAt(o, "id");
    if (!id)
        return std::nullopt;
    PactedSkillSummary s;
    s.id = *id;
    s.title = textAt(o, "title").value_or(textAt(o, "name").value_or(QString()));
    s.trigger = textAt(o, "when").value_or(QString());
    if (auto steps = textsAt(o, "steps"))
        s.steps = *steps;
    else
        s.steps = stepsFromText(textAt(o, "does").value_or(QString()));
    s.tools = textsAt(o, "tools").value_or(QStringList());
    s.category = textAt(o, "category");
    s.source = textAt(o, "source").value_or(QStringLiteral("user_request"));
    s.status = textAt(o, "status").value_or(QStringLiteral("active"));
    auto enabled = o.find("enabled");
    s.enabled = (enabled != o.end() && enabled->is_boolean()) ? enabled->get<bool>() : s.status == QLatin1String("active");
    if (auto review = o.find("review"); review != o.end())
        s.review = SkillReview::fromJson(*review);
    s.createdAt = textAt(o, "created_at");
    if (!s.createdAt)
        s.createdAt = textAt(o, "updatedAt");
    s.usedCount = integerAt(o, "used_count");
    s.lastUsedAt = textAt(o, "last_used_at");
    return s;
}

std::optional<S::SkillsLibrary> S::SkillsLibrary::fromJson(const json &o)
{
    if (!o.is_object())
        return std::nullopt;
    SkillsLibrary l;
    l.skillsRev = integerAt(o, "skills_rev");
    l.starterCount = integerAt(o, "starter_count").value_or(0);
    if (auto skills = o.find("skills"); skills != o.end() && skills->is_array()) {
        for (const auto &e : *skills) {
            auto summary = PactedSkillSummary::fromJson(e);
            if (!summary) {
                l.skills.clear();
                break;
            }
            l.skills.push_back(*summary);
        }
    }
    return l;
}

std::optional<S::SkillSaveResult> S::SkillSaveResult::fromJson(const json &o)
{
    if (!o.is_object())
        return std::nullopt;
    SkillSaveResult r;
    auto ok = o.find("ok");
    r.ok = ok != o.end() && ok->is_boolean() && ok->get<bool>();
    if (auto skill = o.find("skill"); skill != o.end())
        r.skill = PactedSkillSummary::fromJson(*skill);
    r.receipt = textAt(o, "receipt");
    if (auto code = textAt(o, "error_code")) {
        r.errorCode = code;
    } else if (auto refusal = o.find("refusal"); refusal != o.end() && refusal->is_object() && textAt(*refusal, "kind")) {
        const QString kind = *textAt(*refusal, "kind");
        if (kind == QLatin1String("agency_act"))
            r.errorCode = QStringLiteral("attestation_refused");
        else if (kind == QLatin1String("duplicate"))
            r.errorCode = QStringLiteral("duplicate");
        else if (kind == QLatin1String("out_of_scope"))
            r.errorCode = QStringLiteral("tool_missing");
        else
            r.errorCode = QStringLiteral("lint_failed");
    } else if (auto codes = textsAt(o, "codes"); codes && !codes->isEmpty()) {
        r.errorCode = codes->first();
    }
    return r;
}

json S::SkillDraftBody::toJson() const
{
    return {{"name", wire::toUtf8(name)}, {"tools", texts(tools)}, {"request", wire::toUtf8(request)}};
}

json S::SkillEditBody::toJson() const
{
    return {{"op", wire::toUtf8(op)}, {"id", wire::toUtf8(id)}, {"name", wire::toUtf8(name)}, {"tools", texts(tools)},
            {"triggers", texts(triggers)}};
}

bool S::SkillEditBody::isSendable() const
{
    const qsizetype nameLength = graphemes(name.trimmed());
    return !id.isEmpty() && graphemes(id) <= 120 && nameLength > 0 && nameLength <= 80 && tools.size() <= 24
        && allWithin(tools, 64) && !triggers.isEmpty() && triggers.size() <= 8 && allWithin(triggers, 80);
}

QCoro::Task<tl::expected<S::SkillSaveResult, ServiceFailure>>
S::sendSkillChange(QByteArray method, json body, std::optional<CaptureAPIRequestLease> given)
{
    using Out = tl::expected<SkillSaveResult, ServiceFailure>;
    std::optional<ServiceFailure> failure;
    const auto lease = resolved(given, failure);
    if (failure)
        co_return Out(tl::unexpected(*failure));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const QByteArray encoded = QByteArray::fromStdString(body.dump());
    const auto builder = CaptureAPI::makeBodyRequest(lease, kSkills, method, encoded, std::nullopt);
    const auto transfer = CaptureAPI::dataTransfer(lease);
    auto sending = CaptureAPI::send(lease, PactedApiErrorLog::shared(), builder, transfer);
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const int status = answer->response.status;
    if (status == 401)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized())));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const auto parsed = wire::parseBounded(answer->body);
    const auto result = parsed.is_discarded() ? std::nullopt : SkillSaveResult::fromJson(parsed);
    if (!result) {
        const bool success = status >= 200 && status <= 299;
        co_return Out(tl::unexpected(ServiceFailure(success ? CaptureAPIError::decoding() : CaptureAPIError::badStatus(status))));
    }
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return *result;
}

QCoro::Task<tl::expected<S::SkillsLibrary, ServiceFailure>> S::fetchSkills(std::optional<CaptureAPIRequestLease> given)
{
    using Out = tl::expected<SkillsLibrary, ServiceFailure>;
    std::optional<ServiceFailure> failure;
    const auto lease = resolved(given, failure);
    if (failure)
        co_return Out(tl::unexpected(*failure));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const QByteArray method("GET");
    const QueryItems noQuery;
    auto sending = CaptureAPI::sendChecked(method, kSkills, noQuery, std::nullopt, std::nullopt, lease,
                                           PactedApiErrorLog::shared());
    auto answer = co_await std::move(sending);
    if (!answer)
        co_return Out(tl::unexpected(answer.error()));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    const auto parsed = wire::parseBounded(*answer);
    const auto library = parsed.is_discarded() ? std::nullopt : SkillsLibrary::fromJson(parsed);
    if (!library)
        co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    if (auto ok = co_await validateLease(lease); !ok)
        co_return Out(tl::unexpected(ok.error()));
    co_return *library;
}

QCoro::Task<tl::expected<S::SkillSaveResult, ServiceFailure>> S::saveSkillDraft(SkillDraftBody body,
                                                                                std::optional<CaptureAPIRequestLease> lease)
{
    if (body.name.trimmed().isEmpty() || body.request.trimmed().isEmpty())
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(-1)));
    const json encoded = body.toJson();
    const QByteArray method("POST");
    auto sent = sendSkillChange(method, encoded, lease);
    co_return co_await std::move(sent);
}

QCoro::Task<tl::expected<S::SkillSaveResult, ServiceFailure>> S::editSkill(SkillEditBody body,
                                                                           std::optional<CaptureAPIRequestLease> lease)
{
    if (!body.isSendable())
        co_return tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(-1)));
    const json encoded = body.toJson();
    const QByteArray method("PATCH");
    auto sent = sendSkillChange(method, encoded, lease);
    co_return co_await std::move(sent);
}

QCoro::Task<tl::expected<S::SkillSaveResult, ServiceFailure>>
S::pauseOrResumeSkill(QString id, bool resume, std::optional<CaptureAPIRequestLease> lease)
{
    json body = {{"id", wire::toUtf8(id)}};
    if (resume)
        body["op"] = "resume";
    else
        body["mode"] = "pause";
    const QByteArray method(resume ? "PATCH" : "DELETE");
    auto sent = sendSkillChange(method, body, lease);
    co_return co_await std::move(sent);
}

QCoro::Task<tl::expected<S::SkillSaveResult, ServiceFailure>> S::deleteSkill(QString id,
                                                                             std::optional<CaptureAPIRequestLease> lease)
{
    const json body = {{"id", wire::toUtf8(id)}, {"mode", "delete"}};
    const QByteArray method("DELETE");
    auto sent = sendSkillChange(method, body, lease);
    co_return co_await std::move(sent);
}

} // namespace pacted
