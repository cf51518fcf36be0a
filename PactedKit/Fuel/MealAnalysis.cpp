#include "PactedKit/Fuel/MealAnalysis.h"

#include <cmath>

namespace pacted {

namespace {

using nlohmann::json;

std::optional<double> number(const json &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    return wire::readDouble(*it);
}

std::optional<QString> text(const json &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return wire::fromUtf8(it->get<std::string>());
}

bool sound(double v)
{
    return std::isfinite(v) && v >= 0;
}

bool sound(const std::optional<double> &v)
{
    return !v || sound(*v);
}

qint64 rounded(double v)
{
    return qint64(std::round(v)); // std::round takes halves away from zero
}

} // namespace

Decoded<MealAnalysis> MealAnalysis::fromJson(const json &o)
{
    if (!o.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    MealAnalysis a;
    const auto title = text(o, "title");
    if (!title)
        return decodingFailure(QStringLiteral("missing or not text"), QStringLiteral("title"));
    a.title = *title;
    const auto macros = o.find("macros");
    if (macros == o.end() || !macros->is_object())
        return decodingFailure(QStringLiteral("missing or not an object"), QStringLiteral("macros"));
    const auto kcal = number(*macros, "kcal");
    if (!kcal)
        return decodingFailure(QStringLiteral("missing or not a number"), QStringLiteral("macros.kcal"));
    a.macros.kcal = *kcal;
    a.macros.proteinG = number(*macros, "protein_g").value_or(0);
    a.macros.carbG = number(*macros, "carb_g").value_or(0);
    a.macros.fatG = number(*macros, "fat_g").value_or(0);
    a.macros.fiberG = number(*macros, "fiber_g");
    a.macros.sugarG = number(*macros, "sugar_g");
    a.macros.sodiumMg = number(*macros, "sodium_mg");
    if (const auto items = o.find("items"); items != o.end() && items->is_array()) {
        for (const json &item : *items) {
            if (!item.is_object())
                return decodingFailure(QStringLiteral("not an object"), QStringLiteral("items"));
            Item i;
            i.name = text(item, "name").value_or(QString());
            i.grams = number(item, "grams").value_or(0);
            if (const auto fdc = item.find("fdcId"); fdc != item.end())
                i.fdcId = wire::readInteger(*fdc);
            i.source = text(item, "source").value_or(QString());
            a.items.push_back(i);
        }
    }
    if (const auto s = o.find("substances"); s != o.end() && s->is_object()) {
        a.caffeineMg = number(*s, "caffeineMg");
        a.alcoholG = number(*s, "alcoholG");
    }
    if (const auto p = o.find("processing"); p != o.end() && p->is_object()) {
        if (const auto nova = p->find("nova"); nova != p->end())
            a.nova = wire::readInteger(*nova);
        a.nutriscore = text(*p, "nutriscore");
    }
    if (const auto score = o.find("healthScore"); score != o.end())
        a.healthScore = wire::readInteger(*score);
    if (const auto b = o.find("scoreBreakdown"); b != o.end() && b->is_object()) {
        std::map<QString, double> parts;
        for (const auto &[k, v] : b->items())
            if (const auto d = wire::readDouble(v))
                parts[wire::fromUtf8(k)] = *d;
        a.scoreBreakdown = parts;
    }
    a.tip = text(o, "tip");
    a.scoreExplanation = text(o, "scoreExplanation");
    a.confidence = number(o, "confidence");
    a.portionReasoning = text(o, "portionReasoning");
    if (const auto c = o.find("classification"); c != o.end() && c->is_object())
        if (auto decoded = MealClassification::fromJson(*c))
            a.classification = *decoded;
    return a;
}

bool MealAnalysis::isLoggable() const
{
    if (!sound(macros.kcal) || !sound(macros.proteinG) || !sound(macros.carbG) || !sound(macros.fatG)
        || !sound(macros.fiberG) || !sound(macros.sugarG) || !sound(macros.sodiumMg) || !sound(caffeineMg)
        || !sound(alcoholG))
        return false;
    for (const Item &i : items)
        if (!sound(i.grams))
            return false;
    if (scoreBreakdown)
        for (const auto &[k, v] : *scoreBreakdown)
            if (!sound(v))
                return false;
    return true;
}

Meal MealAnalysis::meal(const QUuid &id, const QUuid &userID, const QString &time, const QString &source) const
{
    Meal m;
    m.id = id;
    m.userId = userID;
    m.name = title;
    m.kcal = rounded(macros.kcal);
    m.protein = rounded(macros.proteinG);
    m.carbs = rounded(macros.carbG);
    m.fat = rounded(macros.fatG);
    m.score = healthScore;
    m.loggedAt = time;
    m.eatenAt = time;
    m.source = source;
    m.fiberG = macros.fiberG;
    m.sugarG = macros.sugarG;
    m.sodiumMg = macros.sodiumMg;
    m.caffeineMg = caffeineMg;
    m.alcoholG = alcoholG;
    m.scoreBreakdown = scoreBreakdown;
    m.tip = tip;
    m.scoreExplanation = scoreExplanation;
    m.confidence = confidence;
    m.portionReasoning = portionReasoning;
    std::vector<MealItemRow> rows;
    for (const Item &i : items)
        rows.push_back(MealItemRow{i.name, i.grams, i.fdcId, i.source});
    m.items = rows;
    m.nova = nova;
    m.nutriscore = nutriscore;
    m.classification = classification;
    return m;
}

json MealAnalyzeContext::toJson() const
{
    json o{{"now", wire::toUtf8(now)}};
    if (minutesSinceLastMeal)
        o["minutesSinceLastMeal"] = *minutesSinceLastMeal;
    if (recentMacrosToday) {
        json m = json::object();
        const auto put = [&m](const char *key, const std::optional<double> &v) {
            if (v)
                m[key] = wire::encodeDouble(*v);
        };
        put("kcal", recentMacrosToday->kcal);
        put("protein_g", recentMacrosToday->proteinG);
        put("carb_g", recentMacrosToday->carbG);
        put("fat_g", recentMacrosToday->fatG);
        o["recentMacrosToday"] = m;
    }
    return o;
}

QString MealAnalyzeError::description() const
{
    switch (kind) {
    case Kind::nothingToRead:
        return QStringLiteral("There is no meal to read in that description.");
    case Kind::notGrounded:
        return QStringLiteral("Pacted couldn't match that meal to known foods.");
    case Kind::service:
        break;
    }
    return failure ? pacted::description(*failure) : QStringLiteral("The meal analysis failed.");
}

QString MealAnalyze::normalizedDescription(const QString &description)
{
    QString spaced;
    spaced.reserve(description.size());
    for (const QChar c : description)
        spaced.append(c.isSpace() || c.category() == QChar::Other_Control ? QChar(u' ') : c);
    return spaced.split(QChar(u' '), Qt::SkipEmptyParts).join(QChar(u' ')).left(500);
}

QCoro::Task<tl::expected<MealAnalysis, MealAnalyzeError>>
MealAnalyze::analyze(QString description, MealAnalyzeContext context, std::optional<CaptureAPIRequestLease> lease)
{
    using Out = tl::expected<MealAnalysis, MealAnalyzeError>;
    const QString normalized = normalizedDescription(description);
    if (normalized.isEmpty())
        co_return Out(tl::unexpected(MealAnalyzeError{MealAnalyzeError::Kind::nothingToRead, std::nullopt}));
    json body = context.toJson();
    body["description"] = wire::toUtf8(normalized);
    const std::optional<double> timeout = 90.0;
    auto sending = CaptureAPI::post(path, body, timeout, lease);
    auto answer = co_await std::move(sending);
    if (!answer) {
        if (const auto *api = std::get_if<CaptureAPIError>(&answer.error());
            api && api->kind == CaptureAPIError::Kind::badStatus && api->status == 422)
            co_return Out(tl::unexpected(MealAnalyzeError{MealAnalyzeError::Kind::notGrounded, std::nullopt}));
        co_return Out(tl::unexpected(MealAnalyzeError{MealAnalyzeError::Kind::service, answer.error()}));
    }
    auto parsed = wire::parse(*answer);
    if (!parsed)
        co_return Out(tl::unexpected(
            MealAnalyzeError{MealAnalyzeError::Kind::service, ServiceFailure(CaptureAPIError::decoding())}));
    auto decoded = MealAnalysis::fromJson(*parsed);
    if (!decoded)
        co_return Out(tl::unexpected(
            MealAnalyzeError{MealAnalyzeError::Kind::service, ServiceFailure(CaptureAPIError::decoding())}));
    co_return *decoded;
}

std::optional<qint64> fuelCalorieTarget(std::optional<double> suggestedTarget, std::optional<double> expenditure)
{
    const auto usable = [](const std::optional<double> &v) {
        return v && std::isfinite(*v) && *v > 0 && *v < 9.2e18;
    };
    if (usable(suggestedTarget))
        return qint64(std::round(*suggestedTarget));
    if (usable(expenditure))
        return qint64(std::round(*expenditure));
    return std::nullopt;
}

} // namespace pacted
