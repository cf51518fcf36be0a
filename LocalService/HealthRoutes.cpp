// "/api/health/balance" and "/api/health/insights": the energy balance from the
// person's profile, latest weight and today's meals (Mifflin-St Jeor resting
// rate, a light activity factor), or the profile fields it still needs; the
// insights add the weight trend, the lift bests and the count of open goals.

#include "LocalService/ApiRoutes.h"
#include "LocalService/Rest.h"
#include "LocalService/ServiceRoutes.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>

#include <cmath>

namespace pacted::localservice {

namespace {

using nlohmann::json;

std::string today()
{
    return QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate).toStdString();
}

json balanceOf(RestService &rest, const Caller &caller)
{
    json profile = json::object();
    if (auto rows = rest.findRows(caller, "profiles", {{"id", caller.userId}}); rows && !rows->empty())
        profile = (*rows)[0];
    std::optional<double> kg;
    std::string latest;
    if (auto weights = rest.findRows(caller, "weight_logs", {}))
        for (const json &w : *weights)
            if (w["kg"].is_number() && w.value("measured_at", std::string()) >= latest) {
                latest = w.value("measured_at", std::string());
                kg = w["kg"].get<double>();
            }
    json missing = json::array();
    if (!profile["dob"].is_string())
        missing.push_back("dob");
    if (!profile["biological_sex"].is_string())
        missing.push_back("biological_sex");
    if (!profile["height_cm"].is_number())
        missing.push_back("height_cm");
    if (!kg)
        missing.push_back("weight");
    if (!missing.empty())
        return {{"status", "needs_profile"}, {"missing", missing}, {"note", "Add these to see your energy balance."}};
    const QDate born = QDate::fromString(QString::fromStdString(profile["dob"].get<std::string>()).left(10), Qt::ISODate);
    const int age = born.isValid() ? int(born.daysTo(QDate::currentDate()) / 365) : 30;
    const bool male = profile["biological_sex"].get<std::string>() == "male";
    const double rmr = std::round(10 * *kg + 6.25 * profile["height_cm"].get<double>() - 5 * age + (male ? 5 : -161));
    const double tdee = std::round(rmr * 1.375 * 10) / 10;
    double eaten = 0;
    if (auto meals = rest.findRows(caller, "meals", {}))
        for (const json &m : *meals)
            if (m.value("logged_at", std::string()).rfind(today(), 0) == 0 && m["kcal"].is_number())
                eaten += m["kcal"].get<double>();
    return {{"status", "ok"},
            {"rmrKcal", rmr},
            {"tdeeKcal", tdee},
            {"bmrSource", "mifflin_st_jeor"},
            {"days", json::array({{{"date", today()}, {"intakeKcal", eaten}}})},
            {"today", eaten},
            {"todaySoFar", eaten},
            {"suggestion", {{"dailyTarget", std::round(tdee - 500)}, {"dailyDeficit", 500}, {"estWeeklyRateKg", 0.45},
                            {"softened", false}, {"framing", "A steady 500 kcal under your expenditure."}}},
            {"note", nullptr}};
}

} // namespace

void registerHealthRoutes(ApiRoutes &routes, RestService &rest)
{
    routes.add("GET", QStringLiteral("/api/health/balance"),
               [&rest](const ApiCall &call) { return HttpResponse::json(200, balanceOf(rest, call.caller)); });
    routes.add("GET", QStringLiteral("/api/health/insights"), [&rest](const ApiCall &call) {
        json weights = json::array();
        if (auto rows = rest.findRows(call.caller, "weight_logs", {}))
            for (const json &w : *rows)
                weights.push_back({{"kg", w["kg"]}, {"measuredAt", w["measured_at"]}});
        std::optional<double> best;
        json prs = json::array();
        if (auto lifts = rest.findRows(call.caller, "lifts", {}))
            for (const json &l : *lifts) {
                if (l["e1rm"].is_number())
                    best = std::max(best.value_or(0.0), l["e1rm"].get<double>());
                if (l.value("is_pr", false))
                    prs.push_back({{"exercise", l["exercise"]}, {"e1rm", l["e1rm"]}});
            }
        int openGoals = 0;
        if (auto goals = rest.findRows(call.caller, "goals", {{"archived", false}}))
            openGoals = int(goals->size());
        return HttpResponse::json(200, {{"balance", balanceOf(rest, call.caller)},
                                        {"weightTrend", weights},
                                        {"weightGoal", nullptr},
                                        {"goals", {{"open", openGoals}}},
                                        {"prs", prs},
                                        {"bestE1rm", best ? json(*best) : json(nullptr)},
                                        {"adherence", nullptr},
                                        {"note", nullptr}});
    });
}

} // namespace pacted::localservice
