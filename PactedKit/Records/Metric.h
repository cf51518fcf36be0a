#pragma once

// Tracked numbers: a metric's definition (what it reads, how it folds the records into one
// value per period, which way is good, how it is shown), points of its series, and the
// evaluated metrics answer. The client evaluates nothing; it only leaves out the body-fat
// trend definition that an earlier onboarding created and that is no longer used.

#include "PactedKit/Records/AreaBalance.h"
#include "PactedKit/Records/JSONValue.h"

namespace pacted {

// Which source records a metric counts. Members the client does not interpret, and known
// members sent as null, are kept in `preservedFields` and written back unchanged.
struct MetricFilter
{
    std::optional<QString> area;
    std::optional<QString> titleMatch;
    std::optional<QString> goalId;
    std::optional<QString> category;
    std::optional<QString> exercise;
    std::optional<QString> mode;
    std::optional<QString> source;
    std::optional<bool> done;
    std::optional<double> minValue;
    JSONObject preservedFields;

    // No known field holds a value and nothing is preserved.
    bool isEmpty() const;

    static Decoded<MetricFilter> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    bool operator==(const MetricFilter &) const = default;
};
size_t qHash(const MetricFilter &value, size_t seed = 0) noexcept;

// One metric definition ("metric_defs").
struct MetricDef
{
    QUuid id;
    QString key;
    QString title;
    QString tier;
    std::optional<QString> area;
    std::optional<QString> goalId;
    QString source;
    std::optional<MetricFilter> filter;
    QString aggregate;
    std::optional<QString> field;
    QString window;
    QString direction;
    std::optional<double> target;
    QString display;
    QString origin;
    bool active = false;

    // The weekly average body-fat trend over the weight logs that the earlier onboarding
    // created. Whether it is active does not matter.
    bool isRetiredBodyFatTrend() const;

    PACTED_RECORD_CODING(MetricDef)
};
PACTED_RECORD_HASH(MetricDef)

// One value of a metric's series as the metrics answer carries it.
struct MetricSeriesPoint
{
    QString periodStart;
    std::optional<double> value;
    std::optional<double> target;

    PACTED_RECORD_CODING(MetricSeriesPoint)
};
PACTED_RECORD_HASH(MetricSeriesPoint)

// One point of a metric's series as the "metric_series" table holds it.
struct MetricSeriesRow
{
    QUuid metricId;
    QString periodStart;
    std::optional<double> value;
    std::optional<double> target;

    PACTED_RECORD_CODING(MetricSeriesRow)
};
PACTED_RECORD_HASH(MetricSeriesRow)

// One evaluated metric.
struct MetricView
{
    MetricDef def;
    std::vector<MetricSeriesPoint> points;
    std::optional<double> latest;
    std::optional<double> target;
    std::optional<QString> trend;
    std::optional<QString> takeaway;

    PACTED_RECORD_CODING(MetricView)
};
PACTED_RECORD_HASH(MetricView)

// The answer of the metrics read. Built by decoding or by the constructor, it never holds a
// view of the retired body-fat trend definition.
struct MetricsResponse
{
    std::vector<MetricView> metrics;
    std::vector<AreaBalance> balance;
    std::optional<QString> generatedAt;

    MetricsResponse() = default;
    MetricsResponse(std::vector<MetricView> metrics, std::vector<AreaBalance> balance,
                    std::optional<QString> generatedAt);

    PACTED_RECORD_CODING(MetricsResponse)
};
PACTED_RECORD_HASH(MetricsResponse)

} // namespace pacted
