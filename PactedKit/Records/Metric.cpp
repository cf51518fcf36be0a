#include "PactedKit/Records/Metric.h"

#include <algorithm>

namespace pacted {

namespace {

const auto &filterFields()
{
    using T = MetricFilter;
    static const auto table = std::tuple{
        field("area", &T::area, Rule::Optional),
        field("title_match", &T::titleMatch, Rule::Optional),
        field("goal_id", &T::goalId, Rule::Optional),
        field("category", &T::category, Rule::Optional),
        field("exercise", &T::exercise, Rule::Optional),
        field("mode", &T::mode, Rule::Optional),
        field("source", &T::source, Rule::Optional),
        field("done", &T::done, Rule::Optional),
        field("min_value", &T::minValue, Rule::Optional),
        localField(&T::preservedFields),
    };
    return table;
}

bool isKnownFilterKey(const std::string &key)
{
    static const std::set<std::string> known = {"area",     "title_match", "goal_id", "category", "exercise",
                                                "mode",     "source",      "done",    "min_value"};
    return known.count(key) > 0;
}

const auto &defFields()
{
    using T = MetricDef;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("key", &T::key, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("tier", &T::tier, Rule::Required),
        field("area", &T::area, Rule::Optional),
        field("goal_id", &T::goalId, Rule::Optional),
        field("source", &T::source, Rule::Required),
        field("filter", &T::filter, Rule::Optional),
        field("aggregate", &T::aggregate, Rule::Required),
        field("field", &T::field, Rule::Optional),
        field("window", &T::window, Rule::Required),
        field("direction", &T::direction, Rule::Required),
        field("target", &T::target, Rule::Optional),
        field("display", &T::display, Rule::Required),
        field("origin", &T::origin, Rule::Required),
        field("active", &T::active, Rule::Required),
    };
    return table;
}

const auto &pointFields()
{
    using T = MetricSeriesPoint;
    static const auto table = std::tuple{
        field("period_start", &T::periodStart, Rule::Required),
        field("value", &T::value, Rule::Optional),
        field("target", &T::target, Rule::Optional),
    };
    return table;
}

const auto &seriesRowFields()
{
    using T = MetricSeriesRow;
    static const auto table = std::tuple{
        field("metric_id", &T::metricId, Rule::Required),
        field("period_start", &T::periodStart, Rule::Required),
        field("value", &T::value, Rule::Optional),
        field("target", &T::target, Rule::Optional),
    };
    return table;
}

const auto &viewFields()
{
    using T = MetricView;
    static const auto table = std::tuple{
        field("def", &T::def, Rule::Required),
        field("points", &T::points, Rule::Required),
        field("latest", &T::latest, Rule::Optional),
        field("target", &T::target, Rule::Optional),
        field("trend", &T::trend, Rule::Optional),
        field("takeaway", &T::takeaway, Rule::Optional),
    };
    return table;
}

// "balance" may be missing or null (an empty list) but never of another type.
const auto &responseFields()
{
    using T = MetricsResponse;
    static const auto table = std::tuple{
        field("metrics", &T::metrics, Rule::Required),
        field("balance", &T::balance, Rule::Optional),
        field("generated_at", &T::generatedAt, Rule::Optional),
    };
    return table;
}

std::vector<MetricView> withoutRetired(std::vector<MetricView> views)
{
    std::erase_if(views, [](const MetricView &view) { return view.def.isRetiredBodyFatTrend(); });
    return views;
}

} // namespace

bool MetricFilter::isEmpty() const
{
    return !area && !titleMatch && !goalId && !category && !exercise && !mode && !source && !done && !minValue
           && preservedFields.empty();
}

Decoded<MetricFilter> MetricFilter::fromJson(const nlohmann::json &json)
{
    auto filter = decodeRecord<MetricFilter>(filterFields(), json);
    if (!filter)
        return filter;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!isKnownFilterKey(it.key()) || it->is_null())
            filter->preservedFields.insert_or_assign(wire::fromUtf8(it.key()), JSONValue::fromJson(*it));
    }
    return filter;
}

nlohmann::json MetricFilter::toJson() const
{
    nlohmann::json object = Codec<JSONObject>::encode(preservedFields);
    // Known fields that hold a value replace a preserved member of the same key.
    const auto known = encodeRecord<nlohmann::json>(filterFields(), *this);
    for (auto it = known.begin(); it != known.end(); ++it)
        object[it.key()] = *it;
    return object;
}

size_t qHash(const MetricFilter &value, size_t seed) noexcept { return hashRecord(filterFields(), value, seed); }

bool MetricDef::isRetiredBodyFatTrend() const
{
    const auto is = [](const QString &text, const char *expected) { return text == QLatin1String(expected); };
    if (!is(key, "weight_trend") || !is(title, "Body-fat trend") || !is(tier, "tailored") || !is(origin, "onboarding")
        || !is(source, "weight_logs"))
        return false;
    if (!field || !is(*field, "kg"))
        return false;
    if (!is(aggregate, "avg") || !is(window, "rolling_7") || !is(display, "number"))
        return false;
    if (!filter || !filter->isEmpty())
        return false;
    if (goalId && !wire::parseUuid(*goalId))
        return false;
    if (!target)
        return is(direction, "lower_better");
    return std::isfinite(*target) && is(direction, "target");
}

MetricsResponse::MetricsResponse(std::vector<MetricView> metrics, std::vector<AreaBalance> balance,
                                 std::optional<QString> generatedAt)
    : metrics(withoutRetired(std::move(metrics))), balance(std::move(balance)), generatedAt(std::move(generatedAt))
{
}

Decoded<MetricsResponse> MetricsResponse::fromJson(const nlohmann::json &json)
{
    auto response = decodeRecord<MetricsResponse>(responseFields(), json);
    if (response)
        response->metrics = withoutRetired(std::move(response->metrics));
    return response;
}

nlohmann::json MetricsResponse::toJson() const { return encodeRecord<nlohmann::json>(responseFields(), *this); }

nlohmann::ordered_json MetricsResponse::toOrderedJson() const
{
    return encodeRecord<nlohmann::ordered_json>(responseFields(), *this);
}

size_t qHash(const MetricsResponse &value, size_t seed) noexcept { return hashRecord(responseFields(), value, seed); }

PACTED_DEFINE_RECORD_CODING(MetricDef, defFields)
PACTED_DEFINE_RECORD_CODING(MetricSeriesPoint, pointFields)
PACTED_DEFINE_RECORD_CODING(MetricSeriesRow, seriesRowFields)
PACTED_DEFINE_RECORD_CODING(MetricView, viewFields)

} // namespace pacted
