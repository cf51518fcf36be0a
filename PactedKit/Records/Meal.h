#pragma once

#include "PactedKit/Support/Json.h"

#include <map>
#include <vector>

namespace pacted {

// The way a meal entered the log.
enum class MealLogSource { photo, repeatMeal, text };

template <>
struct WireNames<MealLogSource>
{
    static constexpr std::pair<MealLogSource, const char *> names[] = {
        {MealLogSource::photo, "photo"},
        {MealLogSource::repeatMeal, "repeat"},
        {MealLogSource::text, "text"},
    };
};

inline size_t qHash(MealLogSource source, size_t seed = 0) noexcept
{
    return qHash(enumToWire(source), seed);
}

// What one meal analysis request is about: a photo, a typed description, or
// both. Typed text is cleaned and capped before it is sent.
class MealAnalyzeInput
{
public:
    enum class Case { photo, text, photoWithText };

    static constexpr qsizetype textMaxCharacters = 500;
    static constexpr qsizetype clarifierMaxCharacters = 280;

    // Control characters become spaces, runs of white space collapse to one
    // space, ends are trimmed, and the result is cut to `limit` characters
    // (user-perceived). Absent or blank text gives absent.
    static std::optional<QString> sanitized(const std::optional<QString> &text, qsizetype limit);
    static bool isSendable(bool hasImage, const std::optional<QString> &text);
    static std::optional<MealAnalyzeInput> make(bool hasImage, const std::optional<QString> &text,
                                                const std::optional<QString> &clarifier);

    static MealAnalyzeInput photo(std::optional<QString> clarifier) { return {Case::photo, {}, std::move(clarifier)}; }
    static MealAnalyzeInput typed(QString text) { return {Case::text, std::move(text), {}}; }
    static MealAnalyzeInput photoWithText(QString text, std::optional<QString> clarifier)
    {
        return {Case::photoWithText, std::move(text), std::move(clarifier)};
    }

    Case kind() const { return m_case; }
    std::optional<QString> text() const;
    std::optional<QString> clarifier() const;
    bool isTextOnly() const { return m_case == Case::text; }
    MealLogSource logSource() const { return m_case == Case::text ? MealLogSource::text : MealLogSource::photo; }

    bool operator==(const MealAnalyzeInput &) const = default;

private:
    MealAnalyzeInput(Case c, QString text, std::optional<QString> clarifier)
        : m_case(c), m_text(std::move(text)), m_clarifier(std::move(clarifier))
    {
    }

    Case m_case;
    QString m_text;
    std::optional<QString> m_clarifier;
};

struct MealClassification
{
    std::optional<QString> category;
    std::optional<QString> mealTime;
    std::optional<QString> cuisine;
    std::optional<QString> dish;

    PACTED_RECORD_CODING(MealClassification)
};
PACTED_RECORD_HASH(MealClassification)

// One food item of a meal.
struct MealItemRow
{
    QString name;
    double grams = 0;
    std::optional<qint64> fdcId;
    QString source;

    PACTED_RECORD_CODING(MealItemRow)
};
PACTED_RECORD_HASH(MealItemRow)

// A logged meal ("meals").
struct Meal
{
    QUuid id;
    QUuid userId;
    QString name;
    std::optional<QString> emoji;
    std::optional<qint64> kcal;
    std::optional<qint64> protein;
    std::optional<qint64> carbs;
    std::optional<qint64> fat;
    std::optional<qint64> score;
    QString loggedAt;
    QString source;
    std::optional<QString> photoUrl;
    std::optional<QString> photoStoragePath;
    std::optional<QString> featurePrint;
    std::optional<double> fiberG;
    std::optional<double> sugarG;
    std::optional<double> sodiumMg;
    std::optional<double> caffeineMg;
    std::optional<double> alcoholG;
    std::optional<std::map<QString, double>> scoreBreakdown;
    std::optional<std::vector<MealItemRow>> items;
    std::optional<QString> portionReasoning;
    std::optional<QString> tip;
    std::optional<QString> scoreExplanation;
    std::optional<double> confidence;
    std::optional<QString> eatenAt;
    std::optional<qint64> nova;
    std::optional<QString> nutriscore;
    std::optional<MealClassification> classification;

    // The storage path when present (even empty), else the photo URL.
    std::optional<QString> photoRenderReference() const { return photoStoragePath ? photoStoragePath : photoUrl; }

    PACTED_RECORD_CODING(Meal)
};
PACTED_RECORD_HASH(Meal)

} // namespace pacted
