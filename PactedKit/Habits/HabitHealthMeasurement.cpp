#include "PactedKit/Habits/HabitHealthMeasurement.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cmath>

namespace pacted {

namespace {

// Trimmed, one final period dropped, split at white space.
QStringList wordsOf(const QString &name)
{
    auto text = name.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text = text.chopped(1).trimmed();
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool isNumeric(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const char32_t c : text.toString().toUcs4()) {
        const auto category = QChar::category(c);
        if (category != QChar::Number_DecimalDigit && category != QChar::Number_Letter && category != QChar::Number_Other)
            return false;
    }
    return true;
}

using Tail = QStringList;
bool tailAccepted(const QStringList &tail, const QList<Tail> &accepted)
{
    return accepted.contains(tail);
}

const QLocale &englishNumbers()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

bool isPositiveDecimal(const QString &word) { return HabitHealthMeasurementAdmission::positiveDecimalText(word, englishNumbers()).has_value(); }

bool isDeficitAmount(QStringList words)
{
    if (!words.isEmpty() && words.first() == QLatin1String("of"))
        words.removeFirst();
    if (words.isEmpty() || !isPositiveDecimal(words.first()))
        return false;
    return words.size() == 1
           || (words.size() == 2 && (words[1] == QLatin1String("kcal") || words[1] == QLatin1String("calories")));
}

bool statesDeficit(const QStringList &w)
{
    const auto calorieWord = [](const QString &word) {
        return word == QLatin1String("calorie") || word == QLatin1String("calories");
    };
    if (w.size() >= 3 && calorieWord(w[0]) && w[1] == QLatin1String("deficit") && isDeficitAmount(w.mid(2)))
        return true;
    if (w.size() >= 2 && w[0] == QLatin1String("deficit") && isDeficitAmount(w.mid(1)))
        return true;
    return w.size() == 3 && isPositiveDecimal(w[0]) && calorieWord(w[1]) && w[2] == QLatin1String("deficit");
}

bool statesMealIntake(const QStringList &w)
{
    static const QList<QStringList> pairs{{"log", "meals"}, {"complete", "meals"}, {"meal", "intake"}};
    if (pairs.contains(w))
        return true;
    return w.size() == 3
           && (w[0] == QLatin1String("eat") || w[0] == QLatin1String("log") || w[0] == QLatin1String("track"))
           && isPositiveDecimal(w[1]) && w[2] == QLatin1String("calories");
}

} // namespace

std::optional<HabitHealthRuleSuggestion> HabitHealthRuleSuggestion::fromName(const QString &name, const QLocale &locale)
{
    const auto words = wordsOf(name);
    if (words.size() < 3)
        return std::nullopt;
    static const QList<Tail> nightTails{{},
                                        {"daily"},
                                        {"nightly"},
                                        {"each", "day"},
                                        {"per", "day"},
                                        {"each", "night"},
                                        {"per", "night"},
                                        {"a", "night"}};
    static const QList<Tail> walkTails{{}, {"daily"}, {"each", "day"}, {"per", "day"}, {"a", "day"}};
    const auto first = words[0].toLower();
    HabitHealthMetric metric;
    QStringList units;
    const QList<Tail> *tails = nullptr;
    if (first == QLatin1String("sleep") || first == QLatin1String("sleeping")) {
        metric = HabitHealthMetric::asleepMin;
        units = {"hours", "hr", "hrs"};
        tails = &nightTails;
    } else if (first == QLatin1String("burn") || first == QLatin1String("burning")) {
        metric = HabitHealthMetric::activeKcal;
        units = {"kcal", "calories"};
        tails = &nightTails;
    } else if (first == QLatin1String("walk") || first == QLatin1String("walking")) {
        metric = HabitHealthMetric::workoutMin;
        units = {"min", "mins", "minute", "minutes"};
        tails = &walkTails;
    } else {
        return std::nullopt;
    }
    qsizetype numberAt = 1;
    if (words[1].toLower() == QLatin1String("at") && words[2].toLower() == QLatin1String("least"))
        numberAt = 3;
    if (numberAt + 1 >= words.size())
        return std::nullopt;
    const auto &number = words[numberAt];
    if (!HabitHealthMeasurementAdmission::positiveDecimalText(number, locale))
        return std::nullopt;
    if (!units.contains(words[numberAt + 1].toLower()))
        return std::nullopt;
    QStringList tail;
    for (qsizetype i = numberAt + 2; i < words.size(); ++i)
        tail << words[i].toLower();
    if (!tailAccepted(tail, *tails))
        return std::nullopt;
    return HabitHealthRuleSuggestion{metric, number};
}

std::optional<QString> HabitHealthMeasurementDecision::explanation() const
{
    switch (kind) {
    case Kind::persistable:
        switch (suggestion.metric) {
        case HabitHealthMetric::asleepMin:
            return QStringLiteral("Using ") + suggestion.displayThreshold
                   + QStringLiteral(" hours from the name. Stays off until you save.");
        case HabitHealthMetric::activeKcal:
            return QStringLiteral("Using ") + suggestion.displayThreshold
                   + QStringLiteral(" kcal from the name. Stays off until you save.");
        case HabitHealthMetric::workoutMin:
            return QStringLiteral("Using ") + suggestion.displayThreshold
                   + QStringLiteral(" minutes of walking workout duration from the name. Stays off until you save.");
        }
        break;
    case Kind::refused:
        if (refusal == HabitHealthMeasurementRefusal::calorieDeficit)
            return QStringLiteral("A calorie deficit is not a HealthKit measurement. Pacted will not check this in from "
                                  "active energy or meals.");
        return QStringLiteral(
            "Meal intake is incomplete evidence. Pacted will not check this in from meals or active energy.");
    case Kind::none: break;
    }
    return std::nullopt;
}

namespace HabitHealthMeasurementAdmission {

HabitHealthMeasurementDecision decision(const QString &name, const QLocale &locale)
{
    if (auto proposed = HabitHealthRuleSuggestion::fromName(name, locale))
        return HabitHealthMeasurementDecision::persistable(*proposed);
    QStringList lowered;
    for (const auto &word : wordsOf(name))
        lowered << word.toLower();
    if (statesDeficit(lowered))
        return HabitHealthMeasurementDecision::refused(HabitHealthMeasurementRefusal::calorieDeficit);
    if (statesMealIntake(lowered))
        return HabitHealthMeasurementDecision::refused(HabitHealthMeasurementRefusal::incompleteMealIntake);
    return HabitHealthMeasurementDecision::none();
}

std::optional<HabitHealthRuleSuggestion> suggestion(const QString &name, const QLocale &locale)
{
    const auto decided = decision(name, locale);
    if (decided.kind != HabitHealthMeasurementDecision::Kind::persistable)
        return std::nullopt;
    return decided.suggestion;
}

std::optional<QString> positiveDecimalText(const QString &text, const QLocale &locale)
{
    if (text.isEmpty() || text.toLower().contains(QLatin1Char('e')) || text.contains(QLatin1Char('+'))
        || text.contains(QLatin1Char('-')))
        return std::nullopt;
    QString decimal = locale.decimalPoint();
    if (decimal.isEmpty())
        decimal = QStringLiteral(".");
    if (decimal.size() != 1)
        return std::nullopt;
    QString grouping = locale.groupSeparator();
    if (grouping.isEmpty())
        grouping = QStringLiteral(",");
    // Under a comma-decimal locale "1.000" holds the grouping separator: refused rather
    // than read as one.
    if (grouping != decimal && text.contains(grouping))
        return std::nullopt;
    if (text.count(decimal) > 1)
        return std::nullopt;
    const auto pieces = text.split(decimal, Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2 || !isNumeric(pieces[0]) || (pieces.size() == 2 && !isNumeric(pieces[1])))
        return std::nullopt;
    if (pieces[0].size() > 1 && pieces[0].startsWith(QLatin1Char('0')))
        return std::nullopt;
    bool ok = false;
    const double value = pieces.join(QLatin1Char('.')).toDouble(&ok);
    if (!ok || !(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return text;
}

} // namespace HabitHealthMeasurementAdmission

} // namespace pacted
