#include "PactedKit/Records/Meal.h"

#include <QtCore/QTextBoundaryFinder>

namespace pacted {

namespace {

const auto &classificationFields()
{
    using T = MealClassification;
    static const auto table = std::tuple{
        field("category", &T::category, Rule::Optional),
        field("mealTime", &T::mealTime, Rule::Optional),
        field("cuisine", &T::cuisine, Rule::Optional),
        field("dish", &T::dish, Rule::Optional),
    };
    return table;
}

const auto &itemFields()
{
    using T = MealItemRow;
    static const auto table = std::tuple{
        field("name", &T::name, Rule::Required),
        field("grams", &T::grams, Rule::Required),
        field("fdcId", &T::fdcId, Rule::Optional),
        field("source", &T::source, Rule::Required),
    };
    return table;
}

const auto &mealFields()
{
    using T = Meal;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("name", &T::name, Rule::Required),
        field("emoji", &T::emoji, Rule::Optional),
        field("kcal", &T::kcal, Rule::Optional),
        field("protein", &T::protein, Rule::Optional),
        field("carbs", &T::carbs, Rule::Optional),
        field("fat", &T::fat, Rule::Optional),
        field("score", &T::score, Rule::Optional),
        field("logged_at", &T::loggedAt, Rule::Required),
        field("source", &T::source, Rule::Required),
        field("photo_url", &T::photoUrl, Rule::Optional),
        field("photo_storage_path", &T::photoStoragePath, Rule::Optional),
        field("feature_print", &T::featurePrint, Rule::Optional),
        field("fiber_g", &T::fiberG, Rule::Optional),
        field("sugar_g", &T::sugarG, Rule::Optional),
        field("sodium_mg", &T::sodiumMg, Rule::Optional),
        field("caffeine_mg", &T::caffeineMg, Rule::Optional),
        field("alcohol_g", &T::alcoholG, Rule::Optional),
        field("score_breakdown", &T::scoreBreakdown, Rule::Optional),
        field("items", &T::items, Rule::Optional),
        field("portion_reasoning", &T::portionReasoning, Rule::Optional),
        field("tip", &T::tip, Rule::Optional),
        field("score_explanation", &T::scoreExplanation, Rule::Optional),
        field("confidence", &T::confidence, Rule::Optional),
        field("eaten_at", &T::eatenAt, Rule::Optional),
        field("nova", &T::nova, Rule::Optional),
        field("nutriscore", &T::nutriscore, Rule::Optional),
        field("classification", &T::classification, Rule::Optional),
    };
    return table;
}

bool isControl(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isWhite(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Separator_Space || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph || (c >= 0x0A && c <= 0x0D) || c == 0x85;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(MealClassification, classificationFields)
PACTED_DEFINE_RECORD_CODING(MealItemRow, itemFields)
PACTED_DEFINE_RECORD_CODING(Meal, mealFields)

std::optional<QString> MealAnalyzeInput::sanitized(const std::optional<QString> &text, qsizetype limit)
{
    if (!text)
        return std::nullopt;
    QString cleaned;
    bool pendingSpace = false;
    for (char32_t c : text->toUcs4()) {
        if (isControl(c) || isWhite(c)) {
            pendingSpace = !cleaned.isEmpty();
            continue;
        }
        if (pendingSpace)
            cleaned += QLatin1Char(' ');
        pendingSpace = false;
        cleaned += QString::fromUcs4(&c, 1);
    }
    if (cleaned.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
        ++count;
    }
    return cleaned.left(end);
}

bool MealAnalyzeInput::isSendable(bool hasImage, const std::optional<QString> &text)
{
    return hasImage || sanitized(text, textMaxCharacters).has_value();
}

std::optional<MealAnalyzeInput> MealAnalyzeInput::make(bool hasImage, const std::optional<QString> &text,
                                                       const std::optional<QString> &clarifier)
{
    const auto cleanText = sanitized(text, textMaxCharacters);
    const auto cleanClarifier = sanitized(clarifier, clarifierMaxCharacters);
    if (hasImage)
        return cleanText ? photoWithText(*cleanText, cleanClarifier) : photo(cleanClarifier);
    if (cleanText)
        return typed(*cleanText);
    return std::nullopt;
}

std::optional<QString> MealAnalyzeInput::text() const
{
    if (m_case == Case::photo)
        return std::nullopt;
    return m_text;
}

std::optional<QString> MealAnalyzeInput::clarifier() const
{
    if (m_case == Case::text)
        return std::nullopt;
    return m_clarifier;
}

} // namespace pacted
