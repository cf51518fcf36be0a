#pragma once

// The service's reading of a meal described in words ("/api/meal/analyze"),
// whether it may be logged, and the meals row made from it.

#include "PactedKit/Records/Meal.h"
#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <map>
#include <optional>
#include <vector>

namespace pacted {

struct MealAnalysis
{
    struct Item
    {
        QString name;
        double grams = 0;
        std::optional<qint64> fdcId;
        QString source;
    };
    struct Macros
    {
        double kcal = 0;
        double proteinG = 0;
        double carbG = 0;
        double fatG = 0;
        std::optional<double> fiberG;
        std::optional<double> sugarG;
        std::optional<double> sodiumMg;
    };

    QString title;
    std::vector<Item> items;
    Macros macros;
    std::optional<double> caffeineMg;
    std::optional<double> alcoholG;
    std::optional<qint64> nova;
    std::optional<QString> nutriscore;
    std::optional<qint64> healthScore;
    std::optional<std::map<QString, double>> scoreBreakdown;
    std::optional<QString> tip;
    std::optional<QString> scoreExplanation;
    std::optional<double> confidence;
    std::optional<QString> portionReasoning;
    std::optional<MealClassification> classification;

    static Decoded<MealAnalysis> fromJson(const nlohmann::json &json);
    // Every figure (energy, nutrients, item grams, score parts) finite and not negative.
    bool isLoggable() const;
    // The "meals" row: figures rounded to whole numbers, halves away from zero.
    Meal meal(const QUuid &id, const QUuid &userID, const QString &time, const QString &source) const;
};

struct MealAnalyzeMacros
{
    std::optional<double> kcal, proteinG, carbG, fatG;
};

struct MealAnalyzeContext
{
    QString now;
    std::optional<qint64> minutesSinceLastMeal;
    std::optional<MealAnalyzeMacros> recentMacrosToday;
    nlohmann::json toJson() const;
};

struct MealAnalyzeError
{
    enum class Kind { nothingToRead, notGrounded, service };
    Kind kind = Kind::service;
    std::optional<ServiceFailure> failure; // service only
    QString description() const;
};

namespace MealAnalyze {
inline const QString path = QStringLiteral("/api/meal/analyze");
// Control characters and runs of white space become one space; at most 500 characters.
QString normalizedDescription(const QString &description);
// Posts the description with the day's context under the lease (90 s). An empty
// description is refused without a request; a 422 is a meal the service could
// not ground in known foods.
QCoro::Task<tl::expected<MealAnalysis, MealAnalyzeError>> analyze(QString description, MealAnalyzeContext context,
                                                                  std::optional<CaptureAPIRequestLease> lease);
} // namespace MealAnalyze

// The Fuel rings' calorie target: a positive suggestion, else a positive
// expenditure, rounded half away from zero; none otherwise.
std::optional<qint64> fuelCalorieTarget(std::optional<double> suggestedTarget, std::optional<double> expenditure);

} // namespace pacted
