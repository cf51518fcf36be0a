#pragma once

// The service's energy balance ("/api/health/balance") and health insights
// ("/api/health/insights"): the balance answers figures once the profile has
// what it needs, otherwise the profile fields it is missing.

#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace pacted {

struct DeficitSuggestion
{
    double dailyTarget = 0;
    double dailyDeficit = 0;
    double estWeeklyRateKg = 0;
    bool softened = false;
    std::optional<QString> framing;
    bool operator==(const DeficitSuggestion &) const = default;
};

struct BalanceOk
{
    double rmrKcal = 0;
    double tdeeKcal = 0;
    QString bmrSource;
    std::optional<double> weeklyAvg;
    nlohmann::json days = nlohmann::json::array();
    std::optional<double> today;
    std::optional<double> todaySoFar;
    std::optional<DeficitSuggestion> suggestion;
    std::optional<QString> note;
    bool operator==(const BalanceOk &) const = default;
};

struct BalanceNeedsProfile
{
    QStringList missing;
    std::optional<QString> note;
    bool operator==(const BalanceNeedsProfile &) const = default;
};

struct BalanceResponse
{
    std::optional<BalanceOk> ok; // exactly one of the two is set
    std::optional<BalanceNeedsProfile> needsProfile;
    static Decoded<BalanceResponse> fromJson(const nlohmann::json &json);
    bool operator==(const BalanceResponse &) const = default;
};

struct InsightsResponse
{
    std::optional<BalanceResponse> balance;
    nlohmann::json weightTrend;
    nlohmann::json weightGoal;
    nlohmann::json goals;
    nlohmann::json prs;
    std::optional<double> bestE1rm;
    nlohmann::json adherence;
    std::optional<QString> note;
    static Decoded<InsightsResponse> fromJson(const nlohmann::json &json);
    bool operator==(const InsightsResponse &) const = default;
};

namespace HealthReads {
QCoro::Task<APIResult<BalanceResponse>> balance(std::optional<CaptureAPIRequestLease> lease);
QCoro::Task<APIResult<InsightsResponse>> insights(std::optional<CaptureAPIRequestLease> lease);
} // namespace HealthReads

} // namespace pacted
