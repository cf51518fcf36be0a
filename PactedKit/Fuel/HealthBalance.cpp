#include "PactedKit/Fuel/HealthBalance.h"

namespace pacted {

namespace {

using nlohmann::json;

std::optional<double> number(const json &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? std::nullopt : wire::readDouble(*it);
}

std::optional<QString> text(const json &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() || !it->is_string() ? std::nullopt : std::optional(wire::fromUtf8(it->get<std::string>()));
}

json member(const json &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? json(nullptr) : *it;
}

template <class T>
QCoro::Task<APIResult<T>> read(QString path, std::optional<CaptureAPIRequestLease> lease)
{
    auto getting = CaptureAPI::get(path, {}, lease);
    auto answer = co_await std::move(getting);
    if (!answer)
        co_return APIResult<T>(tl::unexpected(answer.error()));
    const auto parsed = wire::parse(*answer);
    if (!parsed)
        co_return APIResult<T>(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    auto decoded = T::fromJson(*parsed);
    if (!decoded)
        co_return APIResult<T>(tl::unexpected(ServiceFailure(CaptureAPIError::decoding())));
    co_return *decoded;
}

} // namespace

Decoded<BalanceResponse> BalanceResponse::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    BalanceResponse r;
    const auto status = text(o, "status");
    if (status == QStringLiteral("needs_profile")) {
        BalanceNeedsProfile needs;
        if (const auto missing = o.find("missing"); missing != o.end() && missing->is_array())
            for (const json &m : *missing)
                if (m.is_string())
                    needs.missing << wire::fromUtf8(m.get<std::string>());
        needs.note = text(o, "note");
        r.needsProfile = needs;
        return r;
    }
    if (status != QStringLiteral("ok"))
        return decodingFailure(QStringLiteral("unknown status"), QStringLiteral("status"));
    BalanceOk ok;
    const auto rmr = number(o, "rmrKcal");
    const auto tdee = number(o, "tdeeKcal");
    if (!rmr || !tdee)
        return decodingFailure(QStringLiteral("missing figures"), QStringLiteral("tdeeKcal"));
    ok.rmrKcal = *rmr;
    ok.tdeeKcal = *tdee;
    ok.bmrSource = text(o, "bmrSource").value_or(QString());
    ok.weeklyAvg = number(o, "weeklyAvg");
    if (const auto days = o.find("days"); days != o.end() && days->is_array())
        ok.days = *days;
    ok.today = number(o, "today");
    ok.todaySoFar = number(o, "todaySoFar");
    if (const auto s = o.find("suggestion"); s != o.end() && s->is_object()) {
        DeficitSuggestion suggestion;
        suggestion.dailyTarget = number(*s, "dailyTarget").value_or(0);
        suggestion.dailyDeficit = number(*s, "dailyDeficit").value_or(0);
        suggestion.estWeeklyRateKg = number(*s, "estWeeklyRateKg").value_or(0);
        suggestion.softened = s->value("softened", false);
        suggestion.framing = text(*s, "framing");
        ok.suggestion = suggestion;
    }
    ok.note = text(o, "note");
    r.ok = ok;
    return r;
}

Decoded<InsightsResponse> InsightsResponse::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    InsightsResponse r;
    if (const auto b = o.find("balance"); b != o.end() && b->is_object()) {
        auto balance = BalanceResponse::fromJson(*b);
        if (!balance)
            return tl::unexpected(balance.error().prefixed(QStringLiteral("balance")));
        r.balance = *balance;
    }
    r.weightTrend = member(o, "weightTrend");
    r.weightGoal = member(o, "weightGoal");
    r.goals = member(o, "goals");
    r.prs = member(o, "prs");
    r.bestE1rm = number(o, "bestE1rm");
    r.adherence = member(o, "adherence");
    r.note = text(o, "note");
    return r;
}

QCoro::Task<APIResult<BalanceResponse>> HealthReads::balance(std::optional<CaptureAPIRequestLease> lease)
{
    return read<BalanceResponse>(QStringLiteral("/api/health/balance"), std::move(lease));
}

QCoro::Task<APIResult<InsightsResponse>> HealthReads::insights(std::optional<CaptureAPIRequestLease> lease)
{
    return read<InsightsResponse>(QStringLiteral("/api/health/insights"), std::move(lease));
}

} // namespace pacted
