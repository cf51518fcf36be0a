// "/api/meal/analyze": a meal described in words is read against a small table of
// foods, deterministically (the hosted service asks a model): each known food
// the text names, with a count before it ("2 eggs"), adds its portion; a text
// that names no known food is refused with 422 as not grounded.

#include "LocalService/ApiRoutes.h"
#include "LocalService/ServiceRoutes.h"

#include <QtCore/QRegularExpression>

#include <cmath>

namespace pacted::localservice {

namespace {

struct Food
{
    const char *name;   // singular, lower case
    double grams;       // one portion
    double kcal, protein, carb, fat, fiber, sugar, sodium;
    double caffeine;
};

const Food foods[] = {
    {"egg", 50, 72, 6.3, 0.4, 4.8, 0, 0.2, 71, 0},
    {"toast", 30, 80, 2.7, 15, 1, 0.8, 1.5, 150, 0},
    {"banana", 118, 105, 1.3, 27, 0.4, 3.1, 14, 1, 0},
    {"apple", 182, 95, 0.5, 25, 0.3, 4.4, 19, 2, 0},
    {"coffee", 240, 2, 0.3, 0, 0, 0, 0, 5, 95},
    {"rice", 158, 205, 4.3, 45, 0.4, 0.6, 0.1, 2, 0},
    {"chicken", 120, 198, 37, 0, 4.3, 0, 0, 89, 0},
    {"salad", 100, 20, 1.5, 3.5, 0.2, 2, 1.5, 30, 0},
    {"oatmeal", 234, 158, 6, 27, 3.2, 4, 1.1, 115, 0},
    {"yogurt", 170, 100, 17, 6, 0.7, 0, 6, 60, 0},
};

double rounded1(double v)
{
    return std::round(v * 10) / 10;
}

} // namespace

void registerMealRoutes(ApiRoutes &routes)
{
    routes.add("POST", QStringLiteral("/api/meal/analyze"), [](const ApiCall &call) {
        const auto &b = call.body;
        if (!b.is_object() || !b.contains("description") || !b["description"].is_string())
            return apiError(400, QStringLiteral("description is required"));
        if (!b.contains("now") || !b["now"].is_string())
            return apiError(400, QStringLiteral("now is required"));
        const QString text = QString::fromStdString(b["description"].get<std::string>()).toLower();
        if (text.trimmed().isEmpty() || text.size() > 500)
            return apiError(400, QStringLiteral("description must be 1 to 500 characters"));
        nlohmann::json items = nlohmann::json::array();
        double kcal = 0, protein = 0, carb = 0, fat = 0, fiber = 0, sugar = 0, sodium = 0, caffeine = 0;
        QStringList names;
        for (const Food &food : foods) {
            const QRegularExpression named(QStringLiteral("(?:(\\d+)\\s+)?\\b%1(?:e?s)?\\b").arg(QLatin1String(food.name)));
            const auto match = named.match(text);
            if (!match.hasMatch())
                continue;
            const double count = match.captured(1).isEmpty() ? 1 : std::clamp(match.captured(1).toDouble(), 1.0, 20.0);
            kcal += food.kcal * count;
            protein += food.protein * count;
            carb += food.carb * count;
            fat += food.fat * count;
            fiber += food.fiber * count;
            sugar += food.sugar * count;
            sodium += food.sodium * count;
            caffeine += food.caffeine * count;
            items.push_back({{"name", food.name}, {"grams", rounded1(food.grams * count)}, {"source", "table"}});
            names << QString::fromLatin1(food.name);
        }
        if (names.isEmpty())
            return HttpResponse::json(422, {{"error", "not_grounded"}, {"retryable", false}});
        QString title = names.join(QStringLiteral(", "));
        title[0] = title[0].toUpper();
        const int score = std::clamp(int(std::round(60 + fiber * 3 + protein / 2 - sugar)), 1, 100);
        nlohmann::json answer = {
            {"title", title.toStdString()},
            {"items", items},
            {"macros", {{"kcal", rounded1(kcal)}, {"protein_g", rounded1(protein)}, {"carb_g", rounded1(carb)},
                        {"fat_g", rounded1(fat)}, {"fiber_g", rounded1(fiber)}, {"sugar_g", rounded1(sugar)},
                        {"sodium_mg", rounded1(sodium)}}},
            {"substances", {{"caffeineMg", rounded1(caffeine)}, {"alcoholG", 0}}},
            {"processing", {{"nova", 1}, {"nutriscore", "b"}}},
            {"healthScore", score},
            {"confidence", 0.8},
            {"portionReasoning", "One usual portion of each food named, times the count given."},
        };
        if (b.contains("recentMacrosToday") && b["recentMacrosToday"].is_object()
            && b["recentMacrosToday"].value("kcal", 0.0) + kcal > 2500)
            answer["tip"] = "That brings today past 2500 kcal.";
        return HttpResponse::json(200, answer);
    });
}

} // namespace pacted::localservice
